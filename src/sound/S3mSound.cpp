// The application-facing wrappers of the sound driver (system and samples).
#include "sound/S3mSound.h"

#include "sound/SSSdrv.h"

uint16_t SSSresult = 0;

namespace {

// Indexed by the Ports value, so the order must follow the enumeration; the closing 0 is the entry
// for AUTODETECT_PORT. kIrqs is built the same way.
constexpr uint16_t kPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x270, 0x280, 0};
constexpr uint8_t kIrqs[] = {2, 3, 5, 7, 10, 0};

// Leaves SSSresult alone on success, so each wrapper clears it first. The result is passed on for
// callers that need its value.
DrvResult track(DrvResult r) {
    if (r.failed) SSSresult = static_cast<uint16_t>(r.value);
    return r;
}

} // namespace

// A value beyond the enumeration falls back to the autodetect entry instead of reading past the
// table.
uint16_t PortValue(Ports p) { return kPorts[p <= AUTODETECT_PORT ? p : AUTODETECT_PORT]; }
uint8_t IrqValue(Interrupts i) { return kIrqs[i <= AUTODETECT_IRQ ? i : AUTODETECT_IRQ]; }
uint8_t DmaValue(DMAChannels d) { return static_cast<uint8_t>(d & 3); }
// The mask keeps the result within 4..7; DMA5 has the value 1 and gives 5.
uint8_t Dma16Value(DMAhighChannels d) { return static_cast<uint8_t>(4 + (d & 3)); }

std::string WithExtension(std::string_view name, std::string_view ext) {
    std::string s(name);
    // A dot in a directory name counts too, so such a path gets no extension.
    if (s.find('.') == std::string::npos) s += ext;
    return s;
}

bool initSoundSystem(Ports port, Interrupts irq, DMAChannels dma, DMAhighChannels dma16, uint16_t emsPages) {
    SSSresult = 0;
    DrvResult r = track(init_SoundSystem(PortValue(port), IrqValue(irq), DmaValue(dma), Dma16Value(dma16), emsPages));
    // The driver can succeed with a value other than 1, which means no card and leaves SSSresult
    // at 0.
    return !r.failed && r.value == 1;
}

void exitSoundSystem() {
    SSSresult = 0;
    track(exit_SoundSystem());
}

void activateSoundSystem(uint16_t rate, StereoType stereo, BitWidth bits, uint8_t volume, uint8_t balance,
                         uint8_t tone, uint8_t sampleChannels) {
    SSSresult = 0;
    track(activate_SoundSystem(rate, stereo == STEREO ? 1 : 0, bits == BIT16 ? 16 : 8, volume, balance, tone,
                               sampleChannels));
}

void deactivateSoundSystem() {
    SSSresult = 0;
    track(deactivate_SoundSystem());
}

uint16_t loadSample(std::string_view name) {
    SSSresult = 0;
    // Held in a local so that the pointer from c_str stays valid during the driver call.
    std::string file = WithExtension(name, ".wav");
    DrvResult r = track(load_Sample(file.c_str()));
    return r.failed ? 0 : static_cast<uint16_t>(r.value);
}

void unloadSample(uint16_t handle) {
    SSSresult = 0;
    track(unload_Sample(handle));
}

void startSample(uint16_t handle, uint8_t volume, uint8_t panning, LoopType loop) {
    SSSresult = 0;
    track(start_Sample(handle, volume, panning, loop));
}

void stopSample(uint16_t handle, uint16_t time) {
    SSSresult = 0;
    track(stop_Sample(handle, time));
}

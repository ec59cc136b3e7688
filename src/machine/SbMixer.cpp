#include "machine/SbMixer.h"

#include <algorithm>
#include <array>

namespace machine {

namespace {

// The mask must not be 0, as masks_ uses 0 for a missing register. powerOn is loaded unmasked, so
// it must lie within the mask.
struct RegisterSpec {
    uint8_t index;
    uint8_t mask;
    uint8_t powerOn;
};

// Implemented bits and power-on values per chip.
constexpr RegisterSpec kCt1335[] = {
    {0x02, 0x0E, 0x08}, {0x06, 0x0E, 0x08}, {0x08, 0x0E, 0x00}, {0x0A, 0x06, 0x04},
};
constexpr RegisterSpec kCt1345[] = {
    {0x04, 0xEE, 0x88}, {0x0A, 0x06, 0x00}, {0x0C, 0x2E, 0x00}, {0x0E, 0x22, 0x00},
    {0x22, 0xEE, 0x88}, {0x26, 0xEE, 0x88}, {0x28, 0xEE, 0x00}, {0x2E, 0xEE, 0x00},
};
constexpr RegisterSpec kCt1745[] = {
    {0x30, 0xF8, 0xC0}, {0x31, 0xF8, 0xC0}, {0x32, 0xF8, 0xC0}, {0x33, 0xF8, 0xC0},
    {0x34, 0xF8, 0xC0}, {0x35, 0xF8, 0xC0}, {0x36, 0xF8, 0x00}, {0x37, 0xF8, 0x00},
    {0x38, 0xF8, 0x00}, {0x39, 0xF8, 0x00}, {0x3A, 0xF8, 0x00}, {0x3B, 0xC0, 0x00},
    {0x3C, 0x1F, 0x1F}, {0x3D, 0x7F, 0x15}, {0x3E, 0x7F, 0x0B}, {0x3F, 0xC0, 0x00},
    {0x40, 0xC0, 0x00}, {0x41, 0xC0, 0x00}, {0x42, 0xC0, 0x00}, {0x43, 0x01, 0x00},
    {0x44, 0xF0, 0x80}, {0x45, 0xF0, 0x80}, {0x46, 0xF0, 0x80}, {0x47, 0xF0, 0x80},
};

// Pro registers on the 16's chip: left/right pair of 5-bit levels.
int ct1745PairOf(uint8_t index) {
    switch (index) {
    case 0x04: return 0x32;
    case 0x22: return 0x30;
    case 0x26: return 0x34;
    case 0x28: return 0x36;
    case 0x2E: return 0x38;
    default: return -1;
    }
}

// The factor of each whole number of dB down from 0 to kMostDbDown (the chips' levels all
// sit on whole dB), worked out when the program is built: a machine that is made and sets
// its mixer calls into no maths library (its first call faults in the library's tables).
constexpr int kMostDbDown = 62;
constexpr std::array<float, kMostDbDown + 1> kDbDown = [] {
    constexpr double kOneDbDown = 0.89125093813374552995; // 10^(-1/20)
    std::array<float, kMostDbDown + 1> t{};
    double g = 1.0;
    for (int d = 0; d <= kMostDbDown; ++d, g *= kOneDbDown) t[d] = static_cast<float>(g);
    return t;
}();

// Level 0 mutes; every step below the top is stepDb quieter.
float levelGain(int level, int top, int stepDb) {
    if (level <= 0) return 0.0f;
    return kDbDown[std::min((top - level) * stepDb, kMostDbDown)];
}

} // namespace

SbMixer::SbMixer(SoundModel model) : model_(model) {
    auto take = [this](const auto& specs) {
        for (const RegisterSpec& s : specs) masks_[s.index] = s.mask;
    };
    switch (model_) {
    case SoundModel::Sb20: take(kCt1335); break;
    case SoundModel::SbPro: take(kCt1345); break;
    case SoundModel::Sb16: take(kCt1745); break;
    default: break;
    }
    reset();
}

void SbMixer::reset() {
    regs_.fill(0);
    auto load = [this](const auto& specs) {
        for (const RegisterSpec& s : specs) regs_[s.index] = s.powerOn;
    };
    switch (model_) {
    case SoundModel::Sb20: load(kCt1335); break;
    case SoundModel::SbPro: load(kCt1345); break;
    case SoundModel::Sb16: load(kCt1745); break;
    default: break;
    }
    gain_ = computeGain();
}

bool SbMixer::hasRegister(uint8_t index) const {
    // The Pro registers have no masks of their own on the 16, so they are checked apart.
    if (model_ == SoundModel::Sb16 && ct1745PairOf(index) >= 0) return true;
    return masks_[index] != 0;
}

uint8_t SbMixer::read(uint8_t index) const {
    if (model_ == SoundModel::Sb16) {
        int left = ct1745PairOf(index);
        // Joins the top four bits of each side. Example: 0xC0 in both 0x32 and 0x33 reads as 0xCC
        // from 0x04.
        if (left >= 0) return static_cast<uint8_t>((regs_[left] & 0xF0) | (regs_[left + 1] >> 4));
    }
    return masks_[index] ? regs_[index] : 0xFF;
}

void SbMixer::write(uint8_t index, uint8_t value) {
    if (model_ == SoundModel::None || model_ == SoundModel::Sb1) return;
    if (index == 0x00) {
        reset();
        return;
    }
    if (model_ == SoundModel::Sb16) {
        int left = ct1745PairOf(index);
        if (left >= 0) {
            // 4-bit Pro levels become the top bits of the 5-bit levels.
            regs_[left] = static_cast<uint8_t>((value & 0xF0) | 0x08);
            regs_[left + 1] = static_cast<uint8_t>(((value & 0x0F) << 4) | 0x08);
            gain_ = computeGain();
            return;
        }
    }
    if (masks_[index]) regs_[index] = value & masks_[index];
    gain_ = computeGain();
}

// Other models return false; the 16 takes stereo from the mode byte of its own play commands
// instead.
bool SbMixer::proStereo() const { return model_ == SoundModel::SbPro && (regs_[0x0E] & 0x02); }

AudioGain SbMixer::computeGain() const {
    AudioGain g;
    switch (model_) {
    case SoundModel::Sb20: {
        float v = levelGain((regs_[0x02] >> 1) & 7, 7, 4) * levelGain((regs_[0x0A] >> 1) & 3, 3, 7);
        g.left = g.right = v;
        break;
    }
    case SoundModel::SbPro:
        g.left = levelGain(regs_[0x22] >> 5, 7, 4) * levelGain(regs_[0x04] >> 5, 7, 4);
        g.right = levelGain((regs_[0x22] >> 1) & 7, 7, 4) * levelGain((regs_[0x04] >> 1) & 7, 7, 4);
        break;
    case SoundModel::Sb16: {
        auto outGain = [](uint8_t r) { return static_cast<float>(1 << (r >> 6)); }; // +6 dB steps
        g.left = levelGain(regs_[0x30] >> 3, 31, 2) * levelGain(regs_[0x32] >> 3, 31, 2) * outGain(regs_[0x41]);
        g.right = levelGain(regs_[0x31] >> 3, 31, 2) * levelGain(regs_[0x33] >> 3, 31, 2) * outGain(regs_[0x42]);
        break;
    }
    default:
        break;
    }
    return g;
}

} // namespace machine

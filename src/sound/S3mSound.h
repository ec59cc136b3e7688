#pragma once
// The application-facing sound calls: enumerations mapped to driver values, file
// extensions appended, the last error code kept in SSSresult. Each wrapper sets SSSresult
// to 0 and copies the driver's error code into it when the call fails.
//
// The song wrappers (loadS3m ... setPositionS3m) are defined by the S3M unit.
#include <cstdint>
#include <string>
#include <string_view>

enum Ports : uint8_t { X210, X220, X230, X240, X250, X260, X270, X280, AUTODETECT_PORT };
enum Interrupts : uint8_t { INT2, INT3, INT5, INT7, INT10, AUTODETECT_IRQ };
enum DMAChannels : uint8_t { DMA0, DMA1, DMA2, DMA3 };
enum DMAhighChannels : uint8_t { DMA4, DMA5, DMA6, DMA7 };
enum StereoType : uint8_t { NOSTEREO, STEREO };
enum BitWidth : uint8_t { BIT8, BIT16 };
enum LoopType : uint8_t { NOLOOP, LOOP };
enum ActionType : uint8_t { STOP, PAUSE, PLAY };

inline constexpr uint16_t NOEMS = 0;
inline constexpr uint16_t MAXEMS = 65535;

// 0 = no error, else the error code of the last failed wrapper call.
extern uint16_t SSSresult;

// Driver values of the enumerations.
uint16_t PortValue(Ports p);
uint8_t IrqValue(Interrupts i);
uint8_t DmaValue(DMAChannels d);
uint8_t Dma16Value(DMAhighChannels d);

// name + ext when name contains no '.' anywhere (a name of two leading dots gets none).
std::string WithExtension(std::string_view name, std::string_view ext);

// True when the card was found and initialised; False without a card (SSSresult 0) or on
// failure (SSSresult = code).
bool initSoundSystem(Ports port, Interrupts irq, DMAChannels dma, DMAhighChannels dma16, uint16_t emsPages);
void exitSoundSystem();
void activateSoundSystem(uint16_t rate, StereoType stereo, BitWidth bits, uint8_t volume, uint8_t balance,
                         uint8_t tone, uint8_t sampleChannels);
void deactivateSoundSystem();

// Songs (S3M unit)
void loadS3m(std::string_view name);
void unloadS3m();
void startS3m(uint8_t volume, LoopType loop);
void stopS3m(uint16_t time);
void setPositionS3m(uint8_t order, uint8_t row);

// Samples: the handle, or 0 when loading failed.
uint16_t loadSample(std::string_view name);
void unloadSample(uint16_t handle);
void startSample(uint16_t handle, uint8_t volume, uint8_t panning, LoopType loop);
void stopSample(uint16_t handle, uint16_t time);

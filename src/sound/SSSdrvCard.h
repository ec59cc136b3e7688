#pragma once
// Sound Blaster hardware side of the driver: DSP primitives, mixer chip, the 8237 DMA
// controllers, the 8259 pair, PIT channel 0 and the two interrupt handlers. Everything goes
// through the port-access layer (platform/Ports.h, platform/Bios.h).
#include <atomic>
#include <cstdint>

#include "sound/SSSdrvDriverState.h"

// DSP primitives (ports relative to base)
bool dspReset(uint16_t base);
void dspWrite(uint8_t b);
uint8_t dspRead();
void mixerWrite(uint8_t reg, uint8_t v);
uint8_t mixerRead(uint8_t reg);
void mixerMerge(uint8_t reg, uint8_t mask, uint8_t v);

// DMA controllers
void dmaMask(uint8_t channel);
void dmaUnmask(uint8_t channel);
void dmaProgram(uint8_t channel, uint32_t linear, uint32_t bytes, bool autoInit);
uint16_t dmaReadAddress(uint8_t channel); // current address register (words on 4..7)
uint16_t dmaReadCount(uint8_t channel);   // one read (low, high) of the count register
uint8_t dmaRandomByte();                  // low byte of the current address of dmaInUse

// Interrupt controller and timer
void picUnmask(uint8_t irq);
void picMask(uint8_t irq);
void picEoi(uint8_t irq);
void setTimerRate(uint16_t hz);
void resetTimer();

// Mixer chip settings by class (v 0..255)
void setMasterVolume(uint8_t v);
void setBalance(uint8_t v);
void setTone(uint8_t v);
void restoreMixer();
void muteVoice();

// Detection (port 0 = search, irq 0 = search). True when a card was found.
bool detectCard(uint16_t port, uint8_t irq, uint8_t dma8);

// Output control
void startOutput();
void stopOutput();
void pauseOutput();
void continueOutput();

// Stable current DMA address of the channel in use, as a ring offset (read twice until the
// two reads agree, since the controller may move between the low and high byte).
uint32_t playOffset();
// The timer handler's mixing work: one mixing pass at the card's play position (skipped
// when a pass is already running), then the mixer chip set to the faded system volume.
void runMixingPass();

// Interrupt handlers
void cardInterruptHandler();
void timerInterruptHandler();
// Vector bookkeeping of activation and deactivation (vectors set with interrupts off).
void saveAndInstallCardVector();
void saveTimerVector();
void installTimerVector();
void restoreTimerVector();
void restoreCardVector();

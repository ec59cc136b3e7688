#pragma once
// The port-access layer: what the program uses instead of IN/OUT, CLI/STI, the interrupt
// vector table and INT n. Every call forwards to the current machine (machine/Machine.h).
#include <cstdint>

#include "machine/CpuRegs.h"

// An interrupt handler. Handlers run with the CPU interrupt lock held (never two at once,
// never inside an InterruptsOff..InterruptsOn section of the main program). A handler that
// chains calls the handler it found on the vector before installing itself.
using InterruptHandler = void (*)();

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
// Reads port while its bits under mask show the level (high: any of them set), at most
// limit times; returns how many reads showed it. Makes the reads of the same PortIn loop.
uint16_t PortInWhile(uint16_t port, uint8_t mask, bool high, uint16_t limit);

InterruptHandler GetVector(uint8_t vector);
void SetVector(uint8_t vector, InterruptHandler handler);
// The real-mode far address (segment:offset) stored in the vector table for this vector.
// The EMS driver test reads the device name at offset 10 of the segment of vector 67h.
uint32_t GetVectorFarAddress(uint8_t vector);

// The CPU interrupt flag. Nests: only the outermost InterruptsOn releases the lock.
// Inside a handler both are no-ops (the lock is already held).
void InterruptsOff();
void InterruptsOn();

// The CPU registers a software interrupt call reads and writes: the caller fills in what
// the service takes (AH = function, ...), Intr runs it, and the service's results stand in
// the same record afterwards (carry flag = bit 0 of flags: the call failed). The record is
// the machine's own, so the service works on it in place.
using Registers = machine::CpuRegs;

// INT n with a register record: BIOS 15h (83h event wait, 84h joystick, 86h wait),
// EMS 67h (40h, 41h, 43h, 44h, 45h, 47h, 48h, 4Bh, 4Ch), DOS 21h memory (48h, 49h).
// Services the machine does not provide return with carry set and AH = 86h.
void Intr(uint8_t vector, Registers& r);

#pragma once
// The robot interface card driver and its tick handler.
//
// Card at 0x300..0x30B: an 82C55A (port A: eight direction lines, two per motor; port B:
// limit switches and pulse inputs; port C: two pulse inputs) and two 8253s (prescaler,
// drive period, one one-shot per motor that sets the drive level).
//
// Threads: Routine runs on the real-time-clock interrupt (vector 0x70, 256 Hz) with the CPU
// interrupt lock held; everything else runs in the main program. Every cell the two share
// is a std::atomic of the cell's own width (16-bit counts and targets, 8-bit inputs, bool
// flags), so neither side ever sees half a value. A move record is written before its
// move flag is set (release) and the tick reads the record only after it saw the flag
// (acquire). The main program's read-modify-writes of port A run with
// interrupts off so that a tick cannot fall between the read and the write.
//
// The names are the driver's own and live in the global namespace, as the application
// code calls them (S1, Links(n), Error, ...).
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/Ports.h"

// Port map of the card.
inline constexpr uint16_t PortA = 0x300;       // 82C55A port A, direction lines (output)
inline constexpr uint16_t PortB = 0x301;       // 82C55A port B, switches and pulse inputs
inline constexpr uint16_t PortC = 0x302;       // 82C55A port C, pulse inputs EX/EY
inline constexpr uint16_t Steuer55 = 0x303;    // 82C55A control
inline constexpr uint16_t Zaehler1_0 = 0x304;  // first 8253, counter 0: prescaler
inline constexpr uint16_t Zaehler1_1 = 0x305;  // first 8253, counter 1: drive period
inline constexpr uint16_t Zaehler1_2 = 0x306;  // first 8253, counter 2: one-shot motor 1
inline constexpr uint16_t Steuer53_1 = 0x307;  // first 8253, control
inline constexpr uint16_t Zaehler2_0 = 0x308;  // second 8253, counter 0: one-shot motor 2
inline constexpr uint16_t Zaehler2_1 = 0x309;  // second 8253, counter 1: one-shot motor 3
inline constexpr uint16_t Zaehler2_2 = 0x30A;  // second 8253, counter 2: one-shot motor 4
inline constexpr uint16_t Steuer53_2 = 0x30B;  // second 8253, control

// Largest one-shot count and the count of the drive period counter.
inline constexpr uint16_t Periode = 1000;

// The gripper's drive value wherever it is driven: a counted gripper move, manual control,
// the editor and the homing runs.
inline constexpr uint16_t kGripperDrive = 220;

// Reference (home) counts at the Links-end switches.
inline constexpr uint16_t offsetS1 = 1000;
inline constexpr uint16_t offsetS2 = 1000;
inline constexpr uint16_t offsetS3 = 1000;
inline constexpr uint16_t offsetS4 = 1000;

// Direction enables: true = this direction of this motor may be switched on.
extern std::atomic<bool> M1_Links, M1_Rechts, M2_Links, M2_Rechts;
extern std::atomic<bool> M3_Links, M3_Rechts, M4_Links, M4_Rechts;

// Result of the last Links, Rechts, StepLinks or StepRechts: 0 done, 1 direction not
// allowed, 2 motor number not in 1..4.
extern std::atomic<uint8_t> Error;

// Position counts (grow Rechts, shrink Links), switches and pulse measurements.
extern std::atomic<uint16_t> S1, S2, S3, S4;
extern std::atomic<bool> E1, E2, E3, E4;
extern std::atomic<uint8_t> EX, EY;

// Counted-move records.
extern std::atomic<bool> M1_Step, M2_Step, M3_Step, M4_Step;
extern std::atomic<uint16_t> anfposS1, anfposS2, anfposS3, anfposS4;
extern std::atomic<uint16_t> endposS1, endposS2, endposS3, endposS4;
extern std::atomic<uint16_t> halfS1, halfS2, halfS3;
extern std::atomic<uint16_t> V1soll, V2soll, V3soll;
extern std::atomic<uint16_t> R1takt, R2takt, R3takt;

// Speed measurement (tick state; only Routine touches the T* cells).
extern uint16_t T1zaehl, T2zaehl, T3zaehl;
extern uint16_t T1ist, T2ist, T3ist;
extern uint16_t T1soll, T2soll, T3soll;
extern std::atomic<bool> Geber1alt, Geber2alt, Geber3alt; // seeded by Init_82C55A

// Other tick state.
extern uint8_t Takt4;
extern std::atomic<bool> M4_Links_alt;
extern bool M2_Links_neu, M3_Links_neu;
extern std::atomic<InterruptHandler> AlterVektor70;

// Ramp tables: wanted ticks between two level changes, by counts travelled since the
// start (Anfahrtabelle) and by counts still to go (Bremstabelle).
extern const std::array<uint8_t, 201> Anfahrtabelle;
extern const std::array<uint8_t, 201> Bremstabelle;

// Chip set-up, once at start in this order: Init_82C55A, Init_8253, Init_Routine.
void Init_82C55A();
void Init_8253();

// Speed counts: v + 1, at most Periode, into the motor's one-shot.
void Set_V1(uint16_t v);
void Set_V2(uint16_t v);
void Set_V3(uint16_t v);
void Set_V4(uint16_t v);

// Continuous motion of motor n (1..4); Links/Rechts set Error.
void Links(uint16_t n);
void Rechts(uint16_t n);
void Stop(uint16_t n);
void Notaus();

// The tick handler and its installation on vector 0x70 (with the clock's periodic
// interrupt at 256 Hz). Routine chains to AlterVektor70, which acknowledges the chips.
void Routine();
void Init_Routine();
void DeInit_Routine();
void RTC_Ein();
void RTC_Aus();

// Counted moves: relative by a counts, or absolute to user positions (count - 1000).
void StepLinks(uint16_t n, uint16_t a);
void StepRechts(uint16_t n, uint16_t a);
void Position(uint16_t p1, uint16_t p2, uint16_t p3, uint16_t p4);

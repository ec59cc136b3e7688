/*
 * Two number groups as compile-time constants, so they can serve as case labels and the header can
 * be included in many places. The cm values run from 100 to 118 without gap or duplicate, the hc
 * values from 1001 to 1004; a new entry needs an unused number in its group, because equal numbers
 * cannot be told apart.
 */
#pragma once
// Command numbers and help contexts of the whole program.
#include <cstdint>

inline constexpr uint16_t cmueber = 100;
inline constexpr uint16_t cmJoystick = 101;
inline constexpr uint16_t cmTastatur = 102;
inline constexpr uint16_t cmHilfe = 103; // declared only: nothing issues or handles it
inline constexpr uint16_t cmNotaus = 104;
inline constexpr uint16_t cmLaden = 105;
inline constexpr uint16_t cmSpeichern = 106;
inline constexpr uint16_t cmTeachIn = 107;
inline constexpr uint16_t cmHeimPosition = 108;
inline constexpr uint16_t cmTaster = 109;
inline constexpr uint16_t cmPosition = 110;
inline constexpr uint16_t cmPosSpeichern = 111;
inline constexpr uint16_t cmPosLoeschen = 112;
inline constexpr uint16_t cmNeu = 113;
inline constexpr uint16_t cmSpeichernUnter = 114;
inline constexpr uint16_t cmPosPosition = 115;
inline constexpr uint16_t cmPosTaster = 116;
inline constexpr uint16_t cmCalibrate = 117;
inline constexpr uint16_t cmSound = 118;

inline constexpr uint16_t hcFileDialog = 1001;
inline constexpr uint16_t hcJoyCalibrate = 1002;
inline constexpr uint16_t hcTastenSteuerung = 1003;
inline constexpr uint16_t hcJoySteuerung = 1004;

#pragma once
// Where the core chips and the cards sit in the PC's I/O space.
#include <cstdint>

namespace machine::ports {

inline constexpr uint16_t kDmaMaster = 0x00;   // first 8237, channels 0..3 (0x00..0x0F)
inline constexpr uint16_t kPicMaster = 0x20;   // command; data/mask at +1
inline constexpr uint16_t kPitFirst = 0x40;    // channels 0..2 at 0x40..0x42, mode at 0x43
inline constexpr uint16_t kPitCount = 4;
inline constexpr uint16_t kRtcIndex = 0x70;
inline constexpr uint16_t kRtcData = 0x71;
inline constexpr uint16_t kDmaPages = 0x81;    // page registers 0x81..0x8F
inline constexpr uint16_t kPicSlave = 0xA0;    // command; data/mask at +1
inline constexpr uint16_t kDmaSlave = 0xC0;    // second 8237, channels 4..7, even ports
inline constexpr uint16_t kRobotCard = 0x300;  // 0x300..0x30B, see RobotCard.h

inline constexpr uint8_t kEndOfInterrupt = 0x20; // non-specific EOI, written to a PIC command port

} // namespace machine::ports

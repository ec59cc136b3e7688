#pragma once
// The 1 MB real-mode address space of the machine. Pointers stay valid for the machine's
// life; one into the EMS page frame shows the page that was mapped when it was taken.
// Addresses past 0xFFFFF (segment:offset can reach 0x10FFEF) map into a guard area
// that reads as zero, as on a PC without the A20 line.
#include <cstdint>

uint8_t* RealPtr(uint16_t segment, uint16_t offset);
uint8_t* LinearPtr(uint32_t linear);
// How many bytes from LinearPtr(linear) on hold the following addresses. The EMS page frame
// is four windows: host memory runs across a window's end only where the next window
// shows the storage that follows (consecutive pages of one handle).
uint32_t LinearRunBytes(uint32_t linear);
// LinearPtr(linear) when LinearRunBytes(linear) >= bytes, else nullptr.
const uint8_t* LinearSpan(uint32_t linear, uint32_t bytes);
// The colour text buffer at B800:0000 (80 x 25 cells of character and attribute);
// nullptr while no machine runs.
uint16_t* TextBufferCells();

uint8_t MemB(uint16_t segment, uint16_t offset);
uint16_t MemW(uint16_t segment, uint16_t offset);
uint32_t MemL(uint16_t segment, uint16_t offset);
void SetMemB(uint16_t segment, uint16_t offset, uint8_t v);
void SetMemW(uint16_t segment, uint16_t offset, uint16_t v);

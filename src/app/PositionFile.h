#pragma once
// "POSITION.DAT": the four position counts and the joystick calibration, carried from one
// run to the next. 21 bytes, little-endian, in the current DOS directory:
//   S1 S2 S3 S4 (u16), x0 y0 minx miny maxx maxy (i16), aktstick (u8).

// Reads the file into the eleven variables. True when the file could be opened; a field
// that a short file does not hold completely becomes 0, bytes past 21 are ignored.
bool LoadVariables();

// Writes the eleven variables. The old file is replaced only once the new one is
// complete on disk, so a full disk or a crash while writing leaves the previous file.
// Nothing is reported when writing fails.
void SaveVariables();

#pragma once
// The software interrupt services the machine answers itself:
//   INT 15h  AH=83h event wait (AL=0 start: bit 7 of the byte at ES:BX is set after CX:DX
//                   microseconds; AL=1 cancel), AH=84h joystick (DX=0 buttons, DX=1 axes),
//                   AH=86h wait CX:DX microseconds
//   INT 21h  AH=09h string output (DS:DX, '$'-terminated), AH=25h/35h set/get vector,
//            AH=3Ch create, 3Dh open, 3Eh close, 3Fh read, 40h write, 41h delete, 42h seek
//            (names ASCIIZ at DS:DX, buffers at DS:DX in the address space),
//            AH=48h allocate BX paragraphs, AH=49h free the block at ES
// Anything else returns carry set and AH = 86h (function not supported).
namespace machine {

class Machine;
void installBiosServices(Machine& machine);

} // namespace machine

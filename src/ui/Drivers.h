#pragma once
// Events and the input side of the framework: event records, masks, key codes, the
// keyboard helpers and the mouse event source.
//
// Keys come from the BIOS keyboard buffer (scan code in the high byte, character in the
// low byte). Mouse events are synthesised from the driver's mouse reports: presses,
// releases, moves, double clicks and auto-repeat while a button is held.
#include <cstdint>

#include "platform/Bios.h"

namespace ui {

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
    TPoint operator+(const TPoint& o) const { return {X + o.X, Y + o.Y}; }
    TPoint operator-(const TPoint& o) const { return {X - o.X, Y - o.Y}; }
    TPoint& operator+=(const TPoint& o) { X += o.X; Y += o.Y; return *this; }
    TPoint& operator-=(const TPoint& o) { X -= o.X; Y -= o.Y; return *this; }
};

// Event classes (TEvent::What).
enum : uint16_t {
    evNothing = 0x0000,
    evMouseDown = 0x0001,
    evMouseUp = 0x0002,
    evMouseMove = 0x0004,
    evMouseAuto = 0x0008,
    evKeyDown = 0x0010,
    evCommand = 0x0100,
    evBroadcast = 0x0200,

    evMouse = 0x000F,
    evKeyboard = 0x0010,
    evMessage = 0xFF00,
};

// Mouse buttons (TEvent::Buttons).
enum : uint8_t { mbLeftButton = 0x01, mbRightButton = 0x02 };

// One event. The fields of the three kinds live side by side: mouse (Buttons, Double,
// Where), key (KeyCode = ScanCode:CharCode), message (Command, InfoPtr and its integer
// views).
struct TEvent {
    uint16_t What = evNothing;
    uint8_t Buttons = 0;
    bool Double = false;
    TPoint Where{};
    union {
        uint16_t KeyCode = 0;
        struct {
            uint8_t CharCode; // low byte
            uint8_t ScanCode; // high byte
        };
    };
    uint16_t Command = 0;
    union {
        void* InfoPtr = nullptr;
        int32_t InfoLong;
        uint16_t InfoWord;
        int16_t InfoInt;
        uint8_t InfoByte;
        char InfoChar;
    };
};

// Key codes (scan code in the high byte).
enum : uint16_t {
    kbNoKey = 0x0000,
    kbAltSpace = 0x0200, kbCtrlIns = 0x0400, kbShiftIns = 0x0500, kbCtrlDel = 0x0600,
    kbShiftDel = 0x0700, kbBack = 0x0E08, kbCtrlBack = 0x0E7F, kbShiftTab = 0x0F00,
    kbTab = 0x0F09, kbAltQ = 0x1000, kbAltW = 0x1100, kbAltE = 0x1200, kbAltR = 0x1300,
    kbAltT = 0x1400, kbAltY = 0x1500, kbAltU = 0x1600, kbAltI = 0x1700, kbAltO = 0x1800,
    kbAltP = 0x1900, kbCtrlEnter = 0x1C0A, kbEnter = 0x1C0D, kbAltA = 0x1E00,
    kbAltS = 0x1F00, kbAltD = 0x2000, kbAltF = 0x2100, kbAltG = 0x2200, kbAltH = 0x2300,
    kbAltJ = 0x2400, kbAltK = 0x2500, kbAltL = 0x2600, kbAltZ = 0x2C00, kbAltX = 0x2D00,
    kbAltC = 0x2E00, kbAltV = 0x2F00, kbAltB = 0x3000, kbAltN = 0x3100, kbAltM = 0x3200,
    kbF1 = 0x3B00, kbF2 = 0x3C00, kbF3 = 0x3D00, kbF4 = 0x3E00, kbF5 = 0x3F00,
    kbF6 = 0x4000, kbF7 = 0x4100, kbF8 = 0x4200, kbF9 = 0x4300, kbF10 = 0x4400,
    kbHome = 0x4700, kbUp = 0x4800, kbPgUp = 0x4900, kbGrayMinus = 0x4A2D,
    kbLeft = 0x4B00, kbRight = 0x4D00, kbGrayPlus = 0x4E2B, kbEnd = 0x4F00,
    kbDown = 0x5000, kbPgDn = 0x5100, kbIns = 0x5200, kbDel = 0x5300,
    kbShiftF1 = 0x5400, kbShiftF2 = 0x5500, kbShiftF3 = 0x5600, kbShiftF4 = 0x5700,
    kbShiftF5 = 0x5800, kbShiftF6 = 0x5900, kbShiftF7 = 0x5A00, kbShiftF8 = 0x5B00,
    kbShiftF9 = 0x5C00, kbShiftF10 = 0x5D00, kbCtrlF1 = 0x5E00, kbCtrlF2 = 0x5F00,
    kbCtrlF3 = 0x6000, kbCtrlF4 = 0x6100, kbCtrlF5 = 0x6200, kbCtrlF6 = 0x6300,
    kbCtrlF7 = 0x6400, kbCtrlF8 = 0x6500, kbCtrlF9 = 0x6600, kbCtrlF10 = 0x6700,
    kbAltF1 = 0x6800, kbAltF2 = 0x6900, kbAltF3 = 0x6A00, kbAltF4 = 0x6B00,
    kbAltF5 = 0x6C00, kbAltF6 = 0x6D00, kbAltF7 = 0x6E00, kbAltF8 = 0x6F00,
    kbAltF9 = 0x7000, kbAltF10 = 0x7100, kbCtrlPrtSc = 0x7200, kbCtrlLeft = 0x7300,
    kbCtrlRight = 0x7400, kbCtrlEnd = 0x7500, kbCtrlPgDn = 0x7600, kbCtrlHome = 0x7700,
    kbAlt1 = 0x7800, kbAlt2 = 0x7900, kbAlt3 = 0x7A00, kbAlt4 = 0x7B00, kbAlt5 = 0x7C00,
    kbAlt6 = 0x7D00, kbAlt7 = 0x7E00, kbAlt8 = 0x7F00, kbAlt9 = 0x8000, kbAlt0 = 0x8100,
    kbAltMinus = 0x8200, kbAltEqual = 0x8300, kbCtrlPgUp = 0x8400, kbEsc = 0x011B,
};

// Shift state bits (GetShiftState).
enum : uint8_t {
    kbRightShift = 0x01, kbLeftShift = 0x02, kbCtrlShift = 0x04, kbAltShift = 0x08,
};

// WordStar control keys to cursor keys: ^S ^D ^E ^X ^A ^F ^G ^V ^R ^C ^H become Left,
// Right, Up, Down, Home, End, Del, Ins, PgUp, PgDn, Back; other keys pass unchanged.
uint16_t CtrlToArrow(uint16_t keyCode);
// Alt key code of a letter or digit ('A'..'Z', '0'..'9', '-', '='), 0 for others.
uint16_t GetAltCode(char ch);
// The letter of an Alt key code (upper case), 0 when the code is no Alt letter.
char GetAltChar(uint16_t keyCode);
// ASCII upper case.
char UpCaseAscii(char c);
// The BIOS shift state (0040:0017): the platform's function, also reachable as ui::.
using ::GetShiftState;

// The input sources, as the application's GetEvent uses them. Both return evNothing
// in ev.What when nothing is waiting.
void GetKeyEvent(TEvent& ev);
void GetMouseEvent(TEvent& ev);

// Mouse state the framework knows (cells).
extern TPoint MouseWhere;
extern uint8_t MouseButtons;
// Double-click window and auto-repeat timing, milliseconds of machine time.
extern uint32_t DoubleDelayMs;
extern uint32_t RepeatDelayMs;
extern uint32_t AutoDelayMs;
// Forgets the mouse history (tests).
void ResetMouseState();

} // namespace ui

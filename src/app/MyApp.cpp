/*
 * Brings the program up, routes its commands and takes it down again. The constructor starts the
 * sound, registers the stream types, lets the framework build the screen and then starts the
 * robot's tick handler; the destructor saves the position counts and releases what was started. In
 * between, HandleEvent passes the commands from menus and status line to the methods behind them.
 * RecCollection, Filename and saveabfrage together describe the current program, and Neu and Laden
 * ask SichernAbfrage before they replace it.
 */
#include "app/MyApp.h"

#include "app/PositionFile.h"
#include "app/ProgramFiles.h"
#include "control/Joystick.h"
#include "text/Cp437.h"
#include "platform/Crt.h"
#include "program/RobotPrg.h"
#include "robot/Robot.h"
#include "shared/FarbTxt.h"
#include "shared/Globals.h"
#include "sound/S3mSound.h"
#include "ui/Dialogs.h"
#include "ui/Validate.h"

// Copied from Sound after start-up, so it still tells that samples are loaded when the menu has
// switched Sound off.
bool merkSound = false;

namespace {

constexpr auto kTitle = "Velmora"_cp;
constexpr auto kMaker = "(C) Velmora Lehrmittel"_cp;
constexpr auto kVersion = "Version 2.0"_cp;
// ToggleSound compares the item's text with this constant, so InitMenuBar has to build the item
// from it.
constexpr auto kSoundOn = "\xfb ~S~ound";  // √ in code page 437
constexpr auto kSoundOff = "~S~ound";

void ShowTextLogo() {
    ClrScr();
    for (int i = 0; i < 10; ++i) WriteLn();
    WriteLn(std::string(27, ' ') + std::string(kTitle));
    WriteLn(std::string(26, ' ') + std::string(kMaker));
    WriteLn(std::string(35, ' ') + std::string(kVersion));
}

void StartSound() {
    if (!initSoundSystem(AUTODETECT_PORT, AUTODETECT_IRQ, DMA1, DMA5, MAXEMS)) {
        Sound = false;
        return;
    }
    Sound = true;
    sampleAint = loadSample("snd\\aint.wav");
    errortest();
    sampleJump = loadSample("snd\\jump.wav");
    errortest();
    loadS3m("snd\\tales06");
    activateSoundSystem(44100, STEREO, BIT16, 255, 128, 128, 1);
    errortest();
}

} // namespace

const ui::TCommandSet kProgramCommands{cmSpeichern, cmTeachIn, cmSpeichernUnter};

const std::array<uint8_t, 127> CAppColor = {
    0x1F, 0x13, 0x17, 0x1C, 0x31, 0x71, 0x34, 0x17, 0x1F, 0x1A, 0x31, 0x31, 0x1E, 0x71, 0x1F, 0x37, // 1-16
    0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x21, 0x3F, 0x70, 0x7F, 0x7A, 0x13, 0x13, 0x70, 0x7F, 0x7E, 0x70, // 17-32
    0x7F, 0x7A, 0x13, 0x13, 0x70, 0x70, 0x7F, 0x7E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x70, 0x30, 0x3F, // 33-48
    0x3E, 0x1F, 0x2F, 0x1A, 0x20, 0x72, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x31, 0x13, 0x38, 0x00, 0x17, // 49-64
    0x1F, 0x1A, 0x03, 0x03, 0x17, 0x17, 0x1F, 0x1E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x10, 0x30, 0x1F, // 65-80
    0x1A, 0x3F, 0x5F, 0x7A, 0x20, 0x12, 0x31, 0x31, 0x30, 0x2F, 0x3E, 0x17, 0x13, 0x38, 0x00, 0x37, // 81-96
    0x3F, 0x3A, 0x13, 0x13, 0x3E, 0x30, 0x3F, 0x3E, 0x20, 0x2B, 0x2F, 0x78, 0x2E, 0x30, 0x70, 0x7F, // 97-112
    0x7E, 0x1F, 0x2F, 0x1A, 0x20, 0x32, 0x31, 0x71, 0x70, 0x2F, 0x7E, 0x71, 0x13, 0x38, 0x00,       // 113-127
};

// SSSresult belongs to the last sound call, so this has to run before another call can replace it.
// With Sound cleared, later playback tests such as those in HeimPosition skip their calls.
void errortest() {
    if (SSSresult != 0) {
        deactivateSoundSystem();
        exitSoundSystem();
        Sound = false;
    }
}

TMyApp::TMyApp() {
    ShowTextLogo();
    StartSound();
    merkSound = Sound;
    song = 3;

    // The stream types have to be registered before LoadProg or SavePrg moves a program through a
    // stream.
    ui::RegisterApp();
    ui::RegisterObjects();
    ui::RegisterValidate();
    RegisterFarbTxt();
    RegisterRobotPrg();

    // Runs in this constructor's body, where virtual calls already reach TMyApp's own InitMenuBar
    // and InitStatusLine.
    Init(); // the framework takes over the screen: desktop, status line, menu bar

    Logo = new TFarbText(ui::TRect(35, 24, 79, 25), std::string(kTitle) + "      " + std::string(kVersion), 0x1F);
    Insert(Logo);
    Insert(new TFarbText(ui::TRect(56, 0, 79, 1), kMaker, 0x1F));
    DisableCommands(kProgramCommands);

    // The global owns the current program: LoadProg replaces the object it points to, and the
    // destructor frees whichever one is there.
    RecCollection = new TRecCollection(10, 5);
    ProgrammGesichert(); // empty: nothing in it that a file lacks

    Init_82C55A();
    Init_8253();
    Init_Routine();
    Set_V1(0);
    Set_V2(0);
    Set_V3(0);
    Set_V4(0);
    M1_Step = false;
    M2_Step = false;
    M3_Step = false;
    M4_Step = false;
    for (auto* e : {&M1_Links, &M1_Rechts, &M2_Links, &M2_Rechts, &M3_Links, &M3_Rechts, &M4_Links, &M4_Rechts})
        *e = true;
    // False only when POSITION.DAT cannot be opened; a short file counts as loaded, and its
    // missing fields are 0, not these defaults.
    if (!LoadVariables()) {
        S1 = offsetS1;
        S2 = offsetS2;
        S3 = offsetS3;
        S4 = offsetS4;
        joystick::StandardKalibrierung();
    }
}

TMyApp::~TMyApp() {
    RecCollection->FreeAll();
    delete RecCollection;
    RecCollection = nullptr;
    SaveVariables();
    DeInit_Routine();
    // Tests merkSound, not Sound: after the menu has switched the sound off, the samples and the
    // song are still loaded and have to be released.
    if (merkSound) {
        unloadSample(sampleAint);
        unloadSample(sampleJump);
        unloadS3m();
        deactivateSoundSystem();
        exitSoundSystem();
    }
    // The framework restores the screen in the base destructor.
}

ui::TPalette TMyApp::GetPalette() const {
    switch (ui::AppPalette) {
    case ui::apBlackWhite: return ui::TPalette(ui::CAppBlackWhite);
    case ui::apMonochrome: return ui::TPalette(ui::CAppMonochrome);
    default: return ui::TPalette(::CAppColor);
    }
}

// Each NewItem, NewLine and NewSubMenu links to what follows it through its last argument, and
// nullptr ends a chain, so the nesting gives the menu order. The key shown and the key code are
// separate arguments and must be changed together.
void TMyApp::InitMenuBar() {
    using namespace ui;
    TRect r = GetExtent();
    r.B.Y = r.A.Y + 1;
    MenuBar = new TMenuBar(
        r,
        NewMenu(NewSubMenu(
            "~T~each-In"_cp, hcNoContext,
            NewMenu(NewItem(
                "Programm ~n~eu"_cp, "", kbNoKey, cmNeu, hcNoContext,
                NewItem("Programm ~l~aden"_cp, "F1", kbF1, cmLaden, hcNoContext,
                        NewItem("Programm ~s~peichern"_cp, "", kbNoKey, cmSpeichern, hcNoContext,
                                NewItem("Speichern ~u~nter..."_cp, "F2", kbF2, cmSpeichernUnter, hcNoContext,
                                        ui::NewLine(NewItem(" ~T~each-In "_cp, "", kbNoKey, cmTeachIn, hcNoContext,
                                                            ui::NewLine(NewItem("~B~eenden"_cp, "F10", kbF10, cmQuit,
                                                                                hcNoContext, nullptr))))))))),
            NewSubMenu(
                "   ~H~and   "_cp, hcNoContext,
                NewMenu(NewItem("~J~oystick-Steuerung"_cp, "F5", kbF5, cmJoystick, hcNoContext,
                                NewItem("~T~astatur-Steuerung"_cp, "F6", kbF6, cmTastatur, hcNoContext,
                                        ui::NewLine(NewItem("Joystick ~k~alibrieren"_cp, "", kbNoKey, cmCalibrate,
                                                            hcNoContext, nullptr))))),
                NewSubMenu(
                    " ~Ü~berwachung "_cp, hcNoContext,
                    NewMenu(NewItem("Taster-~S~tatus"_cp, "F7", kbF7, cmTaster, hcNoContext,
                                    NewItem("aktuelle ~R~oboterposition"_cp, "F8", kbF8, cmPosition, hcNoContext,
                                            ui::NewLine(NewItem("~H~eimposition anfahren"_cp, "F9", kbF9,
                                                                cmHeimPosition, hcNoContext, nullptr))))),
                    NewSubMenu("  ~I~nfo  "_cp, hcNoContext,
                               NewMenu(NewItem(kSoundOn, "", kbNoKey, cmSound, hcNoContext,
                                               NewItem("Ü~b~er..."_cp, "", kbNoKey, cmueber, hcNoContext, nullptr))),
                               nullptr))))));
}

// The framework shows the definition whose range holds the current help context. F10 therefore
// quits in the normal line but deletes a position in the two control dialogs, where F9 saves one.
void TMyApp::InitStatusLine() {
    using namespace ui;
    TRect r = GetExtent();
    r.A.Y = r.B.Y - 1;
    StatusLine = new TStatusLine(
        r, NewStatusDef(
               0, 0, NewStatusKey("~F10~ Beenden"_cp, kbF10, cmQuit, nullptr),
               NewStatusDef(
                   hcTastenSteuerung, hcTastenSteuerung,
                   NewStatusKey("~F9~ Position speichern"_cp, kbF9, cmPosSpeichern,
                                NewStatusKey("~F10~ Position löschen"_cp, kbF10, cmPosLoeschen,
                                             NewStatusKey("~Einfg~ Taster"_cp, kbIns, cmPosTaster,
                                                          NewStatusKey("~Entf~ Roboterpos"_cp, kbDel, cmPosPosition,
                                                                       nullptr)))),
                   NewStatusDef(hcJoySteuerung, hcJoySteuerung,
                                NewStatusKey("~F9~ Position speichern"_cp, kbF9, cmPosSpeichern,
                                             NewStatusKey("~F10~ Position löschen"_cp, kbF10, cmPosLoeschen,
                                                          NewStatusKey("~Einfg~ Taster-Status"_cp, kbIns,
                                                                       cmPosTaster, nullptr))),
                                nullptr))));
}

void TMyApp::HandleEvent(ui::TEvent& ev) {
    // The framework goes first and clears what it handles, so only commands still open reach the
    // switch.
    ui::TApplication::HandleEvent(ev);
    if (ev.What != ui::evCommand) return;
    switch (ev.Command) {
    case cmueber: InfoBox(); break;
    case cmJoystick: Joystick(); break;
    case cmTastatur: Tastatur(); break;
    case cmLaden: Laden(); break;
    case cmSpeichern:
        // Asks before it overwrites; saveabfrage stays set when the user declines or the write
        // fails.
        if (SavePrg(Filename, true)) saveabfrage = false;
        break;
    case cmSpeichernUnter:
        if (Speichern()) saveabfrage = false;
        break;
    case cmTeachIn: Bearbeiten(); break;
    case cmHeimPosition: HeimPosition(); break;
    case cmTaster: Taster(); break;
    case cmPosition: Position(); break;
    case cmCalibrate: Calibrate(); break;
    case cmNeu: Neu(); break;
    case cmSound:
        if (merkSound) {
            // Has to follow the menu choice directly, because FindMenuItem looks along the
            // last-chosen items. Only the text and the flag change; the sound system itself stays
            // up.
            ToggleSound(static_cast<uint8_t>(cmSound));
            Sound = !Sound;
        }
        break;
    default: return;
    }
    ClearEvent(ev);
}

bool TMyApp::SichernAbfrage(std::string_view title) {
    // Bearbeiten sets saveabfrage each time the editor closes, so the question also comes when
    // nothing was edited.
    if (RecCollection->Count < 1 || !saveabfrage) return true;
    uint16_t r = AbfrageOK(title, "\x03" "Das Programm %s\x0d\x03sichern ?"_cp, {Filename});
    if (r == ui::cmNo) return true;
    // A declined overwrite or a failed write gives false, so the caller gives up and the program
    // stays in memory.
    if (r == ui::cmYes) return SavePrg(Filename, true); // a save here keeps saveabfrage
    return false;
}

void TMyApp::Neu() {
    if (!SichernAbfrage("Warnung"_cp)) return;
    RecCollection->FreeAll();
    NeueZeile(TRecord{});
    ProgrammGesichert(); // a fresh program: nothing in it that a file lacks
    Filename = "NONAME.PRG";
    // Filename has to be set by now, since the editor receives it as it opens. On return
    // saveabfrage is set, so the new program is asked about before it is replaced.
    Bearbeiten();
    EnableCommands(kProgramCommands);
}

// Follows Default, the last-chosen item, from level to level. After Info and then Sound were
// chosen, the bar's Default is Info, with command 0 and a submenu, and that submenu's Default is
// the sound item, a match. An item on another branch gives nullptr even though it exists.
ui::TMenuItem* FindMenuItem(uint16_t command) {
    if (ui::MenuBar == nullptr || ui::MenuBar->Menu == nullptr) return nullptr;
    ui::TMenuItem* p = ui::MenuBar->Menu->Default;
    for (;;) {
        if (p == nullptr) return nullptr;
        if (p->Command == command) return p;
        // A separator has command 0 too, but no submenu to follow.
        if (p->Command != 0 || p->SubMenu == nullptr) return nullptr;
        p = p->SubMenu->Default;
    }
}

void ToggleSound(uint8_t command) {
    ui::TMenuItem* p = FindMenuItem(command);
    if (p == nullptr) return;
    p->Name = p->Name == kSoundOn ? kSoundOff : kSoundOn;
}

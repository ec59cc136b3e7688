/*
 * Turns the stick's reading into motor orders for as long as the dialog is open. Each HandleEvent
 * call runs Steuern, which reads stick and buttons, lets Achse and Ausschlag scale the deflection,
 * smooths the result through the histories koeff1 to koeff3 and then orders direction and speed
 * per motor. The gripper bypasses the smoothing and has a latch, Zange_oeffnen, that outlives the
 * deflection. Command messages and motion messages share one window: timerflag keeps motion texts
 * out while a command message shows, and Not_Aus suspends Steuern for the same time.
 */
#include "control/JoySteuerung.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/Joystick.h"
#include "control/TeachIn.h"
#include "platform/Bios.h"
#include "text/Cp437.h"
#include "robot/Drive.h"
#include "robot/Robot.h"
#include "shared/FarbTxt.h"

namespace {

constexpr uint8_t kLabel = 0x1A;
constexpr uint8_t kKeyName = 0x17;
constexpr int32_t kMessageTicks = 50; // about 2.7 s; NOT-AUS freezes control as long
constexpr int kSamples = 15;          // passes in the moving average
constexpr int16_t kRest = 10;         // smoothed values closer to 0 stop the motor
// Twice the dead band, so a slight sideways lean while y moves the upper arm does not start the
// gripper. With x0 = 55 it reacts from 95 upwards and from 15 downwards.
constexpr int16_t kGripperDeflection = 40;

constexpr auto kSteht = "Roboter steht."_cp;

// The limit is reached in normal use: full deflection gives 260 in Ausschlag, and a reading past
// the calibrated corner gives more.
int16_t Begrenzt(int v) { return static_cast<int16_t>(std::clamp(v, -255, 255)); }

// Drive value of an axis: positive beyond the high side when `hoch` allows it, negative
// beyond the low side when `tief` allows it, 0 inside the dead band or when the limit
// forbids that direction. `hochPositiv` says which sign the high side gets.
int16_t Achse(int reading, int centre, int minimum, int maximum, bool hochErlaubt, bool tiefErlaubt,
              bool hochPositiv) {
    using joystick::DeadBand;
    int v = 0;
    // With centre 55 and maximum 112 the usable span is 37: a reading of 85 is 10 beyond the dead
    // band, 2630 / 37 = 71, down to 70. On the low side with minimum 3 the span is 32, so a
    // reading of 25 gives 82, down to 80, with a minus sign.
    if (reading >= centre + DeadBand && hochErlaubt)
        v = Ausschlag(static_cast<int16_t>(reading - centre - DeadBand),
                      static_cast<int16_t>(maximum - centre - DeadBand));
    else if (reading <= centre - DeadBand && tiefErlaubt)
        v = -Ausschlag(static_cast<int16_t>(centre - DeadBand - reading),
                       static_cast<int16_t>(centre - minimum - DeadBand));
    return Begrenzt(hochPositiv ? v : -v);
}

} // namespace

int16_t Ausschlag(int16_t d, int16_t s) {
    // Keeps the division from failing on a span of 0 and a negative span from reversing the
    // direction of drive.
    const int32_t span = s > 0 ? s : 1;
    const int32_t t = 263 * static_cast<int32_t>(d) / span;
    return static_cast<int16_t>(std::clamp<int32_t>(5 * (t / 5), -32768, 32767));
}

void TWerteSpalte::Setze(int a, int b, int c, int d) {
    auto text = [](int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%4d", v);
        return std::string(buf);
    };
    const std::string t[4] = {text(a), text(b), text(c), text(d)};
    ShortString<4>* fields[4] = {&m1str, &m2str, &m3str, &m4str};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        // After the first difference the comparison is skipped for the remaining fields, but the
        // assignment below still runs for all four.
        changed = changed || fields[i]->View() != t[i];
        *fields[i] = t[i];
    }
    // The drive values are set on every idle pass; drawing the same digits again would
    // only cost time.
    if (changed) DrawView();
}

void TWerteSpalte::Draw() {
    const ShortString<4>* fields[4] = {&m1str, &m2str, &m3str, &m4str};
    for (int i = 0; i < 4; ++i) {
        ui::TDrawBuffer b;
        b.MoveChar(0, ' ', 0x1F, Size.X);
        b.MoveStr(0, fields[i]->View(), 0x1F);
        WriteLine(0, i, Size.X, 1, b);
    }
}

void TPosition::SetValue(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    // The subtraction runs in int, so a count below 1000 becomes negative instead of wrapping: 990
    // shows as -10.
    auto rel = [](uint16_t s) { return static_cast<int16_t>(s - 1000); };
    Setze(rel(a), rel(b), rel(c), rel(d));
}

void TVerstaerkung::SetValue(int16_t a, int16_t b, int16_t c, int16_t d) { Setze(a, b, c, d); }

TJoySteuerung::TJoySteuerung() : ui::TDialog(ui::TRect(1, 1, 76, 21), "Joystick-Steuerung"_cp) {
    Options |= ui::ofCentered;
    GrowMode = 0;
    Flags = ui::wfMove | ui::wfClose;
    Palette = ui::dpBlueDialog;
    HelpCtx = hcJoySteuerung;

    const std::string rule = Linie(32);
    Insert(new ui::TStaticText(ui::TRect(3, 2, 65, 3), "Joystick-Funktionen zur Steuerung :"_cp));
    Farbe(*this, 5, 4, 21, 5, "Links-Drehung  :"_cp, kLabel);
    Farbe(*this, 23, 4, 37, 5, "links"_cp, kKeyName);
    Farbe(*this, 5, 5, 21, 6, "Rechts-Drehung :"_cp, kLabel);
    Farbe(*this, 23, 5, 37, 6, "rechts"_cp, kKeyName);
    Farbe(*this, 5, 6, 37, 7, rule, kKeyName);
    Farbe(*this, 5, 7, 21, 8, "Unterarm ab    :"_cp, kLabel);
    Farbe(*this, 23, 7, 37, 8, "oben"_cp, kKeyName);
    Farbe(*this, 5, 8, 21, 9, "Unterarm auf   :"_cp, kLabel);
    Farbe(*this, 23, 8, 37, 9, "unten"_cp, kKeyName);
    Farbe(*this, 5, 9, 37, 10, rule, kKeyName);
    Farbe(*this, 5, 10, 21, 11, "Oberarm vor    :"_cp, kLabel);
    Farbe(*this, 23, 10, 37, 11, "oben  + Knopf"_cp, kKeyName);
    Farbe(*this, 5, 11, 21, 12, "Oberarm zurück :"_cp, kLabel);
    Farbe(*this, 23, 11, 37, 12, "unten + Knopf"_cp, kKeyName);
    Farbe(*this, 5, 12, 37, 13, rule, kKeyName);
    Farbe(*this, 5, 13, 21, 14, "Zange zu       :"_cp, kLabel);
    Farbe(*this, 23, 13, 37, 14, "links  + Knopf"_cp, kKeyName);
    Farbe(*this, 5, 14, 21, 15, "Zange auf      :"_cp, kLabel);
    Farbe(*this, 23, 14, 37, 15, "rechts + Knopf"_cp, kKeyName);
    InsertMeldeRahmen(*this);
    Insert(new ui::TStaticText(ui::TRect(46, 2, 72, 3), "Aktuelle Position :"_cp));
    static constexpr const char* kGelenke[4] = {"Sockel   :", "Unterarm :", "Oberarm  :", "Zange    :"};
    for (int i = 0; i < 4; ++i) Farbe(*this, 52, 4 + i, 62, 5 + i, kGelenke[i], kLabel);
    Insert(new ui::TStaticText(ui::TRect(46, 9, 72, 10), "Überwachung der Ausgänge :"_cp));
    static constexpr const char* kMotoren[4] = {"Motor 1  :", "Motor 2  :", "Motor 3  :", "Motor 4  :"};
    for (int i = 0; i < 4; ++i) Farbe(*this, 52, 11 + i, 62, 12 + i, kMotoren[i], kLabel);

    Meldefenster = new TMeldefenster(ui::TRect(5, 17, 39, 18));
    Meldefenster->SetValue(new std::string(kSteht));
    Insert(Meldefenster);
    Insert(new ui::TButton(ui::TRect(44, 17, 57, 19), "~N~OT-AUS"_cp, cmNotaus, ui::bfNormal));
    Insert(new ui::TButton(ui::TRect(59, 17, 72, 19), "~B~eenden"_cp, ui::cmOK, ui::bfNormal));
    flip = false;
    V1 = V2 = V3 = V4 = 0;
    Position = new TPosition(ui::TRect(63, 4, 67, 8));
    Position->SetValue(S1, S2, S3, S4);
    Insert(Position);
    Verstaerkung = new TVerstaerkung(ui::TRect(62, 11, 72, 15));
    Verstaerkung->SetValue(V1, V2, V3, V4);
    Insert(Verstaerkung);
    // Covers the motor rows and the drive values when shown. It starts hidden, which has to agree
    // with flip = false above.
    TasterStatus = new TTasterStatus(ui::TRect(41, 11, 72, 16));
    TasterStatus->SetValue(E1, E2, E3, E4, EX, EY);
    Insert(TasterStatus);
    TasterStatus->Hide();

    timerflag = false;
    LastUpdate = 0;
    Not_Aus = false;
    // The histories are globals and outlive the dialog. Without clearing, samples from an earlier
    // session would enter the first means and could move the arm with the stick at rest.
    joystick::KoeffLoeschen(joystick::koeff1, kSamples);
    joystick::KoeffLoeschen(joystick::koeff2, kSamples);
    joystick::KoeffLoeschen(joystick::koeff3, kSamples);

    AntriebGrundstellung(0);
}

void TJoySteuerung::Update() {
    TasterStatus->SetValue(E1, E2, E3, E4, EX, EY);
    Position->SetValue(S1, S2, S3, S4);
}

void TJoySteuerung::Bewegung(std::string_view text) {
    // Motion messages give way to a command message until it times out. The view is
    // redrawn only when the text changes: this runs on every idle pass.
    if (timerflag || Meldefenster->Meldung.View() == text) return;
    // Sets the text without touching timerflag or LastTT, so a motion message has no timeout and
    // the next one can replace it at once.
    Meldefenster->SetValue(new std::string(text));
}

void TJoySteuerung::Steuern() {
    using namespace joystick;
    GetJoyPos(jsp[1], jsp[2]);
    GetJoyBut(j1but[1], j2but[1], j1but[2], j2but[2]);
    const int k = ActiveStick();
    joystick::x = jsp[k].x;
    joystick::y = jsp[k].y;
    bool knopf = j1but[k] == 1 || j2but[k] == 1;
    if (joystick::x == 0 && joystick::y == 0) {
        // The stick is gone (unplugged while the dialog is open): it counts as let go.
        joystick::x = x0;
        joystick::y = y0;
        knopf = false;
    }
    const int jx = joystick::x, jy = joystick::y;

    if (knopf) {
        // Only the new samples of the base and lower arm become 0; their older samples still count
        // in the means below, so both run down instead of stopping at once.
        V1 = 0;
        V2 = 0;
        // Readings grow downwards, hence the false: pushing the stick up gives a positive value.
        // The high side is gated by M3_Links because a negative value runs motor 3 Links in the
        // table below.
        V3 = Achse(jy, y0, miny, maxy, M3_Links, M3_Rechts, false);
        if (jx >= x0 + kGripperDeflection && M4_Links) V4 = 255;
        else if (jx <= x0 - kGripperDeflection && M4_Rechts) V4 = -255;
        else V4 = 0;
    } else {
        V3 = 0;
        V4 = 0;
        V1 = Achse(jx, x0, minx, maxx, M1_Links, M1_Rechts, true);
        V2 = Achse(jy, y0, miny, maxy, M2_Links, M2_Rechts, false);
    }
    // Each history stores the unsmoothed value, while V1 to V3 take the mean. After a steady 255,
    // every zero sample lowers the mean by 17 (238, 221 and so on), so Stop comes only at the
    // fifteenth pass.
    V1 = Mittelwert(koeff1, V1, kSamples);
    V2 = Mittelwert(koeff2, V2, kSamples);
    V3 = Mittelwert(koeff3, V3, kSamples);
    Verstaerkung->SetValue(V1, V2, V3, V4);

    // The table copies V1 to V3, so it must be built after the smoothing and anew on each pass.
    struct Motor {
        int16_t v;
        void (*setV)(uint16_t);
        void (*positiv)(uint16_t);
        std::string_view positivText;
        void (*negativ)(uint16_t);
        std::string_view negativText;
    };
    // Motor 1's Links turns the arm to the right; motors 2 and 3 lower the arm Rechts.
    const Motor motors[3] = {
        {V1, Set_V1, Links, "Roboter schwenkt rechts.", Rechts, "Roboter schwenkt links."},
        {V2, Set_V2, Rechts, "Unterarm absenken.", Links, "Unterarm anheben."},
        {V3, Set_V3, Rechts, "Oberarm absenken.", Links, "Oberarm anheben."},
    };
    for (uint16_t n = 1; n <= 3; ++n) {
        const Motor& m = motors[n - 1];
        if (m.v > -kRest && m.v < kRest) {
            Stop(n);
            continue;
        }
        // Scales 0..255 to 0..Vmax, truncated: 255 gives 200, 100 gives 78, and 10, the smallest
        // value that still drives, gives 7.
        m.setV(static_cast<uint16_t>(std::abs(m.v) * Vmax / 255));
        if (m.v > 0) {
            m.positiv(n);
            Bewegung(m.positivText);
        } else {
            m.negativ(n);
            Bewegung(m.negativText);
        }
    }

    // While the latch holds, V4 is not looked at, so a closing deflection has no effect until
    // M4_Links goes false.
    if (Zange_oeffnen && M4_Links) {
        Links(4); // the opening goes on whatever the stick does
    } else {
        Zange_oeffnen = false;
        if (V4 == 0) {
            Stop(4);
        } else {
            // The gripper runs at one fixed drive; V4 contributes only the direction.
            Set_V4(kGripperDrive);
            if (V4 > 0) {
                Links(4);
                Bewegung("Zange öffnen."_cp);
                Zange_oeffnen = true;
            } else {
                Rechts(4);
                Bewegung("Zange schließen."_cp);
            }
        }
    }
    // Drive values of 0 alone do not mean the arm stands: the gripper may still open to
    // its switch.
    if (V1 == 0 && V2 == 0 && V3 == 0 && V4 == 0 && !Zange_oeffnen && KeineBewegung()) Bewegung(kSteht);
}

void TJoySteuerung::HandleEvent(ui::TEvent& ev) {
    if (TicksSince(LastUpdate) > 0) {
        Update();
        LastUpdate = static_cast<int32_t>(TT());
    }
    ui::TDialog::HandleEvent(ev);
    // Steering pauses while another view lies on top, and while Not_Aus holds, so that no pass
    // restarts a motor in that time.
    if (!Not_Aus && Zuoberst(*this)) Steuern();
    if (timerflag && TicksSince(LastTT) > kMessageTicks) {
        Meldefenster->SetValue(new std::string(kSteht));
        timerflag = false;
        Not_Aus = false;
    }
    // Commands come after Steuern, so the stop ordered by cmNotaus is the last motor order of this
    // pass. HandleCommand then sets Not_Aus, which keeps the following passes from steering.
    if (ev.What == ui::evCommand) HandleCommand(ev);
}

void TJoySteuerung::HandleCommand(ui::TEvent& ev) {
    switch (ev.Command) {
    case cmNotaus:
        Notaus();
        V1 = V2 = V3 = V4 = 0;
        Verstaerkung->SetValue(0, 0, 0, 0);
        Melden(*Meldefenster, "Alle Motoren angehalten."_cp, LastTT, timerflag);
        ClearEvent(ev);
        Not_Aus = true;
        // Left set, the latch would open the gripper again as soon as steering resumes.
        Zange_oeffnen = false;
        break;
    case cmPosSpeichern:
        Melden(*Meldefenster, PositionSpeichern(M1str, M2str, M3str, M4str), LastTT, timerflag);
        ClearEvent(ev);
        break;
    case cmPosLoeschen:
        Melden(*Meldefenster, LetztePositionLoeschen(), LastTT, timerflag);
        ClearEvent(ev);
        break;
    case cmPosTaster:
        Umschalten(*TasterStatus, flip);
        ClearEvent(ev);
        break;
    default: break;
    }
}

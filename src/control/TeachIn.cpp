/*
 * Saves the arm's position as a program line, deletes the last line, and holds the message, timing
 * and layout helpers of the control dialogs. The counts S1..S4 become signed texts, which are
 * compared with the last line of RecCollection and appended only when they differ. Saving and
 * deleting return their result as a text; showing it takes a separate call to Melden.
 */
#include "control/TeachIn.h"

#include <algorithm>
#include <memory>
#include <string>

#include "platform/Bios.h"
#include "text/Cp437.h"
#include "robot/Robot.h"
#include "shared/FarbTxt.h"

namespace {

constexpr char kHorizontal = '\xC4';

// Messages live in static storage: the functions below hand out views of them.
constexpr auto kSchonGespeichert = "Position ist schon gespeichert."_cp;
constexpr auto kGespeichert = "Aktuelle Position gespeichert."_cp;
constexpr auto kLetzteGeloescht = "Letzte Position gelöscht."_cp;
constexpr auto kAlleGeloescht = "Alle Positionen gelöscht."_cp;

// The signed text of count - 1000, cut to four characters like a string[4].
std::string Relative(uint16_t count) {
    // Count 1000 reads "0", 1102 reads "102" and 950 reads "-50".
    return std::to_string(static_cast<int16_t>(count - 1000)).substr(0, 4);
}

// A line that has been shown in the program table holds its numbers right-aligned
// (" 102"), teach-in writes them without blanks ("102"); both are the same position.
std::string_view OhneVorlauf(std::string_view s) {
    // For an empty or all-blank text the search yields npos; min cuts that to the length, because
    // remove_prefix must not go past the end.
    s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    return s;
}

} // namespace

std::string_view PositionSpeichern(ShortString<4>& M1str, ShortString<4>& M2str, ShortString<4>& M3str,
                                   ShortString<4>& M4str) {
    M1str = Relative(S1);
    M2str = Relative(S2);
    M3str = Relative(S3);
    M4str = Relative(S4);
    // MyRecord is global, so without a line it is reset; otherwise the comparison would use what
    // an earlier call left there.
    if (RecCollection->Count > 0)
        MyRecord = RecCollection->Line(static_cast<int16_t>(RecCollection->Count - 1))->TransferRecord;
    else
        MyRecord = TRecord{};
    const ShortString<4>* now[4] = {&M1str, &M2str, &M3str, &M4str};
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && OhneVorlauf(MyRecord.M[i].View()) == now[i]->View();
    if (same) return kSchonGespeichert;
    TRecord r;
    for (int i = 0; i < 4; ++i) r.M[i] = now[i]->View();
    NeueZeile(r);
    if (TempRec != nullptr) ZeilenGeaendert(); // unless a full program refused the line
    return kGespeichert;
}

std::string_view LetztePositionLoeschen() {
    if (RecCollection->Count > 0) {
        RecCollection->AtFree(static_cast<int16_t>(RecCollection->Count - 1));
        ZeilenGeaendert();
        return kLetzteGeloescht;
    }
    // Reached only when the program was already empty: deleting the one remaining line still
    // reports kLetzteGeloescht, and the next call reports this.
    return kAlleGeloescht;
}

void Melden(TMeldefenster& meldefenster, std::string_view text, int32_t& LastTT, bool& timerflag) {
    // The text is copied, so the view passed in need not outlive the call.
    meldefenster.SetValue(new std::string(text));
    LastTT = static_cast<int32_t>(TT());
    timerflag = true;
}

TBoxHalt::TBoxHalt() : ui::TMessageBoxGuard(Notaus) {}

bool Zuoberst(const ui::TView& dialog) { return ui::TheTopView == nullptr || ui::TheTopView == &dialog; }

// The flag alone decides, so it must match the view's real state before the first call.
void Umschalten(ui::TView& view, bool& sichtbar) {
    if (sichtbar) view.Hide();
    else view.Show();
    sichtbar = !sichtbar;
}

// Unsigned subtraction wraps instead of overflowing: since = -2 and TT = 3 give 5.
int32_t TicksSince(int32_t since) { return static_cast<int32_t>(TT() - static_cast<uint32_t>(since)); }

void InsertMeldeRahmen(ui::TDialog& d) {
    d.Insert(new TFarbText(ui::TRect(3, 16, 40, 17), Rahmenzeile('\xDA', kHorizontal, 35, '\xBF'), 0x1B));
    d.Insert(new TFarbText(ui::TRect(3, 17, 40, 18), Rahmenzeile('\xB3', ' ', 35, '\xB3'), 0x1B));
    d.Insert(new TFarbText(ui::TRect(3, 18, 40, 19), Rahmenzeile('\xC0', kHorizontal, 35, '\xD9'), 0x1B));
}

std::string Linie(int n) { return std::string(static_cast<std::size_t>(n), kHorizontal); }

void Farbe(ui::TDialog& d, int ax, int ay, int bx, int by, std::string_view text, uint8_t attr) {
    d.Insert(new TFarbText(ui::TRect(ax, ay, bx, by), text, attr));
}

std::string Rahmenzeile(char left, char fill, int n, char right) {
    std::string s(static_cast<std::size_t>(n) + 2, fill);
    s.front() = left;
    s.back() = right;
    return s;
}

// The robot interface card driver: chip set-up, direction and speed, counted moves and the
// 256 Hz tick handler that counts pulses, enforces limits and ramps counted moves.
#include "robot/Robot.h"

#include <array>

std::atomic<bool> M1_Links{false}, M1_Rechts{false}, M2_Links{false}, M2_Rechts{false};
std::atomic<bool> M3_Links{false}, M3_Rechts{false}, M4_Links{false}, M4_Rechts{false};
std::atomic<uint8_t> Error{0};

std::atomic<uint16_t> S1{offsetS1}, S2{offsetS2}, S3{offsetS3}, S4{offsetS4};
std::atomic<bool> E1{false}, E2{false}, E3{false}, E4{false};
std::atomic<uint8_t> EX{0}, EY{0};

std::atomic<bool> M1_Step{false}, M2_Step{false}, M3_Step{false}, M4_Step{false};
std::atomic<uint16_t> anfposS1{0}, anfposS2{0}, anfposS3{0}, anfposS4{0};
std::atomic<uint16_t> endposS1{0}, endposS2{0}, endposS3{0}, endposS4{0};
std::atomic<uint16_t> halfS1{0}, halfS2{0}, halfS3{0};
std::atomic<uint16_t> V1soll{0}, V2soll{0}, V3soll{0};
std::atomic<uint16_t> R1takt{0}, R2takt{0}, R3takt{0};

uint16_t T1zaehl = 11, T2zaehl = 11, T3zaehl = 11;
uint16_t T1ist = 11, T2ist = 11, T3ist = 11;
uint16_t T1soll = 0, T2soll = 0, T3soll = 0;
std::atomic<bool> Geber1alt{false}, Geber2alt{false}, Geber3alt{false};

uint8_t Takt4 = 0;
std::atomic<bool> M4_Links_alt{true};
bool M2_Links_neu = true, M3_Links_neu = true;
std::atomic<InterruptHandler> AlterVektor70{nullptr};

namespace {

// Index ranges and values of the ramp tables.
struct Stufe {
    int bis;       // last index of the range
    uint8_t wert;  // wanted ticks between level changes
};

template <std::size_t N> constexpr std::array<uint8_t, 201> Tabelle(const Stufe (&stufen)[N]) {
    std::array<uint8_t, 201> t{};
    int i = 0;
    for (const Stufe& s : stufen)
        for (; i <= s.bis; ++i) t[i] = s.wert;
    return t;
}

constexpr Stufe kAnfahrt[] = {{3, 10}, {6, 9},  {13, 8}, {24, 7}, {39, 6}, {58, 5},
                              {64, 4}, {69, 3}, {74, 2}, {79, 1}, {200, 0}};
constexpr Stufe kBrems[] = {{34, 10},  {58, 9},  {80, 8},  {95, 7}, {115, 6},
                            {139, 5}, {169, 4}, {199, 3}, {200, 2}};

// Port A bits of each motor (index 0 = motor 1).
constexpr uint8_t kLinksBit[4] = {0x01, 0x04, 0x10, 0x40};
constexpr uint8_t kRechtsBit[4] = {0x02, 0x08, 0x20, 0x80};
constexpr uint8_t kAusMaske[4] = {0xFC, 0xF3, 0xCF, 0x3F};
constexpr uint16_t kOneShotPort[4] = {Zaehler1_2, Zaehler2_0, Zaehler2_1, Zaehler2_2};

std::atomic<bool>* const kLinksFrei[4] = {&M1_Links, &M2_Links, &M3_Links, &M4_Links};
std::atomic<bool>* const kRechtsFrei[4] = {&M1_Rechts, &M2_Rechts, &M3_Rechts, &M4_Rechts};
std::atomic<uint16_t>* const kS[4] = {&S1, &S2, &S3, &S4};
std::atomic<bool>* const kE[4] = {&E1, &E2, &E3, &E4};
std::atomic<bool>* const kStep[4] = {&M1_Step, &M2_Step, &M3_Step, &M4_Step};
std::atomic<uint16_t>* const kAnfpos[4] = {&anfposS1, &anfposS2, &anfposS3, &anfposS4};
std::atomic<uint16_t>* const kEndpos[4] = {&endposS1, &endposS2, &endposS3, &endposS4};
std::atomic<uint16_t>* const kHalf[3] = {&halfS1, &halfS2, &halfS3};
std::atomic<uint16_t>* const kVsoll[3] = {&V1soll, &V2soll, &V3soll};
std::atomic<uint16_t>* const kRtakt[3] = {&R1takt, &R2takt, &R3takt};
uint16_t* const kTzaehl[3] = {&T1zaehl, &T2zaehl, &T3zaehl};
uint16_t* const kTist[3] = {&T1ist, &T2ist, &T3ist};
uint16_t* const kTsoll[3] = {&T1soll, &T2soll, &T3soll};
std::atomic<bool>* const kGeberAlt[3] = {&Geber1alt, &Geber2alt, &Geber3alt};

constexpr auto rx = std::memory_order_relaxed;

template <typename T> T ld(const std::atomic<T>& a) { return a.load(rx); }
template <typename T, typename V> void st(std::atomic<T>& a, V v) { a.store(static_cast<T>(v), rx); }

void SetV(int m, uint16_t v) {
    // Compared before adding so that 65535 gives full drive too rather than a count of 0.
    const uint16_t c = v >= Periode ? Periode : static_cast<uint16_t>(v + 1);
    PortOut(kOneShotPort[m], static_cast<uint8_t>(c & 0xFF));
    PortOut(kOneShotPort[m], static_cast<uint8_t>(c >> 8));
}

// Keeps the main program's read-modify-write of port A in one piece against the tick.
struct InterruptsAus {
    InterruptsAus() { InterruptsOff(); }
    ~InterruptsAus() { InterruptsOn(); }
    InterruptsAus(const InterruptsAus&) = delete;
    InterruptsAus& operator=(const InterruptsAus&) = delete;
};

bool MotorGueltig(uint16_t n) { return n >= 1 && n <= 4; }

// Switches motor m (0-based) on in one direction if its enable allows it and the
// opposite line is off. Called with interrupts off.
void Einschalten(int m, bool links) {
    bool frei = links ? ld(*kLinksFrei[m]) : ld(*kRechtsFrei[m]);
    if (!frei) {
        st(Error, 1);
        return;
    }
    uint8_t a = PortIn(PortA);
    if (a & (links ? kRechtsBit[m] : kLinksBit[m])) {
        st(Error, 1);
        return;
    }
    PortOut(PortA, static_cast<uint8_t>(a | (links ? kLinksBit[m] : kRechtsBit[m])));
    st(Error, 0);
}

void Step(uint16_t n, uint16_t a, bool links) {
    if (!MotorGueltig(n)) {
        st(Error, 2);
        return;
    }
    const int m = n - 1;
    // The whole start runs with interrupts off: a tick between setting the flag and
    // switching the line on would end the move at once and leave the motor running
    // without a target.
    InterruptsAus guard;
    if (!(links ? ld(*kLinksFrei[m]) : ld(*kRechtsFrei[m]))) {
        st(Error, 1);
        return;
    }
    const uint16_t s = ld(*kS[m]);
    const uint16_t ziel = static_cast<uint16_t>(links ? s - a : s + a);
    st(*kAnfpos[m], s);
    st(*kEndpos[m], ziel);
    if (m < 3) {
        st(*kHalf[m], links ? ziel + a / 2 + 1 : s + a / 2);
        st(*kVsoll[m], 100);
        st(*kRtakt[m], 0);
    }
    kStep[m]->store(true, std::memory_order_release);
    uint8_t p = PortIn(PortA);
    if (p & (links ? kRechtsBit[m] : kLinksBit[m])) {
        // The record stays: the motor keeps running the other way until a limit,
        // Stop or Notaus ends it.
        st(Error, 1);
        return;
    }
    PortOut(PortA, static_cast<uint8_t>(p | (links ? kLinksBit[m] : kRechtsBit[m])));
    st(Error, 0);
}

uint16_t Abstand(uint16_t x, uint16_t y) { return x >= y ? x - y : y - x; }

void Rampe(int m) {
    const uint16_t s = ld(*kS[m]);
    const uint16_t anf = ld(*kAnfpos[m]);
    const uint16_t half = ld(*kHalf[m]);
    const bool rechts = half > anf;
    const bool zweiteHaelfte = rechts ? s > half : s < half;
    uint16_t d = zweiteHaelfte ? Abstand(s, ld(*kEndpos[m])) : Abstand(s, anf);
    if (d > 200) d = 200;
    const uint16_t soll = zweiteHaelfte ? Bremstabelle[d] : Anfahrtabelle[d];
    *kTsoll[m] = soll;
    const int ist = *kTist[m];
    int v = ld(*kVsoll[m]);
    if (ist < soll) {
        v -= soll - ist;
        if (v < 0) v = 0;
    } else {
        v += ist - soll;
        if (v > 300) v = 300;
    }
    st(*kVsoll[m], v);
}

// Pulse length on port C bit (mask): 255 minus the reads that saw the high level after
// the rising edge; 0 when no complete pulse came within the budget of 255 reads a phase.
// Each wait reads port C level by level (PortInWhile): the rest of the high level, the low
// level, then the high level that is measured.
uint8_t Pulsmessung(uint8_t maske) {
    if (PortInWhile(PortC, maske, true, 255) >= 255) return 0;
    if (PortInWhile(PortC, maske, false, 255) >= 255) return 0;
    const uint16_t hoch = PortInWhile(PortC, maske, true, 255);
    return hoch >= 255 ? 0 : static_cast<uint8_t>(255 - hoch);
}

} // namespace

const std::array<uint8_t, 201> Anfahrtabelle = Tabelle(kAnfahrt);
const std::array<uint8_t, 201> Bremstabelle = Tabelle(kBrems);

void Init_82C55A() {
    PortOut(Steuer55, 0x8B); // mode 0; A output, B input, C input
    PortOut(PortA, 0);
    const uint8_t b = PortIn(PortB);
    st(Geber1alt, (b & 0x10) != 0);
    st(Geber2alt, (b & 0x20) != 0);
    st(Geber3alt, (b & 0x40) != 0);
    st(M4_Links_alt, true);
}

void Init_8253() {
    PortOut(Steuer53_1, 0x36); // counter 0, mode 3, 16-bit
    PortOut(Steuer53_1, 0x76); // counter 1, mode 3
    PortOut(Steuer53_1, 0xB2); // counter 2, mode 1 one-shot
    PortOut(Steuer53_2, 0x32);
    PortOut(Steuer53_2, 0x72);
    PortOut(Steuer53_2, 0xB2);
    PortOut(Zaehler1_0, 0x14);
    PortOut(Zaehler1_0, 0x00);
    PortOut(Zaehler1_1, static_cast<uint8_t>(Periode & 0xFF));
    PortOut(Zaehler1_1, static_cast<uint8_t>(Periode >> 8));
    Set_V1(0);
    Set_V2(0);
    Set_V3(0);
    Set_V4(0);
}

void Set_V1(uint16_t v) { SetV(0, v); }
void Set_V2(uint16_t v) { SetV(1, v); }
void Set_V3(uint16_t v) { SetV(2, v); }
void Set_V4(uint16_t v) { SetV(3, v); }

void Links(uint16_t n) {
    if (!MotorGueltig(n)) {
        st(Error, 2);
        return;
    }
    InterruptsAus guard;
    Einschalten(n - 1, true);
}

void Rechts(uint16_t n) {
    if (!MotorGueltig(n)) {
        st(Error, 2);
        return;
    }
    InterruptsAus guard;
    Einschalten(n - 1, false);
}

void Stop(uint16_t n) {
    if (!MotorGueltig(n)) return; // callers pass 1..4; anything else touches nothing
    InterruptsAus guard;
    PortOut(PortA, static_cast<uint8_t>(PortIn(PortA) & kAusMaske[n - 1]));
}

void Notaus() {
    PortOut(PortA, 0);
    for (auto* f : kStep) f->store(false, std::memory_order_release);
}

void StepLinks(uint16_t n, uint16_t a) { Step(n, a, true); }
void StepRechts(uint16_t n, uint16_t a) { Step(n, a, false); }

void Position(uint16_t p1, uint16_t p2, uint16_t p3, uint16_t p4) {
    const uint16_t p[4] = {p1, p2, p3, p4};
    for (int m = 0; m < 4; ++m) {
        const uint16_t t = static_cast<uint16_t>(p[m] + 1000);
        const uint16_t s = ld(*kS[m]);
        if (t == s) continue;
        const uint16_t d = static_cast<uint16_t>(t - s);
        if (static_cast<int16_t>(d) < 0)
            StepLinks(static_cast<uint16_t>(m + 1), static_cast<uint16_t>(s - t));
        else
            StepRechts(static_cast<uint16_t>(m + 1), d);
    }
}

// The tick's steps, each inlined into Routine (it runs 256 times a second under the CPU
// lock). a is port A as the tick will write it back, b the port B it read.

// Speed measurement, limit-switch states, pulse counts of motors 1..3, gripper count.
[[gnu::always_inline]] static inline void CountSteps(uint8_t a, uint8_t b) {
    // Speed measurement: ticks since the last level change, held at 11.
    for (int m = 0; m < 3; ++m) {
        if (++*kTzaehl[m] >= 11) {
            *kTist[m] = 11;
            *kTzaehl[m] = 11;
        }
    }
    for (int m = 0; m < 4; ++m) st(*kE[m], (b >> m) & 1);

    // Pulse inputs: one count per level change; the direction comes from the Links line.
    for (int m = 0; m < 3; ++m) {
        const bool pegel = (b >> (4 + m)) & 1;
        if (pegel != ld(*kGeberAlt[m])) {
            *kTist[m] = *kTzaehl[m];
            *kTzaehl[m] = 0;
            const uint16_t s = ld(*kS[m]);
            st(*kS[m], (a & kLinksBit[m]) ? s - 1 : s + 1);
        }
        st(*kGeberAlt[m], pegel);
    }

    // Gripper counts by time, one count every 9 ticks.
    if (++Takt4 >= 9) {
        if (a & 0x80) st(S4, ld(S4) + 1);
        if (a & 0x40) st(S4, ld(S4) - 1);
        Takt4 = 0;
    }
    // The tick after E4 took the Links enable away the gripper stands open on its switch.
    const bool m4LinksVorher = ld(M4_Links);
    if (ld(M4_Links_alt) && !m4LinksVorher) st(S4, offsetS4);
    st(M4_Links_alt, m4LinksVorher);
}

// The limit switches, the soft limits and the couplings of motors 2 and 3 take direction
// lines away from a and set the enables M*_Links/M*_Rechts.
[[gnu::always_inline]] static inline void ApplyLimits(uint8_t& a, uint8_t b) {
    M2_Links_neu = true;
    M3_Links_neu = true;
    const bool e1 = b & 0x01, e2 = b & 0x02, e3 = b & 0x04, e4 = b & 0x08;
    if (e1) {
        st(M1_Links, false);
        a &= ~0x01;
    } else {
        st(M1_Links, true);
    }
    if (e4) {
        st(M4_Links, false);
        a &= ~0x40;
    } else {
        st(M4_Links, true);
    }
    if (ld(S1) >= 4600) {
        st(M1_Rechts, false);
        a &= ~0x02;
    } else {
        st(M1_Rechts, true);
    }
    if (ld(S4) >= 1100) {
        st(M4_Rechts, false);
        a &= ~0x80;
    } else {
        st(M4_Rechts, true);
    }
    // The couplings are compared in 16 bits like every count: a count that went below 0
    // (S3 + 360 wrapping round) still holds coupling A.
    const uint16_t s2 = ld(S2), s3 = ld(S3);
    if (e2) {
        M2_Links_neu = false;
        a &= ~0x04;
    } else if (static_cast<uint16_t>(s3 + 360) <= s2) { // coupling A
        st(M2_Rechts, false);
        M3_Links_neu = false;
        a &= ~(0x08 | 0x10);
    } else if (s2 >= 2100) {
        st(M2_Rechts, false);
        a &= ~0x08;
    } else {
        st(M2_Rechts, true);
    }
    if (e3) {
        M3_Links_neu = false;
        a &= ~0x10;
    } else if (static_cast<uint16_t>(11 * s2 + 27800) <= static_cast<uint16_t>(20 * s3)) { // coupling B
        st(M3_Rechts, false);
        M2_Links_neu = false;
        a &= ~(0x04 | 0x20);
    } else if (s3 >= 2100) {
        st(M3_Rechts, false);
        a &= ~0x20;
    } else {
        st(M3_Rechts, true);
    }
    st(M2_Links, M2_Links_neu);
    st(M3_Links, M3_Links_neu);
}

// Counted moves of motors 1..3 (ramp every 15th tick, speed every tick, end at target) and
// the gripper's move at a fixed speed. A finished move takes its lines away from a.
[[gnu::always_inline]] static inline void RunMoves(uint8_t& a) {
    for (int m = 0; m < 3; ++m) {
        if (!kStep[m]->load(std::memory_order_acquire)) continue;
        const uint8_t bits = kLinksBit[m] | kRechtsBit[m];
        if (!(a & bits)) {
            kStep[m]->store(false, std::memory_order_release);
            continue;
        }
        uint16_t r = static_cast<uint16_t>(ld(*kRtakt[m]) + 1);
        if (r >= 15) {
            r = 0;
            st(*kRtakt[m], r);
            Rampe(m);
        } else {
            st(*kRtakt[m], r);
        }
        SetV(m, ld(*kVsoll[m]));
        if (ld(*kS[m]) == ld(*kEndpos[m])) {
            a &= static_cast<uint8_t>(~bits);
            kStep[m]->store(false, std::memory_order_release);
        }
    }
    if (M4_Step.load(std::memory_order_acquire)) {
        if (!(a & 0xC0)) {
            M4_Step.store(false, std::memory_order_release);
        } else {
            Set_V4(kGripperDrive);
            if (ld(S4) == ld(endposS4)) {
                a &= 0x3F;
                M4_Step.store(false, std::memory_order_release);
            }
        }
    }
}

void Routine() {
    uint8_t a = PortIn(PortA);
    const uint8_t b = PortIn(PortB);
    CountSteps(a, b);
    ApplyLimits(a, b);
    RunMoves(a);
    PortOut(PortA, a);

    st(EX, Pulsmessung(0x01));
    st(EY, Pulsmessung(0x02));

    // The previous handler acknowledges the clock chip and both interrupt controllers.
    if (InterruptHandler alt = AlterVektor70.load(std::memory_order_acquire)) alt();
}

// The clock chip and the slave interrupt controller the tick runs on.
constexpr uint16_t kPicSlaveMask = 0xA1;
constexpr uint16_t kRtcIndex = 0x70, kRtcData = 0x71;
constexpr uint8_t kRtcRegA = 0x0A, kRtcRegB = 0x0B;
constexpr uint8_t kRtcVector = 0x70;

void RTC_Ein() {
    PortOut(kPicSlaveMask, PortIn(kPicSlaveMask) & 0xFE); // unmask IRQ 8
    PortOut(kRtcIndex, kRtcRegA);
    PortOut(kRtcData, static_cast<uint8_t>((PortIn(kRtcData) & 0xF0) | 8)); // rate 8: 256 Hz
    PortOut(kRtcIndex, kRtcRegB);
    PortOut(kRtcData, PortIn(kRtcData) | 0x40); // periodic interrupt on
}

void RTC_Aus() {
    PortOut(kPicSlaveMask, PortIn(kPicSlaveMask) | 0x01); // mask IRQ 8
    PortOut(kRtcIndex, kRtcRegA);
    PortOut(kRtcData, static_cast<uint8_t>((PortIn(kRtcData) & 0xF0) | 6)); // back to 1024 Hz
    PortOut(kRtcIndex, kRtcRegB);
    PortOut(kRtcData, PortIn(kRtcData) & 0xBF); // periodic interrupt off
}

void Init_Routine() {
    RTC_Ein();
    InterruptsOff();
    AlterVektor70.store(GetVector(kRtcVector), std::memory_order_release);
    SetVector(kRtcVector, Routine);
    InterruptsOn();
}

void DeInit_Routine() {
    InterruptsOff();
    SetVector(kRtcVector, AlterVektor70.load(std::memory_order_acquire));
    InterruptsOn();
    RTC_Aus();
}

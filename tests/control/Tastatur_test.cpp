// The keyboard control dialog: step-width keys, motion keys, Enter, Teach-In and the
// message time-out, one pass at a time.
#include <string>

#include "control/ControlFixture.h"
#include "control/Tastatur.h"
#include "machine/KeyboardBuffer.h"
#include "text/Cp437.h"

namespace {

// Every test puts a TTastenSteuerung on the desktop through Open and then drives it with Key,
// Command or Pass. Each of these hands the dialog exactly one event, so a test controls what
// happens between two passes.
class TastaturTest : public ControlTest {
protected:
    // The cast is unchecked and dialog_ is null until Open, so call this after opening a
    // TTastenSteuerung.
    TTastenSteuerung& d() { return *static_cast<TTastenSteuerung*>(dialog_); }
    std::string Meldung() { return std::string(d().Meldefenster->Meldung.View()); }
    // The text the input line of the motors' step width (first) or the gripper's shows.
    std::string Eingabe(bool greifzange) {
        // GetData fills the whole record from the dialog's controls, so this gives the text on
        // show rather than the globals Schrittweite and Zangenweite, which can differ from it.
        TManRec r{};
        d().GetData(&r);
        return std::string((greifzange ? r.step : r.schritte).View());
    }
};

TEST_F(TastaturTest, OpeningStopsTheArmAndResetsTheStepWidths) {
    Schrittweite = 7;
    Zangenweite = 3;
    M2_Step = true;
    // Bits 0 and 2 are the Links lines of motors 1 and 2, so two motors are running when the
    // dialog opens.
    PortOut(0x300, 0x05);
    Open(new TTastenSteuerung());
    EXPECT_EQ(Schrittweite, 100);
    EXPECT_EQ(Zangenweite, 10);
    EXPECT_EQ(Eingabe(false), "100");
    EXPECT_EQ(Eingabe(true), "10");
    EXPECT_EQ(PortIn(0x300), 0);
    EXPECT_FALSE(M2_Step);
    EXPECT_EQ(Meldung(), "Roboter steht.");
    EXPECT_FALSE(d().Status->GetState(ui::sfVisible));
    EXPECT_FALSE(d().TasterStatus->GetState(ui::sfVisible));
    EXPECT_EQ(d().HelpCtx, hcTastenSteuerung);
}

TEST_F(TastaturTest, StepWidthKeys) {
    struct Case {
        uint16_t key;
        int16_t schritt, zange;       // before
        int16_t schrittNach, zangeNach;
        bool handled;                 // the event was cleared
    };
    // F1 to F4 set a fixed width; F5 and F6 change the motors' width by 10, F7 and F8 the
    // gripper's. A step that would leave the range is refused, not clamped: 989 goes to 999, but
    // 990 stays because 1000 is too much, and 10 stays because 0 is too little. A refused key
    // leaves its event uncleared.
    const Case cases[] = {
        {ui::kbF1, 50, 10, 200, 10, true},   {ui::kbF2, 50, 10, 100, 10, true},
        {ui::kbF3, 50, 10, 20, 10, true},    {ui::kbF4, 50, 10, 5, 10, true},
        {ui::kbF5, 15, 10, 5, 10, true},     {ui::kbF5, 5, 10, 5, 10, false},
        {ui::kbF5, 10, 10, 10, 10, false},   {ui::kbF6, 989, 10, 999, 10, true},
        {ui::kbF6, 990, 10, 990, 10, false}, {ui::kbF7, 100, 20, 100, 10, true},
        {ui::kbF7, 100, 10, 100, 10, false}, {ui::kbF8, 100, 90, 100, 100, true},
        {ui::kbF8, 100, 91, 100, 91, false},
    };
    Open(new TTastenSteuerung());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << std::dec << " at " << c.schritt << "/" << c.zange);
        Schrittweite = c.schritt;
        Zangenweite = c.zange;
        ui::TEvent ev = Key(c.key);
        EXPECT_EQ(Schrittweite, c.schrittNach);
        EXPECT_EQ(Zangenweite, c.zangeNach);
        EXPECT_EQ(ev.What == ui::evNothing, c.handled);
        // After a refused key the line need not match, because the test wrote the globals
        // directly.
        if (c.handled) {
            // The changed width shows in its input line.
            if (c.zange != c.zangeNach) EXPECT_EQ(Eingabe(true), std::to_string(c.zangeNach));
            else EXPECT_EQ(Eingabe(false), std::to_string(c.schrittNach));
        }
    }
}

TEST_F(TastaturTest, FourThenSixFiveFiveEndsAtFive) {
    Open(new TTastenSteuerung());
    // The widths run 5, 15, 5, and the last F5 is refused because it would give -5.
    for (uint16_t k : {ui::kbF4, ui::kbF6, ui::kbF5, ui::kbF5}) Key(k);
    EXPECT_EQ(Schrittweite, 5);
    EXPECT_EQ(Eingabe(false), "5");
}

TEST_F(TastaturTest, EnterTakesOverTypedWidthsAndMovesTheFocus) {
    auto& t = Open(new TTastenSteuerung());
    // The earlier inserted of the two input lines is the motors' step width.
    ui::TInputLine* schritte = nullptr;
    // Each match overwrites the one before, so the input line visited last remains. ForEach
    // reaches later inserted views first, which makes that the earlier inserted one.
    t.ForEach([&](ui::TView* v) {
        if (auto* line = dynamic_cast<ui::TInputLine*>(v)) schritte = line;
    });
    ASSERT_NE(schritte, nullptr);
    // Selecting the line marks its whole text, so the typed digit replaces 100 instead of being
    // added to it.
    schritte->Select();
    Key(0x0837); // the digit 7
    ui::TEvent ev = Key(ui::kbEnter);
    EXPECT_EQ(ev.What, ui::evNothing);
    EXPECT_EQ(Schrittweite, 7);
    EXPECT_EQ(Zangenweite, 10);
    EXPECT_NE(t.Current, schritte);
    // An emptied line gives 0, although the validator would refuse it.
    // Leaving it then shows the validator's box, which Esc closes.
    schritte->Select();
    // End drops the marking, then Backspace removes the single digit 7.
    Key(ui::kbEnd);
    Key(ui::kbBack);
    // Esc must be queued before Enter: the box is modal, so Key does not return until something
    // closes it.
    m().keyboard().push(ui::kbEsc);
    Key(ui::kbEnter);
    EXPECT_EQ(Schrittweite, 0);
    EXPECT_EQ(t.Current, schritte);
    // An empty buffer shows that the box did open and took the Esc.
    EXPECT_FALSE(BiosKeyAvailable());
}

TEST_F(TastaturTest, MotionKeysStartCountedMovesWithTheirMessage) {
    struct Case {
        uint16_t key;
        int motor;
        int direction; // -1 Links, +1 Rechts
        const char* message;
    };
    const Case cases[] = {
        {ui::kbLeft, 1, +1, "Roboter schwenkt links."},  {ui::kbRight, 1, -1, "Roboter schwenkt rechts."},
        {ui::kbDown, 2, -1, "Unterarm anheben."},        {ui::kbUp, 2, +1, "Unterarm absenken."},
        {ui::kbPgDn, 3, -1, "Oberarm anheben."},         {ui::kbPgUp, 3, +1, "Oberarm absenken."},
        {ui::kbGrayPlus, 4, +1, "Zange schließen."},
    };
    Open(new TTastenSteuerung());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Ends the move of the case before. Otherwise the second case would fail, as a motion key
        // is swallowed while its motor's move still runs.
        Notaus();
        // A count of 1000 is position 0, so 1500 stands at 500.
        S1 = S2 = S3 = S4 = 1500; // room both ways
        Key(c.key);
        EXPECT_EQ(Direction(c.motor), c.direction);
        EXPECT_EQ(Meldung(), cp437::FromUtf8(c.message));
        EXPECT_TRUE(d().timerflag);
    }
}

TEST_F(TastaturTest, AMotionKeyWhileItsMoveRunsIsSwallowed) {
    Open(new TTastenSteuerung());
    S1 = 1500;
    Key(ui::kbLeft);
    EXPECT_TRUE(M1_Step);
    const uint16_t target = endposS1;
    // With the direction off and a different message showing, anything the next key did would be
    // visible.
    Command(cmNotaus); // another message, and the direction line off
    M1_Step = true;    // as if the move still ran
    ui::TEvent ev = Key(ui::kbRight);
    EXPECT_EQ(ev.What, ui::evNothing);
    EXPECT_EQ(Direction(1), 0);
    EXPECT_EQ(endposS1, target);
    EXPECT_EQ(Meldung(), "Alle Motoren angehalten.");
}

TEST_F(TastaturTest, GrayMinusOpensTheGripperWithoutCount) {
    Open(new TTastenSteuerung());
    M4_Step = true; // no condition on this key
    Key(ui::kbGrayMinus);
    EXPECT_EQ(Direction(4), -1);
    EXPECT_EQ(Meldung(), cp437::FromUtf8("Zange öffnen."));
}

TEST_F(TastaturTest, TeachInStoresEachNewPositionOnce) {
    Open(new TTastenSteuerung());
    S1 = 1234;
    // The stored text is the count less 1000: 990 gives -10, and 1000 gives 0.
    S2 = 990;
    S3 = 1000;
    S4 = 0; // -1000, cut to four characters
    Command(cmPosSpeichern);
    EXPECT_EQ(Meldung(), "Aktuelle Position gespeichert.");
    ASSERT_EQ(RecCollection->Count, 1);
    const TRecord& r = RecCollection->Line(0)->TransferRecord;
    EXPECT_EQ(r.M[0].View(), "234");
    EXPECT_EQ(r.M[1].View(), "-10");
    EXPECT_EQ(r.M[2].View(), "0");
    EXPECT_EQ(r.M[3].View(), "-100");

    Command(cmPosSpeichern);
    EXPECT_EQ(Meldung(), "Position ist schon gespeichert.");
    EXPECT_EQ(RecCollection->Count, 1);

    // One motor moved by a single count is enough for a new position.
    S1 = 1235;
    Command(cmPosSpeichern);
    EXPECT_EQ(RecCollection->Count, 2);

    Command(cmPosLoeschen);
    EXPECT_EQ(Meldung(), cp437::FromUtf8("Letzte Position gelöscht."));
    EXPECT_EQ(RecCollection->Count, 1);
    Command(cmPosLoeschen);
    // The command before this one removed the last line, so this one finds the program empty and
    // gets the other message.
    Command(cmPosLoeschen);
    EXPECT_EQ(Meldung(), cp437::FromUtf8("Alle Positionen gelöscht."));
}

TEST_F(TastaturTest, TeachInKnowsAPositionTheProgramTableRightAligned) {
    Open(new TTastenSteuerung());
    S1 = 1102;
    TRecord shown;
    shown.M[0] = " 102";
    // Motors 2 to 4 keep their starting count, whose text is 0. The comparison has to ignore the
    // leading blanks, or the same position would be stored twice.
    for (int c = 1; c < 4; ++c) shown.M[c] = "   0";
    NeueZeile(shown);
    Command(cmPosSpeichern);
    EXPECT_EQ(Meldung(), "Position ist schon gespeichert.");
    EXPECT_EQ(RecCollection->Count, 1);
}

TEST_F(TastaturTest, TeachInOnAnEmptyProgramAlwaysAddsALine) {
    Open(new TTastenSteuerung());
    // Every position equal to an empty line's texts cannot happen: "0" is not empty.
    Command(cmPosSpeichern);
    EXPECT_EQ(RecCollection->Count, 1);
}

TEST_F(TastaturTest, ACommandMessageGivesWayAfterThirtyTicks) {
    Open(new TTastenSteuerung());
    Command(cmNotaus);
    Ticks(30);
    Pass();
    EXPECT_EQ(Meldung(), "Alle Motoren angehalten.");
    // The message outlives tick 30 and goes on the first pass after it; the clock alone changes
    // nothing until a pass looks at it.
    Ticks(1);
    Pass();
    EXPECT_EQ(Meldung(), "Roboter steht.");
    EXPECT_FALSE(d().timerflag);
}

TEST_F(TastaturTest, AMessageStaysWhileAMoveOutlastsItsThirtyTicks) {
    Open(new TTastenSteuerung());
    // A counted move that still runs, then the gripper opening to its switch without one.
    struct Case {
        bool step;
        uint8_t portA;
    };
    // 0x40 is bit 6, the Links line of motor 4.
    for (const Case c : {Case{true, 0x00}, Case{false, 0x40}}) {
        M1_Step = c.step;
        PortOut(0x300, c.portA);
        Key(ui::kbGrayMinus); // a command message; the gripper's Links line comes on
        // The key has just switched motor 4 on. Writing the port back leaves the case's own
        // condition as the sole reason for the message to stay.
        PortOut(0x300, c.portA);
        Ticks(40);
        Pass();
        EXPECT_EQ(Meldung(), cp437::FromUtf8("Zange öffnen.")) << c.step;
        EXPECT_TRUE(d().timerflag);
        M1_Step = false;
        PortOut(0x300, 0);
        // The thirty ticks are long over, so one pass without further waiting clears the message.
        Pass();
        EXPECT_EQ(Meldung(), "Roboter steht.") << c.step;
        EXPECT_FALSE(d().timerflag);
    }
}

TEST_F(TastaturTest, TheRangeBoxStopsEveryMotorBeforeItOpens) {
    Open(new TTastenSteuerung());
    Key(ui::kbLeft);
    Key(ui::kbPgUp);
    ASSERT_NE(PortIn(0x300), 0);
    // Both start values would fail the checks below, so the test also notices if the box did not
    // open.
    int portA = -1;
    bool stepping = true;
    // This must be set up before Error, which returns only once the box is closed; the look
    // therefore runs from the input pump while the box is open.
    WhileBox([&] {
        portA = PortIn(0x300);
        stepping = M1_Step || M3_Step;
    });
    TMyRangeValidator(1, 999).Error();
    EXPECT_EQ(portA, 0);
    EXPECT_FALSE(stepping);
    Key(ui::kbLeft); // control goes on afterwards
    EXPECT_TRUE(M1_Step);
}

TEST_F(TastaturTest, EntfAndEinfgToggleTheStatusViewsSilently) {
    Open(new TTastenSteuerung());
    Command(cmPosPosition);
    EXPECT_TRUE(d().Status->GetState(ui::sfVisible));
    Command(cmPosPosition);
    EXPECT_FALSE(d().Status->GetState(ui::sfVisible));
    Command(cmPosTaster);
    EXPECT_TRUE(d().TasterStatus->GetState(ui::sfVisible));
    // Neither toggle touches the message or starts its time-out.
    EXPECT_EQ(Meldung(), "Roboter steht.");
    EXPECT_FALSE(d().timerflag);
}

TEST_F(TastaturTest, TheStatusViewsFollowTheArmOncePerTick) {
    Open(new TTastenSteuerung());
    // This pass uses up the refresh for the current tick, so the change to S1 has to wait for the
    // next one.
    Pass();
    S1 = 1042;
    Pass(); // same tick: no refresh
    EXPECT_EQ(d().Status->m1str.View(), "   0");
    Ticks(1);
    Pass();
    // 1042 less 1000, right-aligned to four characters. The view was not switched on here, so it
    // is kept up to date while hidden.
    EXPECT_EQ(d().Status->m1str.View(), "  42");
}

} // namespace

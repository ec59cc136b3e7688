// Message and question boxes, status views, the range validator and the coloured text,
// on a headless application.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/ScreenHost.h"
#include "machine/KeyboardBuffer.h"
#include "text/Cp437.h"
#include "shared/FarbTxt.h"
#include "shared/Globals.h"
#include "support/SimMachineFixture.h"
#include "ui/App.h"
#include "ui/Screen.h"

namespace {

class ViewsTest : public SimMachineFixture {
protected:
    // The order matters: the application needs a running screen driver, and the simulated machine
    // comes before both.
    void SetUp() override {
        SimMachineFixture::SetUp();
        host::StartScreenDriver(host::DriverKind::Headless);
        app_ = new ui::TApplication();
        app_->Init();
    }
    void TearDown() override {
        // The pump captures this fixture and reads the screen, so it has to go before the
        // application and the driver do.
        if (pump_ >= 0) m().removeInputPump(pump_);
        delete app_;
        ui::StopScreenDriver();
        // One test switches to the black and white palette; the setting is global and would carry
        // over into the next test.
        ui::AppPalette = ui::apColor;
        SimMachineFixture::TearDown();
    }

    // While a modal box runs: look at the screen once, then press the keys.
    void WhileOpen(std::function<void()> look, std::vector<uint16_t> keys) {
        // The machine may copy the pump, so the "done" flag lives outside it.
        auto done = std::make_shared<bool>(false);
        // A modal box does not return until it is closed, so the test cannot act after opening it.
        // The look and the keys are therefore hung on the machine's input pump, which must be
        // added before the box is opened. Passes without a double frame line on screen do nothing.
        pump_ = m().addInputPump([this, look, keys, done] {
            if (*done || FindRow("\xCD") < 0) return; // a dialog frame is on screen
            *done = true;
            if (look) look();
            for (uint16_t k : keys) m().keyboard().push(k);
        });
    }

    // A cell holds the attribute in its high byte and the character in its low byte: 0x1B41 is 'A'
    // in attribute 0x1B. Coordinates are not checked.
    static uint16_t Cell(int x, int y) { return ui::ScreenCells()[y * ui::ScreenWidth + x]; }
    static uint8_t Attr(int x, int y) { return static_cast<uint8_t>(Cell(x, y) >> 8); }
    static uint8_t Char(int x, int y) { return static_cast<uint8_t>(Cell(x, y)); }
    // Returns raw code page 437 bytes, so expected texts with umlauts or frame characters need _cp
    // or escapes.
    static std::string Text(int x, int y, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>(Char(x + i, y));
        return s;
    }
    // Gives the column of the first match, or -1.
    static int Find(int y, std::string_view cp) {
        auto p = Text(0, y, ui::ScreenWidth).find(cp);
        return p == std::string::npos ? -1 : static_cast<int>(p);
    }
    static int FindRow(std::string_view cp) {
        for (int y = 0; y < ui::ScreenHeight; ++y)
            if (Find(y, cp) >= 0) return y;
        return -1;
    }
    // Top-left corner of the (only) dialog frame on screen.
    static ui::TPoint Corner() {
        // 0xC9 is the upper left corner of a double frame. Single frames, as the status views draw
        // them, are not found.
        for (int y = 0; y < ui::ScreenHeight; ++y)
            for (int x = 0; x < ui::ScreenWidth; ++x)
                if (Char(x, y) == 0xC9) return {x, y};
        return {-1, -1};
    }

    ui::TApplication* app_ = nullptr;
    // -1 means no pump is registered. WhileOpen overwrites the number, so a test that calls it
    // repeatedly must remove the old pump first.
    int pump_ = -1;
};

// The box is gone when MeldeBox returns, so the pump stores its position and texts in locals and
// the checks run afterwards.
TEST_F(ViewsTest, MeldeBoxLayoutAndBothWaysOut) {
    for (uint16_t key : {uint16_t(ui::kbEsc), uint16_t(ui::kbEnter)}) {
        ui::TPoint c{};
        std::string textRow, button;
        WhileOpen(
            [&] {
                c = Corner();
                textRow = Text(c.X + 3, c.Y + 3, 37);
                button = Text(c.X + 16, c.Y + 6, 10);
            },
            {key});
        // \x0d starts a new line and \x03 centres it. The leading \x0d leaves the first text row
        // empty, which is why the text is read at c.Y + 3.
        MeldeBox(ui::TRect(0, 0, 42, 10), "Fehler"_cp, "\x0d\x03Programmdatei nicht gefunden !"_cp);
        m().removeInputPump(pump_);
        pump_ = -1;
        // (80 - 42) / 2 = 19 across. Down, the desktop has 23 rows starting at row 1, so 1 + 13 /
        // 2 = 7 with the half row dropped.
        EXPECT_EQ(c.X, (80 - 42) / 2);                      // centred on the desktop
        EXPECT_EQ(c.Y, 1 + (23 - 10) / 2);
        EXPECT_EQ(textRow, "   Programmdatei nicht gefunden !    "); // second row, centred
        EXPECT_NE(button.find("OK"), std::string::npos) << button;
        EXPECT_EQ(FindRow("Programmdatei"), -1); // gone again
    }
}

// Enter takes the preselected Ja, Tab moves on to Nein, and Esc gives cmCancel, which callers can
// tell apart from a No.
TEST_F(ViewsTest, AbfrageOKResults) {
    struct Case {
        std::vector<uint16_t> keys;
        uint16_t result;
    };
    for (const Case& k : {Case{{ui::kbEnter}, ui::cmYes}, Case{{ui::kbEsc}, ui::cmCancel},
                          Case{{ui::kbTab, ui::kbEnter}, ui::cmNo}}) {
        ui::TPoint c{};
        std::string ja, nein, text;
        WhileOpen(
            [&] {
                c = Corner();
                text = Text(c.X + 2, c.Y + 2, 35);
                ja = Text(c.X + 7, c.Y + 5, 10);
                nein = Text(c.X + 21, c.Y + 5, 10);
            },
            k.keys);
        // The literal is split after \x03 because the D of "Das" is a hex digit and would be read
        // as part of the escape. The list at the end fills the %s.
        uint16_t r = AbfrageOK("Warnung"_cp, "\x03" "Das Programm %s\x0d\x03sichern ?"_cp, {"TEST.PRG"});
        m().removeInputPump(pump_);
        pump_ = -1;
        EXPECT_EQ(r, k.result);
        EXPECT_EQ(c.X, (80 - 39) / 2);
        EXPECT_NE(text.find("Das Programm TEST.PRG"), std::string::npos) << text;
        EXPECT_NE(ja.find("Ja"), std::string::npos) << ja;
        EXPECT_NE(nein.find("Nein"), std::string::npos) << nein;
    }
}

// No keys are pushed, so only the mouse can end the box. The release on the same cell is needed,
// since the close icon acts when the button comes up over it.
TEST_F(ViewsTest, AbfrageOKClosedWithTheCloseIconIsCancel) {
    WhileOpen(
        [&] {
            ui::TPoint c = Corner();
            ui::PushMouse({c.X + 3, c.Y, 1, 0});
            ui::PushMouse({c.X + 3, c.Y, 0, 0});
        },
        {});
    EXPECT_EQ(AbfrageOK("Warnung"_cp, "\x03Frage"_cp), ui::cmCancel);
}

TEST_F(ViewsTest, PosStatusShowsCountMinusReference) {
    auto* v = new TPosStatus(ui::TRect(0, 1, 24, 7));
    // The application owns an inserted view and frees it in TearDown, so the tests do not delete
    // it.
    app_->Insert(v);
    const std::pair<uint16_t, const char*> cases[] = {
        {1000, "   0"}, {1350, " 350"}, {999, "  -1"}, {0, "-100"}, {11000, "1000"}, {4600, "3600"}};
    for (auto [count, shown] : cases) {
        // The first and fourth values carry the count under test, so rows 2 and 5 must show the
        // same number. The field has four places and cuts on the right: 0 - 1000 = -1000 shows as
        // "-100", and 11000 - 1000 = 10000 as "1000". A count of 999 gives -1, so the difference
        // must not wrap around as unsigned.
        v->SetValue(count, 1000, 1000, count);
        EXPECT_EQ(v->m1str.View(), shown) << count;
        EXPECT_EQ(Text(0, 2, 24), "\xB3   Sockel   :  " + std::string(shown) + "   \xB3") << count;
        EXPECT_EQ(Text(16, 5, 4), shown);
    }
    EXPECT_EQ(Text(0, 1, 24), "┌──────────────────────┐"_cp.view());
    EXPECT_EQ(Text(0, 6, 24), "└──────────────────────┘"_cp.view());
    // The colon sits in column 13, so the value colour starts at 14 and ends before the frame in
    // column 23.
    for (int x = 0; x < 14; ++x) EXPECT_EQ(Attr(x, 3), 0x1B) << x; // frame and label
    for (int x = 14; x < 23; ++x) EXPECT_EQ(Attr(x, 3), 0x1F) << x; // blanks and value
    EXPECT_EQ(Attr(23, 3), 0x1B);
}

TEST_F(ViewsTest, TasterStatusShowsSwitchesAndInputs) {
    auto* v = new TTasterStatus(ui::TRect(0, 1, 31, 6));
    app_->Insert(v);
    v->SetValue(true, false, false, false, 7, 255);
    EXPECT_EQ(Text(0, 2, 31), "│ E1 │ E2 │ E3 │ E4 │ EX │ EY │"_cp.view());
    EXPECT_EQ(Text(0, 4, 31), "│  1 │  0 │  0 │  0 │  7 │255 │"_cp.view());
    EXPECT_EQ(Attr(0, 4), 0x1B);
    // Column 3 holds the digit of the first switch; columns 0 and 5 are the frame lines around it
    // and keep the other colour.
    EXPECT_EQ(Attr(3, 4), 0x1F);
    EXPECT_EQ(Attr(5, 4), 0x1B);
    // Every value differs from the first call, and the shorter numbers must wipe the digits of
    // 255.
    v->SetValue(false, true, true, true, 0, 0);
    EXPECT_EQ(Text(0, 4, 31), "│  0 │  1 │  1 │  1 │  0 │  0 │"_cp.view());
}

TEST_F(ViewsTest, MeldefensterCutsAndFreesItsString) {
    auto* v = new TMeldefenster(ui::TRect(0, 1, 34, 2));
    app_->Insert(v);
    // The view takes over the string made with new, so the test never deletes it. Of 60 characters
    // 50 are kept, though only 34 fit on screen.
    v->SetValue(new std::string(60, 'x'));
    EXPECT_EQ(v->Meldung.View().size(), 50u);
    EXPECT_EQ(Text(0, 1, 34), std::string(34, 'x'));
    v->SetValue(new std::string("Zange öffnen."_cp));
    // The text has 13 characters; the blank in column 14 shows that the earlier x was wiped.
    EXPECT_EQ(Text(0, 1, 14), "Zange öffnen. "_cp.view());
    EXPECT_EQ(Attr(0, 1), 0x1B);
    EXPECT_EQ(Attr(20, 1), 0x1F);
    // A null pointer is allowed and clears the row.
    v->SetValue(nullptr);
    EXPECT_EQ(Text(0, 1, 34), std::string(34, ' '));
}

// An empty text counts as 0, so it is valid for 0..3600 but not for 1..100. Both limits belong to
// the range.
TEST_F(ViewsTest, RangeValidatorCases) {
    struct Case {
        int32_t min, max;
        const char* text;
        bool valid;
    };
    for (const Case& c : {Case{0, 3600, "", true}, Case{0, 3600, "3600", true}, Case{0, 3600, "3601", false},
                          Case{0, 3600, "0", true}, Case{0, 3600, "99999999999", true} /* unreadable: counts as 0 */, Case{1, 100, "", false},
                          Case{1, 100, "0", false}, Case{1, 100, "100", true}, Case{1, 100, "101", false}}) {
        TMyRangeValidator v(c.min, c.max);
        EXPECT_EQ(v.IsValid(c.text), c.valid) << c.min << ".." << c.max << " '" << c.text << "'";
    }
    // IsValidInput judges text while it is being typed. Signs, blanks and letters are refused at
    // once, but the range is left to IsValid.
    TMyRangeValidator v(0, 3600);
    for (const char* typed : {"-", "+", "12a", "1-", " "}) {
        // The call can change its argument, so each text is copied into a string that can be
        // compared afterwards.
        std::string s = typed;
        EXPECT_FALSE(v.IsValidInput(s, false)) << typed;
    }
    for (const char* typed : {"", "0", "3599"}) {
        std::string s = typed;
        EXPECT_TRUE(v.IsValidInput(s, false)) << typed;
        EXPECT_EQ(s, typed); // never filled in
    }
}

TEST_F(ViewsTest, RangeValidatorErrorNamesTheUpperLimit) {
    std::string shown;
    WhileOpen(
        [&] {
            ui::TPoint c = Corner();
            shown = Text(c.X + 3, c.Y + 2, 27) + "|" + Text(c.X + 3, c.Y + 3, 27);
        },
        {ui::kbEsc});
    // Validate opens a modal error box, so the pump above has to be in place first. The value 0
    // breaks the lower limit of 1, yet the message names the upper one, 100.
    TMyRangeValidator v(1, 100);
    EXPECT_FALSE(v.Validate("0"));
    EXPECT_NE(shown.find("Der maximale Wert"), std::string::npos) << shown;
    EXPECT_NE(shown.find("beträgt 100."_cp.view()), std::string::npos) << shown;
}

TEST_F(ViewsTest, FarbTextCentresWrapsAndUsesItsAttribute) {
    // The view is 36 columns wide and the text has 30 characters, which leaves three blanks on
    // each side. The attribute must cover those blanks too.
    auto* t = new TFarbText(ui::TRect(1, 3, 37, 4), "\x03Heim-Position wird angefahren."_cp, 0x1A);
    app_->Insert(t);
    EXPECT_EQ(Text(1, 3, 36), "   Heim-Position wird angefahren.   ");
    for (int x = 1; x < 37; ++x) EXPECT_EQ(Attr(x, 3), 0x1A) << x;

    // Seven columns hold "aaa bbb" exactly, and the blank at the break is dropped. "zz" is centred
    // with two blanks before and three after. \x0d\x0a counts as one line end, otherwise an empty
    // row would follow. The literal is split there because a, b and c are hex digits.
    auto* w = new TFarbText(ui::TRect(0, 5, 7, 9), "aaa bbb ccc\x0d\x03zz\x0d\x0a" "abcdefghij", 0x1F);
    app_->Insert(w);
    EXPECT_EQ(Text(0, 5, 7), "aaa bbb");
    EXPECT_EQ(Text(0, 6, 7), "ccc    ");
    EXPECT_EQ(Text(0, 7, 7), "  zz   ");
    EXPECT_EQ(Text(0, 8, 7), "abcdefg"); // an over-long word is cut at the width
}

TEST_F(ViewsTest, FarbTextOnAMonochromeScreenUsesThePaletteColour) {
    ui::AppPalette = ui::apBlackWhite;
    auto* t = new TFarbText(ui::TRect(0, 3, 20, 4), "Velmora"_cp, 0x1F);
    app_->Insert(t);
    t->DrawView();
    uint8_t expected = static_cast<uint8_t>(t->GetColor(1));
    EXPECT_EQ(t->GetNewColor(), expected);
    // Guards the test itself: if the palette colour happened to be 0x1F, the other checks could
    // not tell it from the view's own attribute.
    EXPECT_NE(expected, 0x1F);
    EXPECT_EQ(Attr(0, 3), expected);
}

TEST_F(ViewsTest, FarbTextStreamFormIsStaticTextThenAttr) {
    ui::RegisterDialogs();
    RegisterFarbTxt();
    TFarbText t(ui::TRect(0, 0, 10, 1), "abc", 0x1A);
    ui::TMemoryStream s;
    s.Put(&t);
    ASSERT_EQ(s.Status, ui::stOk);
    // The stream starts with the type number 1019, low byte first: FB 03.
    EXPECT_EQ(s.Data()[0], 1019 & 0xFF);
    EXPECT_EQ(s.Data()[1], 1019 >> 8);
    // Attr is the very last byte, behind everything the static text stores.
    EXPECT_EQ(s.Data().back(), 0x1A);
    s.Seek(0);
    // Get returns a general object pointer; the cast gives null if another class was built from
    // the bytes. The caller owns the result.
    auto* back = dynamic_cast<TFarbText*>(s.Get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Attr, 0x1A);
    EXPECT_EQ(back->Text, "abc");
    delete back;
}

TEST_F(ViewsTest, CollectionOverflowShowsTheBoxAndInsertsNothing) {
    std::string shown;
    WhileOpen(
        [&] {
            int y = FindRow("Zu wenig Speicher");
            // Without a match the string stays empty and the check below fails, instead of Text
            // reading from row -1.
            if (y >= 0) shown = Text(0, y, 80);
        },
        {ui::kbEsc});
    // With limit 0 and delta 0 there is no room and no step to grow by, so the first Insert
    // already overflows and opens the box.
    TRecCollection c(0, 0); // cannot grow
    auto* line = new TRecObj();
    c.Insert(line);
    EXPECT_EQ(c.Count, 0);
    EXPECT_NE(shown.find("Zu wenig Speicher vorhanden."), std::string::npos);
    // The refused line never became part of the collection, so it is still the test's to delete.
    delete line;
}

} // namespace

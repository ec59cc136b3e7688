#pragma once
// The program dialog on the headless screen and the simulated machine: a program built
// line by line, the dialog opened on it as the application opens it (bounds (1,1)-(78,21)),
// and a script of keys, clicks and checks that runs one step per idle pass.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "platform/Bios.h"
#include "text/Cp437.h"
#include "program/RobotPrg.h"
#include "program/CellRule.h"
#include "shared/Records.h"
#include "ui/UiFixture.h"

namespace prgtest {

using Line = std::array<std::string_view, 4>;

class PrgDialogTest : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        makeApp();
        RecCollection = new TRecCollection(10, 5);
    }
    void TearDown() override {
        delete dlg;
        dlg = nullptr;
        delete RecCollection;
        RecCollection = nullptr;
        UiTest::TearDown();
    }

    void AddLine(const Line& l) {
        TRecord r{};
        for (int c = 0; c < 4; ++c) r.M[c] = l[c];
        NeueZeile(r);
    }
    void AddLines(int n, const Line& l = {"", "", "", ""}) {
        for (int i = 0; i < n; ++i) AddLine(l);
    }
    std::string M(int line, int c) const {
        return std::string(RecCollection->Line(static_cast<int16_t>(line))->TransferRecord.M[c].View());
    }

    TPrgDialog& Open() {
        dlg = new TPrgDialog(ui::TRect(1, 1, 78, 21), "TEST.PRG", RecCollection);
        return *dlg;
    }
    // Runs the dialog modally through the queued script, then closes it with "Beenden"
    // and destroys it (which stores the page). Returns the closing command. A dialog that
    // the script closed itself (Esc) leaves this closing step behind, which is dropped;
    // any step queued before it that never ran still fails the test.
    uint16_t Run() {
        if (dlg == nullptr) Open();
        bool closed = false;
        app->Then([this, &closed] {
            closed = true;
            dlg->EndModal(ui::cmOK);
        });
        uint16_t r = ui::DeskTop->ExecView(dlg);
        if (!closed) app->script.pop_back();
        delete dlg;
        dlg = nullptr;
        return r;
    }

    void Keys(std::initializer_list<uint16_t> keys) { app->Keys(keys); }
    void Then(std::function<void()> f) { app->Then(std::move(f)); }
    // Typed text: each byte a key with its character (CP437).
    void Type(std::string_view cp) {
        for (char ch : cp) app->Keys({static_cast<uint16_t>(static_cast<uint8_t>(ch))});
    }
    // A left click at dialog coordinates (x, y).
    void Click(int x, int y) {
        Then([this, x, y] {
            ui::TPoint p = dlg->MakeGlobal({x, y});
            ui::PushMouse({p.X, p.Y, 1, 0});
            ui::PushMouse({p.X, p.Y, 0, 0});
        });
    }
    // While a message box is open: checks that it shows text, then closes it with Esc.
    void ExpectBox(std::string utf8, uint16_t close = ui::kbEsc) {
        Then([utf8, close] {
            EXPECT_TRUE(Shows(utf8)) << "box with \"" << utf8 << "\" expected:\n" << ui::ScreenText();
            BiosPushKey(close);
        });
    }
    // n cells of screen row y from x, as UTF-8.
    static std::string ScreenText(int x, int y, int n) {
        std::string cp;
        for (int i = 0; i < n; ++i) cp += static_cast<char>(ui::ScreenChar(x + i, y));
        return cp437::ToUtf8(cp);
    }
    static bool Shows(const std::string& utf8) { return ui::ScreenText().find(utf8) != std::string::npos; }

    // The cell of page index i (4 * row + column).
    TTabInputLine* Cell(int i) const {
        TTabInputLine* found = nullptr;
        dlg->ForEach([&](ui::TView* v) {
            if (v->Origin.X == kCellLeftEdge[i % 4] && v->Origin.Y == 3 + i / 4)
                if (auto* c = dynamic_cast<TTabInputLine*>(v)) found = c;
        });
        return found;
    }
    // The page index of the cell with the focus, -1 when no cell has it.
    int FocusedCell() const {
        for (int i = 0; i < 64; ++i)
            if (Cell(i) == dlg->Current) return i;
        return -1;
    }
    // Checks focus, CurrentRecord, first line and line count together.
    void ExpectAt(int cell, int delta, int count, const char* where) {
        EXPECT_EQ(dlg->CurrentRecord, cell) << where;
        EXPECT_EQ(FocusedCell(), cell) << where;
        EXPECT_EQ(dlg->Tabelle->Delta.Y, delta) << where;
        EXPECT_EQ(RecCollection->Count, count) << where;
    }
    // Row r of the table on screen: line number and the four cells, as UTF-8.
    std::string TableRow(int r) const {
        ui::TPoint p = dlg->MakeGlobal({1, 3 + r});
        return ScreenText(p.X, p.Y, 6 + 45);
    }
    // Focus on page cell i and the first line top, without any checks.
    void Place(int top, int cell) {
        dlg->Tabelle->ScrollTo(0, top);
        Cell(cell)->Select();
        dlg->CurrentRecord = static_cast<int16_t>(cell);
    }

    TPrgDialog* dlg = nullptr;
};

} // namespace prgtest

// Stream forms of the program table (1200) and the program dialog (1201), whole and damaged.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PrgFixture.h"
#include "shared/FarbTxt.h"
#include "support/ForeignPrg.h"
#include "ui/App.h"

using namespace prgtest;

namespace {

class PrgStreams : public PrgDialogTest {
protected:
    void SetUp() override {
        PrgDialogTest::SetUp();
        ui::RegisterApp(); // views, dialogs and validators
        ui::RegisterObjects();
        RegisterFarbTxt();
        RegisterRobotPrg();
    }
    static std::vector<uint8_t> Stored(const ui::TObject* o) {
        ui::TMemoryStream s;
        s.Put(o);
        EXPECT_EQ(s.Status, ui::stOk);
        return s.Data();
    }
};

TEST_F(PrgStreams, TableBytesAndRoundTrip) {
    AddLines(3);
    TTabelle t(ui::TRect(1, 3, 7, 19), nullptr, RecCollection);
    t.DDelta = {0, 5};
    t.InBuffer = true;
    const std::vector<uint8_t> want = {
        0xB0, 0x04,                                     // 1200
        0x01, 0x00, 0x03, 0x00, 0x06, 0x00, 0x10, 0x00, // origin, size
        0x00, 0x00, 0x00, 0x00,                         // cursor
        0x00, 0x20, 0x00, 0x00,                         // grow mode, drag mode, help context
        0x01, 0x00, 0x00, 0x00, 0x11, 0x03,             // state, options (never selectable), event mask
        0x00, 0x00, 0x00, 0x00,                         // no scroll bars outside a group
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, // Delta, Limit
        0x00, 0x00, 0x05, 0x00, 0x01,                   // DDelta, InBuffer
        0x00, 0x00, 0x00, 0x00,                         // the program: not kept with the table
    };
    EXPECT_EQ(Stored(&t), want);

    ui::TMemoryStream s(want);
    std::unique_ptr<ui::TStreamable> o(s.Get());
    auto* back = dynamic_cast<TTabelle*>(o.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->DDelta, (ui::TPoint{0, 5}));
    EXPECT_TRUE(back->InBuffer);
    EXPECT_EQ(back->Limit, (ui::TPoint{0, 3}));
    EXPECT_EQ(back->RecordColl, RecCollection) << "a loaded table shows the program in memory";
    EXPECT_FALSE(back->Options & ui::ofSelectable);
    EXPECT_EQ(Stored(back), want);
}

TEST_F(PrgStreams, DialogEndsWithTheFocusedCellAndTheTableAndRoundTrips) {
    AddLine({"12", "", "3", ""});
    AddLines(2);
    Open();
    dlg->CurrentRecord = 5;
    const std::vector<uint8_t> bytes = Stored(dlg);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xB1);
    EXPECT_EQ(bytes[1], 0x04);
    // Frame, scroll bar, table, 2 + 16 texts, 64 cells, 6 buttons: the table is the 89th
    // view from the front.
    const std::vector<uint8_t> tail(bytes.end() - 4, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{0x05, 0x00, 89, 0x00}));

    ui::TMemoryStream s(bytes);
    auto* back = dynamic_cast<TPrgDialog*>(s.Get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(s.Status, ui::stOk);
    EXPECT_EQ(back->CurrentRecord, 5);
    ASSERT_NE(back->Tabelle, nullptr);
    EXPECT_EQ(back->Tabelle->Owner, back);
    EXPECT_NE(back->Tabelle->VScrollBar, nullptr);
    EXPECT_EQ(back->Tabelle->VScrollBar->Owner, back);
    // The cells come back with their columns' validators.
    int cells = 0;
    back->ForEach([&](ui::TView* v) {
        if (auto* c = dynamic_cast<TTabInputLine*>(v)) {
            ++cells;
            EXPECT_NE(c->Validator, nullptr);
            if (c->Origin.X == 8 && c->Origin.Y == 3) {
                EXPECT_EQ(c->Data, "  12");
            }
        }
    });
    EXPECT_EQ(cells, 64);
    EXPECT_EQ(Stored(back), bytes);
    delete back;
}

// A stored dialog whose table, focused cell or first line is not what the dialog needs
// fails to load, and what was built of it leaves the program in memory alone (a whole
// dialog stores its page into the program when it goes).
TEST_F(PrgStreams, DamagedDialogFailsAndLeavesTheProgramAlone) {
    AddLine({"12", "", "", ""});
    AddLines(2);
    Open();
    const std::vector<uint8_t> good = Stored(dlg);
    dlg->Tabelle->Delta.Y = -1;
    const std::vector<uint8_t> aboveFirstLine = Stored(dlg);
    dlg->Tabelle->Delta.Y = 0;
    delete dlg;
    dlg = nullptr;
    auto patched = [&](std::size_t fromEnd, uint16_t v) {
        std::vector<uint8_t> b = good;
        b[b.size() - fromEnd] = static_cast<uint8_t>(v);
        b[b.size() - fromEnd + 1] = static_cast<uint8_t>(v >> 8);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no table", patched(2, 0)},
        {"a button in place of the table", patched(2, 1)},
        {"a table index past the views", patched(2, 200)},
        {"focused cell past the page", patched(4, 64)},
        {"negative focused cell", patched(4, 0xFFFF)},
        {"table above the first line", aboveFirstLine},
    };
    RecCollection->Line(0)->TransferRecord.M[0] = "99";
    for (const Case& c : cases) {
        ui::TMemoryStream s(c.bytes);
        EXPECT_EQ(s.Get(), nullptr) << c.what;
        EXPECT_EQ(s.Status, ui::stReadError) << c.what;
        EXPECT_EQ(M(0, 0), "99") << c.what;
        EXPECT_EQ(RecCollection->Count, 3) << c.what;
    }
    // The whole dialog loads, and going it stores its page ("12") into the program.
    ui::TMemoryStream s(good);
    delete s.Get();
    EXPECT_EQ(s.Status, ui::stOk);
    EXPECT_EQ(M(0, 0), "  12");
}

// The two forms that once crashed the unrestricted Get(), under the sanitizers.
TEST_F(PrgStreams, CrashFormsFailTheStream) {
    AddLines(3, {"1", "2", "3", "4"});
    for (std::string_view b64 : {kCrashDialogWithoutLine, kCrashValidatorWithLink}) {
        const std::string bytes = FromBase64(b64);
        ui::TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        EXPECT_EQ(s.Get(), nullptr) << b64;
        EXPECT_NE(s.Status, ui::stOk) << b64;
        ASSERT_EQ(RecCollection->Count, 3);
        for (int l = 0; l < 3; ++l) EXPECT_EQ(M(l, 3), "4");
    }
}

} // namespace

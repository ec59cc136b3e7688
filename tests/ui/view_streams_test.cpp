// Loading views from damaged streams: each damaged form differs from a good one in one
// field, and fails the stream with nothing handed out (and, under the sanitizers, nothing
// leaked or touched after it was freed); the good form loads whole.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/App.h"
#include "ui/Dialogs.h"
#include "ui/ListViewers.h"
#include "ui/Scrollers.h"
#include "ui/Validate.h"
#include "ui/Views.h"

using namespace ui;

namespace {

using Bytes = std::string;

// One 16-bit word, low byte first. Negative values come out in two's complement: W(256) is 00 01
// and W(-1) is FF FF.
Bytes W(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
Bytes Ws(std::initializer_list<int> vs) {
    Bytes b;
    for (int v : vs) b += W(v);
    return b;
}
// A length byte followed by the text, so s may hold at most 255 characters.
Bytes Str(std::string_view s) { return static_cast<char>(s.size()) + Bytes(s); }

// The view's fields: origin (1,1), size (10,1), no cursor, modes, help context, state
// visible, no options, no event mask.
Bytes V(int state = sfVisible) { return Ws({1, 1, 10, 1, 0, 0}) + Bytes(2, '\0') + Ws({0, state, 0, 0}); }

Bytes Text(std::string_view s = "Text") { return W(otStaticText) + V() + Str(s); }
// link is the position of the linked view among its siblings in the stream, counted from 1; 0
// means no link.
Bytes Label(int link) { return W(otLabel) + V() + Str("~N~ame") + W(link) + Bytes(1, '\0'); }
// The validator is a complete object nested at the end of the record; the default W(0) is the nil
// object. Neither maxLen nor the length of data is checked here, so that forms breaking the limits
// can be built.
Bytes Input(int maxLen, std::string_view data, const Bytes& validator = W(0)) {
    return W(otInputLine) + V() + Ws({maxLen, 0, 0, 0, 0}) + Str(data) + validator;
}
Bytes Range(int min, int max) {
    Bytes b = W(otRangeValidator) + W(0) + Bytes(32, '\0');
    // Each bound is a 32-bit number, low word first, with the high word carrying the sign: 99
    // becomes 63 00 00 00, and -1 becomes four FF bytes.
    for (int v : {min, max}) b += W(v) + W(v < 0 ? 0xFFFF : 0);
    return b;
}
Bytes Bar(int value, int min, int max) { return W(otScrollBar) + V() + Ws({value, min, max, 1, 1}) + Bytes(5, '+'); }
// h and v name the scroll bars the way a label names its link: by position among the siblings from
// 1, with 0 for none.
Bytes Scroller(int h, int v) { return W(otScroller) + V() + Ws({h, v, 0, 0, 0, 0}); }
Bytes Lister(int numCols, int range) { return W(otListViewer) + V() + Ws({0, 0, numCols, 0, 0, range}); }
// The number of subviews, the subviews themselves, then the position of the current one. Positions
// count from 1, so with two subviews 2 is the last that loads and 3 points past the end.
Bytes GroupBody(const std::vector<Bytes>& views, int current) {
    Bytes b = V() + W(static_cast<int>(views.size()));
    for (const Bytes& v : views) b += v;
    return b + W(current);
}
Bytes Group(const std::vector<Bytes>& views, int current = 0) { return W(otGroup) + GroupBody(views, current); }
// frame is the position of the frame among views, so it must name an entry that really is a frame.
Bytes Window(const std::vector<Bytes>& views, int frame) {
    return W(otWindow) + GroupBody(views, 0) + Bytes(1, '\0') + Ws({0, 0, 0, 0, 0, 0}) + W(frame) + Str("Fenster");
}
// Items are written in the order given, without sorting, and the last byte says whether duplicates
// are allowed. That is how unsorted or repeated lists can be produced.
Bytes Strings(std::initializer_list<std::string_view> items, bool duplicates = false) {
    Bytes b = W(otStringCollection) + Ws({static_cast<int>(items.size()), 10, 5});
    for (auto s : items) b += Str(s);
    return b + Bytes(1, duplicates ? '\1' : '\0');
}

class ViewStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterApp();
        RegisterObjects();
    }
    // Loads bytes; the object only when the stream is in order and read to the end.
    static std::unique_ptr<TStreamable> Load(const Bytes& bytes, int& status) {
        TMemoryStream s(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        // The pointer is owned from the moment Get returns, so the object is freed however the
        // caller's checks end.
        std::unique_ptr<TStreamable> o(s.Get());
        status = s.Status;
        // An object handed out with an error status, or with bytes left over, counts as a failure
        // even if the caller only looks at the pointer.
        if (o != nullptr && (s.Status != stOk || s.GetPos() != s.GetSize())) ADD_FAILURE() << "half read";
        return o;
    }
};

struct Pair {
    const char* what;
    Bytes good, bad;
};

TEST_F(ViewStreamTest, DamagedFormsFailTheStreamAndGiveNothing) {
    const Pair pairs[] = {
        {"subview that is no view", Group({Text(), Text()}), Group({Text(), Strings({"a"})})},
        {"nil subview", Group({Text(), Text()}), Group({Text(), W(0)})},
        {"current view past the subviews", Group({Text(), Text()}, 2), Group({Text(), Text()}, 3)},
        {"frame that is no frame", Window({W(otFrame) + V(), Text()}, 1), Window({W(otFrame) + V(), Text()}, 2)},
        {"link past the siblings", Group({Input(4, "12"), Label(1)}), Group({Input(4, "12"), Label(3)})},
        {"scroll bar reference to a text", Group({Bar(0, 0, 9), Scroller(0, 1)}), Group({Text(), Scroller(0, 1)})},
        {"link outside any group", Label(0), Label(1)},
        // The validator slot holding a view with a link: the view is freed at once, and the
        // group must not set its link afterwards.
        {"view in place of a validator", Group({Input(4, "12", Range(0, 99)), Label(1)}),
         Group({Input(4, "12", Label(1)), Label(1)})},
        {"text longer than the input line", Input(4, "1234"), Input(4, "12345")},
        {"input line longer than 255", Input(255, ""), Input(256, "")},
        {"negative input length", Input(0, ""), Input(-1, "")},
        {"scroll value below the minimum", Bar(0, 0, 9), Bar(-1, 0, 9)},
        {"scroll minimum above the maximum", Bar(9, 9, 9), Bar(9, 10, 9)},
        {"list of no columns", Lister(1, 0), Lister(0, 0)},
        {"negative list range", Lister(1, 0), Lister(1, -1)},
        {"negative parameter count", W(otParamText) + V() + Str("%d") + W(0), W(otParamText) + V() + Str("%d") + W(-1)},
        {"strings out of order", Strings({"a", "b"}), Strings({"b", "a"})},
        {"duplicate strings", Strings({"a", "a"}, true), Strings({"a", "a"})},
    };
    // The good form goes first: it shows that the builders write a loadable record, so the failure
    // of the bad one can be put down to the changed field. Each loaded object dies at the end of
    // its EXPECT statement.
    for (const Pair& p : pairs) {
        int status = stOk;
        EXPECT_NE(Load(p.good, status), nullptr) << p.what;
        EXPECT_EQ(status, stOk) << p.what;
        EXPECT_EQ(Load(p.bad, status), nullptr) << p.what;
        EXPECT_EQ(status, stReadError) << p.what;
    }
}

TEST_F(ViewStreamTest, LinksAndReferencesNameTheRightSiblings) {
    int status = stOk;
    // Positions in stream order are bar 1, input 2, label 3, scroller 4. So Label(2) means the
    // input, Scroller(0, 1) has no horizontal bar and takes the bar as its vertical one, and the
    // closing 2 makes the input current. At counts the same way.
    auto o = Load(Group({Bar(0, 0, 9), Input(4, "12"), Label(2), Scroller(0, 1)}, 2), status);
    auto* g = dynamic_cast<TGroup*>(o.get());
    ASSERT_NE(g, nullptr);
    auto* bar = dynamic_cast<TScrollBar*>(g->At(1));
    auto* input = dynamic_cast<TInputLine*>(g->At(2));
    auto* label = dynamic_cast<TLabel*>(g->At(3));
    auto* scroller = dynamic_cast<TScroller*>(g->At(4));
    ASSERT_TRUE(bar && input && label && scroller);
    EXPECT_EQ(label->Link, input);
    EXPECT_EQ(scroller->VScrollBar, bar);
    EXPECT_EQ(scroller->HScrollBar, nullptr);
    EXPECT_EQ(g->Current, input);
}

TEST_F(ViewStreamTest, ScreenStatesOfAStoredViewAreNotLoaded) {
    // Focus, selection, exposure, a drag and a modal loop belong to a view on the screen.
    const int screenStates = sfActive | sfSelected | sfFocused | sfExposed | sfDragging | sfModal;
    int status = stOk;
    auto o = Load(W(otView) + V(sfVisible | sfShadow | screenStates), status);
    auto* v = dynamic_cast<TView*>(o.get());
    ASSERT_NE(v, nullptr);
    // Compares the whole state word, so a screen state that slipped through and a lost shadow flag
    // would both show up.
    EXPECT_EQ(v->State, sfVisible | sfShadow);
}

} // namespace

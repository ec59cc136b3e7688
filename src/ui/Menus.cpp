// Menu items and builders, the menu views (bar and drop-down boxes) with their modal
// selection loop, and the status line.
#include "ui/Menus.h"

#include <algorithm>

namespace ui {

// Builds linked lists of menu items and status keys, draws them, and turns mouse and key input
// into commands. A resting menu view reacts in HandleEvent: it either posts a hot key's command
// directly or puts the event back and runs itself modally, so that Execute reads the same event
// again. Execute opens submenus as nested modal views; a chosen command travels up as the return
// value, while an event a box cannot use is put back for its parent. Menu items cache their
// enabled state and refresh it on cmCommandSetChanged, whereas the status line asks CommandEnabled
// whenever it draws or acts.
const std::array<uint8_t, 6> CMenuView{2, 3, 4, 5, 6, 7};
const std::array<uint8_t, 6> CStatusLine{2, 3, 4, 5, 6, 7};

// ---- builders ------------------------------------------------------------------------------

TMenuItem* NewItem(std::string_view name, std::string_view param, uint16_t keyCode, uint16_t command,
                   uint16_t helpCtx, TMenuItem* next) {
    // A skipped entry returns the rest of the chain, so nested builder calls still link up.
    // Command 0 is refused because it marks submenus and separators.
    if (name.empty() || command == 0) return next;
    auto* p = new TMenuItem;
    p->Next = next;
    p->Name = std::string(name);
    p->Command = command;
    // This is only a snapshot; updateMenu refreshes it when the command set changes.
    p->Disabled = !TView::CommandEnabled(command);
    p->KeyCode = keyCode;
    p->HelpCtx = helpCtx;
    p->Param = std::string(param);
    return p;
}

TMenuItem* NewLine(TMenuItem* next) {
    // Name stays empty, Command 0 and SubMenu null, which is what the other functions recognise as
    // a separator.
    auto* p = new TMenuItem;
    p->Next = next;
    return p;
}

TMenuItem* NewSubMenu(std::string_view name, uint16_t helpCtx, TMenu* subMenu, TMenuItem* next) {
    if (name.empty() || subMenu == nullptr) return next;
    auto* p = new TMenuItem;
    p->Next = next;
    p->Name = std::string(name);
    p->HelpCtx = helpCtx;
    p->SubMenu = subMenu;
    return p;
}

TMenu* NewMenu(TMenuItem* items) {
    auto* m = new TMenu;
    m->Items = items;
    m->Default = items;
    return m;
}

// Frees the items and, by recursion, their submenus, so a submenu must not hang in two places.
void DisposeMenu(TMenu* menu) {
    if (menu == nullptr) return;
    TMenuItem* p = menu->Items;
    while (p != nullptr) {
        TMenuItem* next = p->Next;
        // Separators get here too; their null SubMenu ends the recursion at the first check.
        if (p->Command == 0) DisposeMenu(p->SubMenu);
        delete p;
        p = next;
    }
    delete menu;
}

// ---- TMenuView --------------------------------------------------------------------------------

TMenuView::TMenuView(const TRect& bounds) : TView(bounds) { EventMask |= evBroadcast; }

TMenuView::TMenuView(const TRect& bounds, TMenu* menu, TMenuView* parent)
    : TView(bounds), ParentMenu(parent), Menu(menu) {
    // HandleEvent needs broadcasts to learn that commands were enabled or disabled.
    EventMask |= evBroadcast;
}

TPalette TMenuView::GetPalette() const { return CMenuView; }

TMenuView* TMenuView::topMenu() {
    TMenuView* p = this;
    while (p->ParentMenu != nullptr) p = p->ParentMenu;
    return p;
}

// The base class knows no layout. TMenuBar and TMenuBox return the area that their Draw gives the
// item, and trackMouse depends on that match.
TRect TMenuView::GetItemRect(TMenuItem*) { return {}; }

namespace {
// The umlaut a plain letter stands for: U -> Ü, A -> Ä, O -> Ö (0 for the others).
char UmlautOf(char up) {
    switch (up) {
    case 'U': return '\x9A';
    case 'A': return '\x8E';
    case 'O': return '\x99';
    default: return 0;
    }
}
} // namespace

TMenuItem* TMenuView::FindItem(char ch) {
    // Callers pass the result of GetAltChar or a CharCode unchecked, so 0 has to mean that there
    // is no letter to look for.
    if (Menu == nullptr || ch == 0) return nullptr;
    char up = UpCase(ch);
    auto find = [this](char hot) -> TMenuItem* {
        for (TMenuItem* p = Menu->Items; p != nullptr; p = p->Next) {
            // A disabled item does not claim its letter: with a disabled U item, Alt+U can still
            // reach an enabled Ü item through the second search.
            if (p->Name.empty() || p->Disabled) continue;
            // The qualification is needed because plain HotKey would name the member function that
            // takes a key code.
            if (ui::HotKey(p->Name) == hot) return p;
        }
        return nullptr;
    };
    // U, A and O also stand for Ü, Ä and Ö where no item claims the plain letter, so
    // " ~Ü~berwachung " opens with Alt+U on a terminal that cannot send Alt+Ü.
    if (TMenuItem* p = find(up)) return p;
    char umlaut = UmlautOf(up);
    return umlaut != 0 ? find(umlaut) : nullptr;
}

namespace {
// Searches depth first, so with duplicate key codes the first enabled item in menu order wins. An
// entry with Command 0 is only descended into; its own KeyCode is not compared.
TMenuItem* findHotKey(TMenuItem* p, uint16_t keyCode) {
    for (; p != nullptr; p = p->Next) {
        if (p->Name.empty()) continue;
        if (p->Command == 0) {
            if (p->SubMenu != nullptr)
                if (TMenuItem* t = findHotKey(p->SubMenu->Items, keyCode)) return t;
        } else if (!p->Disabled && p->KeyCode != kbNoKey && p->KeyCode == keyCode) {
            return p;
        }
    }
    return nullptr;
}
} // namespace

TMenuItem* TMenuView::HotKey(uint16_t keyCode) {
    return Menu != nullptr ? findHotKey(Menu->Items, keyCode) : nullptr;
}

// openSubMenu calls this on the top view, so an override there decides the box type for every
// level. The caller deletes the view.
TMenuView* TMenuView::NewSubView(const TRect& bounds, TMenu* menu, TMenuView* parent) {
    return new TMenuBox(bounds, menu, parent);
}

uint16_t TMenuView::GetHelpCtx() {
    TMenuView* c = this;
    // Climbs to the nearest view whose current item is named and has a help context. The null
    // checks must come first, since both c and Current may be null.
    while (c != nullptr && (c->Current == nullptr || c->Current->HelpCtx == hcNoContext || c->Current->Name.empty()))
        c = c->ParentMenu;
    return c != nullptr ? c->Current->HelpCtx : HelpCtx;
}

// Refreshes the cached Disabled flags through all submenus and reports whether one changed, so
// that HandleEvent redraws only when needed.
bool TMenuView::updateMenu(TMenu* menu) {
    bool changed = false;
    if (menu == nullptr) return false;
    for (TMenuItem* p = menu->Items; p != nullptr; p = p->Next) {
        if (p->Name.empty()) continue;
        if (p->Command == 0) {
            // The recursion must run even when changed is already true, or later submenus would
            // keep old flags.
            if (updateMenu(p->SubMenu)) changed = true;
        } else {
            bool enabled = CommandEnabled(p->Command);
            // Equal values mean the flag is out of date: Disabled false with enabled false becomes
            // Disabled true.
            if (p->Disabled == enabled) {
                p->Disabled = !enabled;
                changed = true;
            }
        }
    }
    return changed;
}

bool TMenuView::mouseInOwner(const TEvent& ev) {
    // A height of one row is how this code tells a bar from a box. Only the bar item that opened
    // this box counts as its owner.
    if (ParentMenu == nullptr || ParentMenu->Size.Y != 1 || ParentMenu->Current == nullptr) return false;
    TPoint mouse = ParentMenu->MakeLocal(ev.Where);
    return ParentMenu->GetItemRect(ParentMenu->Current).Contains(mouse);
}

bool TMenuView::mouseInMenus(const TEvent& ev) {
    // The search starts at the parent, so this view itself is not tested.
    TMenuView* p = ParentMenu;
    while (p != nullptr && !p->MouseInView(ev.Where)) p = p->ParentMenu;
    return p != nullptr;
}

// Sets Current to the item under the mouse, or leaves it null when there is none; onMouseUp relies
// on that null. mouseActive is only ever set here, not cleared. Menu must not be null.
void TMenuView::trackMouse(const TEvent& ev, bool& mouseActive) {
    TPoint mouse = MakeLocal(ev.Where);
    for (Current = Menu->Items; Current != nullptr; Current = Current->Next) {
        if (GetItemRect(Current).Contains(mouse)) {
            mouseActive = true;
            return;
        }
    }
}

void TMenuView::nextItem() {
    // Wraps from the last item to the first, so Current must not be null on entry.
    Current = Current->Next;
    if (Current == nullptr) Current = Menu->Items;
}

// The list has no back links, so this walks forward until the next item is the old one. With A, B,
// C and Current at C it passes A and stops at B. From A, p is null and the walk stops at C, the
// last item.
void TMenuView::prevItem() {
    TMenuItem* p = Current == Menu->Items ? nullptr : Current;
    do {
        nextItem();
    } while (Current->Next != p);
}

void TMenuView::trackKey(bool findNext) {
    if (Current == nullptr) return;
    // Stops after one round when every item is a separator.
    TMenuItem* start = Current;
    // Moves at least one step and skips separators only; a disabled item can become current.
    do {
        if (findNext) nextItem();
        else prevItem();
    } while (Current->Name.empty() && Current != start);
}

// Runs the menu modally and returns the chosen command, or 0 when it was left without one.
uint16_t TMenuView::Execute() {
    ExecuteState s;
    Current = Menu != nullptr ? Menu->Default : nullptr;
    // Show the starting item at once, not only after the first event.
    TMenuItem* itemShown = Current;
    DrawView();
    TEvent e;
    MenuAction action;
    do {
        GetEvent(e);
        action = dispatchEvent(e, s);
        // Redrawing comes before a submenu opens, so the new item is already highlighted while its
        // box is running.
        if (itemShown != Current) {
            itemShown = Current;
            DrawView();
        }
        // autoSelect opens submenus without Enter but does not fire plain commands; those need
        // Select. Separators and an empty selection are ignored.
        if ((action == MenuAction::Select || (action == MenuAction::Nothing && s.autoSelect)) &&
            Current != nullptr && !Current->Name.empty()) {
            if (Current->Command == 0) s.result = openSubMenu(e);
            else if (action == MenuAction::Select) s.result = Current->Command;
        }
        // Disabled may be selected by key or mouse, so the command is checked here. A refused one
        // is reset to 0 and the loop goes on unless the action was Return. Clearing the event
        // keeps a used one from being put back below.
        if (s.result != 0 && CommandEnabled(s.result)) {
            action = MenuAction::Return;
            ClearEvent(e);
        } else {
            s.result = 0;
        }
    } while (action != MenuAction::Return);
    // An unused event goes back to the queue for the parent. Right in a box, for example, ends the
    // box with result 0; the bar then reads Right, moves on and, with autoSelect set, opens the
    // next box. The top menu hands on commands only, so a click outside it is swallowed.
    if (e.What != evNothing && (ParentMenu != nullptr || e.What == evCommand)) PutEvent(e);
    if (Current != nullptr) {
        // The next run starts at this item. Current must be null at rest, because Draw highlights
        // whatever it points to.
        Menu->Default = Current;
        Current = nullptr;
        DrawView();
    }
    return s.result;
}

TMenuView::MenuAction TMenuView::dispatchEvent(TEvent& e, ExecuteState& s) {
    switch (e.What) {
    case evMouseDown:
        return onMouseDown(e, s);
    case evMouseUp:
        return onMouseUp(e, s);
    case evMouseMove:
        return onMouseMove(e, s);
    case evKeyDown:
        return onKeyDown(e, s);
    case evCommand:
        return onCommand(e, s);
    default:
        // Nothing still lets Execute open the current submenu when autoSelect is set.
        return MenuAction::Nothing;
    }
}

TMenuView::MenuAction TMenuView::onMouseDown(const TEvent& e, ExecuteState& s) {
    // A press elsewhere ends this view with the event untouched, so Execute can put it back for a
    // parent to judge.
    if (!(MouseInView(e.Where) || mouseInOwner(e))) return MenuAction::Return;
    trackMouse(e, s.mouseActive);
    // After a click on the bar, moving along it opens the boxes directly.
    if (Size.Y == 1) s.autoSelect = true;
    return MenuAction::Nothing;
}

TMenuView::MenuAction TMenuView::onMouseUp(const TEvent& e, ExecuteState& s) {
    // The tests below depend on the Current and mouseActive values this call leaves behind.
    trackMouse(e, s.mouseActive);
    if (mouseInOwner(e)) {
        // Released on the bar item that opened this box: keep the box open.
        Current = Menu->Default;
    } else if (Current != nullptr && !Current->Name.empty()) {
        return MenuAction::Select;
    } else if (s.mouseActive || MouseInView(e.Where)) {
        // Released on a separator, on an empty part of this view, or outside after an item had
        // been touched: close without a choice.
        return MenuAction::Return;
    } else {
        // The mouse was released elsewhere before it touched an item, so the menu stays open with
        // its default highlighted.
        Current = Menu->Default != nullptr ? Menu->Default : Menu->Items;
    }
    return MenuAction::Nothing;
}

TMenuView::MenuAction TMenuView::onMouseMove(const TEvent& e, ExecuteState& s) {
    // Without a pressed button the mouse does not move the selection.
    if (e.Buttons == 0) return MenuAction::Nothing;
    trackMouse(e, s.mouseActive);
    // Dragged onto a parent menu: close this one so the parent takes over.
    if (!(MouseInView(e.Where) || mouseInOwner(e)) && mouseInMenus(e)) return MenuAction::Return;
    return MenuAction::Nothing;
}

TMenuView::MenuAction TMenuView::onKeyDown(TEvent& e, ExecuteState& s) {
    // The mapped key drives the switch, while e.KeyCode keeps the real key for the checks that
    // need it.
    uint16_t key = CtrlToArrow(e.KeyCode);
    switch (key) {
    case kbUp:
    case kbDown:
        // In a box both keys move the selection. In the bar only a real Down opens the current
        // item; a key that CtrlToArrow mapped to Down does not.
        if (Size.Y != 1) trackKey(key == kbDown);
        else if (e.KeyCode == kbDown) s.autoSelect = true;
        return MenuAction::Nothing;
    case kbLeft:
    case kbRight:
        // The event is left uncleared, so it passes through each box up to the top menu, which
        // moves its selection.
        if (ParentMenu != nullptr) return MenuAction::Return;
        trackKey(key == kbRight);
        return MenuAction::Nothing;
    case kbHome:
    case kbEnd:
        if (Size.Y != 1) {
            Current = Menu->Items;
            // One step back from the first item wraps to the last one and skips separators there.
            // In an empty menu trackKey returns at once.
            if (key == kbEnd) trackKey(false);
        }
        return MenuAction::Nothing;
    case kbEnter:
        // Once Enter has opened a box from the bar, Left and Right open the neighbouring boxes as
        // well.
        if (Size.Y == 1) s.autoSelect = true;
        return MenuAction::Select;
    // A box opened from another box clears the event and so closes alone.
    case kbEsc:
        // A box under the bar hands Esc back so the bar closes as well.
        if (ParentMenu == nullptr || ParentMenu->Size.Y != 1) ClearEvent(e);
        return MenuAction::Return;
    default:
        return onLetterKey(e, s);
    }
}

TMenuView::MenuAction TMenuView::onLetterKey(const TEvent& e, ExecuteState& s) {
    // Alt-letter searches the bar, a plain letter this menu.
    TMenuView* target = this;
    // 0 means the key is no Alt-letter.
    char ch = GetAltChar(e.KeyCode);
    if (ch == 0) ch = static_cast<char>(e.CharCode);
    else target = topMenu();
    TMenuItem* p = target->FindItem(ch);
    if (p == nullptr) {
        // No item has this letter, so the key is tried as a hot key in the whole menu tree. The
        // result then ends each level in turn, as every Execute finds it enabled.
        p = topMenu()->HotKey(e.KeyCode);
        if (p != nullptr && CommandEnabled(p->Command)) {
            s.result = p->Command;
            return MenuAction::Return;
        }
        return MenuAction::Nothing;
    }
    // An item of this menu is selected as if by Enter: its submenu opens or its command is
    // returned.
    if (target == this) {
        if (Size.Y == 1) s.autoSelect = true;
        Current = p;
        return MenuAction::Select;
    }
    // The letter belongs to the top menu. If its item is the one this box hangs from, nothing
    // happens; otherwise the box closes and the event is put back, so the top menu finds the item
    // itself.
    if (ParentMenu != target || ParentMenu->Current != p) return MenuAction::Return;
    return MenuAction::Nothing;
}

TMenuView::MenuAction TMenuView::onCommand(const TEvent& e, ExecuteState& s) {
    // Any other command ends the menu, and Execute puts it back even from the top level, so it is
    // not lost.
    if (e.Command != cmMenu) return MenuAction::Return;
    // cmMenu closes the boxes one by one and leaves the top menu active with none open.
    s.autoSelect = false;
    return ParentMenu != nullptr ? MenuAction::Return : MenuAction::Nothing;
}

uint16_t TMenuView::openSubMenu(TEvent& e) {
    // A mouse event that opened the box is handed on, so the box tracks it too.
    if (e.What & (evMouseDown | evMouseMove)) PutEvent(e);
    // Converts the item's area from view to owner coordinates. For a bar at 0,0 and an item from
    // column 1 to 7, the box starts at column 0, row 1, directly below.
    TRect r = GetItemRect(Current);
    r.A.X += Origin.X;
    r.A.Y = r.B.Y + Origin.Y;
    // The lower right corner is only the limit; menuBoxRect computes the real size and shifts the
    // box if it would cross it.
    r.B = Owner->Size;
    if (Size.Y == 1) --r.A.X;
    TMenuView* sub = topMenu()->NewSubView(r, Current->SubMenu, this);
    uint16_t result = Owner->ExecView(sub);
    delete sub;
    return result;
}

void TMenuView::doSelect(TEvent& ev) {
    // Execute reads this event first, so the click or key that woke the menu also acts inside it.
    PutEvent(ev);
    ev.Command = Owner->ExecView(this);
    if (ev.Command != 0 && CommandEnabled(ev.Command)) {
        ev.What = evCommand;
        ev.InfoPtr = nullptr;
        PutEvent(ev);
    }
    // The triggering event has been used up, whether or not a command came out of it.
    ClearEvent(ev);
}

void TMenuView::HandleEvent(TEvent& ev) {
    if (Menu == nullptr) return;
    switch (ev.What) {
    case evMouseDown:
        doSelect(ev);
        break;
    case evKeyDown:
        if (FindItem(GetAltChar(ev.KeyCode)) != nullptr) {
            doSelect(ev);
        } else {
            TMenuItem* p = HotKey(ev.KeyCode);
            // A hot key posts its command without opening the menu.
            if (p != nullptr && CommandEnabled(p->Command)) {
                ev.What = evCommand;
                ev.Command = p->Command;
                ev.InfoPtr = nullptr;
                PutEvent(ev);
                ClearEvent(ev);
            }
        }
        break;
    case evCommand:
        if (ev.Command == cmMenu) doSelect(ev);
        break;
    case evBroadcast:
        // updateMenu has to run for its side effect; the view is redrawn only if a flag really
        // changed.
        if (ev.Command == cmCommandSetChanged && updateMenu(Menu)) DrawView();
        break;
    default:
        break;
    }
}

// ---- TMenuBar ----------------------------------------------------------------------------------

TMenuBar::TMenuBar(const TRect& bounds, TMenu* menu) : TMenuView(bounds, menu, nullptr) {
    GrowMode = gfGrowHiX;
    // Lets the bar see keys before the focused view does, so Alt-letters and hot keys work from
    // there.
    Options |= ofPreProcess;
}

// Only the bar frees the menu tree; a box merely shows a submenu that belongs to it.
TMenuBar::~TMenuBar() { DisposeMenu(Menu); }

void TMenuBar::Draw() {
    // Each value pairs two palette entries: the low byte colours plain text, the high byte the
    // part between tildes. The casts to uint8_t below keep the plain colour.
    uint16_t cNormal = GetColor(0x0301), cSelect = GetColor(0x0604);
    uint16_t cNormDisabled = GetColor(0x0202), cSelDisabled = GetColor(0x0505);
    TDrawBuffer b;
    b.MoveChar(0, ' ', static_cast<uint8_t>(cNormal), Size.X);
    if (Menu != nullptr) {
        // Start column and step must match GetItemRect. A name of 4 columns fills 1 to 6 with its
        // blanks, and the next item starts at 7.
        int x = 1;
        for (TMenuItem* p = Menu->Items; p != nullptr; p = p->Next) {
            if (p->Name.empty()) continue;
            int l = CStrLen(p->Name);
            if (x + l < Size.X) {
                uint16_t color = p->Disabled ? (p == Current ? cSelDisabled : cNormDisabled)
                                             : (p == Current ? cSelect : cNormal);
                b.MoveChar(x, ' ', static_cast<uint8_t>(color), 1);
                b.MoveCStr(x + 1, p->Name, color);
                b.MoveChar(x + l + 1, ' ', static_cast<uint8_t>(color), 1);
            }
            // The position advances even for an item that did not fit.
            x += l + 2;
        }
    }
    WriteBuf(0, 0, Size.X, 1, b);
}

TRect TMenuBar::GetItemRect(TMenuItem* item) {
    TRect r(1, 0, 1, 1);
    for (TMenuItem* p = Menu != nullptr ? Menu->Items : nullptr; p != nullptr; p = p->Next) {
        r.A.X = r.B.X;
        // A separator adds no width, so its empty rectangle cannot catch the mouse. An item that
        // is not in the list gives an empty rectangle too.
        if (!p->Name.empty()) r.B.X += CStrLen(p->Name) + 2;
        if (p == item) return r;
    }
    return TRect();
}

// ---- TMenuBox ----------------------------------------------------------------------------------

namespace {
TRect menuBoxRect(const TRect& bounds, TMenu* menu) {
    // The height starts with the two frame rows, and each item, separators included, adds one.
    int w = 10, h = 2;
    if (menu != nullptr) {
        for (TMenuItem* p = menu->Items; p != nullptr; p = p->Next) {
            if (!p->Name.empty()) {
                // Six columns cover the frame and blanks, three on each side. A name of 4 with a
                // key label of 2 needs 4 + 6 + 2 + 2 = 14.
                int l = CStrLen(p->Name) + 6;
                if (p->Command == 0) l += 3;
                else if (!p->Param.empty()) l += CStrLen(p->Param) + 2;
                w = std::max(w, l);
            }
            ++h;
        }
    }
    TRect r = bounds;
    // Too wide for the space to the right, the box is aligned with the limit instead: start 70,
    // width 14 and limit 80 give 66 to 80. The rows work alike.
    if (r.A.X + w < r.B.X) r.B.X = r.A.X + w;
    else r.A.X = r.B.X - w;
    if (r.A.Y + h < r.B.Y) r.B.Y = r.A.Y + h;
    else r.A.Y = r.B.Y - h;
    return r;
}
// Blank, corner, line, corner, blank for the top, bottom, item and separator rows.
constexpr char kFrameChars[] = " \xDA\xC4\xBF  \xC0\xC4\xD9  \xB3 \xB3  \xC3\xC4\xB4 ";
} // namespace

TMenuBox::TMenuBox(const TRect& bounds, TMenu* menu, TMenuView* parent)
    : TMenuView(menuBoxRect(bounds, menu), menu, parent) {
    State |= sfShadow;
    Options |= ofPreProcess;
}

void TMenuBox::Draw() {
    uint16_t cNormal = GetColor(0x0301), cSelect = GetColor(0x0604);
    uint16_t cNormDisabled = GetColor(0x0202), cSelDisabled = GetColor(0x0505);
    TDrawBuffer b;
    // n is the start of a group of five characters: 0 top, 5 bottom, 10 item, 15 separator. Only
    // the middle takes the given colour, so a highlight leaves the frame alone.
    auto frameLine = [&](int n, uint16_t color) {
        b.MoveBuf(0, kFrameChars + n, static_cast<uint8_t>(cNormal), 2);
        b.MoveChar(2, kFrameChars[n + 2], static_cast<uint8_t>(color), Size.X - 4);
        b.MoveBuf(Size.X - 2, kFrameChars + n + 3, static_cast<uint8_t>(cNormal), 2);
    };
    int y = 0;
    frameLine(0, cNormal);
    WriteBuf(0, y++, Size.X, 1, b);
    if (Menu != nullptr) {
        for (TMenuItem* p = Menu->Items; p != nullptr; p = p->Next) {
            uint16_t color = cNormal;
            if (p->Name.empty()) {
                frameLine(15, cNormal);
            } else {
                if (p->Disabled) color = p == Current ? cSelDisabled : cNormDisabled;
                else if (p == Current) color = cSelect;
                // The row is laid down first, because the name, arrow and key label overwrite
                // parts of it.
                frameLine(10, color);
                b.MoveCStr(3, p->Name, color);
                if (p->Command == 0) b.MoveChar(Size.X - 4, '\x10', static_cast<uint8_t>(color), 1);
                else if (!p->Param.empty())
                    b.MoveStr(Size.X - 3 - static_cast<int>(p->Param.size()), p->Param, static_cast<uint8_t>(color));
            }
            WriteBuf(0, y++, Size.X, 1, b);
        }
    }
    frameLine(5, cNormal);
    WriteBuf(0, y, Size.X, 1, b);
}

TRect TMenuBox::GetItemRect(TMenuItem* item) {
    // Row 0 is the frame, and every list entry takes one row, as in Draw. The columns are those
    // frameLine colours.
    int y = 1;
    for (TMenuItem* p = Menu != nullptr ? Menu->Items : nullptr; p != nullptr && p != item; p = p->Next) ++y;
    return TRect(2, y, Size.X - 2, y + 1);
}

// ---- status line ----------------------------------------------------------------------------------

TStatusItem* NewStatusKey(std::string_view text, uint16_t keyCode, uint16_t command, TStatusItem* next) {
    auto* t = new TStatusItem;
    t->Next = next;
    t->Text = std::string(text);
    t->KeyCode = keyCode;
    t->Command = command;
    return t;
}

TStatusDef* NewStatusDef(uint16_t min, uint16_t max, TStatusItem* items, TStatusDef* next) {
    auto* d = new TStatusDef;
    d->Next = next;
    d->Min = min;
    d->Max = max;
    d->Items = items;
    return d;
}

TStatusLine::TStatusLine(const TRect& bounds, TStatusDef* defs) : TView(bounds), Defs(defs) {
    Options |= ofPreProcess;
    EventMask |= evBroadcast;
    GrowMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
    // Update searches again only when the help context changes, so the first lookup has to happen
    // here.
    findItems();
}

TStatusLine::~TStatusLine() {
    while (Defs != nullptr) {
        TStatusDef* d = Defs;
        // Unlinks each node before deleting it, as its Next is gone afterwards.
        Defs = d->Next;
        while (d->Items != nullptr) {
            TStatusItem* t = d->Items;
            d->Items = t->Next;
            delete t;
        }
        delete d;
    }
}

TPalette TStatusLine::GetPalette() const { return CStatusLine; }

// Both ends of a range are included and the first match wins. Without a match Items is null, and
// the line shows no keys and reacts to none.
void TStatusLine::findItems() {
    TStatusDef* d = Defs;
    while (d != nullptr && (HelpCtx < d->Min || HelpCtx > d->Max)) d = d->Next;
    Items = d != nullptr ? d->Items : nullptr;
}

// An override supplies the text for the room to the right of the keys; an empty one draws no
// divider.
std::string TStatusLine::Hint(uint16_t) { return {}; }

void TStatusLine::drawSelect(TStatusItem* selected) {
    uint16_t cNormal = GetColor(0x0301), cSelect = GetColor(0x0604);
    uint16_t cNormDisabled = GetColor(0x0202), cSelDisabled = GetColor(0x0505);
    TDrawBuffer b;
    b.MoveChar(0, ' ', static_cast<uint8_t>(cNormal), Size.X);
    int i = 0;
    for (TStatusItem* t = Items; t != nullptr; t = t->Next) {
        // An item without text takes no room, but its key still works in HandleEvent.
        if (t->Text.empty()) continue;
        int l = CStrLen(t->Text);
        if (i + l < Size.X) {
            uint16_t color = CommandEnabled(t->Command) ? (t == selected ? cSelect : cNormal)
                                                        : (t == selected ? cSelDisabled : cNormDisabled);
            b.MoveChar(i, ' ', static_cast<uint8_t>(color), 1);
            b.MoveCStr(i + 1, t->Text, color);
            b.MoveChar(i + l + 1, ' ', static_cast<uint8_t>(color), 1);
        }
        i += l + 2;
    }
    if (i < Size.X - 2) {
        std::string hint = Hint(HelpCtx);
        if (!hint.empty()) {
            b.MoveChar(i, '\xB3', static_cast<uint8_t>(cNormal), 1);
            i += 2;
            // Cuts the hint at the right edge: with width 80 and i at 60, 20 characters remain.
            // The check above keeps this length positive.
            if (i + static_cast<int>(hint.size()) > Size.X) hint.resize(static_cast<std::size_t>(Size.X - i));
            b.MoveStr(i, hint, static_cast<uint8_t>(cNormal));
        }
    }
    WriteLine(0, 0, Size.X, 1, b);
}

void TStatusLine::Draw() { drawSelect(nullptr); }

TStatusItem* TStatusLine::itemMouseIsIn(TPoint mouse) {
    if (mouse.Y != 0) return nullptr;
    int i = 0;
    for (TStatusItem* t = Items; t != nullptr; t = t->Next) {
        if (t->Text.empty()) continue;
        // Same widths as in drawSelect: labels of 5 and 4 columns cover 0 to 6 and 7 to 12.
        int k = i + CStrLen(t->Text) + 2;
        if (mouse.X >= i && mouse.X < k) return t;
        i = k;
    }
    return nullptr;
}

void TStatusLine::HandleEvent(TEvent& ev) {
    TView::HandleEvent(ev);
    switch (ev.What) {
    case evMouseDown: {
        TStatusItem* t = nullptr;
        // Follows the mouse until the button is released. The last position counts, so releasing
        // off the items cancels the choice.
        do {
            t = MouseInView(ev.Where) ? itemMouseIsIn(MakeLocal(ev.Where)) : nullptr;
            drawSelect(t);
        } while (MouseEvent(ev, evMouseMove));
        if (t != nullptr && CommandEnabled(t->Command)) {
            ev.What = evCommand;
            ev.Command = t->Command;
            ev.InfoPtr = nullptr;
            PutEvent(ev);
        }
        ClearEvent(ev);
        // Removes the highlight left by drawSelect.
        DrawView();
        break;
    }
    case evKeyDown:
        for (TStatusItem* t = Items; t != nullptr; t = t->Next) {
            if (ev.KeyCode == t->KeyCode && CommandEnabled(t->Command)) {
                // The key event itself becomes the command and is not cleared, so it travels on to
                // the views that follow.
                ev.What = evCommand;
                ev.Command = t->Command;
                ev.InfoPtr = nullptr;
                return;
            }
        }
        break;
    case evBroadcast:
        // The colours depend on which commands are enabled.
        if (ev.Command == cmCommandSetChanged) DrawView();
        break;
    default:
        break;
    }
}

void TStatusLine::Update() {
    TView* p = TopView();
    uint16_t h = p != nullptr ? p->GetHelpCtx() : uint16_t{hcNoContext};
    if (HelpCtx != h) {
        HelpCtx = h;
        // Items must be replaced before drawing, which reads them.
        findItems();
        DrawView();
    }
}

void RegisterMenus() {}

} // namespace ui

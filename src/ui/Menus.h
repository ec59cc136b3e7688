#pragma once
// Menus and the status line: menu items and menus (built with NewItem, NewSubMenu,
// NewLine, NewMenu), the menu bar and its drop-down boxes, status definitions and keys.
//
// Ownership: a menu owns its items, an item its submenu; the menu bar owns its menu
// (DisposeMenu). The status line owns its definitions and their keys.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/Views.h"

namespace ui {

struct TMenu;

// A menu entry. Command 0 with SubMenu set is a submenu; an empty Name is a separator.
struct TMenuItem {
    TMenuItem* Next = nullptr;
    std::string Name;     // text with ~hot key~
    uint16_t Command = 0;
    bool Disabled = false;
    uint16_t KeyCode = kbNoKey;
    uint16_t HelpCtx = hcNoContext;
    std::string Param;    // key label shown at the right
    TMenu* SubMenu = nullptr;
};

struct TMenu {
    TMenuItem* Items = nullptr;
    TMenuItem* Default = nullptr; // last chosen item; the first item until then
};

TMenuItem* NewItem(std::string_view name, std::string_view param, uint16_t keyCode,
                   uint16_t command, uint16_t helpCtx, TMenuItem* next);
TMenuItem* NewLine(TMenuItem* next);
TMenuItem* NewSubMenu(std::string_view name, uint16_t helpCtx, TMenu* subMenu, TMenuItem* next);
TMenu* NewMenu(TMenuItem* items);
void DisposeMenu(TMenu* menu);

inline constexpr uint16_t otMenuBar = 40, otMenuBox = 41, otStatusLine = 42;

class TMenuView : public TView {
public:
    TMenuView* ParentMenu = nullptr;
    TMenu* Menu = nullptr;
    TMenuItem* Current = nullptr;

    explicit TMenuView(const TRect& bounds);
    TMenuView(const TRect& bounds, TMenu* menu, TMenuView* parent);

    uint16_t Execute() override;
    TMenuItem* FindItem(char ch);
    virtual TRect GetItemRect(TMenuItem* item);
    uint16_t GetHelpCtx() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    // The enabled item bound to keyCode, searched through the submenus.
    TMenuItem* HotKey(uint16_t keyCode);
    virtual TMenuView* NewSubView(const TRect& bounds, TMenu* menu, TMenuView* parent);

protected:
    TMenuView* topMenu();
    bool updateMenu(TMenu* menu);
    bool mouseInOwner(const TEvent& ev);
    bool mouseInMenus(const TEvent& ev);
    void trackMouse(const TEvent& ev, bool& mouseActive);
    void trackKey(bool findNext);
    void nextItem();
    void prevItem();
    void doSelect(TEvent& ev);

private:
    // What one event decided inside Execute's loop.
    enum class MenuAction : uint8_t { Nothing, Select, Return };
    struct ExecuteState {
        bool autoSelect = false;  // open the current item's box without a further key
        bool mouseActive = false; // the mouse has been on an item
        uint16_t result = 0;      // command chosen so far
    };
    MenuAction dispatchEvent(TEvent& e, ExecuteState& s);
    MenuAction onMouseDown(const TEvent& e, ExecuteState& s);
    MenuAction onMouseUp(const TEvent& e, ExecuteState& s);
    MenuAction onMouseMove(const TEvent& e, ExecuteState& s);
    MenuAction onKeyDown(TEvent& e, ExecuteState& s);
    // Letters and hot keys: an item of this menu or the bar, or a command anywhere.
    MenuAction onLetterKey(const TEvent& e, ExecuteState& s);
    MenuAction onCommand(const TEvent& e, ExecuteState& s);
    // Runs the current item's box below the item; returns the command chosen there.
    uint16_t openSubMenu(TEvent& e);
};

class TMenuBar : public TMenuView {
public:
    TMenuBar(const TRect& bounds, TMenu* menu);
    ~TMenuBar() override;
    void Draw() override;
    TRect GetItemRect(TMenuItem* item) override;
};

class TMenuBox : public TMenuView {
public:
    TMenuBox(const TRect& bounds, TMenu* menu, TMenuView* parent);
    void Draw() override;
    TRect GetItemRect(TMenuItem* item) override;
};

struct TStatusItem {
    TStatusItem* Next = nullptr;
    std::string Text; // shown with ~hot key~ colours; empty: a key without a label
    uint16_t KeyCode = kbNoKey;
    uint16_t Command = 0;
};

struct TStatusDef {
    TStatusDef* Next = nullptr;
    uint16_t Min = 0;
    uint16_t Max = 0;
    TStatusItem* Items = nullptr;
};

TStatusItem* NewStatusKey(std::string_view text, uint16_t keyCode, uint16_t command, TStatusItem* next);
TStatusDef* NewStatusDef(uint16_t min, uint16_t max, TStatusItem* items, TStatusDef* next);

// The bottom line: shows the keys of the definition whose help-context range holds the
// top view's help context and turns those keys into commands.
class TStatusLine : public TView {
public:
    TStatusItem* Items = nullptr;
    TStatusDef* Defs = nullptr;

    TStatusLine(const TRect& bounds, TStatusDef* defs);
    ~TStatusLine() override;

    void Draw() override;
    TPalette GetPalette() const override;
    void HandleEvent(TEvent& ev) override;
    virtual std::string Hint(uint16_t helpCtx);
    virtual void Update();

protected:
    void drawSelect(TStatusItem* selected);
    void findItems();
    TStatusItem* itemMouseIsIn(TPoint mouse);
};

extern const std::array<uint8_t, 6> CMenuView, CStatusLine;

void RegisterMenus();

} // namespace ui

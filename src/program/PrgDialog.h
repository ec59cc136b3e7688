#pragma once
// The program editor: a modal dialog with the program table (16 lines of 4 cells, line
// numbers, a vertical scroll bar) and six buttons. It keeps the program and the 64 cells
// in step, checks the coupling of lower and upper arm before the focus leaves a line,
// and drives the arm from the program (PrgRun.cpp).
//
// Invariants: the program has at least one line (an empty program gets one empty line
// when the dialog opens); the focused line, CurrentRecord / 4 + Tabelle->Delta.Y, is an
// existing line; CurrentRecord changes only together with a focus move that succeeded.
// While the dialog runs the program is up to date except for the edits of the visible
// page since the last DataUpdate; the destructor stores that page.
//
// Stream form (1201): the dialog's, then CurrentRecord (16 bit) and the table as a
// sub-view reference.
#include <cstdint>
#include <string_view>

#include "program/Tabelle.h"
#include "shared/Records.h"
#include "ui/Dialogs.h"

// Commands of the program dialog.
inline constexpr uint16_t cmPosAnfahren = 201;
inline constexpr uint16_t cmZeileEinfuegen = 202;
inline constexpr uint16_t cmZeileLoeschen = 203;
inline constexpr uint16_t cmPrgStart = 204;
inline constexpr uint16_t cmPrgHeimPos = 206;
inline constexpr uint16_t cmTabScroll = 207; // broadcast of the table, info: &Delta.Y

inline constexpr uint16_t hcPrgDialog = 1000;

class TPrgDialog : public ui::TDialog {
public:
    int16_t CurrentRecord = 0;  // focused cell of the page, row-major 0..63
    PTabelle Tabelle = nullptr; // Delta.Y: line in row 0; RecordColl: the program

    // Builds the dialog over aRecordColl (77 x 20 is the size the mouse rules know),
    // focuses line 1, Sockel, and switches the motors off (speeds 0, gripper 220).
    TPrgDialog(const ui::TRect& bounds, std::string_view aTitle, PRecCollection aRecordColl);
    explicit TPrgDialog(ui::TStream& s);
    // Stores the visible page into the program (every way out keeps the edits).
    ~TPrgDialog() override;
    void Store(ui::TStream& s) const override;

    void HandleEvent(ui::TEvent& ev) override;
    // The closing check of every cell; a cell that refuses takes the focus, and
    // CurrentRecord follows it there.
    bool Valid(uint16_t command) override;

    // Loads the 64 cells with the lines top .. top + 15 (right-aligned; empty past the end).
    void Scroll(int16_t top);
    // Stores the 64 cells into the visible lines of the program.
    void DataUpdate();
    // The selectable view n steps from the current one (back: toward the earlier
    // inserted), or nullptr when there is none or it is the current view.
    ui::TView* FindNext(bool back, uint8_t n);
    // Moves the focus n steps; false when the focused cell refused to let go.
    bool FocusNext(bool back, uint8_t n);
    // Inserts an empty line above the focused one (not on the last line).
    void ZeileEinfuegen();
    // Deletes the focused line after "Zeile N löschen ?" (not the last line).
    void ZeileLoeschen();

    // Coupling checks of the focused line (message box and false when it fails).
    bool VerifyM2();
    bool VerifyM3();
    // The focused cell's range check and the coupling check of the focused column.
    bool LineVerify();
    // LineVerify, then every line; the first faulty line is named and focused.
    bool VerifyPrg();

    // Driving the arm from the program.
    void Position_anfahren();
    void Prgstart();
    void Heimposition();

    // Helpers shared by the checks and the runs.
    int16_t LineCount() const;    // lines of the program
    int16_t FocusedLine() const;  // CurrentRecord / 4 + Tabelle->Delta.Y
    // The value of column c (0..3) in line: the nearest non-empty cell at or above it,
    // read as an integer; 0 when that is not a number or every cell up to line 0 is empty.
    int32_t LineValue(int16_t line, int c) const;

private:
    bool appendEmptyLine(); // false when the program refused the line
    bool lastRowInUse() const;
    void scrollBy(int lines);
    bool handleMouse(ui::TEvent& ev);
    bool handleKey(ui::TEvent& ev);
    void keyForward();
    void keyLeft();
    void keyDown();
    void keyUp();
    // The page stored, the focused line's Unterarm and Oberarm values.
    void focusedArms(int32_t& U, int32_t& O);
    // Focus on line i, column k, scrolling line i into the page (VerifyPrg).
    void focusLine(int16_t i, int k);
};
using PPrgDialog = TPrgDialog*;

extern const ui::TStreamRec RPrgDialog;

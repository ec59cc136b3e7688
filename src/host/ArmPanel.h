#pragma once
// The arm view as the terminal driver keeps it: where it stands for the terminal's size,
// what it showed last, and when to look at the arm again. The driver calls update() from
// its input pump (often); the arm is read at most 30 times a second and cells come back
// only where what the panel shows has changed, so an arm at rest costs one state read
// every 33 ms and draws nothing.
#include <cstdint>
#include <vector>

#include "host/ArmView.h"
#include "machine/ArmWatch.h"

namespace host {

class ArmPanel {
public:
    static constexpr uint64_t kMinIntervalNs = 1'000'000'000 / 30;

    struct Change {
        int x = 0, y = 0; // terminal column and row
        PanelCell cell;
    };

    // watch: the arm to show (nullptr: no panel). enabled false: --arm-view=off.
    ArmPanel(machine::ArmWatch* watch, bool realCard, bool enabled);

    // The terminal is cols x rows and was cleared: the panel is placed anew and the next
    // update draws it whole (or nothing when there is no room).
    void resize(int cols, int rows);
    // Cells to draw now, appended to changes; false when there is nothing to draw.
    bool update(uint64_t nowNs, std::vector<Change>& changes);

    const PanelPlace& place() const { return place_; }

private:
    machine::ArmWatch* watch_;
    bool realCard_;
    bool enabled_;
    PanelPlace place_;
    std::vector<PanelCell> shown_; // empty: nothing of the panel on the terminal
    ArmViewKey shownKey_;
    bool havePolled_ = false;
    uint64_t lastPollNs_ = 0;
};

} // namespace host

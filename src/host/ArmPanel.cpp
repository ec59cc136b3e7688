/*
 * Polls the arm's state and hands back the cells that differ from those drawn last. resize() must
 * come first: until it finds a place, update() returns at once, which also keeps a null watch from
 * being read. A later update has to pass the time limit and then the key comparison before it
 * renders and compares cell by cell.
 */
#include "host/ArmPanel.h"

namespace host {

ArmPanel::ArmPanel(machine::ArmWatch* watch, bool realCard, bool enabled)
    : watch_(watch), realCard_(realCard), enabled_(enabled && watch != nullptr) {}

void ArmPanel::resize(int cols, int rows) {
    place_ = enabled_ ? PlaceArmView(cols, rows) : PanelPlace{};
    shown_.clear();
    havePolled_ = false; // look at once
}

bool ArmPanel::update(uint64_t nowNs, std::vector<Change>& changes) {
    if (!place_.shown) return false;
    if (havePolled_ && nowNs - lastPollNs_ < kMinIntervalNs) return false;
    havePolled_ = true;
    lastPollNs_ = nowNs;
    const machine::RobotCardState s = watch_->state();
    const ArmViewKey key = KeyOf(s);
    if (!shown_.empty() && key == shownKey_) return false;
    std::vector<PanelCell> cells = RenderArmView(s, place_.width, place_.height, realCard_);
    // After resize() shown_ is empty, so the sizes differ and the panel goes out whole.
    const bool whole = shown_.size() != cells.size();
    bool any = false;
    for (int y = 0; y < place_.height; ++y)
        for (int x = 0; x < place_.width; ++x) {
            const auto i = static_cast<std::size_t>(y * place_.width + x);
            if (whole || !(cells[i] == shown_[i])) {
                changes.push_back({place_.x + x, place_.y + y, cells[i]});
                any = true;
            }
        }
    shown_ = std::move(cells);
    shownKey_ = key;
    return any;
}

} // namespace host

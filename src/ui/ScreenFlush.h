#pragma once
// When the screen reaches the driver: views mark the cells they wrote, and the outermost
// draw (or the event loop) flushes once. Kept in App.cpp with the cursor of the focused view.
namespace ui {

// Pushes the screen to the driver when views changed it since the last flush; true when
// it did (cells or the cursor changed).
bool FlushChangedScreen();
// Marks the screen as changed (views call this when they write screen cells).
void MarkScreenChanged();

} // namespace ui

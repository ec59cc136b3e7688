#pragma once
// Message boxes: a centred modal dialog with a text (formatted by FormatStr), a title
// by kind and the buttons the flags ask for. The result is the command that closed it.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "ui/Format.h"
#include "ui/Views.h"

namespace ui {

// Kind (title) and buttons; combine one kind with any buttons.
enum : uint16_t {
    mfWarning = 0x0000, mfError = 0x0001, mfInformation = 0x0002, mfConfirmation = 0x0003,
    mfInsertInApp = 0x0080,
    mfYesButton = 0x0100, mfNoButton = 0x0200, mfOKButton = 0x0400, mfCancelButton = 0x0800,
    mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton,
    mfOKCancel = mfOKButton | mfCancelButton,
};

// What must happen before any message box takes the keyboard. A view whose own event
// handling keeps something going (the program's control dialogs drive motors from their
// idle pass) gets no events while a box above it runs, so it installs a guard for as
// long as it lives; MessageBox and every box of the program call BeforeMessageBox just
// before they go modal. Guards nest: a guard's end puts the one before it back.
class TMessageBoxGuard {
public:
    explicit TMessageBoxGuard(void (*before)());
    ~TMessageBoxGuard();
    TMessageBoxGuard(const TMessageBoxGuard&) = delete;
    TMessageBoxGuard& operator=(const TMessageBoxGuard&) = delete;

private:
    friend void BeforeMessageBox();
    void (*before_)() = nullptr;
    TMessageBoxGuard* previous_ = nullptr;
};

// Runs the innermost guard's action; nothing without a guard.
void BeforeMessageBox();

uint16_t MessageBox(std::string_view msg, std::span<const FormatArg> params, uint16_t options);
inline uint16_t MessageBox(std::string_view msg, std::initializer_list<FormatArg> params,
                           uint16_t options) {
    return MessageBox(msg, std::span<const FormatArg>(params.begin(), params.size()), options);
}
uint16_t MessageBoxRect(const TRect& r, std::string_view msg, std::span<const FormatArg> params,
                        uint16_t options);
inline uint16_t MessageBoxRect(const TRect& r, std::string_view msg,
                               std::initializer_list<FormatArg> params, uint16_t options) {
    return MessageBoxRect(r, msg, std::span<const FormatArg>(params.begin(), params.size()), options);
}

} // namespace ui

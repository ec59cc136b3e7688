#pragma once
// The program's message box (one button) and yes/no question box. Both create, run
// modally on the desktop and destroy their dialog on every call; before they go modal
// they run the message-box guard of the view they open over (ui/MsgBox.h).
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "ui/Format.h"
#include "ui/Views.h"

// A centred message box on R (R.A is (0,0) or (1,1); the inner positions use R.B as if
// R started at (0,0)) with the text FormatStr(format, params) and an "OK" button.
// OK and Esc both close it.
void MeldeBox(const ui::TRect& R, std::string_view title, std::string_view format,
              std::initializer_list<ui::FormatArg> params = {});

// A yes/no question: cmYes ("~J~a"), cmNo ("~N~ein"), or cmCancel when closed with Esc
// or the close icon. The focus starts on "~J~a".
uint16_t AbfrageOK(std::string_view Titel, std::string_view Format,
                   std::initializer_list<ui::FormatArg> Params = {});

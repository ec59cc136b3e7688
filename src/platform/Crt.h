#pragma once
// The compiler's text-screen unit: the text screen before the framework takes it.
// The screen is the machine's 80 x 25 text buffer at B800:0000 (character, attribute).
#include <string_view>

void ClrScr();
void Write(std::string_view text);
void WriteLn(std::string_view text = {});

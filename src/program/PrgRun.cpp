// Driving the arm from the program: to the focused line, through the whole program, and
// home onto the limit switches.
#include "program/PrgDialog.h"

void TPrgDialog::Position_anfahren() {}

void TPrgDialog::Prgstart() {}

void TPrgDialog::Heimposition() {}

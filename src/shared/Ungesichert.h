#pragma once
// Whether the program in memory holds lines that are in no file: a mark of its own, beside
// the application's saveabfrage (which only asks before a program is discarded, and which
// Teach-In does not set). Quitting never asks to save; at the end of the run the host
// writes the program's ".PRG" form as a recovery copy while this mark is set.
//
//   set by:     every line Teach-In adds, every line F10 in a control dialog deletes, and
//               closing the editor on lines that differ from those of the last load or save
//   cleared by: every successful load or save (the save question's too), "Programm neu"
//
// The program's lines are compared by their values: " 102" (as the editor writes it) and
// "102" (as Teach-In writes it) are the same line; empty lines at the end do not count.
#include <string>

// The lines of RecCollection are in a file as they are now (a successful load or save)
// or are a fresh program ("Programm neu"): the mark is cleared and the lines remembered.
void ProgrammGesichert();

// A control dialog added or deleted a line.
void ZeilenGeaendert();

// The editor was closed: sets the mark when the lines differ from the remembered ones.
void EditorGeschlossen();

// The mark.
bool ZeilenUngesichert();

// The program exactly as SavePrg writes it into a ".PRG" file, when the mark is set and a
// line holds a value; empty otherwise.
std::string UngesichertesProgramm();

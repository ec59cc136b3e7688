#pragma once
// The CSV form of a program, UTF-8, one record a line (RFC 4180 with ';' between fields):
//
//   # Limit 10, Delta 5
//   Nr;Sockel;Unterarm;Oberarm;Zange
//   1; 100;  50;;
//
// Each cell is the stored text exactly, blanks included, an empty cell empty; its CP437
// bytes become UTF-8 through the project's table (a zero byte, which the table shows as a
// blank, as U+0000, so that every byte comes back). A cell holding ';', '"' or a line
// break is quoted. The comment gives the collection's limit and delta; "Nr" counts the
// lines and is not read back: the order of the records is the program's.
//
// Reading: lines starting with '#' are comments (one may give limit and delta; without
// it the program's defaults, 10 and 5, apply); empty lines are skipped; a UTF-8 byte
// order mark and CR LF line ends are taken. Cells are checked as the editor's cells hold
// them (CellCheck::Editor), also taking what teach-in writes, or taken as any text of at
// most four CP437 characters (CellCheck::Raw).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/Records.h"

namespace prgtool {

inline constexpr std::string_view kCsvHeader = "Nr;Sockel;Unterarm;Oberarm;Zange";
inline constexpr int16_t kDefaultLimit = 10;
inline constexpr int16_t kDefaultDelta = 5;

std::string ProgramToCsv(const TRecCollection& prg);

enum class CellCheck { Editor, Raw };

struct CsvProblem {
    int fileLine = 0;  // 1-based line of the CSV file, 0 for the file as a whole
    std::string text;  // German, UTF-8
};

struct CsvProgram {
    std::vector<TRecord> lines;      // bytes past each cell's text are zero
    int16_t limit = kDefaultLimit;   // at least the line count
    int16_t delta = kDefaultDelta;
    int16_t givenLimit = kDefaultLimit; // the comment's (or the default) before raising
    std::vector<CsvProblem> problems;   // empty: the program may be written
    bool limitRaised() const { return limit != givenLimit; }
};

// Reads a CSV program; every refused cell and every broken record is a problem (at most
// kMaxProblems are listed, then one line saying that more follow).
CsvProgram CsvToProgram(std::string_view text, CellCheck check);
inline constexpr std::size_t kMaxProblems = 100;

// The collection a CsvProgram stands for (limit, delta, lines), made by the new-line step.
std::unique_ptr<TRecCollection> MakeProgram(const CsvProgram& p);

// The UTF-8 form of a cell's CP437 text.
std::string CellToUtf8(std::string_view cp437);

} // namespace prgtool

/*
 * Converts between a robot program held in a TRecCollection and semicolon-separated UTF-8 text.
 * Reading runs in stages: CsvToProgram drops a byte order mark, scans the whole text for malformed
 * UTF-8, then lets Splitter cut it into records, from which it takes limit, delta, header and
 * program lines. checkCell turns a cell into CP437 and judges it. Faults found on the way gather
 * in CsvProgram::problems, and a caller must find that list empty before handing the result to
 * MakeProgram.
 */
#include "PrgCsv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>

#include "program/CellRule.h"
#include "text/Cp437.h"
#include "ui/Objects.h"

namespace prgtool {

namespace {

constexpr std::string_view kColumnNames[4] = {"Sockel", "Unterarm", "Oberarm", "Zange"};

// ---- writing -----------------------------------------------------------------------

std::string quoted(const std::string& cell) {
    // A cell without these characters goes out bare, blanks included. Others are wrapped and their
    // inner quotes doubled: a;" becomes "a;""".
    if (cell.find_first_of(";\"\r\n") == std::string::npos) return cell;
    std::string q = "\"";
    for (char ch : cell) {
        if (ch == '"') q += '"';
        q += ch;
    }
    return q + '"';
}

// ---- reading -----------------------------------------------------------------------

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is not one (overlong
// forms, surrogates and values above U+10FFFF included).
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    // C0 and C1 could start nothing but overlong forms and F5 upwards would exceed U+10FFFF, so
    // they give 0, as do stray continuation bytes 80 to BF.
    std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    // n is at least 2 here. For four lead bytes the second byte decides too: E0 9F BF would be
    // U+07FF, which fits in two bytes, and ED A0 80 would be U+D800.
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (b == 0xE0 && c1 < 0xA0) return 0; // overlong
    if (b == 0xED && c1 >= 0xA0) return 0; // surrogate
    if (b == 0xF0 && c1 < 0x90) return 0; // overlong
    if (b == 0xF4 && c1 >= 0x90) return 0; // above U+10FFFF
    return n;
}

struct Record {
    int line = 0; // file line where the record starts
    std::vector<std::string> fields;
    bool comment = false;
    std::string problem; // a record that could not be split
};

// Splits the text into records. Quoted fields may hold ';', '"' (doubled) and line breaks.
class Splitter {
public:
    explicit Splitter(std::string_view t) : t_(t) {}

    // Fills r with the next record; false means the end of the text. A record that cannot be split
    // also returns true, with r.problem set and fields incomplete, and the position moves on so
    // that the caller can keep calling.
    bool Next(Record& r) {
        r = Record{};
        // Empty lines carry nothing.
        while (at_ < t_.size() && (t_[at_] == '\n' || (t_[at_] == '\r' && at_ + 1 < t_.size() && t_[at_ + 1] == '\n'))) {
            at_ += t_[at_] == '\r' ? 2 : 1;
            ++line_;
        }
        if (at_ >= t_.size()) return false;
        // Taken before the fields are read, because line breaks inside quotes advance line_.
        r.line = line_;
        if (t_[at_] == '#') {
            const std::size_t nl = t_.find('\n', at_);
            const std::size_t end = nl == std::string_view::npos ? t_.size() : nl;
            std::string_view c = t_.substr(at_ + 1, end - at_ - 1);
            if (!c.empty() && c.back() == '\r') c.remove_suffix(1);
            r.comment = true;
            r.fields.emplace_back(c);
            at_ = nl == std::string_view::npos ? t_.size() : nl + 1;
            ++line_;
            return true;
        }
        std::string field;
        for (;;) {
            if (at_ < t_.size() && t_[at_] == '"') {
                ++at_;
                for (;;) {
                    if (at_ >= t_.size()) {
                        // The open quote has swallowed the rest of the text, so the next call
                        // returns false.
                        r.problem = "Anführungszeichen nicht geschlossen";
                        return true;
                    }
                    const char ch = t_[at_++];
                    if (ch == '"') {
                        if (at_ < t_.size() && t_[at_] == '"') {
                            field += '"';
                            ++at_;
                            continue;
                        }
                        break;
                    }
                    if (ch == '\n') ++line_;
                    field += ch;
                }
                if (at_ < t_.size() && t_[at_] != ';' && t_[at_] != '\n' &&
                    !(t_[at_] == '\r' && at_ + 1 < t_.size() && t_[at_ + 1] == '\n')) {
                    r.problem = "Zeichen nach dem schließenden Anführungszeichen";
                    // Drops the rest of the line, so the next record starts after the following
                    // line break.
                    skipLine();
                    return true;
                }
            } else {
                while (at_ < t_.size() && t_[at_] != ';' && t_[at_] != '\n') field += t_[at_++];
                // The loop stops at LF, so the CR of a CR LF has landed in the field and is taken
                // off again. A CR before ';' stays as cell text.
                if (!field.empty() && field.back() == '\r' && (at_ >= t_.size() || t_[at_] == '\n')) field.pop_back();
            }
            r.fields.push_back(std::move(field));
            field.clear();
            // The field is stored before this test, so a ';' at the very end still yields an empty
            // last field: "1;;" gives three fields.
            if (at_ >= t_.size()) return true;
            if (t_[at_] == '\r') ++at_; // CR LF after a quoted field
            if (t_[at_++] == '\n') {
                ++line_;
                return true;
            }
        }
    }

private:
    void skipLine() {
        const std::size_t nl = t_.find('\n', at_);
        at_ = nl == std::string_view::npos ? t_.size() : nl + 1;
        ++line_;
    }

    std::string_view t_;
    std::size_t at_ = 0;
    int line_ = 1;
};

// The number must use up the whole text: "10x", "+5" and " 5" fail. v may be overwritten even when
// the result is false, as with a number outside lo to hi.
bool parseInt(std::string_view s, long lo, long hi, long& v) {
    if (s.empty()) return false;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    return ec == std::errc() && p == end && v >= lo && v <= hi;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// "Limit N, Delta M". False when the comment names no limit; problem set when it names
// one badly.
bool limitComment(std::string_view c, long& limit, long& delta, std::string& problem) {
    c = trim(c);
    if (!c.starts_with("Limit")) return false;
    const auto comma = c.find(',');
    // The word itself has no comma, so comma is at least 5. In "Limit 10, Delta 5" it is 8, and
    // substr(5, 3) gives " 10", trimmed to "10".
    const std::string_view l = trim(c.substr(5, comma == std::string_view::npos ? c.npos : comma - 5));
    const std::string_view rest = comma == std::string_view::npos ? std::string_view() : trim(c.substr(comma + 1));
    if (!rest.starts_with("Delta")) {
        problem = "Kommentar „# Limit N, Delta M“ erwartet";
        return true;
    }
    const std::string_view d = trim(rest.substr(5));
    if (!parseInt(l, 0, ui::MaxCollectionSize, limit))
        problem = "Limit muss eine ganze Zahl von 0 bis " + std::to_string(ui::MaxCollectionSize) + " sein";
    else if (!parseInt(d, -32768, 32767, delta))
        problem = "Delta muss eine ganze Zahl von -32768 bis 32767 sein";
    return true;
}

std::string quote(std::string_view cell) { return "„" + std::string(cell) + "“"; }

// The cell's problem, or "" when it is taken; cp gets its CP437 text.
std::string checkCell(const std::string& utf8, int column, CellCheck check, std::string& cp) {
    cp.clear();
    // DecodeUtf8 moves i past the character it reads, so the loop has no step of its own.
    // CsvToProgram has already refused malformed UTF-8, and fields are cut at ASCII bytes, so
    // whole sequences arrive here.
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const int c = cp437::UnicodeToCp437(cp437::DecodeUtf8(utf8, i));
        if (c < 0) return "das Zeichen " + quote(utf8.substr(start, i - start)) + " gibt es in Codepage 437 nicht";
        cp += static_cast<char>(c);
    }
    // Counts CP437 bytes, one per character: "ä" counts once though it takes two bytes in UTF-8.
    if (cp.size() > 4) return quote(utf8) + " hat mehr als vier Zeichen";
    // Conversion and length limit hold for both kinds of check; the editor's rules below are
    // skipped for Raw and for text that TeachInNegative accepts.
    if (check == CellCheck::Raw || TeachInNegative(cp)) return {};
    switch (CheckCellText(cp, column)) {
    case CellFault::None: return {};
    case CellFault::TooLong: return quote(utf8) + " hat mehr als vier Zeichen";
    case CellFault::NotDigits:
        return quote(utf8) + ": nur Ziffern und führende Leerzeichen erlaubt (oder ein Minus vor bis zu drei Ziffern)";
    case CellFault::OutOfRange:
        return quote(utf8) + " liegt außerhalb von 0 bis " + std::to_string(kColumnMax[column]);
    }
    return {};
}

} // namespace

std::string CellToUtf8(std::string_view cp) {
    std::string out;
    for (unsigned char b : cp) {
        if (b == 0) out.push_back('\0'); // the table shows it as a blank, which reads back as 0x20
        else cp437::AppendUtf8(out, cp437::kToUnicode[b]);
    }
    return out;
}

// Writes limit and delta in the form limitComment reads and the header as CsvToProgram compares
// it, so a change to either text must be made on both sides.
std::string ProgramToCsv(const TRecCollection& prg) {
    std::string out = "# Limit " + std::to_string(prg.Limit) + ", Delta " + std::to_string(prg.Delta) + "\n";
    out += kCsvHeader;
    out += '\n';
    for (int16_t i = 0; i < prg.Count; ++i) {
        const TRecord& r = static_cast<const TRecObj*>(prg.Items[i])->TransferRecord;
        out += std::to_string(i + 1);
        for (const auto& m : r.M) {
            out += ';';
            out += quoted(CellToUtf8(m.View()));
        }
        out += '\n';
    }
    return out;
}

CsvProgram CsvToProgram(std::string_view text, CellCheck check) {
    CsvProgram p;
    // The first 100 problems are stored, the next adds the closing note as entry 101, and from
    // then on neither condition holds.
    auto problem = [&p](int line, std::string t) {
        if (p.problems.size() < kMaxProblems) p.problems.push_back({line, std::move(t)});
        else if (p.problems.size() == kMaxProblems) p.problems.push_back({0, "weitere Fehler nicht aufgeführt"});
    };
    // Must go before splitting: the mark would stand in front of '#' or "Nr" and hide the comment
    // or spoil the header.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.empty()) {
        problem(0, "die Datei ist leer: die Kopfzeile „" + std::string(kCsvHeader) + "“ fehlt");
        return p;
    }
    // Lines and places of bad bytes are named before anything else is read.
    for (std::size_t i = 0, line = 1, col = 1; i < text.size(); ++col) {
        const std::size_t n = utf8Length(text, i);
        // Ends the scan, since a length of 0 gives no distance to go on by. col counts characters,
        // not bytes: a bad byte right after a leading "ä" is at place 2.
        if (n == 0) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(text[i]));
            problem(static_cast<int>(line), "kein gültiges UTF-8 (Byte 0x" + std::string(hex) + " an Stelle " +
                                                std::to_string(col) + ")");
            return p;
        }
        if (text[i] == '\n') {
            ++line;
            col = 0;
        }
        i += n;
    }
    Splitter split(text);
    Record r;
    bool header = false, limitSeen = false, tooMany = false;
    long limit = kDefaultLimit, delta = kDefaultDelta;
    while (split.Next(r)) {
        if (r.comment) {
            std::string why;
            long l = 0, d = 0;
            if (!limitComment(r.fields[0], l, d, why)) continue;
            if (!why.empty()) problem(r.line, why);
            else if (limitSeen) problem(r.line, "Limit und Delta sind schon angegeben");
            else {
                limit = l;
                delta = d;
            }
            // Set after a malformed comment as well, so a second one naming limit and delta is
            // reported in either case.
            limitSeen = true;
            continue;
        }
        if (!r.problem.empty()) {
            problem(r.line, r.problem);
            // A broken record ends the reading while the header is still missing; later ones are
            // listed and the loop goes on.
            if (!header) return p;
            continue;
        }
        if (!header) {
            // Joined again from the split fields, so a header with quoted names matches too, while
            // different blanks or letter case do not.
            std::string got;
            for (std::size_t k = 0; k < r.fields.size(); ++k) got += (k ? ";" : "") + r.fields[k];
            if (got != kCsvHeader) {
                problem(r.line, "Kopfzeile „" + std::string(kCsvHeader) + "“ erwartet, gefunden: " + quote(got));
                return p;
            }
            header = true;
            continue;
        }
        if (p.lines.size() == static_cast<std::size_t>(ui::MaxCollectionSize)) {
            // Reported once; the remaining records are still split, so their quoting faults and
            // limit comments are noticed.
            if (!tooMany)
                problem(r.line, "mehr als " + std::to_string(ui::MaxCollectionSize) +
                                    " Programmzeilen: so viele fasst kein Programm");
            tooMany = true;
            continue;
        }
        const int lineNo = static_cast<int>(p.lines.size()) + 1;
        TRecord rec{};
        if (r.fields.size() != 5) {
            problem(r.line, "Programmzeile " + std::to_string(lineNo) + ": " + std::to_string(r.fields.size()) +
                                " Spalten statt 5 (" + std::string(kCsvHeader) + ")");
        } else {
            for (int c = 0; c < 4; ++c) {
                std::string cp;
                const std::string why = checkCell(r.fields[static_cast<std::size_t>(c) + 1], c, check, cp);
                if (!why.empty())
                    problem(r.line, "Programmzeile " + std::to_string(lineNo) + ", " + std::string(kColumnNames[c]) +
                                        ": " + why);
                else
                    rec.M[c] = cp;
            }
        }
        // Stored even with faults, so that the next line's number in messages stays right; the
        // entry in problems marks the program as unusable.
        p.lines.push_back(rec);
    }
    // Reached without a header when the text held nothing but comments and empty lines.
    if (!header) {
        problem(0, "die Kopfzeile „" + std::string(kCsvHeader) + "“ fehlt");
        return p;
    }
    p.givenLimit = static_cast<int16_t>(limit);
    p.delta = static_cast<int16_t>(delta);
    // Twelve lines under "Limit 10" give limit 12 and givenLimit 10, which limitRaised() reports.
    // The early returns above leave the defaults in place.
    p.limit = static_cast<int16_t>(std::max<long>(limit, static_cast<long>(p.lines.size())));
    return p;
}

std::unique_ptr<TRecCollection> MakeProgram(const CsvProgram& p) {
    auto prg = std::make_unique<TRecCollection>(p.limit, p.delta);
    // Count is read anew for each call, so the position passed is the one behind the last line and
    // the order is kept.
    for (const TRecord& r : p.lines) NeueZeile(*prg, r, prg->Count);
    return prg;
}

} // namespace prgtool

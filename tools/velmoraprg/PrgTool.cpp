/*
 * Runs the command line tool that shows, exports, imports, checks and compares robot programs. Run
 * hands the arguments to Tool::Main, which has parse fill and validate an Args and then calls the
 * method for the command. The commands rely on parse for the number of files and the permitted
 * options, and index a.files without testing again. Programs are read through load and files
 * written through write, which print their own messages, so callers just turn a failure into an
 * exit status. Results go to out, complaints and notices to err.
 */
#include "PrgTool.h"

#include <algorithm>
#include <ostream>

#include "PrgCsv.h"
#include "PrgText.h"
#include "ToolFiles.h"
#include "app/ProgramFiles.h"
#include "text/Cp437.h"

namespace prgtool {

namespace {

// Exit statuses as the help text below promises them; scripts can tell a finding (1) from a
// failure (2).
constexpr int kOk = 0, kFound = 1, kFailed = 2;
// 64 MiB, the most importCsv reads of a CSV file; load uses kMaxPrgBytes for programs instead.
constexpr std::size_t kMaxCsvBytes = 64u << 20;

const char* const kHelp =
    "Aufruf: velmora-prg BEFEHL [OPTIONEN] DATEI...\n"
    "Zeigt, prüft, wandelt und vergleicht Roboterprogramme (.PRG-Dateien) von Velmora.\n"
    "\n"
    "Befehle:\n"
    "  show DATEI.PRG                    das Programm als Tabelle wie im Editor, dazu\n"
    "                                    Zeilenzahl, Limit und Delta\n"
    "  export DATEI.PRG [-o DATEI.csv]   das Programm als CSV-Datei (ohne -o auf die\n"
    "                                    Standardausgabe)\n"
    "  import DATEI.csv -o DATEI.PRG     eine CSV-Datei als Programm schreiben; jede Zelle\n"
    "                                    wird wie im Editor geprüft\n"
    "  check DATEI.PRG...                jede Zeile gegen die Gelenkgrenzen prüfen, wie der\n"
    "                                    Editor vor dem Programmstart\n"
    "  diff A.PRG B.PRG                  die Zeilen, in denen sich zwei Programme\n"
    "                                    unterscheiden\n"
    "\n"
    "Optionen:\n"
    "  -o DATEI      Ausgabedatei (export, import); eine vorhandene Datei wird erst\n"
    "                ersetzt, wenn die neue vollständig geschrieben ist\n"
    "  --roh         import: jeden Zellentext nehmen, den eine .PRG-Datei fassen kann\n"
    "                (höchstens vier Zeichen aus Codepage 437), auch Buchstaben\n"
    "  -h, --help    diese Hilfe\n"
    "  --version     die Version\n"
    "\n"
    "CSV-Form: eine Kommentarzeile \"# Limit N, Delta M\", die Kopfzeile\n"
    "\"Nr;Sockel;Unterarm;Oberarm;Zange\", dann eine Zeile je Programmzeile; jede Zelle\n"
    "genau wie gespeichert, Leerzeichen eingeschlossen, leere Zellen leer.\n"
    "\n"
    "Rückgabewert: 0 erledigt; 1 check hat einen Fehler gefunden, import hat die\n"
    "CSV-Datei abgelehnt oder diff hat einen Unterschied gefunden; 2 falscher Aufruf\n"
    "oder eine Datei, die sich nicht lesen oder schreiben ließ.\n";

// For the program's own messages, which are CP437. Literals in this file are UTF-8 already and
// must not pass through it.
std::string utf8(std::string_view cp) { return cp437::ToUtf8(cp); }

struct Args {
    // Also holds "--help" or "--version", which parse stores here as if they were commands.
    std::string command;
    std::vector<std::string> files;
    std::string output;
    // Kept apart from output so that -o with an empty name can be told from no -o.
    bool haveOutput = false;
    bool raw = false;
};

class Tool {
public:
    Tool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    int Main(const std::vector<std::string>& argv) {
        Args a;
        if (!parse(argv, a)) return kFailed;
        if (a.command == "--help") {
            out_ << kHelp;
            return kOk;
        }
        if (a.command == "--version") {
            out_ << kVersion << "\n";
            return kOk;
        }
        if (a.command == "show") return show(a);
        if (a.command == "export") return exportCsv(a);
        if (a.command == "import") return importCsv(a);
        if (a.command == "check") return check(a);
        // parse lets five command names through, and the other four are handled above, so this is
        // diff. A new command needs a test before this line as well as an entry in parse.
        return diff(a);
    }

private:
    // The result is false in every case, so that parse can report and fail in one return
    // statement.
    bool usage(const std::string& why) {
        err_ << "velmora-prg: " << why << "\n"
             << "Aufruf: velmora-prg show|export|import|check|diff ... (velmora-prg --help zeigt mehr)\n";
        return false;
    }

    // Sorts the arguments first and checks the combination afterwards, because options may stand
    // before the command. False means that a message has been written.
    bool parse(const std::vector<std::string>& argv, Args& a) {
        bool options = true;
        for (std::size_t i = 0; i < argv.size(); ++i) {
            const std::string& s = argv[i];
            if (options && s == "--") {
                // From here on a leading '-' has no special meaning, so a file named -a.PRG can be
                // given after "--".
                options = false;
            } else if (options && (s == "-h" || s == "--help" || s == "--version")) {
                a.command = s == "--version" ? "--version" : "--help";
                // Leaves before the checks below, so "show --help" works without a file. A faulty
                // argument further left is still reported first.
                return true;
            } else if (options && s == "-o") {
                if (i + 1 >= argv.size()) return usage("-o braucht einen Dateinamen");
                if (a.haveOutput) return usage("-o ist zweimal angegeben");
                // Takes the next argument whatever it looks like: in "-o --roh" the output file is
                // named --roh. The extra ++i keeps it from being read again as an option.
                a.output = argv[++i];
                a.haveOutput = true;
            } else if (options && s == "--roh") {
                a.raw = true;
            } else if (options && s.size() > 1 && s[0] == '-') {
                // A lone "-" is too short for this branch and counts as a command or file name.
                return usage("unbekannte Option " + s);
            } else if (a.command.empty()) {
                a.command = s;
            } else {
                a.files.push_back(s);
            }
        }
        static const std::vector<std::string> commands = {"show", "export", "import", "check", "diff"};
        if (a.command.empty()) return usage("kein Befehl angegeben");
        if (std::find(commands.begin(), commands.end(), a.command) == commands.end())
            return usage("unbekannter Befehl " + a.command);
        const bool oAllowed = a.command == "export" || a.command == "import";
        if (a.haveOutput && !oAllowed) return usage("-o gibt es nur bei export und import");
        if (a.haveOutput && a.output.empty()) return usage("-o braucht einen Dateinamen");
        if (a.raw && a.command != "import") return usage("--roh gibt es nur bei import");
        if (a.command == "import" && !a.haveOutput) return usage("import braucht -o DATEI.PRG");
        const std::size_t want = a.command == "diff" ? 2 : 1;
        // check takes one file or more, diff exactly two, the others exactly one. This is what
        // lets show, exportCsv and importCsv use files[0], and diff files[1] too.
        if (a.command == "check" ? a.files.empty() : a.files.size() != want)
            return usage(a.command + (want == 2 ? " braucht zwei Dateien" : a.command == "check"
                                                                                 ? " braucht mindestens eine Datei"
                                                                                 : " braucht genau eine Datei"));
        return true;
    }

    // The program in a file, or nullptr after a message.
    std::unique_ptr<TRecCollection> load(const std::string& path) {
        std::string bytes;
        const FileProblem p = ReadWholeFile(path, kMaxPrgBytes, bytes);
        if (p == FileProblem::NotFound) {
            err_ << "velmora-prg: " << path << ": " << utf8(kPrgNotFound) << "\n";
            return nullptr;
        }
        // TooLarge is left out here and falls through to the plain message below, where prg is
        // null for it.
        if (p != FileProblem::None && p != FileProblem::TooLarge) {
            err_ << "velmora-prg: " << path << ": " << utf8(kPrgReadError) << " (" << Describe(p, false) << ")\n";
            return nullptr;
        }
        // A file too large to be a program is refused as the program's loader refuses it.
        std::unique_ptr<TRecCollection> prg = p == FileProblem::None ? ProgramFromBytes(bytes) : nullptr;
        // Covers both a file over the size limit and bytes that ProgramFromBytes does not accept,
        // without a reason in brackets.
        if (!prg) err_ << "velmora-prg: " << path << ": " << utf8(kPrgReadError) << "\n";
        return prg;
    }

    // failText must be UTF-8: exportCsv passes a literal, while importCsv converts the program's
    // CP437 message first.
    bool write(const std::string& path, std::string_view bytes, std::string_view failText) {
        const FileProblem p = ReplaceWholeFile(path, bytes);
        if (p == FileProblem::None) return true;
        err_ << "velmora-prg: " << path << ": " << failText << " (" << Describe(p, true) << ")\n";
        return false;
    }

    int show(const Args& a) {
        auto prg = load(a.files[0]);
        if (!prg) return kFailed;
        out_ << a.files[0] << ": " << ShowProgram(*prg);
        return kOk;
    }

    int exportCsv(const Args& a) {
        auto prg = load(a.files[0]);
        if (!prg) return kFailed;
        const std::string csv = ProgramToCsv(*prg);
        if (!a.haveOutput) {
            // The CSV text goes out alone, without a path or summary, so that the output can be
            // redirected into a file and imported again.
            out_ << csv;
            return kOk;
        }
        return write(a.output, csv, "Fehler beim Schreiben der CSV-Datei !") ? kOk : kFailed;
    }

    // Reads, checks, then writes. A CSV file with faults gives kFound, while one that cannot be
    // read or a target that cannot be written gives kFailed.
    int importCsv(const Args& a) {
        const std::string& in = a.files[0];
        std::string text;
        const FileProblem p = ReadWholeFile(in, kMaxCsvBytes, text);
        if (p != FileProblem::None) {
            err_ << "velmora-prg: " << in << ": Fehler beim Lesen der CSV-Datei ! (" << Describe(p, false) << ")\n";
            return kFailed;
        }
        const CsvProgram csv = CsvToProgram(text, a.raw ? CellCheck::Raw : CellCheck::Editor);
        // A single problem is enough to stop before write is called, so an existing output file
        // stays as it was.
        if (!csv.problems.empty()) {
            for (const CsvProblem& q : csv.problems)
                err_ << in << (q.fileLine > 0 ? ":" + std::to_string(q.fileLine) : std::string()) << ": " << q.text
                     << "\n";
            err_ << "velmora-prg: " << in << " abgelehnt, " << a.output << " nicht geschrieben\n";
            return kFound;
        }
        // A notice and no refusal: the program is still written, and the status stays 0 if that
        // succeeds.
        if (csv.limitRaised())
            err_ << "velmora-prg: " << in << ": " << csv.lines.size() << " Programmzeilen, mehr als Limit "
                 << csv.givenLimit << ": Limit auf " << csv.limit << " erhöht\n";
        auto prg = MakeProgram(csv);
        if (!write(a.output, BytesOfProgram(*prg), utf8(kPrgWriteError))) return kFailed;
        return kOk;
    }

    int check(const Args& a) {
        int status = kOk;
        for (const std::string& f : a.files) {
            auto prg = load(f);
            if (!prg) {
                // Goes on with the next file. kFailed outranks kFound, since a finding sets the
                // status just when it is still kOk: a finding, an unreadable file and another
                // finding end in 2.
                status = kFailed;
                continue;
            }
            const std::vector<std::string> findings = CheckProgram(*prg);
            for (const std::string& line : findings) out_ << f << ": " << line << "\n";
            if (findings.empty()) out_ << f << ": in Ordnung (" << prg->Count << (prg->Count == 1 ? " Zeile)\n" : " Zeilen)\n");
            else if (status == kOk) status = kFound;
        }
        return status;
    }

    int diff(const Args& a) {
        auto A = load(a.files[0]);
        auto B = load(a.files[1]);
        // Tested after both loads, so that when neither file can be read both are reported.
        if (!A || !B) return kFailed;
        const std::string d = DiffPrograms(*A, *B, a.files[0], a.files[1]);
        out_ << d;
        // DiffPrograms returns an empty text exactly when the programs are the same, so the text
        // itself decides the status.
        return d.empty() ? kOk : kFound;
    }

    // References to the caller's streams, which must outlive the Tool; Run keeps to this by using
    // a temporary one for a single call.
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return Tool(out, err).Main(args);
}

} // namespace prgtool

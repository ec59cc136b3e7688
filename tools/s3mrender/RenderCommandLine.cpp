/*
 * Turns argv into RenderOptions in one pass and settles the outcome afterwards. The loop in
 * parseCommandLine sorts each argument into positionals, leftovers, remembered help or version
 * requests, flags and value options. Value options go through a table that pairs a name with the
 * function checking and storing its text; that function returns an empty string on success,
 * otherwise the message printed after the option's name. Checked values and the loop flag land in
 * the caller's options at once, the two paths and the stereo choice only on success, so after a
 * return other than -1 the options may be partly changed.
 */
#include "RenderCommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace s3mrender {

namespace {

// Plain text that repeats the rate limits, bit depths and card names checked below, so a change
// there has to be made here too.
constexpr char kHelp[] =
    "Spielt ein S3M-Modul über die emulierte Soundkarte ab und schreibt, was sie ausgibt,\n"
    "in eine WAV-Datei.\n"
    "Aufruf: s3mrender [OPTIONEN] MODUL AUSGABE\n"
    "\n"
    "Argumente:\n"
    "  MODUL (Pflicht)             das S3M-Modul\n"
    "  AUSGABE (Pflicht)           die WAV-Datei, die geschrieben wird\n"
    "\n"
    "Optionen:\n"
    "  -h,--help                   diese Hilfe zeigen und beenden\n"
    "  --version                   die Versionsnummer zeigen und beenden\n"
    "  --rate HZ:5000..44100       Ausgaberate in Hz\n"
    "  --mono                      Mono-Ausgabe\n"
    "  --bits BITS:{8, 16}         Bits je Abtastwert\n"
    "  --loop                      das Lied wiederholen (bis --max)\n"
    "  --card KARTE:{sb16, sbpro, sb20, sb1}\n"
    "                              die Soundkarte\n"
    "  --max SEKUNDEN              Liedsekunden, nach denen abgebrochen wird\n"
    "  --voices DATEI              schreibt die gemischten Stimmen in diese Datei (für s3mbare)\n"
    "\n";

struct Card {
    const char* name;
    machine::SoundModel model;
};
// The order here is also the order in which checkCard lists the allowed names.
constexpr Card kCards[] = {{"sb16", machine::SoundModel::Sb16},
                           {"sbpro", machine::SoundModel::SbPro},
                           {"sb20", machine::SoundModel::Sb20},
                           {"sb1", machine::SoundModel::Sb1}};

// The check of one option's value: "" when it is good, else what is wrong with it.
std::string checkRate(const std::string& v, RenderOptions& o) {
    constexpr long kLow = 5000, kHigh = 44100;
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it, so an old error would otherwise reject
    // a good number.
    errno = 0;
    // Base 0 also takes hex and octal: "0x1F40" is 8000, while "010000" is 4096 and falls below
    // the lower limit.
    const long n = std::strtol(v.c_str(), &end, 0);
    if (end != v.c_str() + v.size() || errno != 0) return "\"" + v + "\" ist keine ganze Zahl";
    if (n < kLow || n > kHigh)
        return std::to_string(n) + " liegt nicht zwischen " + std::to_string(kLow) + " und " + std::to_string(kHigh);
    // The range check comes first, so the value fits: 44100 is below 65536.
    o.rateHz = static_cast<uint16_t>(n);
    return {};
}

std::string checkBits(const std::string& v, RenderOptions& o) {
    // Compared as text, so "08" or "+8" is refused.
    if (v != "8" && v != "16") return "\"" + v + "\" ist nicht erlaubt (erlaubt: 8, 16)";
    o.bits = static_cast<uint8_t>(v == "8" ? 8 : 16);
    return {};
}

std::string checkCard(const std::string& v, RenderOptions& o) {
    std::string list;
    for (const Card& c : kCards) {
        if (v == c.name) {
            o.card = c.model;
            return {};
        }
        // The list is complete only when no name matched, which is the one case that uses it.
        list += (list.empty() ? "" : ", ") + std::string(c.name);
    }
    return "\"" + v + "\" ist nicht erlaubt (erlaubt: " + list + ")";
}

std::string checkMax(const std::string& v, RenderOptions& o) {
    char* end = nullptr;
    const double s = std::strtod(v.c_str(), &end);
    if (end != v.c_str() + v.size()) return "\"" + v + "\" ist keine Zahl";
    // Written as a negation so that "nan" is refused too; s <= 0 would be false for it.
    if (!(s > 0)) return "der Wert muss größer als 0 sein";
    o.maxSeconds = s;
    return {};
}

std::string takeVoices(const std::string& v, RenderOptions& o) {
    o.voiceTrace = v;
    return {};
}

struct ValueOption {
    const char* name;
    std::string (*take)(const std::string& value, RenderOptions& options);
};
// An entry's position here is also its index in `given`, which parseCommandLine uses to spot
// repeats.
constexpr ValueOption kValueOptions[] = {
    {"--rate", checkRate}, {"--bits", checkBits}, {"--card", checkCard}, {"--max", checkMax}, {"--voices", takeVoices}};

// A flag's value after "=": 1 set, 0 cleared, -1 not a truth value.
int flagValue(std::string_view v) {
    for (const char* yes : {"1", "true", "yes", "on"})
        if (v == yes) return 1;
    for (const char* no : {"0", "false", "no", "off"})
        if (v == no) return 0;
    // Reached for an empty text and for other spellings such as "TRUE" as well.
    return -1;
}

int error(std::FILE* err, const std::string& what) {
    std::fprintf(err, "s3mrender: %s\ns3mrender --help zeigt die erlaubten Optionen.\n", what.c_str());
    return 2;
}

} // namespace

int parseCommandLine(int argc, const char* const* argv, RenderOptions& o, std::FILE* out, std::FILE* err) {
    bool help = false, version = false, stereo = o.stereo;
    bool given[std::size(kValueOptions)] = {};
    std::vector<std::string> arguments, extras;
    bool onlyArguments = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty string and a lone "-" count as arguments, not options. The third and later ones
        // go to the leftovers.
        if (onlyArguments || arg.size() < 2 || arg[0] != '-') {
            (arguments.size() < 2 ? arguments : extras).push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyArguments = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Only remembered, so a bad value further on still wins: "--help --rate 1" ends with
            // status 2.
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        const auto eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        bool known = false;
        for (size_t k = 0; k < std::size(kValueOptions); ++k) {
            if (name != kValueOptions[k].name) continue;
            known = true;
            std::string value;
            if (eq != std::string::npos) value = arg.substr(eq + 1);
            else if (i + 1 < argc) value = argv[++i];
            if (value.empty()) return error(err, name + " braucht einen Wert");
            // Tested before the value itself, so "--rate 8000 --rate 1" reports the repeat, not
            // the range.
            if (given[k]) return error(err, name + ": falsche Zahl von Werten");
            given[k] = true;
            if (const std::string wrong = kValueOptions[k].take(value, o); !wrong.empty())
                return error(err, name + ": " + wrong);
            break;
        }
        if (known) continue;
        if (name == "--mono" || name == "--loop") {
            int set = 1;
            // Without "=" `set` stays 1. Flags may repeat and the last one counts: "--mono
            // --mono=0" gives stereo.
            if (eq != std::string::npos && (set = flagValue(std::string_view(arg).substr(eq + 1))) < 0)
                return error(err, name + ": ungültiger Wert " + arg.substr(eq + 1));
            if (name == "--mono") stereo = set == 0;
            else o.loop = set == 1;
            continue;
        }
        // Unknown options wait here so that later value errors, help and missing arguments are
        // reported first. "--help=1" also ends up here, since help is matched as a whole word.
        extras.push_back(arg);
    }
    if (version) {
        std::fprintf(out, "s3mrender %s\n", VELMORA_VERSION);
        return 0;
    }
    if (help) {
        std::fputs(kHelp, out);
        return 0;
    }
    if (arguments.empty()) return error(err, "MODUL fehlt");
    if (arguments.size() < 2) return error(err, "AUSGABE fehlt");
    if (!extras.empty()) {
        std::string list;
        for (const auto& x : extras) list += (list.empty() ? "" : " ") + x;
        return error(err, (extras.size() == 1 ? "unerwartetes Argument: " : "unerwartete Argumente: ") + list);
    }
    o.module = arguments[0];
    o.wavOut = arguments[1];
    o.stereo = stereo;
    return -1;
}

} // namespace s3mrender

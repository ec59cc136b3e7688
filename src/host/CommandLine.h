#pragma once
// The command line of the project's programs, all in German: a help formatter with German
// framing (usage line, group names, the help option), validators with German messages,
// and one way out for a command-line error: its German text, a hint to --help, status 2.
// --help and --version print to standard output and end with status 0.
//
// CLI11 words its own errors in English; GermanError gives each kind of parse error its
// German sentence, keeping the option name and value it names. Options validated with
// the validators below carry German details already.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace host::commandline {

class GermanFormatter : public CLI::Formatter {
public:
    // CLI11 names an option's value after its C++ type where no type name was given.
    std::string make_option_opts(const CLI::Option* opt) const override {
        std::string s = CLI::Formatter::make_option_opts(opt);
        for (const char* number : {" UINT", " INT", " FLOAT", " NUMBER"}) {
            const std::string n = number;
            if (s.rfind(n, 0) == 0 && (s.size() == n.size() || s[n.size()] == ':' || s[n.size()] == '='))
                return " ZAHL" + s.substr(n.size());
        }
        return s;
    }

    GermanFormatter() {
        label("Usage", "Aufruf");
        label("OPTIONS", "OPTIONEN");
        label("Positionals", "Argumente");
        label("REQUIRED", "(Pflicht)");
        label("Env", "Umgebung");
        label("Needs", "braucht");
        label("Excludes", "schließt aus");
        label("SUBCOMMAND", "BEFEHL");
        label("SUBCOMMANDS", "BEFEHLE");
    }
};

namespace detail {

// "NAME: rest" -> NAME, "" when the text does not start with an option name.
inline std::string LeadingName(const std::string& text) {
    const auto colon = text.find(": ");
    if (colon == std::string::npos || colon == 0 || text.find(' ') < colon) return {};
    return text.substr(0, colon);
}

inline bool StartsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

inline bool EndsWith(const std::string& s, const std::string& p) {
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

inline std::string Join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

} // namespace detail

// What --version prints: "NAME 2.0" (the project's version, set by the build).
inline std::string VersionLine(const std::string& program) { return program + " " VELMORA_VERSION; }

// The German sentence for a parse error of app (without the program name).
inline std::string GermanError(const CLI::App& app, const CLI::Error& e) {
    const std::string what = e.what();
    const std::string name = detail::LeadingName(what);
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // CLI11's own text lists them backwards; the app still has them in order.
        const std::vector<std::string> extras = app.remaining(false);
        std::string list;
        for (const auto& x : extras) list += (list.empty() ? "" : " ") + x;
        return (extras.size() == 1 ? "unerwartetes Argument: " : "unerwartete Argumente: ") + list;
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
        if (detail::EndsWith(what, " is required")) return what.substr(0, what.size() - 12) + " fehlt";
        return "es fehlen Angaben auf der Befehlszeile";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        if (name.empty()) return "falsche Zahl von Werten";
        if (detail::EndsWith(what, " missing")) return name + " braucht einen Wert";
        return name + ": falsche Zahl von Werten";
    }
    if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
        // Details come from the German validators below.
        return what;
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
        // "The value X is not an allowed value for NAME" / "Could not convert: NAME = X"
        const std::string a = "The value ", b = " is not an allowed value for ";
        const auto mid = what.find(b);
        if (detail::StartsWith(what, a) && mid != std::string::npos)
            return what.substr(mid + b.size()) + ": ungültiger Wert " + what.substr(a.size(), mid - a.size());
        const std::string c = "Could not convert: ";
        if (detail::StartsWith(what, c)) {
            const std::string rest = what.substr(c.size());
            const auto eq = rest.find(" = ");
            if (eq != std::string::npos) return rest.substr(0, eq) + ": ungültiger Wert " + rest.substr(eq + 3);
        }
        return name.empty() ? "ungültiger Wert" : name + ": ungültiger Wert";
    }
    if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) return "diese Optionen schließen sich aus";
    if (dynamic_cast<const CLI::RequiresError*>(&e) != nullptr) return "eine Option braucht eine weitere";
    return name.empty() ? "ungültige Befehlszeile" : name + ": ungültige Angabe";
}

// The input must be one of the given words (or numbers, written as they are listed).
inline CLI::Validator OneOf(std::vector<std::string> allowed) {
    const std::string list = detail::Join(allowed);
    return CLI::Validator(
        [allowed, list](std::string& in) -> std::string {
            for (const auto& a : allowed)
                if (in == a) return {};
            return "\"" + in + "\" ist nicht erlaubt (erlaubt: " + list + ")";
        },
        "{" + list + "}");
}

// A whole number from lo to hi (decimal, or hexadecimal with 0x).
inline CLI::Validator Between(long lo, long hi) {
    return CLI::Validator(
        [lo, hi](std::string& in) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(in.c_str(), &end, 0);
            if (in.empty() || end != in.c_str() + in.size() || errno != 0) return "\"" + in + "\" ist keine ganze Zahl";
            if (v < lo || v > hi)
                return std::to_string(v) + " liegt nicht zwischen " + std::to_string(lo) + " und " + std::to_string(hi);
            return {};
        },
        std::to_string(lo) + ".." + std::to_string(hi));
}

// A number greater than 0 (with decimals).
inline CLI::Validator Positive() {
    return CLI::Validator(
        [](std::string& in) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(in.c_str(), &end);
            if (in.empty() || end != in.c_str() + in.size()) return "\"" + in + "\" ist keine Zahl";
            if (!(v > 0)) return "der Wert muss größer als 0 sein";
            return {};
        },
        "");
}

// A command-line error the program finds itself (a value no validator could judge alone):
// reported like the parse errors, status 2.
inline int Error(const CLI::App& app, const std::string& message, std::ostream& err = std::cerr) {
    err << app.get_name() << ": " << message << "\n" << app.get_name() << " --help zeigt die erlaubten Optionen.\n";
    return 2;
}

// Makes app German: the formatter, the help and version options, the group name and the
// error hook. Call it before adding options (they take the group name from the defaults).
inline void MakeGerman(CLI::App& app) {
    app.formatter(std::make_shared<GermanFormatter>());
    app.option_defaults()->group("Optionen");
    app.set_help_flag("-h,--help", "diese Hilfe zeigen und beenden");
    app.set_version_flag("--version", VersionLine(app.get_name()), "die Versionsnummer zeigen und beenden");
    app.failure_message([](const CLI::App* a, const CLI::Error& e) {
        std::ostringstream s;
        Error(*a, GermanError(*a, e), s);
        return s.str();
    });
}

// Parses the command line. Returns -1 when the program goes on; otherwise the exit status:
// 0 after the help or the version was shown, 2 after a command-line error was reported.
inline int Parse(CLI::App& app, int argc, const char* const* argv, std::ostream& out = std::cout,
                 std::ostream& err = std::cerr) {
    try {
        app.parse(argc, argv);
        return -1;
    } catch (const CLI::Success& e) {
        app.exit(e, out, err); // --help, --version
        return 0;
    } catch (const CLI::ParseError& e) {
        app.exit(e, out, err);
        return 2;
    }
}

} // namespace host::commandline

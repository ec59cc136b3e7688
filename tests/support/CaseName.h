#pragma once
// Names for value-parameterised test cases. GoogleTest allows letters, digits and '_' in
// them, and ctest lists a case by that name, so a case is named after what it checks
// (without a generator it would be an index, and ctest would show the parameter's bytes).
#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// "data size beyond memory" -> "data_size_beyond_memory"; runs of other characters become
// one '_'. A text without a single letter or digit gives "".
inline std::string CaseName(std::string_view text) {
    std::string n;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
            n += c;
        } else if (!n.empty() && n.back() != '_') {
            n += '_';
        }
    }
    while (!n.empty() && n.back() == '_') n.pop_back();
    return n;
}

} // namespace testsupport

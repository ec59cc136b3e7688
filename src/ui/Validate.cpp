// Validators: filter (allowed characters) and range (integer limits), with the
// framework's German error boxes.
#include "ui/Validate.h"

#include <cstring>
#include <string>

#include "text/Cp437.h"
#include "ui/MsgBox.h"

namespace ui {

// Checks the text of input lines against a set of characters and, for numbers, against a range.
// TCharSet holds the permitted characters; TFilterValidator tests a text against it, and
// TRangeValidator adds a conversion with Val and a comparison with Min and Max. Validate calls the
// virtual IsValid and, on failure, the virtual Error, which shows a message box in both derived
// validators. The stream constructors read fields in the order in which Store writes them, base
// class first.
TCharSet TCharSet::Range(char from, char to) {
    TCharSet s;
    // Counts in int, since an 8-bit counter would wrap after 255 and not end when to is 0xFF. A
    // reversed range gives an empty set.
    for (int c = static_cast<uint8_t>(from); c <= static_cast<uint8_t>(to); ++c) s.Include(static_cast<char>(c));
    return s;
}

void TCharSet::Read(TStream& s) {
    uint8_t bytes[32];
    s.Read(bytes, sizeof bytes);
    // Characters set before must not survive the load. For 'A' (65) the bit is number 1 of byte 8.
    bits_.reset();
    for (int c = 0; c < 256; ++c)
        if (bytes[c / 8] & (1u << (c % 8))) bits_.set(static_cast<std::size_t>(c));
}

void TCharSet::Write(TStream& s) const {
    uint8_t bytes[32]{};
    for (int c = 0; c < 256; ++c)
        if (bits_.test(static_cast<std::size_t>(c))) bytes[c / 8] = static_cast<uint8_t>(bytes[c / 8] | (1u << (c % 8)));
    s.Write(bytes, sizeof bytes);
}

void Val(std::string_view s, int32_t& value, int& code) {
    value = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) {
        // A blank text reports the position after its end: three blanks give code 4.
        code = static_cast<int>(i) + 1;
        return;
    }
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    }
    std::size_t digitsStart = i;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        v = v * (hex ? 16 : 10) + d;
        // Stopping here also keeps v from overflowing however many digits follow.
        if (v > (int64_t{1} << 32)) { // far out of range: a conversion error
            code = static_cast<int>(i) + 1;
            return;
        }
    }
    // Either something other than a digit stopped the loop or no digit came at all: "12x" gives
    // code 3, a lone "-" gives code 2.
    if (i < s.size() || i == digitsStart) {
        code = static_cast<int>(i) + 1;
        return;
    }
    // The sign comes before the range test so that -2147483648 is accepted while 2147483648 is
    // not.
    if (negative) v = -v;
    // Hex digits describe the 32-bit pattern and skip this test: $FFFFFFFF becomes -1.
    if (!hex && (v > INT32_MAX || v < INT32_MIN)) {
        code = static_cast<int>(s.size());
        return;
    }
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    code = 0;
}

// ---- TValidator ----------------------------------------------------------------------------

TValidator::TValidator(TStream& s) { Options = s.ReadWord(); }
void TValidator::Store(TStream& s) const { s.WriteWord(Options); }
void TValidator::Error() {}
bool TValidator::IsValidInput(std::string&, bool) { return true; }
bool TValidator::IsValid(const std::string&) { return true; }
uint16_t TValidator::Transfer(std::string&, void*, TVTransfer) { return 0; }

bool TValidator::Validate(const std::string& s) {
    if (!IsValid(s)) {
        Error();
        return false;
    }
    return true;
}

// ---- TFilterValidator --------------------------------------------------------------------------

TFilterValidator::TFilterValidator(const TCharSet& validChars) : ValidChars(validChars) {}

TFilterValidator::TFilterValidator(TStream& s) : TValidator(s) { ValidChars.Read(s); }

void TFilterValidator::Store(TStream& s) const {
    TValidator::Store(s);
    ValidChars.Write(s);
}

// The text is left unchanged, and an empty one passes, since it holds no wrong character.
bool TFilterValidator::IsValidInput(std::string& s, bool) {
    for (char c : s)
        if (!ValidChars.Contains(c)) return false;
    return true;
}

bool TFilterValidator::IsValid(const std::string& s) {
    for (char c : s)
        if (!ValidChars.Contains(c)) return false;
    return true;
}

void TFilterValidator::Error() {
    MessageBox("Ungültiges Zeichen in der Eingabe."_cp, {}, mfError | mfOKButton);
}

// ---- TRangeValidator ---------------------------------------------------------------------------

namespace {
TCharSet rangeChars(int32_t min) {
    TCharSet s = TCharSet::Range('0', '9');
    s += '+';
    // Blanks and '$' are not in the set either, so forms that Val would convert still fail the
    // filter.
    if (min < 0) s += '-';
    return s;
}
} // namespace

TRangeValidator::TRangeValidator(int32_t aMin, int32_t aMax)
    : TFilterValidator(rangeChars(aMin)), Min(aMin), Max(aMax) {}

// The character set comes from the stream and is not worked out again from Min.
TRangeValidator::TRangeValidator(TStream& s) : TFilterValidator(s) {
    Min = s.ReadLong();
    Max = s.ReadLong();
}

void TRangeValidator::Store(TStream& s) const {
    TFilterValidator::Store(s);
    s.WriteLong(Min);
    s.WriteLong(Max);
}

void TRangeValidator::Error() {
    MessageBox("Der Wert liegt nicht im Bereich %d bis %d."_cp, {Min, Max}, mfError | mfOKButton);
}

bool TRangeValidator::IsValid(const std::string& s) {
    // Characters are tested first; Val then rejects what the filter lets through, such as "5-" or
    // an empty text.
    if (!TFilterValidator::IsValid(s)) return false;
    int32_t v;
    int code;
    Val(s, v, code);
    return code == 0 && v >= Min && v <= Max;
}

uint16_t TRangeValidator::Transfer(std::string& s, void* buffer, TVTransfer flag) {
    // Without voTransfer the 0 tells the input line to transfer its own string.
    if (!(Options & voTransfer)) return 0;
    switch (flag) {
    case TVTransfer::vtGetData: {
        int32_t v;
        int code;
        Val(s, v, code);
        if (code != 0) v = 0;
        // memcpy, because the data record gives no promise that the number is aligned.
        std::memcpy(buffer, &v, sizeof v);
        break;
    }
    case TVTransfer::vtSetData: {
        int32_t v;
        std::memcpy(&v, buffer, sizeof v);
        s = std::to_string(v);
        break;
    }
    case TVTransfer::vtDataSize:
        break;
    }
    // The same size for all three directions, so that the fields after this one keep their offsets
    // in the record.
    return sizeof(int32_t);
}

const TStreamRec RFilterValidator = StreamRecOf<TFilterValidator>(otFilterValidator);
const TStreamRec RRangeValidator = StreamRecOf<TRangeValidator>(otRangeValidator);

void RegisterValidate() {
    RegisterType(RFilterValidator);
    RegisterType(RRangeValidator);
}

} // namespace ui

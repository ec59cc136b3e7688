#pragma once
// Input validators: checks on the text of an input line while typing (IsValidInput)
// and when the text is complete (IsValid), with an error box of their own (Error).
// A validator belongs to the input line it is attached to.
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/Objects.h"

namespace ui {

// Status.
enum : uint16_t { vsOk = 0, vsSyntax = 1 };
// Options.
enum : uint16_t { voFill = 0x0001, voTransfer = 0x0002, voOnAppend = 0x0004, voReserved = 0x00F8 };
// Transfer directions.
enum class TVTransfer { vtDataSize, vtSetData, vtGetData };

// A set of CP437 characters.
class TCharSet {
public:
    TCharSet() = default;
    // Every character of chars; "a-z" style ranges are not expanded.
    explicit TCharSet(std::string_view chars) { for (char c : chars) Include(c); }
    static TCharSet Range(char from, char to);
    void Include(char c) { bits_.set(static_cast<uint8_t>(c)); }
    void Exclude(char c) { bits_.reset(static_cast<uint8_t>(c)); }
    bool Contains(char c) const { return bits_.test(static_cast<uint8_t>(c)); }
    TCharSet& operator+=(char c) { Include(c); return *this; }
    TCharSet& operator-=(char c) { Exclude(c); return *this; }
    TCharSet& operator+=(const TCharSet& s) { bits_ |= s.bits_; return *this; }
    TCharSet& operator-=(const TCharSet& s) { bits_ &= ~s.bits_; return *this; }
    friend bool operator==(const TCharSet&, const TCharSet&) = default;
    // Stream form: 32 bytes, bit c of byte c / 8.
    void Read(TStream& s);
    void Write(TStream& s) const;

private:
    std::bitset<256> bits_;
};

inline constexpr uint16_t otFilterValidator = 80, otRangeValidator = 81;

class TValidator : public TStreamable {
public:
    uint16_t Status = vsOk;
    uint16_t Options = 0;

    TValidator() = default;
    explicit TValidator(TStream& s);
    void Store(TStream& s) const override;

    virtual void Error();
    // s may be completed (auto-fill) unless suppressFill.
    virtual bool IsValidInput(std::string& s, bool suppressFill);
    virtual bool IsValid(const std::string& s);
    // Data transfer instead of the input line's own (voTransfer): returns the number of
    // bytes used, 0 to let the input line transfer its string.
    virtual uint16_t Transfer(std::string& s, void* buffer, TVTransfer flag);
    // IsValid, and Error when that fails.
    bool Validate(const std::string& s);
    bool Valid(const std::string& s) { return Validate(s); }
};

class TFilterValidator : public TValidator {
public:
    TCharSet ValidChars;

    explicit TFilterValidator(const TCharSet& validChars);
    explicit TFilterValidator(TStream& s);
    void Store(TStream& s) const override;

    void Error() override;
    bool IsValidInput(std::string& s, bool suppressFill) override;
    bool IsValid(const std::string& s) override;
};

class TRangeValidator : public TFilterValidator {
public:
    int32_t Min = 0;
    int32_t Max = 0;

    TRangeValidator(int32_t aMin, int32_t aMax);
    explicit TRangeValidator(TStream& s);
    void Store(TStream& s) const override;

    void Error() override;
    bool IsValid(const std::string& s) override;
    uint16_t Transfer(std::string& s, void* buffer, TVTransfer flag) override;
};

// The run time's decimal conversion (Val): leading blanks, an optional sign, digits
// ('$' and hex digits for hex); nothing may follow. code is 0 on success, else the
// 1-based position of the first bad character (1 for an empty text).
void Val(std::string_view s, int32_t& value, int& code);

extern const TStreamRec RFilterValidator, RRangeValidator;
void RegisterValidate();

} // namespace ui

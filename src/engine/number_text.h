#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A text that cannot be converted to a number. The message is the one users see.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The process-wide decimal separator: the user's locale at start, '.' or ','.
char decimal_separator();
void set_decimal_separator(char separator);
// The separator of the user's locale, read without touching the C library's locale.
char locale_decimal_separator();

// Sets the process-wide separator for the life of the guard and restores the
// previous one on every path.
class ScopedDecimalSeparator {
  public:
    explicit ScopedDecimalSeparator(char separator);
    ~ScopedDecimalSeparator();
    ScopedDecimalSeparator(const ScopedDecimalSeparator&) = delete;
    ScopedDecimalSeparator& operator=(const ScopedDecimalSeparator&) = delete;

  private:
    char previous_;
};

// Number text to double with the process-wide separator; blanks around the number are
// allowed. Throws ConversionError "'<text>' is not a valid floating point value".
double text_to_float(std::string_view text);
// Like text_to_float, but returns false instead of throwing.
bool try_text_to_float(std::string_view text, double& value);
// Decimal integer text; throws ConversionError "'<text>' is not a valid integer value".
int text_to_int(std::string_view text);

// The general form with at most 15 significant digits: fixed notation for magnitudes
// from 0.00001 below 1E15, otherwise mantissa, "E" and an exponent without plus sign
// or leading zeros (1.5E-7, 1E20). Uses the process-wide separator.
std::string float_to_text(double value);
// float_to_text with an explicit separator, independent of the process-wide one.
std::string float_to_text(double value, char separator);

// Room for every text that float_to_chars writes.
inline constexpr int kFloatTextSize = 32;
// float_to_text(value, separator) written to `out`, which has room for kFloatTextSize
// chars; returns the end of the text. Makes no allocation, for whole columns of numbers.
char* float_to_chars(double value, char separator, char* out);

}  // namespace velmora

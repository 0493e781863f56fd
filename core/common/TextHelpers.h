#pragma once
// The octal and decimal texts of the debugger, dump and tape windows, the number
// texts of the settings file, the picture reduction of the state preview and the
// message for a failed system call. The machine's character set is in
// text/MachineCharset.h.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Octal and decimal texts

// Six octal digits with leading zeros.
std::string FormatOctalWord(uint16_t value);
// The low 16 bits of the octal number at the start of the text (after blanks and
// an optional sign, a minus negating it); 0 when there is none.
uint16_t ParseOctalWord(std::string_view text);

// The value in radix 2 to 36 (lower-case digits); a minus sign only in radix 10,
// other radices show the 32-bit pattern. An empty text for another radix.
std::string IntToString(int32_t value, int radix);

// "1 234 567": groups of three digits parted by a blank; values below 1000 plain.
std::string FormatThousands(int64_t value);

// Minutes, ":" and two digits of seconds: 61500 gives "1:01".
std::string FormatPlayTime(int64_t milliseconds);

// ---- Number texts of the settings file, the same under every process locale

// The decimal number at the start of the text (after blanks, with an optional
// sign), saturated to the int32 range; 0 when there is none.
int32_t ParseDecimalInt(std::string_view text);

// "%e" as the settings file has always held it: a decimal comma and at least three
// exponent digits ("1,000000e+000", "-2,500000e-003").
std::string FormatCommaExponent(double value);

// The number at the start of the text in that form: blanks, sign, digits, a comma
// and digits, an exponent. A point ends the number ("1.5" reads 1). 0.0 when there is
// none; a value past the double range reads as an infinity (or 0 below it).
double ParseCommaDouble(std::string_view text);

// ---- Pictures

// Box-filter reduction of a 32-bit picture (bytes B, G, R, x; rows of width x 4
// bytes, in memory order) into another. Destination row i covers source rows from
// the previous row's end to floor((i + 1) x Hs / Hd), columns likewise; a block of
// no rows or columns takes the pixel at its corner. Pixels are written as
// 0x00RRGGBB. False (nothing written) for a missing buffer or a size below 1.
[[nodiscard]] bool ShrinkBitmap(const uint32_t* source, int sourceWidth, int sourceHeight,
                                uint32_t* destination, int destinationWidth, int destinationHeight);

// ---- Failed system calls

// "TabQX11M failed with error <error>: <system text>".
std::string LastErrorText(int error);
// Shows LastErrorText for the error with only an OK button.
void ShowLastErrorBox(int error);
// The same for errno, the error of the last failed call.
void ShowLastErrorBox();

#pragma once
// UTF-8, UTF-16 and Windows-1251 text conversion. Text inside the program is
// UTF-8; UTF-16 code units are what the settings hash and the state files count.
#include <cstddef>
#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The code point at pos, advancing pos past it; an ill-formed sequence gives
// U+FFFD and advances by one byte. pos must be below text.size().
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Appends the code point as UTF-8 (a surrogate or a value above U+10FFFF as U+FFFD).
void AppendUtf8(std::string& out, char32_t code);

// Ill-formed UTF-8 becomes U+FFFD; lone surrogates in UTF-16 become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Windows-1251 bytes to UTF-8. The one unassigned byte, 0x98, becomes U+0098 so
// that no byte is lost.
std::string Cp1251ToUtf8(std::string_view text);

// UTF-8 to Windows-1251; a character the code page lacks, or an ill-formed
// sequence, becomes '?'.
std::string Utf8ToCp1251(std::string_view text);

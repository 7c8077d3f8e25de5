// Texts as modules write them: single-byte Windows-1252.
#pragma once

#include <string>

namespace host {

// The Unicode character of a Windows-1252 byte (0xB0 is the degree sign);
// U+FFFD for the bytes the code page leaves unassigned.
char32_t windows1252_code_point(unsigned char byte);

// Windows-1252 bytes as UTF-8 (0xB0 becomes the degree sign); bytes the code
// page leaves unassigned become U+FFFD.
std::string windows1252_to_utf8(const std::string& text);

// The text itself when it is valid UTF-8; otherwise each byte that is not
// part of a valid sequence becomes the four characters "\xNN", so names
// from file systems and modules always print.
std::string escape_invalid_utf8(const std::string& text);

}  // namespace host

/*
 * Turns the single-byte Windows-1252 text that modules write into UTF-8, and makes any byte string
 * printable by keeping its valid UTF-8 sequences and writing every other byte as \xNN.
 * windows1252_to_utf8 maps each byte through windows1252_code_point and encodes the result.
 * escape_invalid_utf8 walks the text with utf8_sequence, which measures one valid sequence at a
 * position or returns 0.
 */
#include "host/text.hpp"

namespace host {

char32_t windows1252_code_point(unsigned char byte) {
    // 0x80 to 0x9F differ from Latin-1.
    static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // Only 0x80 to 0x9F go through the table; every other byte is its own code point, as in
    // Latin-1.
    return byte < 0x80 ? byte : (byte < 0xA0 ? high[byte - 0x80] : byte);
}

std::string windows1252_to_utf8(const std::string& text) {
    std::string out;
    for (unsigned char byte : text) {
        const char32_t code = windows1252_code_point(byte);
        // Every code point here is at most 0xFFFD, so one to three bytes always suffice. Example:
        // 0xB0 becomes 0xC0 | (0xB0 >> 6) = 0xC2, then 0x80 | 0x30 = 0xB0.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace host

namespace host {

namespace {
// The length of the valid UTF-8 sequence at `at`, or 0.
size_t utf8_sequence(const std::string& text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    // Leads 0xC0 and 0xC1, which could only encode ASCII overlong, and 0xF5 and above get length
    // 0. The size check comes before the continuation bytes are read, so a sequence cut off at the
    // end of the text is never read past it.
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;  // overlong, surrogate or beyond U+10FFFF
    return length;
}
}  // namespace

std::string escape_invalid_utf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (size_t length = utf8_sequence(text, at)) {
            out.append(text, at, length);
            at += length;
        } else {
            static const char digits[] = "0123456789ABCDEF";
            // A byte that starts no valid sequence is escaped alone and the scan resumes at the
            // next byte, so a broken sequence's continuation bytes are escaped one by one too; a
            // lone 0xE9 becomes \xE9.
            auto value = static_cast<unsigned char>(text[at++]);
            out += "\\x";
            out += digits[value >> 4];
            out += digits[value & 0xF];
        }
    }
    return out;
}

}  // namespace host

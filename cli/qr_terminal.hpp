// A QR code drawn with text, for a phone to read the panel's URL off the
// terminal.
#pragma once

#include <string>

namespace corvane_cli {

// The QR code of `text` in lines of Unicode half blocks, two rows of modules
// a line, light modules drawn (the dark ones are the terminal's background)
// inside a light margin; empty when the text does not fit a QR code.
std::string qr_lines(const std::string& text);

}  // namespace corvane_cli

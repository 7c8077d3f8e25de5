#include "cli/qr_terminal.hpp"

#include <qrencode.h>

#include <memory>

namespace corvane_cli {

std::string qr_lines(const std::string& text) {
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code) return {};
    constexpr int margin = 2;  // modules of light margin round the code
    const int size = code->width;
    // Whether module (x, y) of the margined square is dark; bit 0 of a byte is the module.
    auto dark = [&](int x, int y) {
        x -= margin, y -= margin;
        if (x < 0 || y < 0 || x >= size || y >= size) return false;
        return (code->data[y * size + x] & 1) != 0;
    };
    // Two rows a line: full block, upper half, lower half or blank for the light ones.
    static const char* const cells[4] = {"\u2588", "\u2580", "\u2584", " "};
    std::string lines;
    const int side = size + 2 * margin;
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; ++x) {
            const bool top_light = !dark(x, y);
            const bool bottom_light = y + 1 < side ? !dark(x, y + 1) : false;
            lines += cells[(top_light ? 0 : 2) + (bottom_light ? 0 : 1)];
        }
        lines += '\n';
    }
    return lines;
}

}  // namespace corvane_cli

// Golden images: every module of the default panel drawn at scale 1 through
// the real host in the states a pilot sees most (cold and dark, cruise on
// the autopilot, an ILS approach with the gear down), cruise again at night,
// compared with the pictures under tests/golden/.
//
// A pixel matches when each of its four channels lies within
// channel_tolerance of the golden's; a picture matches when at most
// max_differing_pixels do not. On a mismatch the test writes
// NAME.actual.png and NAME.diff.png (the differing pixels red over a dimmed
// golden) under golden-mismatch/ in the build folder and names them.
//
// After an intended change of the pictures, rewrite the goldens with
//   CORVANE_UPDATE_GOLDEN=1 build/bin/golden_tests
// and look at every changed file before committing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/fonts.hpp"
#include "host/panel_host.hpp"
#include "host/panel_layout.hpp"
#include "host/render.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int channel_tolerance = 4;
constexpr long max_differing_pixels = 16;

// One state of the aircraft: a scenario flown for a while, seen by day or
// night. The file names are MODULE-STATE.png.
struct GoldenState {
    const char* name;
    const char* scenario;
    double seconds;
    host::Lighting lighting;
};

constexpr GoldenState states[] = {
    {"unpowered", "cold-and-dark", 1, host::Lighting::Day},
    {"cruise", "cruise", 2, host::Lighting::Day},
    {"approach", "ils-approach", 5, host::Lighting::Day},
    {"cruise-night", "cruise", 2, host::Lighting::Night},
};
static_assert(std::size(states) == 4);

struct GoldenCase {
    std::string module;
    GoldenState state;
};

std::vector<GoldenCase> cases() {
    std::vector<GoldenCase> all;
    for (const std::string& module : host::read_panel_layout(CORVANE_SOURCE_DIR "/panels/default.cfg").modules())
        for (const GoldenState& state : states) all.push_back({module, state});
    return all;
}

std::string case_name(const GoldenCase& c) { return c.module + "-" + c.state.name; }

using Surface = host::Surface;

Surface read_png(const fs::path& path) {
    return Surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
}

// ARGB32 words of a surface, row by row.
const uint32_t* row(cairo_surface_t* surface, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                             static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface));
}

bool close(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8) {
        int difference = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (std::abs(difference) > channel_tolerance) return false;
    }
    return true;
}

// The pixels beyond tolerance, and the difference picture that shows them.
long compare(cairo_surface_t* actual, cairo_surface_t* golden, Surface& difference) {
    int width = cairo_image_surface_get_width(golden), height = cairo_image_surface_get_height(golden);
    difference = host::make_surface(width, height);
    cairo_surface_flush(difference.get());
    long differing = 0;
    for (int y = 0; y < height; ++y) {
        auto* out =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(difference.get()) +
                                        static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(difference.get()));
        for (int x = 0; x < width; ++x) {
            uint32_t a = row(actual, y)[x], g = row(golden, y)[x];
            if (close(a, g)) {
                uint32_t dim = ((g >> 2) & 0x3f3f3f) | 0xff000000;  // a quarter of the golden, opaque
                out[x] = dim;
            } else {
                out[x] = 0xffff0000;
                ++differing;
            }
        }
    }
    cairo_surface_mark_dirty(difference.get());
    return differing;
}

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, MatchesItsPicture) {
    const GoldenCase& c = GetParam();
    host::FontMap fonts;
    host::PanelHost panel(CORVANE_GAUGES_DIR);
    panel.set_probe_modules(false);
    host::LoadedModule* module = panel.load({c.module}).at(0);
    sim::Model model(
        sim::load_scenario(fs::path(CORVANE_SOURCE_DIR "/scenarios") / (c.state.scenario + std::string(".scn"))));
    model.advance(c.state.seconds);
    for (const host::TokenValue& token : model.tokens()) panel.set_token(token.id, token.value);
    // Two frames: some modules latch on the first what they draw on the second.
    panel.frame();
    panel.frame();
    host::Renderer renderer(fonts);
    host::RenderOptions options;
    options.lighting = c.state.lighting;
    Surface actual = renderer.render_gauge(*module, options);
    cairo_surface_flush(actual.get());

    std::string name = case_name(c);
    fs::path golden_path = fs::path(CORVANE_SOURCE_DIR "/tests/golden") / (name + ".png");
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
        host::write_png(actual.get(), golden_path.string());
        GTEST_SKIP() << "wrote " << golden_path;
    }
    ASSERT_TRUE(fs::exists(golden_path)) << "no golden " << golden_path
                                         << "; CORVANE_UPDATE_GOLDEN=1 build/bin/golden_tests writes it";
    Surface golden = read_png(golden_path);
    ASSERT_EQ(cairo_surface_status(golden.get()), CAIRO_STATUS_SUCCESS) << golden_path;

    fs::path out_dir = CORVANE_GOLDEN_OUT_DIR;
    fs::path actual_path = out_dir / (name + ".actual.png"), difference_path = out_dir / (name + ".diff.png");
    auto write_mismatch = [&](cairo_surface_t* difference) {
        fs::create_directories(out_dir);
        host::write_png(actual.get(), actual_path.string());
        if (difference) host::write_png(difference, difference_path.string());
    };
    int width = cairo_image_surface_get_width(actual.get()), height = cairo_image_surface_get_height(actual.get());
    if (width != cairo_image_surface_get_width(golden.get()) ||
        height != cairo_image_surface_get_height(golden.get())) {
        write_mismatch(nullptr);
        FAIL() << name << ": " << width << " x " << height << " drawn, the golden is "
               << cairo_image_surface_get_width(golden.get()) << " x " << cairo_image_surface_get_height(golden.get())
               << "; actual: " << actual_path;
    }
    Surface difference(nullptr, cairo_surface_destroy);
    long differing = compare(actual.get(), golden.get(), difference);
    if (differing > max_differing_pixels) {
        write_mismatch(difference.get());
        FAIL() << name << ": " << differing << " pixels differ by more than " << channel_tolerance
               << " in a channel; actual: " << actual_path << ", difference: " << difference_path;
    }
}

// Both PNG settings write files that read back as the picture drawn, the
// best one no larger than the fast one; an unwritable path is an error.
TEST(PngWriter, BothSettingsReadBackAsDrawn) {
    host::FontMap fonts;
    host::PanelHost panel(CORVANE_GAUGES_DIR);
    panel.set_probe_modules(false);
    host::LoadedModule* module = panel.load({"Tq3_Attitude"}).at(0);
    panel.frame();
    host::Renderer renderer(fonts);
    Surface drawn = renderer.render_gauge(*module, {});
    fs::path dir = fs::temp_directory_path();
    uintmax_t sizes[2] = {};
    int i = 0;
    for (host::PngCompression compression : {host::PngCompression::Fast, host::PngCompression::Best}) {
        fs::path path = dir / ("corvane-png-" + std::to_string(i) + ".png");
        host::write_png_compressed(drawn.get(), path.string(), compression);
        Surface read = read_png(path);
        ASSERT_EQ(cairo_surface_status(read.get()), CAIRO_STATUS_SUCCESS);
        Surface difference(nullptr, cairo_surface_destroy);
        EXPECT_EQ(compare(read.get(), drawn.get(), difference), 0);
        sizes[i++] = fs::file_size(path);
        fs::remove(path);
    }
    EXPECT_LE(sizes[1], sizes[0]);
    EXPECT_THROW(host::write_png(drawn.get(), "/nonexistent-folder/x.png"), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(EveryModule, Golden, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<GoldenCase>& param) {
                             std::string name = case_name(param.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace

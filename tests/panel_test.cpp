// Panel layouts (reading and refusing them), the script's panel and render
// commands, and the font map's overrides.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "host/panel_layout.hpp"
#include "host/script.hpp"
#include "support.hpp"

namespace corvane_test {
namespace {

// Window00 is found with a section name and keys in any case, spaces around '=' and a trailing //
// remark. The gauges come back ordered by their number, not by their place in the file, so gauge00
// is first though written last.
TEST(PanelLayout, ReadsWindowZeroInGaugeOrder) {
    const host::PanelLayout layout = host::parse_panel_layout(
        "; a panel\n"
        "[Window Titles]\n"
        "Window00=Main\n"
        "[WINDOW00]\n"
        "Size_MM = 800, 600   // pixels\n"
        "background_color=10,20,255\n"
        "gauge02=Corvane_DummyS!Corvane_DummyS, 400, 10, 171, 172\n"
        "gauge00=Tq3_Background!Tq3_Background, 0, 0\n"
        "gauge01=Corvane_DummyS!Corvane_DummyS, 400, 200\n"
        "[Window01]\n"
        "gauge00=Nowhere!Nowhere, 0, 0\n",
        "main.cfg");
    EXPECT_EQ(layout.width, 800);
    EXPECT_EQ(layout.height, 600);
    ASSERT_TRUE(layout.background);
    EXPECT_EQ(*layout.background, (std::array<int, 3>{10, 20, 255}));
    // Three gauges, sorted: [0] is gauge00 (Tq3_Background, given no w and h, so its width is
    // empty) and [2] is gauge02, the only one with a size, 171 wide.
    ASSERT_EQ(layout.gauges.size(), 3u);
    EXPECT_EQ(layout.gauges[0].module, "Tq3_Background");
    EXPECT_FALSE(layout.gauges[0].width);
    EXPECT_EQ(layout.gauges[2].gauge, "Corvane_DummyS");
    EXPECT_EQ(*layout.gauges[2].width, 171);
    // Each module is listed once, in the order of its first gauge. Tq3_Background comes from
    // gauge00, then Corvane_DummyS, which both gauge01 and gauge02 place. Nowhere, from Window01,
    // is absent.
    EXPECT_EQ(layout.modules(), (std::vector<std::string>{"Tq3_Background", "Corvane_DummyS"}));
}

// Every text must be refused with a LayoutError naming the file and, where one line is at fault,
// its number counted from 1, so a bad size_mm on the second line reports main.cfg:2.
TEST(PanelLayout, RefusesBadLayoutsNamingTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // The window's size_mm allows 1 to 16384, a gauge's own width 1 to 32768, and each colour
    // channel 0 to 255. gauge1 and gauge01 are both gauge 1, so the later one counts as given
    // twice.
    const Case cases[] = {
        {"[Window01]\nsize_mm=10,10\n", "main.cfg: no [Window00] section"},
        {"[Window00]\ngauge00=A!A, 0, 0\n", "main.cfg: [Window00] has no size_mm"},
        {"[Window00]\nsize_mm=10\n", "main.cfg:2: size_mm needs width,height"},
        {"[Window00]\nsize_mm=0,10\n", "main.cfg:2: width 0 is out of range (1 to 16384)"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, 0\n", "main.cfg:3: expected Module!Gauge, x, y[, w, h]"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, 0, 0, 5\n", "main.cfg:3: expected Module!Gauge"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, x, 0\n", "main.cfg:3: x 'x' is not a number"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, 0, 0, 0, 5\n", "main.cfg:3: width 0 is out of range (1 to 32768)"},
        // Numbers that are not finite, too large, or not whole where the
        // format means whole pixels or colour steps.
        {"[Window00]\nsize_mm=1e300,10\n", "main.cfg:2: width 1e300 is out of range"},
        {"[Window00]\nsize_mm=nan,10\n", "main.cfg:2: width 'nan' is not a finite number"},
        {"[Window00]\nsize_mm=10,1e309\n", "main.cfg:2: height '1e309' is out of range"},
        {"[Window00]\nsize_mm=10.5,10\n", "main.cfg:2: width '10.5' must be a whole number"},
        {"[Window00]\nsize_mm=0x10,10\n", "main.cfg:2: width '0x10' is not a number"},
        {"[Window00]\nsize_mm=10,10\nbackground_color=1e20,nan,0\n", "main.cfg:3: red 1e20 is out of range (0 to 255)"},
        {"[Window00]\nsize_mm=10,10\nbackground_color=0,nan,0\n", "main.cfg:3: green 'nan' is not a finite number"},
        {"[Window00]\nsize_mm=10,10\nbackground_color=0,0,256\n", "main.cfg:3: blue 256 is out of range (0 to 255)"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, nan, 0\n", "main.cfg:3: x 'nan' is not a finite number"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, inf, 0\n", "main.cfg:3: x 'inf' is not a finite number"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, 0, 1e300\n", "main.cfg:3: y 1e300 is out of range"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, 0, 0, 5, 1e9\n", "main.cfg:3: height 1e9 is out of range"},
        // Keys and sections given twice, and keys that only look like gaugeNN.
        {"[Window00]\nsize_mm=10,10\nSIZE_MM=20,20\n", "main.cfg:3: size_mm is given twice (first on line 2)"},
        {"[Window00]\nsize_mm=10,10\n[window00]\n", "main.cfg:3: section [window00] is given twice (first on line 1)"},
        {"[Window00]\nsize_mm=10,10\ngauge-1=A!A, 0, 0\n",
         "main.cfg:3: expected gaugeNN (up to four digits), not 'gauge-1'"},
        {"[Window00]\nsize_mm=10,10\ngauge=A!A, 0, 0\n", "main.cfg:3: expected gaugeNN"},
        {"[Window00]\nsize_mm=10,10\ngauge99999999999=A!A, 0, 0\n", "main.cfg:3: expected gaugeNN"},
        {"[Window00]\nsize_mm=10,10\ngauge1=A!A, 0, 0\ngauge01=B!B, 0, 0\n", "main.cfg:4: gauge01 is given twice"},
        {"[Window00]\nsize_mm=10,10\ngauge00=A!A, 0, 0\ngauge00=B!B, 0, 0\n", "main.cfg:4: gauge00 is given twice"},
        {"[Window00\n", "main.cfg:1: a section name must end with ']'"},
        {"[Window00]\nsize_mm 10,10\n", "main.cfg:2: expected KEY=VALUE"},
    };
    // A case fails if parsing returns at all; an exception other than LayoutError would escape and
    // fail the whole test.
    for (const Case& c : cases) {
        try {
            host::parse_panel_layout(c.text, "main.cfg");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const host::LayoutError& error) {
            // A substring match, so several expected messages are only the start of the real one;
            // 'expected gaugeNN' also matches the longer wording that gauge-1 gets.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << "got: " << error.what() << "\nwanted: " << c.message;
        }
    }
    // A path that cannot be read is reported through the same LayoutError type as bad text.
    EXPECT_THROW(host::read_panel_layout("/nonexistent/panel.cfg"), host::LayoutError);
}

TEST(PanelLayout, SkipsAByteOrderMarkAndRefusesDirectoriesAndHugeFiles) {
    // The three bytes before the header are the UTF-8 byte order mark; unless they are skipped,
    // the first line would not read as a section.
    const host::PanelLayout layout = host::parse_panel_layout("\xEF\xBB\xBF[Window00]\nsize_mm=10,20\n", "bom.cfg");
    EXPECT_EQ(layout.height, 20);

    TempDir folder;
    struct Case {
        std::string path, message;
    };
    // The file holds the header plus max_layout_bytes semicolons, so it exceeds the limit by
    // exactly the header's length. A line of ';' is a comment, so the size alone is the reason to
    // refuse it.
    const std::string huge =
        folder.write("huge.cfg", "[Window00]\nsize_mm=10,10\n" + std::string(host::max_layout_bytes, ';'));
    const Case cases[] = {
        {folder.path().string(), folder.path().string() + ": is a directory, not a panel layout"},
        {huge, huge + ": the file is larger than a layout may be"},
    };
    for (const Case& c : cases) {
        try {
            host::read_panel_layout(c.path);
            ADD_FAILURE() << "accepted: " << c.path;
        } catch (const host::LayoutError& error) {
            // Each message begins with the path and may go on, so only its start is compared.
            EXPECT_THAT(error.what(), ::testing::StartsWith(c.message));
        }
    }
}

// The layout's 500 x 400 at --scale 0.5 gives a 250 x 200 panel image; the second render draws one
// module alone, with night lighting, at a size of its own.
TEST(PanelScript, LoadsTheLayoutsModulesAndRendersThePanelOrOneGauge) {
    TempDir folder;
    const std::string layout = folder.write("panel.cfg",
                                            "[Window00]\nsize_mm=500,400\n"
                                            "gauge00=Corvane_DummyS!Corvane_DummyS, 0, 0, 171, 172\n"
                                            "gauge01=Corvane_DummyS!Corvane_DummyS, 200, 50\n");
    ScriptRun script;
    // run returns 0 when every script line succeeds; on failure the script's error stream is
    // printed.
    ASSERT_EQ(script.run("panel " + layout + "\nframe\nrender " + folder.file("panel.png") + " --scale 0.5\n" +
                         "render " + folder.file("dummy.png") + " Corvane_DummyS --light night\n"),
              0)
        << script.err.str();
    EXPECT_EQ(script.host.modules().size(), 1u);  // placed twice, loaded once

    host::Surface panel(cairo_image_surface_create_from_png(folder.file("panel.png").c_str()), cairo_surface_destroy);
    EXPECT_EQ(cairo_image_surface_get_width(panel.get()), 250);
    EXPECT_EQ(cairo_image_surface_get_height(panel.get()), 200);
    host::Surface dummy(cairo_image_surface_create_from_png(folder.file("dummy.png").c_str()), cairo_surface_destroy);
    EXPECT_EQ(cairo_image_surface_get_width(dummy.get()), 342);
}

// Every script must end with status 2 and an error prefixed by the script name 'test' and its
// line. An error inside a layout adds the layout's path and its own line after that, as ':3:' for
// the gauge00 line.
TEST(PanelScript, RefusesWhatItCannotRender) {
    TempDir folder;
    const std::string wrong_gauge =
        folder.write("wrong.cfg", "[Window00]\nsize_mm=500,400\ngauge00=Corvane_DummyS!Clock, 0, 0\n");
    struct Case {
        std::string script, message;
    };
    // Scales of 0, 1e-300 and nan are all refused with the same 0.01 to 8 message; nan gets no
    // pass from comparisons that are false.
    const Case cases[] = {
        {"panel " + wrong_gauge + "\n",
         "test:1: " + wrong_gauge + ":3: module Corvane_DummyS has no gauge named Clock"},
        {"panel " + folder.file("missing.cfg") + "\n", "test:1: " + folder.file("missing.cfg") + ": cannot read"},
        {"load Corvane_DummyS\nrender " + folder.file("p.png") + "\n", "test:2: render without MODULE needs a panel"},
        {"load Corvane_DummyS\nrender x.png Corvane_DummyS --light dusk\n", "test:2: lighting must be day or night"},
        {"load Corvane_DummyS\nrender x.png Corvane_DummyS --scale 0\n", "test:2: scale must be from 0.01 to 8, not 0"},
        {"load Corvane_DummyS\nrender x.png Corvane_DummyS --scale 1e-300\n", "test:2: scale must be from 0.01 to 8"},
        {"load Corvane_DummyS\nrender x.png Corvane_DummyS --scale nan\n", "test:2: scale must be from 0.01 to 8"},
        {"load Corvane_DummyS\nrender /nonexistent/x.png Corvane_DummyS\n", "test:2: cannot write /nonexistent/x.png"},
        {"render x.png Nope\n", "test:1: unknown module 'Nope'"},
    };
    for (const Case& c : cases) {
        // A fresh ScriptRun for each case, so nothing one script loads or sets is seen by the
        // next.
        ScriptRun script;
        EXPECT_EQ(script.run(c.script), 2) << c.script;
        EXPECT_NE(script.err.str().find(c.message), std::string::npos)
            << "got: " << script.err.str() << "wanted: " << c.message;
    }
}

TEST(FontMap, OverridesAFaceAndKeepsItsSizing) {
    host::FontMap fonts;
    // Read before the override, so the check below shows that set keeps the sizing.
    const double size = fonts.choice("Quartz").size_per_box_height;
    EXPECT_TRUE(fonts.set("Quartz=DejaVu Sans"));
    EXPECT_EQ(fonts.choice("Quartz").family, "DejaVu Sans");
    EXPECT_EQ(fonts.choice("Quartz").size_per_box_height, size);
    // A setting without '=' is refused and reports false.
    EXPECT_FALSE(fonts.set("Quartz"));
    // A face the map does not know falls back to the Glass Gauge face's family.
    EXPECT_EQ(fonts.choice("Unknown Face").family, fonts.choice("Glass Gauge").family);
}

}  // namespace
}  // namespace corvane_test

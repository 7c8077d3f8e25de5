// Layouts of several windows: reading them (titles, order, refusals), one
// module shared by the windows that place it, and rendering any window from
// the script and the command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/script_sources.hpp"
#include "host/panel_layout.hpp"
#include "host/script.hpp"
#include "pixels.hpp"
#include "run_corvane.hpp"
#include "support.hpp"

namespace corvane_test {
namespace {

// ---- reading -----------------------------------------------------------------

TEST(PanelWindows, ReadsEveryWindowInNumberOrderWithItsTitle) {
    const std::string windows_text =
        "[Window01]\n"
        "size_mm=1280,800\n"
        "gauge00=Corvane_Autopilot!Corvane_Autopilot, 10, 20, 1540, 338\n"
        "gauge01=Corvane_DummyS!Corvane_DummyS, 0, 0\n"
        "[Window00]\n"
        "size_mm=800,600\n"
        "background_color=38,40,43\n"
        "gauge00=Corvane_DummyS!Corvane_DummyS, 0, 0\n"
        "[Window02]\n"
        "size_mm=100,50\n"
        "[Views]\n"
        "anything=kept aside\n";
    const std::string text = "[Window Titles]\nwindow01 = Pedestal   ; a tablet\n" + windows_text;
    // Window 1's title entry is written as "window01 = Pedestal   ; a tablet" and read back as
    // plain "Pedestal", so the title key is matched regardless of case, the spaces are trimmed and
    // the text after ';' is dropped.
    const std::vector<host::PanelLayout> windows = host::parse_panel_windows(text, "two.cfg");
    // The text holds [Window01] before [Window00] and also a [Views] section; only the three
    // numbered windows come back, sorted by number, and [Views] with its key is not turned into a
    // window.
    ASSERT_EQ(windows.size(), 3u);
    EXPECT_EQ(windows[0].title, "Window00");  // no title given
    EXPECT_EQ(windows[1].title, "Pedestal");
    EXPECT_EQ(windows[2].title, "Window02");
    EXPECT_EQ(windows[0].width, 800);
    EXPECT_EQ(windows[1].width, 1280);
    EXPECT_EQ(windows[2].height, 50);
    // The background flag comes only from a window's own background_color line, so window 0 has
    // one and window 1 does not.
    EXPECT_TRUE(windows[0].background);
    EXPECT_FALSE(windows[1].background);  // each window has its own
    EXPECT_TRUE(windows[2].gauges.empty());
    ASSERT_EQ(windows[1].gauges.size(), 2u);
    // The gauge's width is optional and is only present here because the gauge00 line gives 1540,
    // 338 after x and y.
    EXPECT_EQ(*windows[1].gauges[0].width, 1540);
    EXPECT_EQ(windows[1].gauges[0].line, 5);
    for (const host::PanelLayout& window : windows) EXPECT_EQ(window.path, "two.cfg");
    // The union in order of first placement: window 0's modules first.
    EXPECT_EQ(host::panel_modules(windows), (std::vector<std::string>{"Corvane_DummyS", "Corvane_Autopilot"}));

    // The single-window reader gives window 0 alone, with its title.
    const host::PanelLayout first =
        host::parse_panel_layout("[Window Titles]\nWindow00=Main\n" + windows_text, "two.cfg");
    // The title comes from the Window00 entry of the prepended [Window Titles] section; the
    // single-window reader reads that entry as well.
    EXPECT_EQ(first.title, "Main");
    EXPECT_EQ(first.width, 800);
    // Only window 0's gauges count here, so Corvane_Autopilot from [Window01] is left out.
    EXPECT_EQ(first.modules(), (std::vector<std::string>{"Corvane_DummyS"}));
}

// Each fault in the windows, with the message, and whether the single-window
// reader (which reads [Window00] alone) still takes the file.
TEST(PanelWindows, RefusesFaultyWindowsNamingTheLine) {
    // One faulty layout: the start of the error expected from the all-windows reader, and whether
    // the window-0-only reader still takes the same text.
    struct Case {
        const char* text;
        const char* message;
        bool window_zero_reader_accepts;
    };
    // Faults that lie only in a later window let the single-window reader pass. A missing
    // [Window00] or a name given twice (a title key or a section, in any case) makes both readers
    // refuse.
    const Case cases[] = {
        {"[Window00]\nsize_mm=10,10\n[Window02]\nsize_mm=10,10\n",
         "w.cfg:3: [Window02] follows a gap: windows are numbered from 00 without gaps, and [Window01] is missing",
         true},
        {"[Window01]\nsize_mm=10,10\n", "w.cfg: no [Window00] section", false},
        {"[Window00]\nsize_mm=10,10\n[Window01]\ngauge00=A!A, 0, 0\n", "w.cfg: [Window01] has no size_mm=width,height",
         true},
        {"[Window Titles]\nWindow00=Main\nWindow03=Far\n[Window00]\nsize_mm=10,10\n",
         "w.cfg:3: a title for [Window03], which the layout does not have (it has 1 window)", true},
        {"[Window Titles]\nMain=Main\n[Window00]\nsize_mm=10,10\n",
         "w.cfg:2: expected WindowNN=Title in [Window Titles], not 'main'", true},
        {"[Window Titles]\nWindow00=\n[Window00]\nsize_mm=10,10\n", "w.cfg:2: Window00 has an empty title", true},
        {"[Window Titles]\nWindow00=A\nWINDOW00=B\n[Window00]\nsize_mm=10,10\n",
         "w.cfg:3: window00 is given twice (first on line 2)", false},
        {"[Window00]\nsize_mm=10,10\n[Window1]\nsize_mm=10,10\n",
         "w.cfg:3: expected [WindowNN] with two digits, not [window1]", true},
        {"[Window00]\nsize_mm=10,10\n[Window001]\n", "w.cfg:3: expected [WindowNN] with two digits", true},
        {"[Window00]\nsize_mm=10,10\n[Window01]\nsize_mm=10,10\n[window01]\n",
         "w.cfg:5: section [window01] is given twice (first on line 3)", false},
        // A fault in another window's values is found there, not only in
        // window 0.
        {"[Window00]\nsize_mm=10,10\n[Window01]\nsize_mm=10,10\ngauge00=A!A, nan, 0\n",
         "w.cfg:5: x 'nan' is not a finite number", true},
        {"[Window00]\nsize_mm=10,10\n[Window01]\nsize_mm=10,99999\n", "w.cfg:4: height 99999 is out of range", true},
        {"[Window00]\nsize_mm=10,10\n[Window01]\nsize_mm=10,10\ngauge00=A!A, 0, 0\ngauge0=B!B, 0, 0\n",
         "w.cfg:6: gauge0 is given twice", true},
    };
    // Each case must raise a LayoutError. Messages are checked by prefix only, so more detail may
    // follow. A case that throws nothing is reported with its text and the loop goes on.
    for (const Case& c : cases) {
        try {
            host::parse_panel_windows(c.text, "w.cfg");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const host::LayoutError& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith(c.message)) << c.text;
        }
        // The single-window reader counts as refusing only when it throws a LayoutError.
        bool accepted = true;
        try {
            host::parse_panel_layout(c.text, "w.cfg");
        } catch (const host::LayoutError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.window_zero_reader_accepts) << c.text;
    }
    // A file that cannot be read is reported with the same error type as a faulty layout.
    EXPECT_THROW(host::read_panel_windows("/nonexistent/panel.cfg"), host::LayoutError);
}

TEST(PanelWindows, TheDefaultPanelHasTheMainPanelAndThePedestal) {
    const auto windows = host::read_panel_windows(CORVANE_PANELS_DIR "/default.cfg");
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].title, "Main Panel");
    EXPECT_EQ(windows[1].title, "Pedestal");
    // Window 0 is what the single-window reader has always given.
    const host::PanelLayout first = host::read_panel_layout(CORVANE_PANELS_DIR "/default.cfg");
    // Window 0 of the all-windows reader must give the same modules and the same number of gauges
    // as the single-window reader on this file.
    EXPECT_EQ(first.modules(), windows[0].modules());
    EXPECT_EQ(first.gauges.size(), windows[0].gauges.size());
    // Every module of the pedestal is one of the main panel's.
    EXPECT_EQ(host::panel_modules(windows), windows[0].modules());
}

// In every window of the default panel no two gauges' drawing areas
// overlap, but for the bezels laid under others on purpose: what a gauge
// draws beyond its background (the attitude indicator's sideslip ring)
// lands on nothing else.
TEST(PanelWindows, TheDefaultPanelsGaugesDoNotOverlap) {
    const auto windows = host::read_panel_windows(CORVANE_PANELS_DIR "/default.cfg");
    host::PanelHost host(gauges_dir);
    host.set_probe_modules(false);
    // Each module in the union is loaded once, however many windows place it, so its width, height
    // and drawing area can be looked up by name below.
    host.load(host::panel_modules(windows));
    struct Placed {
        std::string module;
        double left, top, right, bottom;
    };
    for (const host::PanelLayout& window : windows) {
        std::vector<Placed> placed;
        for (const host::GaugePlacement& gauge : window.gauges) {
            // These two modules are left out because they are laid under other gauges by design,
            // so their areas would always overlap.
            if (gauge.module == "Tq3_Background" || gauge.module == "Corvane_DummyS") continue;
            const host::Module& module = *host.get(gauge.module).module;
            // The scale is the placed width over the module's own width, and 1 when the placement
            // gives no size. For example, a width of 1540 on a module 770 wide gives 2.
            const double sx = gauge.width ? *gauge.width / module.width() : 1;
            const double sy = gauge.height ? *gauge.height / module.height() : 1;
            const host::Module::Area& area = module.drawing_area();
            // The drawing area is given in module coordinates; it is scaled and then moved by the
            // placement's position into window coordinates.
            placed.push_back({gauge.module, gauge.x + area.left * sx, gauge.y + area.top * sy,
                              gauge.x + area.right * sx, gauge.y + area.bottom * sy});
        }
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j) {
                const Placed &a = placed[i], &b = placed[j];
                // The comparisons are strict, so two areas that only share an edge do not count as
                // overlapping. For example, a.right 100 with b.left 100 gives 100 < 100, which is
                // false.
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                    << window.title << ": " << a.module << " and " << b.module;
            }
    }
}

// ---- one module, several windows --------------------------------------------

// Autopilot gauge points: the OFF button, whose caption turns green for
// twenty updates after a press.
constexpr int off_x = 50, off_y = 130;
struct Box {
    int x, y, width, height;
};
// The OFF button's box in gauge coordinates. The press point (50, 130) lies inside it, since x
// runs 27 to 88 and y runs 113 to 154.
constexpr Box off_button{27, 113, 62, 42};

// A pixel counts as green only when its green exceeds both red and blue by more than 60. For
// example, (40, 200, 40) counts and (150, 200, 150) does not.
int green_pixels(cairo_surface_t* surface, Box box) {
    int count = 0;
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            const Pixel p = pixel_at(surface, x, y);
            count += p.green > p.red + 60 && p.green > p.blue + 60;
        }
    return count;
}

// The gauge point under a point of the window, through the placement's scale.
std::pair<int32_t, int32_t> gauge_point(const host::GaugePlacement& placement, const host::LoadedModule& module,
                                        double x, double y) {
    const double sx = placement.width ? *placement.width / module.module->width() : 1;
    const double sy = placement.height ? *placement.height / module.module->height() : 1;
    // This inverts the placement: subtract the position, divide by the scale, then floor. With the
    // pedestal at x 20 and scale 2, window x 120 gives (120 - 20) / 2 = 50. Floor rather than
    // truncation keeps points left of or above the gauge negative instead of folding them onto 0.
    return {static_cast<int32_t>(std::floor((x - placement.x) / sx)),
            static_cast<int32_t>(std::floor((y - placement.y) / sy))};
}

// This maps a gauge box into window pixels at the given scale, truncating each value. With the
// pedestal at (20, 30) and scale 2, the OFF box becomes {74, 256, 124, 84}.
Box placed(const host::GaugePlacement& placement, double scale, Box box) {
    return {static_cast<int>(placement.x + box.x * scale), static_cast<int>(placement.y + box.y * scale),
            static_cast<int>(box.width * scale), static_cast<int>(box.height * scale)};
}

TEST(PanelWindows, AModulePlacedInTwoWindowsIsLoadedOnceAndShowsAPressInBoth) {
    TempDir folder;
    const std::string layout = folder.write("two.cfg",
                                            "[Window Titles]\nWindow01=Pedestal\n"
                                            "[Window00]\nsize_mm=800,200\n"
                                            "gauge00=Corvane_DummyS!Corvane_DummyS, 0, 0, 800, 200\n"
                                            "gauge01=Corvane_Autopilot!Corvane_Autopilot, 10, 20\n"
                                            "[Window01]\nsize_mm=1600,400\n"
                                            "gauge00=Corvane_Autopilot!Corvane_Autopilot, 20, 30, 1540, 338\n"
                                            "gauge01=Tq3_Background!Tq3_Background, 0, 380, 10, 10\n");
    host::PanelHost host{gauges_dir};
    std::ostringstream out, err;
    host::ScriptRunner runner(host, corvane_cli::flight_sources(), out, err);
    runner.load_panel(layout);
    ASSERT_EQ(runner.windows().size(), 2u);
    std::vector<std::string> loaded;
    for (const auto& module : host.modules()) loaded.push_back(module->name());
    // The module placed in both windows appears once, and the modules are listed in the order of
    // their first placement across the windows.
    EXPECT_EQ(loaded, (std::vector<std::string>{"Corvane_DummyS", "Corvane_Autopilot", "Tq3_Background"}));

    // Token 769 is the power token that the utilities test names Power; it is set before the first
    // frame so that the panels draw powered.
    host.set_token(769, 1);
    host.frame();
    // main is window 0's gauge01, placed at (10, 20) with no size and so at scale 1. pedestal is
    // window 1's gauge00, placed at (20, 30) with an explicit 1540 x 338, which the test treats as
    // scale 2.
    const host::GaugePlacement& main = runner.windows()[0].gauges[1];
    const host::GaugePlacement& pedestal = runner.windows()[1].gauges[0];
    const host::RenderOptions options;
    host::Surface before = host::render_panel(host, runner.window(0), runner.renderer(), options);
    // Before the press, the OFF caption shows no green pixels in window 0.
    ASSERT_EQ(green_pixels(before.get(), placed(main, 1, off_button)), 0);

    // A press on the OFF button where the pedestal shows it, twice as large.
    host::LoadedModule& autopilot = host.get("Corvane_Autopilot");
    // The window point (120, 290) maps back through scale 2 to the gauge point (50, 130). This
    // confirms the pedestal's scale before the click is sent.
    const auto [x, y] = gauge_point(pedestal, autopilot, pedestal.x + off_x * 2, pedestal.y + off_y * 2);
    EXPECT_EQ(x, off_x);
    EXPECT_EQ(y, off_y);
    // The click goes once to the single loaded module, so the next frame's state is what both
    // windows render.
    host.click(autopilot, x, y, 0);
    host.frame();

    host::Surface main_after = host::render_panel(host, runner.window(0), runner.renderer(), options);
    host::Surface pedestal_after = host::render_panel(host, runner.window(1), runner.renderer(), options);
    EXPECT_GT(green_pixels(main_after.get(), placed(main, 1, off_button)), 50);
    // The pedestal box covers four times the area of the main one at scale 2, so its threshold is
    // four times as high.
    EXPECT_GT(green_pixels(pedestal_after.get(), placed(pedestal, 2, off_button)), 200);
}

// ---- rendering a window ------------------------------------------------------

const char* const two_windows =
    "[Window00]\nsize_mm=300,200\ngauge00=Corvane_DummyS!Corvane_DummyS, 0, 0\n"
    "[Window01]\nsize_mm=120,90\nbackground_color=0,0,255\n"
    "gauge00=Corvane_DummyS!Corvane_DummyS, 10, 10, 50, 50\n";

TEST(PanelWindows, TheScriptRendersAnyWindowAndRefusesOnesThatAreNotThere) {
    TempDir folder;
    const std::string layout = folder.write("two.cfg", two_windows);
    {
        ScriptRun script;
        // The first render picks window 1 with --window; the second has no --window and renders
        // window 0.
        ASSERT_EQ(script.run("panel " + layout + "\nframe\nrender " + folder.file("w1.png") + " --window 1\n" +
                             "render " + folder.file("w0.png") + "\n"),
                  0)
            << script.err.str();
        host::Surface w1(cairo_image_surface_create_from_png(folder.file("w1.png").c_str()), cairo_surface_destroy);
        EXPECT_EQ(cairo_image_surface_get_width(w1.get()), 120);
        // Pixel (100, 80) lies outside the gauge, which spans 10 to 59 in both directions, so it
        // shows window 1's blue background.
        EXPECT_EQ(pixel_at(w1.get(), 100, 80), (Pixel{0, 0, 255, 255}));  // window 1's own background
        host::Surface w0(cairo_image_surface_create_from_png(folder.file("w0.png").c_str()), cairo_surface_destroy);
        EXPECT_EQ(cairo_image_surface_get_width(w0.get()), 300);
    }
    struct Case {
        std::string script, message;
    };
    // Each script must end with status 2. Errors start with the script name "test" and the line of
    // the failing command.
    const Case cases[] = {
        {"panel " + layout + "\nrender x.png --window 2\n",
         "test:2: " + layout + " has 2 windows (0 to 1); there is no window 2"},
        {"panel " + layout + "\nrender x.png --window -1\n",
         "test:2: a window number is a whole number from 0, not '-1'"},
        {"panel " + layout + "\nrender x.png --window 1e0\n", "test:2: a window number is a whole number"},
        {"panel " + layout + "\nrender x.png Corvane_DummyS --window 1\n", "test:2: --window renders a window"},
        {"panel " + layout + "\nrender x.png --window 1 --window 0\n", "test:2: usage: render PATH"},
        {"load Corvane_DummyS\nrender x.png --window 0\n", "test:2: render without MODULE needs a panel layout"},
    };
    // A fresh ScriptRun per case keeps one case's panel and output from carrying into the next.
    for (const Case& c : cases) {
        ScriptRun script;
        EXPECT_EQ(script.run(c.script), 2) << c.script;
        EXPECT_THAT(script.err.str(), ::testing::StartsWith(c.message)) << c.script;
    }
}

TEST(PanelWindows, RenderWindowFromTheCommandLine) {
    TempDir folder;
    const std::string layout = folder.write("two.cfg", two_windows);
    const std::string png = folder.file("out.png");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string out_or_err;  // standard output on success, else the start of the error
        int width;
    };
    const Case cases[] = {
        {{"--panel", layout, "--window", "1"}, 0, "rendered panel " + layout + " window 1 (Window01) to " + png, 120},
        {{"--panel", layout}, 0, "rendered panel " + layout + " window 0 (Window00) to " + png, 300},
        // Without a layout named, the default panel's pedestal.
        {{"--window", "1"}, 0, " window 1 (Pedestal) to " + png, 1280},
        {{"--panel", layout, "--window", "5"},
         2,
         "corvane render: " + layout + " has 2 windows (0 to 1); there is no window 5",
         0},
        {{"--panel", layout, "--window", "one"}, 2, "corvane render: a window number is a whole number from 0", 0},
        {{"--panel", layout, "--module", "Corvane_DummyS", "--window", "1"},
         2,
         "corvane render: --window renders a window of the panel; not with --module",
         0},
        {{"--module", "Corvane_DummyS", "--window", "0"}, 2, "corvane render: --window renders a window", 0},
    };
    for (const Case& c : cases) {
        // Every case renders to the same PNG path; each case's own arguments follow "render -o
        // PATH".
        std::vector<std::string> arguments{"render", "-o", png};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // The PNG is removed first so that a file left by an earlier case cannot satisfy the width
        // check.
        std::remove(png.c_str());
        const Outcome run = corvane(arguments);
        // ASSERT stops the test on a wrong status, before the output or the PNG is read.
        ASSERT_EQ(run.status, c.status) << run.err;
        if (c.status != 0) {
            EXPECT_THAT(run.err, ::testing::StartsWith(c.out_or_err));
            continue;
        }
        // Only the end of standard output is compared. This covers the case without --panel, where
        // the default panel's path opens the message.
        EXPECT_THAT(run.out, ::testing::EndsWith(c.out_or_err + "\n"));
        host::Surface surface(cairo_image_surface_create_from_png(png.c_str()), cairo_surface_destroy);
        EXPECT_EQ(cairo_image_surface_get_width(surface.get()), c.width);
    }
}

}  // namespace
}  // namespace corvane_test

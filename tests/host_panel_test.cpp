// The live panel's panel thread through the real host, the real modules of the
// default panel and the embedded aircraft model: input taken from the link
// (clicks and drags on hot spots in panel pixels, flying keys, controls), the
// frames it publishes (changed rectangles, the picture equal to a full redraw),
// the state and status JSON, a source's own status and commands, a recorded
// flight played, paused, sped up and scrubbed through the panel; then the
// same panel behind the real server on loopback.
//
// Sections: the rig; mouse; keys; controls; frames; state; the source; a
// recorded flight; the server.
#include "server/host_panel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "host/panel_layout.hpp"
#include "replay/source.hpp"
#include "sim/model.hpp"
#include "sim/scenario.hpp"
#include "tests/server_support.hpp"

namespace corvane::server::testing {
namespace {

// ---- the rig ---------------------------------------------------------------------------

const std::string source_dir = CORVANE_SOURCE_DIR;
const std::string scenarios_dir = source_dir + "/scenarios";

// Where things are on the default panel, in panel pixels: the autopilot at
// (745, 24) with its HDG button at (195, 56, 61, 44); the throttle pedestal at
// (436, 792) with the both-levers slot at (136, 110, 68, 200).
constexpr int hdg_x = 745 + 195 + 30, hdg_y = 24 + 56 + 22;
constexpr int slot_x = 436 + 136 + 34, slot_top = 792 + 110;

SourceFactory model_factory() {
    return [](const std::string& name) -> std::unique_ptr<host::Source> {
        return std::make_unique<sim::Model>(sim::load_scenario(sim::scenario_path(name, scenarios_dir)));
    };
}

struct LivePanel {
    host::FontMap fonts;
    std::unique_ptr<PanelLink> link;
    std::unique_ptr<HostPanel> panel;

    // Every window is watched (as by a page each) unless `watched` is false.
    explicit LivePanel(const std::string& scenario = "cruise", double scale = 0.5, SourceFactory make = model_factory(),
                       bool watched = true) {
        HostPanelOptions options;
        options.modules_dir = CORVANE_GAUGES_DIR;
        options.windows = host::read_panel_windows(source_dir + "/panels/default.cfg");
        options.make_source = std::move(make);
        options.scenarios = scenario_names(scenarios_dir);
        options.scenario = scenario;
        options.scale = scale;
        link = std::make_unique<PanelLink>(HostPanel::windows(options));
        if (watched)
            for (std::size_t w = 0; w < link->windows().size(); ++w) link->add_watcher(static_cast<int>(w), 1);
        panel = std::make_unique<HostPanel>(*link, std::move(options), fonts);
    }

    void mouse(int x, int y, MouseAction action) {
        Input input;
        input.kind = Input::Kind::mouse;
        input.mouse = {0, x, y, action};
        ASSERT_TRUE(link->push_input(input));
    }
    void key(const std::string& code, bool down) {
        Input input;
        input.kind = Input::Kind::key;
        input.key = {code, down};
        ASSERT_TRUE(link->push_input(input));
    }
    void control(const std::function<void(ControlInput&)>& set) {
        Input input;
        input.kind = Input::Kind::control;
        set(input.control);
        ASSERT_TRUE(link->push_input(input));
    }
    // Frames of 1/20 s for that long.
    void fly(double seconds) {
        for (int i = 0; i < std::lround(seconds * 20); ++i) panel->step(0.05);
    }
    double token(int id) { return panel->host().token(id); }
    json state() const { return json::parse(link->state_json()); }
    json status() const { return json::parse(link->status_json()); }
    static json module(const json& state, const std::string& name) {
        for (const auto& m : state["modules"])
            if (m["module"] == name) return m;
        throw std::runtime_error("no module " + name);
    }
};

// The HDG caption's icon (bitmaps 0x2300 grey, 0x2301 green) in the autopilot's dump.
int hdg_caption_state(const json& autopilot) {
    for (const auto& e : autopilot["elements"])
        if (e["kind"] == "icon" && (e["bitmap"] == "0x2300" || e["bitmap"] == "0x2301")) return e["state"];
    throw std::runtime_error("no HDG caption");
}

// The HSI's texts that start with "HDG".
std::vector<std::string> hsi_heading_texts(const json& hsi) {
    std::vector<std::string> texts;
    for (const auto& e : hsi["elements"])
        if (e["kind"] == "string" && !e["hidden"] && e["text"].get<std::string>().rfind("HDG", 0) == 0)
            texts.push_back(e["text"]);
    return texts;
}

// ---- mouse ---------------------------------------------------------------------------------

TEST(HostPanelMouse, HdgButtonToggledThroughTheLinkReachesTheAutopilotTheModelAndTheHsi) {
    LivePanel live("runway");
    ASSERT_EQ(live.token(106), 0);
    ASSERT_EQ(hdg_caption_state(LivePanel::module(live.state(), "Corvane_Autopilot")), 0);
    live.mouse(hdg_x, hdg_y, MouseAction::press);
    live.mouse(hdg_x, hdg_y, MouseAction::release);
    live.panel->step(0.05);
    json state = live.state();
    const json autopilot = LivePanel::module(state, "Corvane_Autopilot");
    ASSERT_EQ(autopilot["events"].size(), 1u);  // one press, one event; the release calls nothing
    EXPECT_EQ(autopilot["events"][0]["id"], "0x10106");
    EXPECT_EQ(live.token(106), 1);
    EXPECT_EQ(hdg_caption_state(autopilot), 1);
    EXPECT_EQ(hsi_heading_texts(LivePanel::module(state, "Tq3_HSI")), std::vector<std::string>{"HDG 270"});
    // A second press turns it off again.
    live.mouse(hdg_x, hdg_y, MouseAction::press);
    live.panel->step(0.05);
    EXPECT_EQ(hdg_caption_state(LivePanel::module(live.state(), "Corvane_Autopilot")), 0);
    EXPECT_EQ(live.token(106), 0);
}

TEST(HostPanelMouse, ActionsFollowTheHostsMouseRules) {
    LivePanel live("runway");
    // The heading knob's halves take a press, then repeats while held; the HDG
    // button a press only.
    constexpr int knob_up_x = 745 + 225 + 13, knob_down_x = 745 + 196 + 15, knob_y = 24 + 106 + 26;
    using A = MouseAction;
    const struct {
        const char* what;
        int x, y;
        std::vector<MouseAction> actions;
        double heading_change;
        std::size_t events;
    } cases[] = {
        {"a press on the background", 5, 1295, {A::press}, 0, 0},
        {"a release alone", hdg_x, hdg_y, {A::release}, 0, 0},
        {"a drag over a button", hdg_x, hdg_y, {A::drag}, 0, 0},
        {"a press and three repeats on the knob's up half",
         knob_up_x,
         knob_y,
         {A::press, A::repeat, A::repeat, A::repeat, A::release},
         4,
         4},
        {"a press on the down half", knob_down_x, knob_y, {A::press, A::release}, -1, 1},
        {"a drag over the knob", knob_down_x, knob_y, {A::drag}, 0, 0},
    };
    for (const auto& c : cases) {
        const double heading = live.token(107);
        for (MouseAction action : c.actions) live.mouse(c.x, c.y, action);
        live.panel->step(0);
        EXPECT_EQ(live.token(107), heading + c.heading_change) << c.what;
        EXPECT_EQ(live.token(106), 0) << c.what;
        std::size_t events = 0;
        const json state = live.state();
        for (const auto& m : state["modules"]) events += m["events"].size();
        EXPECT_EQ(events, c.events) << c.what;
    }
}

TEST(HostPanelMouse, DraggingTheThrottlesUpTheSlotRaisesN1) {
    LivePanel live("runway");
    const double idle_n1 = live.token(626);
    // The lever follows the pointer's height in the slot: (116 - y) × 141.24.
    for (int y = 110; y >= 20; y -= 10) live.mouse(slot_x, slot_top + y, MouseAction::drag);
    live.panel->step(0.05);
    const double lever = std::trunc((116.0 - 20) * 141.24);
    EXPECT_NEAR(live.token(128), lever, 1);
    EXPECT_NEAR(live.token(163), lever, 1);
    live.fly(4);
    EXPECT_GT(live.token(626), idle_n1 + 10);
    EXPECT_GT(live.token(645), idle_n1 + 10);
}

TEST(HostPanelMouse, ThePedestalWindowsScaledGaugesTakeClicksAtTheirOwnPoints) {
    LivePanel live("runway");
    ASSERT_EQ(live.link->windows().size(), 2u);
    EXPECT_EQ(live.link->windows()[1].title, "Pedestal");
    // The pedestal window shows the autopilot at (140, 16) scaled to 1001 x 220.
    const auto& autopilot = *live.panel->host().get("Corvane_Autopilot").module;
    const double sx = 1001.0 / autopilot.width(), sy = 220.0 / autopilot.height();
    const int x = static_cast<int>(140 + (195 + 30) * sx), y = static_cast<int>(16 + (56 + 22) * sy);
    EXPECT_EQ(live.link->hover(1, x, y).tooltip, "Autopilot");
    const auto main_before = live.link->latest_sequence(0);
    Input press;
    press.kind = Input::Kind::mouse;
    press.mouse = {1, x, y, MouseAction::press};
    ASSERT_TRUE(live.link->push_input(press));
    live.panel->step(0);
    EXPECT_EQ(live.token(106), 1);
    // Both windows show the one autopilot: the main panel's caption changed too.
    EXPECT_GT(live.link->latest_sequence(0), main_before);
    EXPECT_EQ(hdg_caption_state(LivePanel::module(live.state(), "Corvane_Autopilot")), 1);
}

TEST(HostPanelMouse, HoverShowsTheCursorAndTooltipOfTheSpotAClickWouldReach) {
    LivePanel live;
    const struct {
        int x, y, cursor;
        const char* tooltip;
    } cases[] = {
        {hdg_x, hdg_y, 5, "Autopilot"},
        {slot_x, slot_top + 50, 5, "Throttle Panel"},
        {5, 1295, -1, ""},
    };
    for (const auto& c : cases) {
        const HoverAnswer answer = live.link->hover(0, c.x, c.y);
        EXPECT_EQ(answer.cursor, c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(answer.tooltip, c.tooltip) << c.x << "," << c.y;
    }
}

// ---- keys ------------------------------------------------------------------------------------

TEST(HostPanelKeys, FlyingKeysMoveTheModel) {
    const struct {
        const char* code;
        int token;
        double after;  // the token's value after the key's press and release
    } cases[] = {
        {"KeyZ", 103, 0},  // the autopilot master, on in cruise
        {"Home", 128, 16384}, {"End", 163, 0}, {"BracketRight", 328, 4096}, {"KeyG", 331, 16384},  // gear lever down
    };
    for (const auto& c : cases) {
        LivePanel live;
        live.key(c.code, true);
        live.key(c.code, false);
        live.panel->step(0);
        EXPECT_EQ(live.token(c.token), c.after) << c.code;
    }
}

TEST(HostPanelKeys, ThrottleStepsStopAtIdleAndFull) {
    LivePanel live("runway");
    live.key("End", true);
    live.panel->step(0);
    for (int i = 0; i < 3; ++i) live.key("PageDown", true);
    live.panel->step(0);
    EXPECT_EQ(live.token(128), 0);
    live.key("PageUp", true);
    live.panel->step(0);
    EXPECT_NEAR(live.token(128), 1638, 1);
    for (int i = 0; i < 12; ++i) live.key("PageUp", true);
    live.panel->step(0);
    EXPECT_EQ(live.token(128), 16384);
}

TEST(HostPanelKeys, ArrowsPitchWhileHeldAndStopWhenLetGo) {
    LivePanel live("cruise");
    live.key("KeyZ", true);  // the autopilot off, so the pilot's inputs fly
    live.fly(0.5);
    const double level = live.token(78);
    live.key("ArrowDown", true);  // stick back: nose up
    live.fly(1);
    const double raised = live.token(78);
    EXPECT_GT(raised, level + 1);
    live.key("ArrowDown", false);
    live.fly(0.5);
    const double held = live.token(78);
    live.fly(0.5);
    EXPECT_NEAR(live.token(78), held, 0.5);  // let go: the attitude holds
}

// ---- controls ----------------------------------------------------------------------------------

TEST(HostPanelControls, PauseStopsTheSourceButClicksStillAnswer) {
    LivePanel live;
    live.fly(1);
    const double time = live.panel->simulated_time();
    const auto tokens = live.panel->host().token_values();
    live.control([](ControlInput& c) { c.paused = true; });
    live.fly(1);
    EXPECT_EQ(live.panel->simulated_time(), time);
    EXPECT_EQ(live.panel->host().token_values(), tokens);
    EXPECT_EQ(live.status()["paused"], true);
    live.mouse(hdg_x, hdg_y, MouseAction::press);  // HDG off, while paused
    live.panel->step(0.05);
    EXPECT_EQ(live.token(106), 0);
    live.control([](ControlInput& c) { c.paused = false; });
    live.fly(1);
    EXPECT_NEAR(live.panel->simulated_time(), time + 1, 1e-9);
}

TEST(HostPanelControls, ScenarioStartsRestartStartsAgainAndUnknownNamesAreRefused) {
    LivePanel live("cruise");
    live.fly(2);
    live.control([](ControlInput& c) { c.scenario = "cold-and-dark"; });
    live.panel->step(0);
    EXPECT_EQ(live.panel->scenario(), "cold-and-dark");
    EXPECT_EQ(live.panel->simulated_time(), 0);
    EXPECT_EQ(live.token(769), 0);  // unpowered
    live.fly(1);
    live.control([](ControlInput& c) { c.restart = true; });
    live.panel->step(0);
    EXPECT_EQ(live.panel->simulated_time(), 0);
    live.control([](ControlInput& c) { c.scenario = "nowhere"; });
    live.panel->step(0);
    EXPECT_EQ(live.panel->scenario(), "cold-and-dark");
    EXPECT_EQ(live.status()["error"], "no scenario named nowhere");
    EXPECT_EQ(live.status()["scenarios"], json::array({"cold-and-dark", "cruise", "ils-approach", "runway", "tour"}));
}

// ---- frames ------------------------------------------------------------------------------------

// The panel drawn whole, from scratch, as straight RGBA (the default panel
// has a background colour, so every pixel is opaque).
Image full_redraw(host::PanelHost& host, const std::string& lighting, double scale, const host::FontMap& fonts) {
    const auto layout = [&] {
        auto l = host::read_panel_layout(source_dir + "/panels/default.cfg");
        for (auto& g : l.gauges) g.module = host::PanelHost::module_name(g.module);
        return l;
    }();
    host::Renderer renderer(fonts);
    auto surface = host::render_panel(host, layout, renderer, {host::parse_lighting(lighting), scale});
    cairo_surface_flush(surface.get());
    Image image(cairo_image_surface_get_width(surface.get()), cairo_image_surface_get_height(surface.get()));
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, cairo_image_surface_get_data(surface.get()) + y * stride + x * 4, 4);
            auto* o = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            o[0] = static_cast<std::uint8_t>(p >> 16), o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p), o[3] = static_cast<std::uint8_t>(p >> 24);
        }
    return image;
}

TEST(HostPanelFrames, ChangedRectanglesArePublishedAndThePictureEqualsAFullRedraw) {
    LivePanel live("cruise", 1);
    FramePtr first = live.link->latest_frame(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, FrameKind::whole);
    ASSERT_EQ(first->rects.size(), 1u);
    EXPECT_EQ(first->rects[0], (Rect{0, 0, 1920, 1300}));
    live.key("ArrowLeft", true);  // something moves everywhere: a banking turn
    live.key("KeyZ", true);
    for (int i = 0; i < 10; ++i) {
        live.panel->step(0.1);
        FramePtr frame = live.link->latest_frame(0);
        ASSERT_EQ(frame->sequence, first->sequence + 1 + i) << "a flying panel changes every frame";
        EXPECT_EQ(frame->kind, FrameKind::changed);
        long long area = 0;
        for (const Rect& r : frame->rects) {
            EXPECT_GE(r.x, 0);
            EXPECT_GE(r.y, 0);
            EXPECT_LE(r.x + r.width, 1920);
            EXPECT_LE(r.y + r.height, 1300);
            area += static_cast<long long>(r.width) * r.height;
        }
        EXPECT_GT(area, 0);
        EXPECT_LT(area, 1920LL * 1300) << "only the changed places";
    }
    const Image expected = full_redraw(live.panel->host(), "day", 1, live.fonts);
    EXPECT_TRUE(same_pixels(*live.panel->image(0), expected));
}

TEST(HostPanelFrames, APanelWithoutBackgroundKeepsItsTransparencyInStraightColours) {
    // The autopilot alone at a scale that blends its edges, on nothing.
    const std::string path = ::testing::TempDir() + "/transparent.cfg";
    {
        std::ofstream layout(path);
        layout << "[Window00]\nsize_mm=900,260\ngauge00=Corvane_Autopilot!Corvane_Autopilot, 20, 20\n";
    }
    HostPanelOptions options;
    options.modules_dir = CORVANE_GAUGES_DIR;
    options.windows = host::read_panel_windows(path);
    options.scale = 0.7;
    host::FontMap fonts;
    PanelLink link(HostPanel::windows(options));
    link.add_watcher(0, 1);
    HostPanel panel(link, std::move(options), fonts);
    auto layout = host::read_panel_layout(path);
    host::Renderer renderer(fonts);
    auto surface = host::render_panel(panel.host(), layout, renderer, {host::Lighting::Day, 0.7});
    cairo_surface_flush(surface.get());
    const Image& image = *panel.image(0);
    ASSERT_EQ(image.width, cairo_image_surface_get_width(surface.get()));
    int clear = 0, translucent = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint32_t p;
            std::memcpy(&p,
                        cairo_image_surface_get_data(surface.get()) +
                            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface.get()) + x * 4,
                        4);
            const unsigned a = p >> 24;
            const std::uint8_t* got = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            ASSERT_EQ(got[3], a) << x << "," << y;
            clear += a == 0;
            if (a == 0 || a == 255) {
                ASSERT_EQ(got[0], a ? (p >> 16) & 0xff : 0u) << x << "," << y;
                continue;
            }
            ++translucent;
            // Premultiplied red, green, blue become straight: each times 255 / alpha.
            const unsigned premultiplied[] = {(p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff};
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(got[c], std::min(255.0, premultiplied[c] * 255.0 / a), 1.0) << x << "," << y;
        }
    EXPECT_GT(clear, 0);
    EXPECT_GT(translucent, 0);
}

TEST(HostPanelFrames, APausedPanelPublishesNothingNew) {
    LivePanel live;
    live.control([](ControlInput& c) { c.paused = true; });
    live.panel->step(0.05);
    const auto sequence = live.link->latest_frame(0)->sequence;
    live.fly(1);
    EXPECT_EQ(live.link->latest_frame(0)->sequence, sequence);
}

TEST(HostPanelFrames, AWindowNobodyWatchesIsDrawnOnceASecondAndCatchesUp) {
    LivePanel live("cruise", 0.5, model_factory(), false);
    live.key("KeyZ", true);  // the autopilot off and a roll: the panel changes every frame
    live.key("ArrowLeft", true);
    const auto first = live.link->latest_sequence(0);
    for (int i = 1; i < 20; ++i) live.panel->step(0.05);  // 20 frames per second asked
    EXPECT_EQ(live.link->latest_sequence(0), first);
    live.panel->step(0.05);
    EXPECT_EQ(live.link->latest_sequence(0), first + 1);
    EXPECT_TRUE(same_pixels(*live.panel->image(0), full_redraw(live.panel->host(), "day", 0.5, live.fonts)));
    // A page comes: from then on every frame.
    live.link->add_watcher(0, 1);
    live.panel->step(0.05);
    EXPECT_EQ(live.link->latest_sequence(0), first + 2);
}

TEST(HostPanelFrames, ScaleAndLightingRedrawTheWholeWindow) {
    LivePanel live("cruise", 0.5);
    EXPECT_EQ(live.panel->image(0)->width, 960);
    live.control([](ControlInput& c) { c.scale = 0.75, c.window = 0; });
    live.panel->step(0);
    FramePtr frame = live.link->latest_frame(0);
    EXPECT_EQ(frame->kind, FrameKind::whole);
    EXPECT_EQ(live.panel->image(0)->width, 1440);
    EXPECT_EQ(live.panel->image(0)->height, 975);
    EXPECT_EQ(live.status()["scales"], json::array({0.75, 0.5}));  // each window its own
    live.control([](ControlInput& c) { c.scale = 100; });          // beyond the cap
    live.panel->step(0);
    EXPECT_EQ(live.panel->scale(0), HostPanel::max_scale);
    live.control([](ControlInput& c) { c.scale = 0.5; });
    live.control([](ControlInput& c) { c.lighting = "night"; });
    live.panel->step(0);
    EXPECT_EQ(live.status()["lighting"], "night");
    EXPECT_TRUE(same_pixels(*live.panel->image(0), full_redraw(live.panel->host(), "night", 0.5, live.fonts)));
}

// ---- state ---------------------------------------------------------------------------------------

TEST(HostPanelState, StateHasEveryModulesDumpAndTheTokens) {
    LivePanel live;
    live.fly(0.5);
    const json state = live.state();
    const auto& modules = live.panel->host().modules();
    ASSERT_EQ(state["modules"].size(), modules.size());
    for (std::size_t i = 0; i < modules.size(); ++i) {
        EXPECT_EQ(state["modules"][i]["module"], modules[i]->name());
        EXPECT_EQ(state["modules"][i]["elements"].size(), modules[i]->module->elements().size());
    }
    const auto values = live.panel->host().token_values();
    ASSERT_EQ(state["tokens"].size(), values.size());
    EXPECT_EQ(state["tokens"]["769"], 1);
    EXPECT_EQ(state["tokens"]["106"], 1);
    EXPECT_NEAR(state["simulated_time"].get<double>(), 0.5, 1e-9);
    EXPECT_EQ(state["frame"], live.panel->frames());
    EXPECT_EQ(state["scenario"], "cruise");
    EXPECT_EQ(state["source"]["kind"], "model");  // the model's own status: cruise has no timetable
    EXPECT_EQ(state["source"]["timetable"], "none");
}

// ---- the source --------------------------------------------------------------------------------

// A source that shows a recording's status and takes its commands.
struct FakeReplay : host::Source {
    std::vector<std::pair<std::string, double>>* commands;
    std::string status;
    explicit FakeReplay(std::vector<std::pair<std::string, double>>* c, std::string s)
        : commands(c), status(std::move(s)) {}
    void advance(double) override {}
    void key_event(std::uint32_t, std::int32_t) override {}
    std::span<const host::TokenValue> tokens() const override { return {}; }
    std::string status_json() const override { return status; }
    bool command(std::string_view name, double value) override {
        commands->emplace_back(name, value);
        return name != "speed" || (value >= 0.25 && value <= 16);
    }
};

TEST(HostPanelSource, TheSourcesStatusReachesTheStatusAndCommandsReachTheSource) {
    std::vector<std::pair<std::string, double>> commands;
    const std::string replay =
        R"({"kind":"replay","time":12.5,"duration":300,"clock":"13:05:00","speed":1,"playing":true})";
    LivePanel live("cruise", 0.5, [&](const std::string&) { return std::make_unique<FakeReplay>(&commands, replay); });
    EXPECT_EQ(live.status()["source"], json::parse(replay));
    EXPECT_EQ(live.state()["source"], json::parse(replay));
    live.control([](ControlInput& c) { c.source = SourceCommand{"seek", 42}; });
    live.control([](ControlInput& c) { c.source = SourceCommand{"pause", 0}; });
    live.panel->step(0);
    EXPECT_EQ(commands, (std::vector<std::pair<std::string, double>>{{"seek", 42}, {"pause", 0}}));
    EXPECT_FALSE(live.status().contains("error"));
    live.control([](ControlInput& c) { c.source = SourceCommand{"speed", 64}; });
    live.panel->step(0);
    EXPECT_EQ(live.status()["error"], "the source did not take speed");
}

TEST(HostPanelSource, AStatusThatIsNotAJsonObjectIsLeftOut) {
    std::vector<std::pair<std::string, double>> commands;
    for (const std::string text : {"", "not json", "[1,2]", "{\"kind\":"}) {
        LivePanel live("cruise", 0.25,
                       [&](const std::string&) { return std::make_unique<FakeReplay>(&commands, text); });
        EXPECT_TRUE(live.status()["source"].is_null()) << text;
    }
}

// ---- a recorded flight -----------------------------------------------------------------------------

// Ten minutes of a G1000 log from 12:00:00, one row a second; the airspeed is
// 100 kt plus a tenth of a knot a second, so it tells the playback time.
SourceFactory ten_minute_flight() {
    std::string log =
        "#airframe_info, log_version=\"1.03\"\n#yyy-mm-dd, hh:mm:ss, hh:mm, kt\n"
        "  Lcl Date, Lcl Time, UTCOfst,     IAS\n";
    for (int t = 0; t <= 600; ++t) {
        char row[64];
        std::snprintf(row, sizeof row, "2022-04-17, %02d:%02d:%02d,  +00:00, %7.2f\n", 12 + t / 3600, t / 60 % 60,
                      t % 60, 100 + 0.1 * t);
        log += row;
    }
    auto recording = std::make_shared<const replay::Recording>(replay::read_recording(log, "ten-minutes.csv"));
    return [recording](const std::string&) -> std::unique_ptr<host::Source> {
        return std::make_unique<replay::ReplaySource>(*recording);
    };
}

std::string text_of(const json& module, std::size_t element) { return module["elements"][element]["text"]; }

TEST(HostPanelReplay, PlaysPausesChangesSpeedAndSeeksThroughThePanel) {
    constexpr std::size_t airspeed_readout = 6;  // the standby airspeed indicator's figures
    LivePanel live("cruise", 0.25, ten_minute_flight());
    json source = live.status()["source"];
    EXPECT_EQ(source["kind"], "replay");
    EXPECT_EQ(source["clock"], "12:00:00");
    EXPECT_EQ(source["duration"], 600);
    EXPECT_EQ(source["playing"], true);

    live.fly(2.5);  // at 1x, with the frames
    source = live.status()["source"];
    EXPECT_NEAR(source["time"].get<double>(), 2.5, 1e-3);
    EXPECT_EQ(source["clock"], "12:00:02");
    EXPECT_NEAR(live.token(61), 100.25, 1e-6);

    // Paused, the frames run on and the recording stands still.
    live.control([](ControlInput& c) { c.source = SourceCommand{"pause", 0}; });
    live.fly(1);
    source = live.status()["source"];
    EXPECT_NEAR(source["time"].get<double>(), 2.5, 1e-3);
    EXPECT_EQ(source["playing"], false);
    EXPECT_NEAR(live.token(61), 100.25, 1e-6);

    // Playing on at 4x: a second of frames plays four of the recording.
    live.control([](ControlInput& c) { c.source = SourceCommand{"speed", 4}; });
    live.control([](ControlInput& c) { c.source = SourceCommand{"play", 0}; });
    live.fly(1);
    source = live.status()["source"];
    EXPECT_NEAR(source["time"].get<double>(), 6.5, 1e-3);
    EXPECT_EQ(source["speed"], 4);

    // A seek shows at once, on the page's clock and on the gauges.
    live.control([](ControlInput& c) { c.source = SourceCommand{"seek", 300}; });
    live.panel->step(0);
    source = live.status()["source"];
    EXPECT_EQ(source["time"], 300);
    EXPECT_EQ(source["clock"], "12:05:00");
    EXPECT_EQ(text_of(LivePanel::module(live.state(), "Corvane_BckupAirspeed"), airspeed_readout), "130");

    // A speed out of range is refused and said so; the speed stays.
    live.control([](ControlInput& c) { c.source = SourceCommand{"speed", 32}; });
    live.panel->step(0);
    EXPECT_EQ(live.status()["error"], "the source did not take speed");
    EXPECT_EQ(live.status()["source"]["speed"], 4);

    // Restart plays the recording again from its start, at 1x.
    live.control([](ControlInput& c) { c.restart = true; });
    live.panel->step(0);
    source = live.status()["source"];
    EXPECT_EQ(source["time"], 0);
    EXPECT_EQ(source["speed"], 1);
    EXPECT_EQ(text_of(LivePanel::module(live.state(), "Corvane_BckupAirspeed"), airspeed_readout), "100");
}

// ---- the server ------------------------------------------------------------------------------------

TEST(HostPanelServer, TheApiAndASocketDriveTheRealPanel) {
    LivePanel live("runway", 0.5);
    Server server(*live.link, Rig::loopback({}));
    server.start();
    Client client(server.port());
    Viewer viewer(server.port());
    EXPECT_EQ(viewer.next_text("hello")["width"], 1920);
    const Frame whole = viewer.next_frame();
    EXPECT_EQ(whole.kind, 2);
    EXPECT_EQ(whole.width, 960);
    // A click through the API, then the frame it changes reaches the viewer.
    const std::string click = json{{"x", hdg_x}, {"y", hdg_y}, {"action", "press"}}.dump();
    EXPECT_EQ(client.post("/api/mouse", click).status, 200);
    live.panel->step(0.05);
    const Frame changed = viewer.next_frame();
    EXPECT_EQ(changed.kind, 1);
    EXPECT_TRUE(same_pixels(viewer.picture, *live.panel->image(0)));
    const json state = client.get("/api/state").as_json();
    EXPECT_EQ(state["tokens"]["106"], 1);
    EXPECT_EQ(state["viewers"], 1);
    // Source commands pass the server's checks on their way.
    EXPECT_EQ(client.post("/api/control", R"({"source":{"command":"seek","value":30}})").status, 200);
    EXPECT_EQ(client.post("/api/control", R"({"source":{"command":"rewind"}})").status, 400);
    EXPECT_EQ(client.post("/api/control", R"({"source":{"command":"seek"}})").status, 400);
    EXPECT_EQ(client.post("/api/control", R"({"source":{"command":"speed","value":"fast"}})").status, 400);
    live.panel->step(0);
    // The model takes no such command, and the status says so.
    EXPECT_EQ(client.get("/api/state").as_json()["error"], "the source did not take seek");
    server.stop();
}

}  // namespace
}  // namespace corvane::server::testing

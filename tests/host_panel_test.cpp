// The live panel's panel thread through the real host, the real modules of the
// default panel and the embedded aircraft model: input taken from the link
// (clicks and drags on hot spots in panel pixels, flying keys, controls), the
// element state it publishes (equal to the modules' dumps, changes that rebuild
// it exactly), the pictures it draws when asked (equal to a full redraw),
// the state and status JSON, a source's own status and commands, a recorded
// flight played, paused, sped up and scrubbed through the panel; a flight
// recorded through the Record control and replayed; then the same panel
// behind the real server on loopback.
//
// Sections: the rig; mouse; keys; controls; frames; state; the source; a
// recorded flight; recording the flight; the server.
#include "server/host_panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "host/fonts.hpp"
#include "host/json_output.hpp"
#include "host/panel_layout.hpp"
#include "host/text.hpp"
#include "host/text_layout.hpp"
#include "replay/recorder.hpp"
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
    explicit LivePanel(const std::string& scenario = "cruise", SourceFactory make = model_factory(),
                       bool watched = true, const std::string& recordings_dir = ".") {
        HostPanelOptions options;
        options.make_recorder = replay::make_log_recorder;
        options.recordings_dir = recordings_dir;
        options.modules_dir = CORVANE_GAUGES_DIR;
        options.windows = host::read_panel_windows(source_dir + "/panels/default.cfg");
        options.make_source = std::move(make);
        options.scenarios = scenario_names(scenarios_dir);
        options.scenario = scenario;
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

// The heading knob's halves on the autopilot (the decreasing one at its (210, 130)).
constexpr int heading_knob_x = 745 + 210, heading_knob_y = 24 + 130;

TEST(HostPanelMouse, AHeldKnobStepsByTheHostsRuleAndAWheelNotchIsOneStep) {
    const struct {
        const char* what;
        MouseAction action;
        std::optional<double> held_ms;
        double since_ms;
        int notches, steps;  // the selected heading's change, in degrees
    } cases[] = {
        {"a plain repeat is one call", MouseAction::repeat, std::nullopt, 0, 0, -1},
        {"the first half second", MouseAction::repeat, 500, 0, 0, -5},
        {"then faster", MouseAction::repeat, 1500, 1000, 0, -39},
        {"not yet a step", MouseAction::repeat, 60, 20, 0, 0},
        {"a repeat's most", MouseAction::repeat, 3600e3, 0, 0, -50},
        {"a notch away from the user", MouseAction::wheel, std::nullopt, 0, 1, 1},
        {"three towards", MouseAction::wheel, std::nullopt, 0, -3, -3},
    };
    for (const auto& c : cases) {
        LivePanel live("cruise");
        const double before = live.token(107);
        Input input;
        input.kind = Input::Kind::mouse;
        input.mouse = {0, heading_knob_x, heading_knob_y, c.action};
        input.amount = {c.held_ms, c.since_ms, c.notches};
        ASSERT_TRUE(live.link->push_input(input));
        live.panel->step(0);
        const double change = std::remainder(live.token(107) - before, 360.0);
        EXPECT_EQ(change, c.steps) << c.what;
    }
}

TEST(HostPanelMouse, HoverNamesTheHotSpotBesideTheGaugesTooltip) {
    LivePanel live;
    const HoverAnswer knob = live.link->hover(0, heading_knob_x, heading_knob_y);
    EXPECT_EQ(knob.name, "Heading knob, decrease");
    EXPECT_EQ(knob.tooltip, "Autopilot");
    EXPECT_EQ(live.link->hover(0, hdg_x, hdg_y).name, "HDG, heading mode");
    EXPECT_EQ(live.link->hover(0, 5, 1295).name, "");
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

// The page sends only the keys it lists, and takes them from the browser
// (preventDefault): a key the panel flies by but the page leaves out would
// never arrive, and one the page lists but the panel ignores would be taken
// from the browser for nothing.
TEST(HostPanelKeys, ThePageSendsExactlyThePanelsFlyingKeys) {
    const Asset* script = find_asset("/app.js");
    ASSERT_NE(script, nullptr);
    const std::string text(reinterpret_cast<const char*>(script->data), script->size);
    const std::string opening = "const FLYING_KEYS = new Set([";
    const auto start = text.find(opening);
    ASSERT_NE(start, std::string::npos);
    const auto end = text.find("]);", start);
    ASSERT_NE(end, std::string::npos);
    std::vector<std::string> listed;
    const std::string list = text.substr(start + opening.size(), end - start - opening.size());
    for (auto quote = list.find('"'); quote != std::string::npos; quote = list.find('"', list.find('"', quote + 1) + 1))
        listed.push_back(list.substr(quote + 1, list.find('"', quote + 1) - quote - 1));
    std::vector<std::string> flown = HostPanel::flying_keys();
    std::sort(listed.begin(), listed.end());
    std::sort(flown.begin(), flown.end());
    EXPECT_EQ(listed, flown);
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

TEST(HostPanelControls, TheSystemsSwitchesWorkByControlAndByKey) {
    LivePanel live("cold-and-dark");
    auto source = [&] { return live.status()["source"]; };
    ASSERT_EQ(source()["battery"], false);
    live.control([](ControlInput& c) { c.systems = "battery"; });
    live.control([](ControlInput& c) { c.systems = "fuel1"; });
    live.panel->step(0.05);    // the bus comes alive
    live.key("Digit2", true);  // starter 2
    live.key("Digit2", false);
    live.panel->step(0);
    EXPECT_EQ(source()["battery"], true);
    EXPECT_EQ(source()["engines"][0]["fuel"], true);
    EXPECT_EQ(source()["engines"][1]["starter"], true);
    live.key("KeyB", true);  // the battery off again
    live.control([](ControlInput& c) { c.systems = "hydraulics"; });
    live.panel->step(0);
    EXPECT_EQ(source()["battery"], false);
    EXPECT_EQ(live.status()["error"], "no systems switch named hydraulics");
}

TEST(HostPanelControls, TheBrightnessSettingsReachTheStatusAndThePicture) {
    LivePanel live("cruise");
    EXPECT_EQ(live.status()["displays"], 1.0);
    EXPECT_EQ(live.status()["panel_lighting"], host::default_panel_lighting);
    live.control([](ControlInput& c) { c.lighting = "night"; });
    live.control([](ControlInput& c) { c.panel_lighting = 0; });
    live.control([](ControlInput& c) { c.displays = 0.5; });
    live.panel->step(0);
    EXPECT_EQ(live.status()["displays"], 0.5);
    EXPECT_EQ(live.status()["panel_lighting"], 0.0);
    // The window's background, where no gauge lies, at the lowest panel lighting.
    const auto picture = live.panel->snapshot(0);
    ASSERT_TRUE(picture);
    const auto& layout = host::read_panel_layout(source_dir + "/panels/default.cfg");
    host::RenderOptions options{host::Lighting::Night, 1};
    options.panel_lighting = 0;
    const auto expected = host::background_colour(*layout.background, options);
    const std::size_t at = (static_cast<std::size_t>(1295) * picture->width + 5) * 4;
    EXPECT_EQ((std::array<int, 3>{picture->rgba[at], picture->rgba[at + 1], picture->rgba[at + 2]}), expected);
}

// ---- frames ------------------------------------------------------------------------------------

// The panel drawn whole, from scratch, as straight RGBA.
Image full_redraw(host::PanelHost& host, const host::PanelLayout& layout, host::Lighting lighting,
                  const host::FontMap& fonts) {
    host::Renderer renderer(fonts);
    return image_of(host::render_panel(host, layout, renderer, {lighting, 1}).get());
}

host::PanelLayout default_layout() {
    auto layout = host::read_panel_layout(source_dir + "/panels/default.cfg");
    for (auto& g : layout.gauges) g.module = host::PanelHost::module_name(g.module);
    return layout;
}

// A viewer's copy of the state, kept by the stream's messages as the server
// would send them; throws when changes do not follow what it holds.
struct StreamCopy {
    host::FrameState state;
    std::uint32_t held = 0;
    std::size_t bytes = 0;
    StateHeader take(PanelLink& link, int window) {
        const StateMessage message = link.next_state(window, held);
        if (!message.bytes) throw std::runtime_error("no new state");
        const StateHeader header = apply_state_message(*message.bytes, state);
        if (header.kind == StateKind::changes && header.base != held) throw std::runtime_error("out of step");
        held = header.sequence;
        bytes = message.bytes->size();
        return header;
    }
};

// What the stream carries is what `dump` shows, after the host's rules: the
// flags, a needle's angle, an icon's bitmap, a slider's offsets, a moving
// image's offset, a sprite's shift and turn, a string's text.
TEST(HostPanelFrames, TheStreamsStateEqualsTheModulesDumps) {
    LivePanel live("cruise");
    live.key("ArrowLeft", true);  // a banking turn: sprites turn, tapes and needles move
    live.key("KeyZ", true);
    live.fly(1);
    StreamCopy copy;
    ASSERT_EQ(copy.take(*live.link, 0).kind, StateKind::full);
    const json state = live.state();
    const auto& modules = live.panel->host().modules();
    const ModuleList& shown = live.link->windows()[0].modules;
    int checked[7] = {};
    for (int m : shown) {
        const host::Module& module = *modules[static_cast<std::size_t>(m)]->module;
        const json& dump = state["modules"][static_cast<std::size_t>(m)];
        ASSERT_EQ(dump["module"], module.name());
        const auto& frames = copy.state.modules.at(static_cast<std::size_t>(m));
        ASSERT_EQ(frames.size(), module.elements().size());
        for (std::size_t e = 0; e < frames.size(); ++e) {
            const host::ElementFrame& frame = frames[e];
            const json& d = dump["elements"][e];
            const std::string where = module.name() + " element " + std::to_string(e);
            EXPECT_EQ(frame.hidden(), d["hidden"].get<bool>()) << where;
            EXPECT_EQ(frame.lit(), d["lit"].get<bool>()) << where;
            const ELEMENT_HEADER& record = *module.elements()[e];
            switch (record.element_type) {
            case ELEMENT_TYPE_NEEDLE:
                EXPECT_EQ(frame.values[0], static_cast<float>(d["angle"].get<double>())) << where;
                break;
            case ELEMENT_TYPE_STRING:
                EXPECT_EQ(host::windows1252_to_utf8(frame.text), d["text"]) << where;
                break;
            case ELEMENT_TYPE_ICON:
                EXPECT_EQ(frame.shows_bitmap() ? json(host::hex_id(frame.bitmap)) : json(nullptr), d["bitmap"])
                    << where;
                break;
            case ELEMENT_TYPE_SLIDER:
                EXPECT_EQ(frame.values[0], static_cast<float>(d["offset"][0].get<double>())) << where;
                EXPECT_EQ(frame.values[1], static_cast<float>(d["offset"][1].get<double>())) << where;
                break;
            case ELEMENT_TYPE_MOVING_IMAGE:
                if (d["offset"].is_number())
                    EXPECT_EQ(frame.values[0], static_cast<float>(d["offset"].get<double>())) << where;
                else
                    EXPECT_TRUE(std::isnan(frame.values[0])) << where;
                break;
            case ELEMENT_TYPE_SPRITE: {
                const auto& sprite = reinterpret_cast<const ELEMENT_SPRITE&>(record);
                EXPECT_EQ(frame.values[0], static_cast<float>(d["x"].get<double>() * sprite.scale_x)) << where;
                EXPECT_EQ(frame.values[1], static_cast<float>(d["y"].get<double>() * sprite.scale_y)) << where;
                EXPECT_EQ(frame.values[2],
                          static_cast<float>(std::fmod(d["rotation"].get<double>() * sprite.scale_rotation, 360.0)))
                    << where;
                break;
            }
            default:
                break;
            }
            ++checked[record.element_type];
        }
    }
    for (int kind = 0; kind < 7; ++kind) EXPECT_GT(checked[kind], 0) << "kind " << kind;
}

// The description carries the text layout the host draws with, exactly: for
// each string element its face's rules and the unhinted metrics of the font
// it draws with (a value rounded or taken for another weight would move the
// page's glyphs off the host's).
TEST(HostPanelDescription, TextTablesAreTheHostsLayoutRules) {
    LivePanel live;
    const json panel = json::parse(live.link->description()->json);
    EXPECT_EQ(panel["text"]["top_margin"], host::text_top_margin);
    EXPECT_EQ(panel["text"]["marks"], std::string(host::mark_characters));
    int strings = 0;
    const auto& modules = live.panel->host().modules();
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const host::Module& module = *modules[m]->module;
        for (std::size_t e = 0; e < module.elements().size(); ++e) {
            if (module.elements()[e]->element_type != ELEMENT_TYPE_STRING) continue;
            const auto& record = *reinterpret_cast<const ELEMENT_STRING*>(module.elements()[e]);
            const std::string face(host::record_face(record));
            SCOPED_TRACE(module.name() + " element " + std::to_string(e) + " (" + face + ")");
            const host::FontChoice& choice = live.fonts.choice(face);
            const json& rules = panel["text"]["faces"][face];
            EXPECT_EQ(rules["size_per_box_height"], choice.size_per_box_height);
            EXPECT_EQ(rules["width_scale"], choice.width_scale);
            EXPECT_EQ(rules["tracking"], choice.tracking);
            EXPECT_EQ(rules["digit_wide_spaces"], choice.digit_wide_spaces);
            EXPECT_EQ(rules["full_width_marks"], choice.full_width_marks);
            const json& glyphs = panel["fonts"][panel["modules"][m]["texts"][std::to_string(e)].get<int>()]["glyphs"];
            const host::FaceMetrics& metrics = live.fonts.metrics(face, record.font_weight);
            ASSERT_EQ(glyphs.size(), metrics.glyphs.size());
            for (std::size_t g = 0; g < glyphs.size(); ++g) {
                const host::GlyphMetrics& want = metrics.glyphs[g];
                ASSERT_EQ(glyphs[g], json::array({want.advance, want.left, want.top, want.right, want.bottom})) << g;
            }
            ++strings;
        }
    }
    EXPECT_GT(strings, 100);
}

// Frame after frame of a banking turn, the changes rebuild every module of the
// window bit for bit, and carry far less than the full state.
TEST(HostPanelFrames, ChangesRebuildTheStateExactly) {
    LivePanel live("cruise");
    StreamCopy copy;
    copy.take(*live.link, 0);
    const std::size_t full = copy.bytes;
    live.key("ArrowLeft", true);
    live.key("KeyZ", true);
    std::size_t changes = 0;
    for (int i = 0; i < 40; ++i) {
        live.panel->step(0.05);
        ASSERT_EQ(copy.take(*live.link, 0).kind, StateKind::changes) << "a flying panel changes every frame";
        changes += copy.bytes;
        for (int m : live.link->windows()[0].modules)
            ASSERT_TRUE(same_module(copy.state, *live.panel->frame_state(), static_cast<std::size_t>(m)))
                << "frame " << i << " module " << m;
    }
    EXPECT_LT(changes / 40, full / 4) << "changes only";
    // A window shows its own modules only.
    StreamCopy pedestal;
    pedestal.take(*live.link, 1);
    for (std::size_t m = 0; m < pedestal.state.modules.size(); ++m) {
        const auto& own = live.link->windows()[1].modules;
        EXPECT_EQ(!pedestal.state.modules[m].empty(), std::find(own.begin(), own.end(), m) != own.end()) << m;
    }
}

TEST(HostPanelFrames, APausedPanelPublishesNothingNew) {
    LivePanel live;
    live.control([](ControlInput& c) { c.paused = true; });
    live.panel->step(0.05);
    const auto sequence = live.link->latest_sequence(0);
    live.fly(1);
    EXPECT_EQ(live.link->latest_sequence(0), sequence);
}

// A picture asked for is the window as the host's renderer draws the frame,
// by day and by night.
TEST(HostPanelFrames, SnapshotsEqualAFullRedraw) {
    LivePanel live("cruise");
    live.key("ArrowLeft", true);
    live.key("KeyZ", true);
    std::shared_ptr<const Image> picture;
    ASSERT_TRUE(live.link->request_snapshot(0, [&](std::shared_ptr<const Image> image) { picture = image; }));
    live.fly(0.5);
    ASSERT_TRUE(picture);
    const Image first = *picture;
    const auto layout = default_layout();
    live.fly(0.5);  // the canvas kept for pictures redraws what changed since
    EXPECT_TRUE(same_pixels(*live.panel->snapshot(0),
                            full_redraw(live.panel->host(), layout, host::Lighting::Day, live.fonts)));
    EXPECT_FALSE(same_pixels(*live.panel->snapshot(0), first));
    live.control([](ControlInput& c) { c.lighting = "night"; });
    live.panel->step(0);
    EXPECT_EQ(live.status()["lighting"], "night");
    EXPECT_TRUE(same_pixels(*live.panel->snapshot(0),
                            full_redraw(live.panel->host(), layout, host::Lighting::Night, live.fonts)));
}

TEST(HostPanelFrames, APanelWithoutBackgroundKeepsItsTransparencyInStraightColours) {
    // The autopilot alone, placed at a scale that blends its edges, on nothing.
    const std::string path = ::testing::TempDir() + "/transparent.cfg";
    {
        std::ofstream layout(path);
        layout << "[Window00]\nsize_mm=900,260\ngauge00=Corvane_Autopilot!Corvane_Autopilot, 20, 20, 600, 180\n";
    }
    HostPanelOptions options;
    options.modules_dir = CORVANE_GAUGES_DIR;
    options.windows = host::read_panel_windows(path);
    host::FontMap fonts;
    PanelLink link(HostPanel::windows(options));
    HostPanel panel(link, std::move(options), fonts);
    auto layout = host::read_panel_layout(path);
    host::Renderer renderer(fonts);
    auto surface = host::render_panel(panel.host(), layout, renderer, {host::Lighting::Day, 1});
    cairo_surface_flush(surface.get());
    const Image image = *panel.snapshot(0);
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
    LivePanel live("cruise", [&](const std::string&) { return std::make_unique<FakeReplay>(&commands, replay); });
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
        LivePanel live("cruise", [&](const std::string&) { return std::make_unique<FakeReplay>(&commands, text); });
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
    LivePanel live("cruise", ten_minute_flight());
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

TEST(HostPanelReplay, ThePanelsPauseIsTheRecordingsOwn) {
    LivePanel live("cruise", ten_minute_flight());
    auto pause = [&](bool paused) {
        live.control([&](ControlInput& c) { c.paused = paused; });
        live.panel->step(0);
    };
    live.fly(2);
    pause(true);
    EXPECT_EQ(live.status()["paused"], true);
    EXPECT_EQ(live.status()["source"]["playing"], false);
    live.fly(1);
    EXPECT_NEAR(live.status()["source"]["time"].get<double>(), 2, 1e-3);
    // The recording's own play is the panel's too.
    live.control([](ControlInput& c) { c.source = SourceCommand{"play", 0}; });
    live.fly(1);
    EXPECT_EQ(live.status()["paused"], false);
    EXPECT_NEAR(live.status()["source"]["time"].get<double>(), 3, 1e-3);
    live.control([](ControlInput& c) { c.source = SourceCommand{"pause", 0}; });
    live.panel->step(0);
    EXPECT_EQ(live.status()["paused"], true);
    pause(false);
    live.fly(1);
    EXPECT_NEAR(live.status()["source"]["time"].get<double>(), 4, 1e-3);
    // At its end a recording reads as paused; playing it again starts it over.
    live.control([](ControlInput& c) { c.source = SourceCommand{"seek", 600}; });
    live.panel->step(0);
    EXPECT_EQ(live.status()["paused"], true);
    pause(false);
    EXPECT_EQ(live.status()["source"]["time"], 0);
    EXPECT_EQ(live.status()["paused"], false);
}

TEST(HostPanelReplay, AClickTheRecordingCannotAnswerIsSaidToTheViewerThatClicked) {
    auto click = [](LivePanel& live, std::uint64_t viewer, MouseAction action) {
        Input input;
        input.kind = Input::Kind::mouse;
        input.viewer = viewer;
        input.mouse = {0, hdg_x, hdg_y, action};
        ASSERT_TRUE(live.link->push_input(input));
        live.panel->step(0.05);
    };
    const json notice = {{"type", "notice"},
                         {"text", "A recording cannot answer the panel's controls: it plays what was flown."}};
    using Messages = std::vector<std::pair<std::uint64_t, std::string>>;
    LivePanel replay("cruise", ten_minute_flight());
    click(replay, 7, MouseAction::press);
    const Messages told = replay.link->take_messages();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, 7u);
    EXPECT_EQ(json::parse(told[0].second), notice);
    // Once a press: holding on says nothing more; the next press is told again.
    click(replay, 7, MouseAction::repeat);
    click(replay, 7, MouseAction::release);
    EXPECT_TRUE(replay.link->take_messages().empty());
    click(replay, 7, MouseAction::press);
    EXPECT_EQ(replay.link->take_messages().size(), 1u);
    // A click through the JSON API has no page to tell (its state counts the event).
    click(replay, 0, MouseAction::press);
    EXPECT_TRUE(replay.link->take_messages().empty());
    // The aircraft model answers the same click: nothing to say.
    LivePanel model;
    click(model, 7, MouseAction::press);
    EXPECT_TRUE(model.link->take_messages().empty());
}

// ---- recording the flight --------------------------------------------------------------------------

// The page's Record control records the flight into a new file of the
// recordings folder; its replay through the panel draws, frame by frame, the
// pictures the live panel drew (a click on HDG and the gear key included).
TEST(HostPanelRecording, TheRecordControlRecordsAFlightWhoseReplayDrawsTheSamePictures) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "host-panel-recordings";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    constexpr double frame = 1.0 / 18;
    constexpr int frames = 12;
    std::vector<Image> live_pictures;
    {
        LivePanel live("runway", model_factory(), true, folder.string());
        EXPECT_TRUE(live.status()["recording"].is_null());
        live.control([](ControlInput& c) { c.record = true; });
        for (int i = 0; i < frames; ++i) {
            if (i == 3) live.mouse(hdg_x, hdg_y, MouseAction::press);
            if (i == 5) live.key("KeyG", true);
            live.panel->step(frame);
            live_pictures.push_back(*live.panel->snapshot(0));
        }
        const json recording = live.status()["recording"];
        ASSERT_TRUE(recording.is_object()) << live.status();
        EXPECT_EQ(recording["file"].get<std::string>().rfind("corvane-", 0), 0u) << recording;
        EXPECT_EQ(recording["rows"], frames + 1);
        EXPECT_NEAR(recording["seconds"].get<double>(), frames * frame, 1e-9);
        // One at a time: a second start leaves the running one; a restart is noted in it.
        live.control([](ControlInput& c) { c.record = true; });
        live.control([](ControlInput& c) { c.restart = true; });
        live.panel->step(frame);
        EXPECT_EQ(live.status()["recording"]["file"], recording["file"]);
        live.control([](ControlInput& c) { c.record = false; });
        live.panel->step(frame);
        EXPECT_TRUE(live.status()["recording"].is_null());
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    const replay::Recording recording = replay::read_recording_file(files[0].string());
    ASSERT_EQ(recording.presses.size(), 1u);
    EXPECT_EQ(recording.presses[0].module, "Corvane_Autopilot");
    auto sent = [&](std::uint32_t id) {
        return std::ranges::any_of(recording.events, [&](const replay::RecordedEvent& e) { return e.id == id; });
    };
    EXPECT_TRUE(sent(0x10106)) << "the HDG button's event";
    EXPECT_TRUE(sent(0x10022)) << "the gear key's event";
    std::ifstream file(files[0]);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" s: source: runway\n"), std::string::npos) << "the restart is noted";

    auto shared = std::make_shared<const replay::Recording>(recording);
    LivePanel replayed("runway", [shared](const std::string&) -> std::unique_ptr<host::Source> {
        return std::make_unique<replay::ReplaySource>(*shared);
    });
    for (int i = 0; i < frames; ++i) {
        replayed.panel->step(frame);
        const Image picture = *replayed.panel->snapshot(0);
        EXPECT_TRUE(picture.rgba == live_pictures[static_cast<std::size_t>(i)].rgba) << "frame " << i;
    }
    EXPECT_EQ(hdg_caption_state(LivePanel::module(replayed.state(), "Corvane_Autopilot")), 1);
    std::filesystem::remove_all(folder);
}

// ---- the server ------------------------------------------------------------------------------------

TEST(HostPanelServer, TheApiAndASocketDriveTheRealPanel) {
    LivePanel live("runway");
    Server server(*live.link, Rig::loopback({}));
    server.start();
    Client client(server.port());
    Viewer viewer(server.port());
    const json hello = viewer.next_text("hello");
    EXPECT_EQ(hello["width"], 1920);
    const json panel = client.get("/api/panel").as_json();
    EXPECT_EQ(hello["panel"], panel["hash"]);
    EXPECT_EQ(panel["modules"].size(), live.panel->host().modules().size());
    EXPECT_EQ(viewer.next_state().kind, StateKind::full);
    // A click through the API, then the state it changes reaches the viewer.
    const std::string click = json{{"x", hdg_x}, {"y", hdg_y}, {"action", "press"}}.dump();
    EXPECT_EQ(client.post("/api/mouse", click).status, 200);
    live.panel->step(0.05);
    EXPECT_EQ(viewer.next_state().kind, StateKind::changes);
    for (int m : live.link->windows()[0].modules)
        EXPECT_TRUE(same_module(viewer.state, *live.panel->frame_state(), static_cast<std::size_t>(m))) << m;
    // The picture of the window, drawn by the host at the next frame.
    const Reply picture = get_stepping(client, "/panel.png", *live.panel);
    ASSERT_EQ(picture.status, 200);
    const Image image = decode_png(reinterpret_cast<const std::uint8_t*>(picture.body.data()), picture.body.size());
    EXPECT_EQ(image.width, 1920);
    EXPECT_EQ(image.height, 1300);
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

// The sounds messages a viewer got before the answer to a hover it asks now
// (the server sends in order, so everything sent before has come).
std::vector<json> sounds_told(Viewer& viewer) {
    viewer.send(json{{"type", "hover"}, {"x", 0}, {"y", 0}}.dump());
    std::vector<json> told;
    for (int i = 0; i < 1000; ++i) {
        const auto message = viewer.next();
        if (!message) throw std::runtime_error("closed");
        if (message->binary) continue;
        const json text = json::parse(message->data);
        if (text["type"] == "hover") return told;
        if (text["type"] == "sounds") told.push_back(text);
    }
    throw std::runtime_error("no answer to the hover");
}

// The autopilot switched off by its key: the disconnect tone goes to every
// viewer once, as the host started it; a viewer that comes later hears
// nothing of it. The sound files are served as the build made them.
TEST(HostPanelServer, EachSoundGoesOnceToEveryViewer) {
    LivePanel live("cruise", model_factory(), false);
    ServerOptions options;
    std::vector<std::string> missing;
    options.sounds = read_cockpit_sounds(CORVANE_SOUNDS_DIR, missing);
    EXPECT_EQ(missing, std::vector<std::string>{});
    Server server(*live.link, Rig::loopback(options));
    server.start();
    Viewer a(server.port()), b(server.port(), "/ws?window=1");
    EXPECT_EQ(a.next_text("hello")["sounds"].size(), host::cockpit_sound_count);
    b.next_text("hello");
    live.fly(1);
    EXPECT_EQ(sounds_told(a), std::vector<json>{}) << "nothing while it flies on";

    live.key("KeyZ", true);
    live.key("KeyZ", false);
    live.fly(2);
    ASSERT_EQ(live.token(103), 0) << "the autopilot is off";
    for (Viewer* viewer : {&a, &b}) {
        const std::vector<json> told = sounds_told(*viewer);
        ASSERT_EQ(told.size(), 1u);
        ASSERT_EQ(told[0]["sounds"].size(), 1u) << told[0];
        EXPECT_EQ(told[0]["sounds"][0]["name"], "autopilot_disconnect");
        EXPECT_GT(told[0]["sounds"][0]["start"].get<double>(), 1);
        EXPECT_LT(told[0]["sounds"][0]["start"].get<double>(), 1.2) << "a frame or two after the key";
    }
    Viewer later(server.port());
    later.next_text("hello");
    live.fly(1);
    for (Viewer* viewer : {&a, &b, &later}) EXPECT_EQ(sounds_told(*viewer), std::vector<json>{});

    Client client(server.port());
    const Reply ten = client.get("/sounds/ten.wav");
    EXPECT_EQ(ten.status, 200);
    EXPECT_EQ(ten.fields.at("Content-Type"), "audio/wav");
    EXPECT_EQ(ten.body, options.sounds.at("ten"));
    server.stop();
}

// The folder's files as the server gets them: each named sound's WAV, and
// what is wrong with those that are not.
TEST(HostPanelServer, SoundFilesAreReadByTheirNamesAndCheckedAsWav) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "host-panel-sounds";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char* name : {"five_hundred", "one_hundred", "fifty", "forty", "thirty", "twenty", "ten", "minimums"})
        std::filesystem::copy_file(std::string(CORVANE_SOUNDS_DIR) + "/" + name + ".wav",
                                   folder / (std::string(name) + ".wav"));
    std::ofstream(folder / "warning_chime.wav") << "not a sound at all";
    std::ofstream(folder / "caution_tone.wav") << "RIFF....WAVE";
    std::filesystem::resize_file(folder / "caution_tone.wav", max_sound_bytes + 1);
    std::ofstream(folder / "unknown.wav") << "RIFF....WAVE";
    std::vector<std::string> missing;
    const auto sounds = read_cockpit_sounds(folder.string(), missing);
    EXPECT_EQ(sounds.size(), 8u);
    EXPECT_FALSE(sounds.contains("unknown"));
    EXPECT_EQ(missing, (std::vector<std::string>{"warning_chime.wav: not a WAV file", "caution_tone.wav: over 4 MB",
                                                 "autopilot_disconnect.wav: not found"}));
    std::filesystem::remove_all(folder);
}

TEST(HostPanelServer, AViewersClickARecordingCannotAnswerBringsItANotice) {
    LivePanel live("cruise", ten_minute_flight());
    Server server(*live.link, Rig::loopback({}));
    server.start();
    Viewer viewer(server.port());
    viewer.next_text("hello");
    viewer.send(json{{"type", "mouse"}, {"x", hdg_x}, {"y", hdg_y}, {"action", "press"}}.dump());
    viewer.round_trip();  // the click is queued
    live.panel->step(0.05);
    EXPECT_EQ(viewer.next_text("notice")["text"],
              "A recording cannot answer the panel's controls: it plays what was flown.");
    server.stop();
}

// Clients looping on /panel.png beside a viewer: the pictures are encoded off
// the network thread, one at a time, so the viewer keeps its frames. Prints
// the figures; the one bound is generous (the network thread encoding every
// picture gave 0.27 frames a second with two loops and none with four).
TEST(HostPanelServer, PictureLoopsLeaveAViewerItsFrames) {
    LivePanel live("cruise");
    Server server(*live.link, Rig::loopback({}));
    server.start();
    std::atomic<bool> stop{false};
    std::thread panel_thread([&] { live.panel->run(stop); });
    Viewer viewer(server.port());
    viewer.next_state();
    auto frames_in = [&](std::chrono::milliseconds period) {
        int frames = 0;
        for (const auto end = std::chrono::steady_clock::now() + period; std::chrono::steady_clock::now() < end;) {
            viewer.next_state();
            ++frames;
        }
        return frames / std::chrono::duration<double>(period).count();
    };
    const double alone = frames_in(std::chrono::milliseconds(2000));
    constexpr int loops = 4;
    std::atomic<bool> looping{true};
    std::atomic<int> pictures{0}, failures{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < loops; ++i)
        clients.emplace_back([&] {
            Client client(server.port());
            while (looping) (client.get("/panel.png").status == 200 ? pictures : failures)++;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the loops under way
    const int pictures_before = pictures;
    const double beside = frames_in(std::chrono::milliseconds(4000));
    const double pictures_a_second = (pictures - pictures_before) / 4.0;
    looping = false;
    for (auto& client : clients) client.join();
    stop = true;
    panel_thread.join();
    server.stop();
    std::printf(
        "viewer alone: %.1f frames a second; beside %d /panel.png loops: %.1f frames a second "
        "(%.1f pictures a second served, %d refused)\n",
        alone, loops, beside, pictures_a_second, failures.load());
    EXPECT_GT(beside, 1.0);
    EXPECT_GT(pictures.load(), 0);
}

}  // namespace
}  // namespace corvane::server::testing

// The panel's web server against a fake panel, on loopback: the element-state
// stream (a new viewer's full state, changes in order rebuilding the state, the
// same bytes for every viewer, a slow viewer getting the newest full state), the
// description and its files, pictures drawn on request, input from the socket and
// the JSON API reaching the panel's queue, hover answers, the page and its
// windows, limits, and a barrage of malformed input with the server still serving.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "tests/server_support.hpp"

namespace corvane::server::testing {
namespace {

// ---- the state stream --------------------------------------------------------------

TEST(ServerStates, NewViewerGetsHelloThenTheFullState) {
    Rig rig;
    Viewer viewer(rig.port());
    // A default rig: this hello shows its panel as 480 × 320 px, with two windows and window 0
    // titled "Main panel".
    const json hello = viewer.next_text("hello");
    EXPECT_EQ(hello["window"], 0);
    EXPECT_EQ(hello["width"], 480);
    EXPECT_EQ(hello["height"], 320);
    EXPECT_EQ(hello["title"], "Main panel");
    EXPECT_EQ(hello["windows"], 2);
    // The hello names the description by the same hash that /api/panel serves, so the stream can
    // be matched to the description that explains its elements.
    EXPECT_EQ(hello["panel"], rig.link.description()->hash);
    const StateHeader first = viewer.next_state();
    EXPECT_EQ(first.kind, StateKind::full);
    EXPECT_EQ(first.window, 0);
    // The first full state carries the link's latest sequence, and every later change is numbered
    // on from it.
    EXPECT_EQ(first.sequence, rig.link.latest_sequence(0));
    EXPECT_FALSE(first.night);
    EXPECT_TRUE(same_module(viewer.state, rig.panel.frame_state(), 0));
    // The state's modules are indexed by module number. Window 0 places only module 0, so exactly
    // one entry arrives.
    EXPECT_TRUE(viewer.state.modules.size() == 1) << "only the window's own module";
}

TEST(ServerStates, ChangesFollowInOrderAndRebuildTheState) {
    Rig rig;
    Viewer viewer(rig.port());
    // This baseline anchors the count: step n must arrive as sequence first + 1 + n, so step 0 is
    // first + 1 and step 29 is first + 30, with no gaps.
    const StateHeader first = viewer.next_state();
    // 6 × 4 tiles: step n changes tile n % 24 of the first window.
    for (int step = 0; step < 30; ++step) {
        const host::FrameState before = viewer.state;
        rig.panel.step();
        // The tile changed is the panel's frame count modulo 24. For example, frame 25 changes
        // tile 1. Thirty steps run past the 24 tiles, so the index wraps and some tiles change a
        // second time.
        const int tile = static_cast<int>(rig.panel.frames() % 24);
        const StateHeader header = viewer.next_state();
        EXPECT_EQ(header.kind, StateKind::changes);
        EXPECT_EQ(header.sequence, first.sequence + 1 + static_cast<std::uint32_t>(step));
        // Exactly one element may differ per step, the stepped tile. A change message that resent
        // other elements, or missed this one, would fail here.
        EXPECT_EQ(differing_elements(before, viewer.state, 0), std::vector<std::size_t>{std::size_t(tile)})
            << "step " << step;
        // Applying each change to the previous state must reproduce the panel's own frame state
        // for module 0. This checks the order of the changes as well as their content.
        EXPECT_TRUE(same_module(viewer.state, rig.panel.frame_state(), 0)) << "step " << step;
    }
}

TEST(ServerStates, EveryViewerGetsTheSameBytesAndEachWindowItsOwn) {
    // A 480 × 320 panel with 80 px tiles, which gives 480/80 × 320/80 = 6 × 4 = 24 tiles.
    Rig rig({}, FakePanel::Options{480, 320, 80, true});
    // a and b watch window 0. The query string puts the third viewer on window 1.
    Viewer a(rig.port()), b(rig.port()), pedestal(rig.port(), "/ws?window=1");
    a.next_state();
    b.next_state();
    // Window 1 reports half the panel's 480 px width.
    EXPECT_EQ(pedestal.next_text("hello")["width"], 240);
    EXPECT_EQ(pedestal.next_state().window, 1);
    for (int step = 0; step < 5; ++step) {
        rig.panel.step();
        a.next_state();
        b.next_state();
        pedestal.next_state();
        // The check compares raw bytes, not decoded states: two viewers of the same window must
        // receive identical messages.
        EXPECT_EQ(a.last_bytes, b.last_bytes);
        EXPECT_TRUE(same_module(pedestal.state, rig.panel.frame_state(), 1));
        // Module 0 is window 0's module, so window 1's state leaves that slot empty.
        EXPECT_TRUE(pedestal.state.modules[0].empty()) << "nothing of the other window";
    }
}

TEST(ServerStates, TheLinkCountsEachWindowsWatchers) {
    Rig rig;
    {
        // Both viewers live only inside this block. Their sockets close at the closing brace.
        Viewer a(rig.port()), pedestal(rig.port(), "/ws?window=1");
        // Waiting for each hello means the server has answered both sockets before the watcher
        // counts are read.
        a.next_text("hello");
        pedestal.next_text("hello");
        EXPECT_EQ(rig.link.watchers(0), 1);
        EXPECT_EQ(rig.link.watchers(1), 1);
    }
    // Gone: the server notices the closed sockets (a bounded wait).
    for (int i = 0; i < 1000 && (rig.link.watchers(0) || rig.link.watchers(1)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above lasts at most 1000 × 10 ms = 10 s. After it, both windows must count no
    // watchers.
    EXPECT_EQ(rig.link.watchers(0), 0);
    EXPECT_EQ(rig.link.watchers(1), 0);
}

TEST(ServerStates, NothingChangedSendsNothingAndAPressSendsItsMarker) {
    Rig rig;
    Viewer viewer(rig.port());
    const StateHeader first = viewer.next_state();
    // The pause travels over the socket. The round trip waits on an answer, so the pause is queued
    // before the panel steps.
    viewer.send(R"({"type":"control","command":{"pause":true}})");
    viewer.round_trip();
    rig.panel.step();  // takes the pause: no tile changes, nothing to send
    rig.panel.step();
    // Two paused steps changed nothing, so the link's sequence has not moved from the first state.
    EXPECT_EQ(rig.link.latest_sequence(0), first.sequence);
    // The press at 100,100 shows up as the marker's first two values, 98 and 98, two less than
    // each coordinate.
    viewer.send(R"({"type":"mouse","x":100,"y":100,"action":"press"})");
    viewer.round_trip();
    const host::FrameState before = viewer.state;
    rig.panel.step();  // only the press marker changed
    const StateHeader header = viewer.next_state();
    EXPECT_EQ(header.sequence, first.sequence + 1);
    // Base names the state that these changes apply to. That is the first state, because the
    // paused frames published nothing.
    EXPECT_EQ(header.base, first.sequence);
    // Elements 0 to 23 are the 24 tiles, so index 24 is the first marker.
    const std::size_t marker = 24;  // the first marker, after the tiles
    EXPECT_EQ(differing_elements(before, viewer.state, 0), std::vector<std::size_t>{marker});
    const host::ElementFrame& shown = viewer.state.modules[0][marker];
    EXPECT_FALSE(shown.hidden());
    EXPECT_EQ(shown.values[0], 98);
    EXPECT_EQ(shown.values[1], 98);
    // A message of changes with no element in it, only the lighting.
    viewer.send(R"({"type":"control","command":{"lighting":"night"}})");
    viewer.round_trip();
    rig.panel.step();
    const StateHeader night = viewer.next_state();
    EXPECT_EQ(night.kind, StateKind::changes);
    EXPECT_TRUE(night.night);
    // A lighting change alone sends a message that is only the header, with no element data after
    // it.
    EXPECT_EQ(viewer.last_bytes.size(), state_header_bytes);
}

TEST(ServerStates, SlowViewerGetsTheNewestFullStateWithoutHoldingOthersBack) {
    // Every tile of 8 px changes every frame: each message is tens of kilobytes,
    // so a viewer that does not read fills its socket after a few frames.
    Rig rig({}, FakePanel::Options{512, 512, 8, true});
    // slow reads nothing until the stepping loop ends, so its unread messages pile up on the
    // server's side.
    Viewer slow(rig.port(), "/ws", 4096);
    Viewer fast(rig.port());
    fast.next_state();
    constexpr int steps = 120;
    for (int step = 0; step < steps; ++step) {
        rig.panel.step();
        const StateHeader header = fast.next_state();  // would time out if the slow viewer held the panel back
        ASSERT_EQ(header.kind, StateKind::changes) << "step " << step;
    }
    EXPECT_TRUE(same_module(fast.state, rig.panel.frame_state(), 0));
    // The newest sequence is the point the slow viewer must eventually reach.
    const auto newest = rig.link.latest_sequence(0);

    int messages = 0, full_after_first = 0;
    std::uint32_t previous = 0;
    // At most steps + 2 reads, since each step yields at most one message plus the first state.
    // The loop stops as soon as the newest sequence arrives.
    for (int i = 0; i < steps + 2 && previous != newest; ++i) {
        const StateHeader header = slow.next_state();  // throws if changes ever skipped a step
        ++messages;
        // Sequences must strictly increase. previous starts at 0, so the first message always
        // passes this check.
        EXPECT_GT(header.sequence, previous);
        // The condition previous != 0 leaves out the first full state. Only a full state sent
        // after a skipped stretch counts here.
        if (header.kind == StateKind::full && previous != 0) ++full_after_first;
        previous = header.sequence;
    }
    EXPECT_EQ(previous, newest);
    // Fewer messages than steps proves that some states were dropped rather than queued without
    // limit.
    EXPECT_LT(messages, steps) << "the slow viewer should have skipped states";
    EXPECT_GE(full_after_first, 1) << "a gap is bridged by the newest full state";
    EXPECT_TRUE(same_module(slow.state, rig.panel.frame_state(), 0));
}

TEST(ServerStates, SnapshotIsTheWindowDrawnAtTheNextFrame) {
    Rig rig;
    // The pause goes straight onto the link's queue, without a socket, so the panel stops changing
    // and the picture drawn at the next frame can be compared with picture() afterwards.
    rig.link.push_input([] {
        Input pause;
        pause.kind = Input::Kind::control;
        pause.control.paused = true;
        return pause;
    }());
    for (const auto& [target, window] :
         std::vector<std::pair<std::string, int>>{{"/panel.png", 0}, {"/panel.png?window=1", 1}}) {
        // The snapshot is drawn at the next frame, so the request is made while the panel is
        // stepped.
        const Reply reply = get_stepping(rig.client(), target, rig.panel);
        ASSERT_EQ(reply.status, 200) << target;
        EXPECT_EQ(reply.fields.at("Content-Type"), "image/png");
        EXPECT_EQ(reply.fields.at("Cache-Control"), "no-store");
        const Image image = decode_png(reinterpret_cast<const std::uint8_t*>(reply.body.data()), reply.body.size());
        // The decoded PNG must match the panel's picture of that window pixel for pixel.
        EXPECT_TRUE(same_pixels(image, *rig.panel.picture(window))) << target;
    }
    // The rig has only windows 0 and 1, so window 2 is not found. The picture takes only GET.
    EXPECT_EQ(rig.client().get("/panel.png?window=2").status, 404);
    EXPECT_EQ(rig.client().post("/panel.png", "{}").status, 405);
}

TEST(ServerStates, TheDescriptionAndItsFilesAreServedToBeKept) {
    Rig rig;
    const auto description = rig.link.description();
    const Reply reply = rig.client().get("/api/panel");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.fields.at("Cache-Control"), "no-cache");
    // The ETag is the description's hash in double quotes, the quoted entity-tag form of HTTP.
    EXPECT_EQ(reply.fields.at("ETag"), "\"" + description->hash + "\"");
    const json panel = reply.as_json();
    EXPECT_EQ(panel["hash"], description->hash);
    // Every file path contains the hash, so a new description is served under new paths.
    EXPECT_EQ(panel["base"], "/panel/" + description->hash + "/");
    EXPECT_EQ(panel["windows"].size(), 2u);
    EXPECT_EQ(panel["windows"][1]["placements"][0]["module"], 1);
    // The module's elements are the 24 tiles followed by the markers.
    EXPECT_EQ(panel["modules"][0]["elements"].size(), 24u + FakePanel::markers);
    // Unchanged: nothing again.
    const Reply again =
        rig.client().request(http::verb::get, "/api/panel", {}, {{"If-None-Match", reply.fields.at("ETag")}});
    EXPECT_EQ(again.status, 304);
    EXPECT_TRUE(again.body.empty());
    // Every file it names, kept for good; the atlases hold the bitmaps it places.
    std::vector<std::string> names = {"panel.json"};
    for (const auto& module : panel["modules"])
        for (const auto& atlas : module["atlases"]) names.push_back(atlas);
    for (const std::string& name : names) {
        const Reply file = rig.client().get(panel["base"].get<std::string>() + name);
        ASSERT_EQ(file.status, 200) << name;
        // max-age 31536000 s is 365 × 86400, one year, marked immutable: each file sits under its
        // hash and does not change there.
        EXPECT_EQ(file.fields.at("Cache-Control"), "public, max-age=31536000, immutable") << name;
    }
    // names[0] is panel.json, so names[1] is the first atlas listed for module 0.
    const Reply atlas = rig.client().get(panel["base"].get<std::string>() + names[1]);
    const Image image = decode_png(reinterpret_cast<const std::uint8_t*>(atlas.body.data()), atlas.body.size());
    // The bitmap's entry in the picture table gives its place in the atlas, with the x and y
    // coordinates at positions 1 and 2.
    const auto place = panel["modules"][0]["bitmaps"]["picture"][std::to_string(FakePanel::first_colour_bitmap + 3)];
    const int x = place[1], y = place[2];
    // RGBA is stored row by row at four bytes a pixel, so the offset is (y × width + x) × 4. For
    // example, x 2, y 1, width 10 gives 48.
    const std::uint8_t* pixel = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
    // The pixel's red, green and blue bytes are packed as 0xRRGGBB to compare with the fake
    // panel's colour 3.
    EXPECT_EQ((pixel[0] << 16) | (pixel[1] << 8) | pixel[2], static_cast<int>(FakePanel::colour(3)));
    EXPECT_EQ(rig.client().get("/panel/0000000000000000/panel.json").status, 404);
    EXPECT_EQ(rig.client().post("/api/panel", "{}").status, 405);
}

// ---- input ---------------------------------------------------------------------------

TEST(ServerInput, SocketMessagesReachTheQueueAsSent) {
    Rig rig;
    Viewer viewer(rig.port());
    Viewer pedestal(rig.port(), "/ws?window=1");
    // x 12.7 reaches the queue as 12, as the table below expects. The fraction is dropped, not
    // rounded up to 13.
    viewer.send(R"({"type":"mouse","x":12.7,"y":300,"action":"press"})");
    viewer.send(R"({"type":"mouse","x":12,"y":300,"action":"repeat"})");
    viewer.send(R"({"type":"mouse","x":40,"y":310,"action":"drag"})");
    viewer.send(R"({"type":"mouse","x":40,"y":311,"action":"release"})");
    viewer.send(R"({"type":"key","code":"ArrowUp","down":true})");
    viewer.send(R"({"type":"control","command":{"lighting":"night","pause":true}})");
    viewer.round_trip();
    // The pedestal's press carries no window field. Its socket's path alone must tag it as window
    // 1.
    pedestal.send(R"({"type":"mouse","x":5,"y":6,"action":"press"})");
    pedestal.round_trip();
    rig.panel.step();
    const auto& got = rig.panel.received();
    // There are eight inputs: four mouse actions, one key, the two commands of the one control
    // object, and the pedestal's press.
    ASSERT_EQ(got.size(), 8u);
    const struct {
        int window, x, y;
        MouseAction action;
    } mice[] = {{0, 12, 300, MouseAction::press},
                {0, 12, 300, MouseAction::repeat},
                {0, 40, 310, MouseAction::drag},
                {0, 40, 311, MouseAction::release}};
    for (std::size_t i = 0; i < std::size(mice); ++i) {
        ASSERT_EQ(got[i].kind, Input::Kind::mouse);
        EXPECT_EQ(got[i].mouse.window, mice[i].window);
        EXPECT_EQ(got[i].mouse.x, mice[i].x);
        EXPECT_EQ(got[i].mouse.y, mice[i].y);
        EXPECT_EQ(got[i].mouse.action, mice[i].action);
    }
    EXPECT_EQ(got[4].key.code, "ArrowUp");
    EXPECT_TRUE(got[4].key.down);
    // One control object carries several commands; each is its own input.
    EXPECT_EQ(got[5].control.lighting.value_or(""), "night");
    EXPECT_TRUE(got[6].control.paused.value_or(false));
    EXPECT_EQ(got[7].mouse.window, 1);
    EXPECT_EQ(got[7].mouse.x, 5);
}

TEST(ServerInput, BadSocketMessagesAnswerAnErrorAndQueueNothing) {
    Rig rig;
    Viewer viewer(rig.port());
    // Each entry fails a different rule. Cases include: not an object, a missing or non-string
    // type, an unknown type, coordinates outside 0–479 × 0–319, a string or huge number as a
    // coordinate, a missing or unknown action, a window outside 0–1, a key without a plain code,
    // and empty, unknown or out-of-range control commands.
    const char* bad[] = {
        "not json",
        "[1,2]",
        R"({"x":1})",
        R"({"type":42})",
        R"({"type":"launch"})",
        R"({"type":"mouse","x":-1,"y":1,"action":"press"})",
        R"({"type":"mouse","x":480,"y":1,"action":"press"})",
        R"({"type":"mouse","x":1,"y":320,"action":"press"})",
        R"({"type":"mouse","x":1e308,"y":1,"action":"press"})",
        R"({"type":"mouse","x":"1","y":1,"action":"press"})",
        R"({"type":"mouse","x":1,"y":1,"action":"hold"})",
        R"({"type":"mouse","x":1,"y":1})",
        R"({"type":"mouse","x":1,"y":1,"action":"press","window":7})",
        R"({"type":"mouse","x":1,"y":1,"action":"press","window":-1})",
        R"({"type":"key"})",
        R"({"type":"key","code":"../../etc"})",
        R"({"type":"control","command":{}})",
        R"({"type":"control","command":{"lighting":"dusk"}})",
        R"({"type":"control","command":{"scale":1000}})",
        R"({"type":"control","command":{"scale":0}})",
        R"({"type":"control","command":{"pause":"yes"}})",
        R"({"type":"control","command":{"self_destruct":true}})",
        R"({"type":"control","command":{"scenario":"a b"}})",
    };
    for (const char* message : bad) {
        viewer.send(message);
        // Every bad message gets its own error reply instead of closing the socket, so all the
        // entries run over the one connection.
        EXPECT_EQ(viewer.next_text("error")["type"], "error") << message;
    }
    rig.panel.step();
    // Nothing that failed validation may reach the panel's queue.
    EXPECT_TRUE(rig.panel.received().empty());
    // Still open and serving.
    viewer.send(R"({"type":"mouse","x":1,"y":1,"action":"press"})");
    viewer.round_trip();
    rig.panel.step();
    EXPECT_EQ(rig.panel.received().size(), 1u);
}

TEST(ServerInput, HoverAnswersTheHotSpotsCursorAndTooltip) {
    Rig rig;
    Viewer viewer(rig.port());
    Viewer pedestal(rig.port(), "/ws?window=1");
    // The corners 0,0 and 79,79 both hit "Top left", which shows that hot spot covers 0 to 79
    // inclusive. 80,0 falls in the next one. Points outside any hot spot, including 9999 beyond
    // the window, answer cursor −1 with an empty tooltip.
    const struct {
        Viewer* viewer;
        int x, y, cursor;
        const char* tooltip;
    } cases[] = {
        {&viewer, 0, 0, 5, "Top left"},     {&viewer, 79, 79, 5, "Top left"}, {&viewer, 80, 0, 1, "Increase"},
        {&viewer, 200, 40, 2, "Decrease"},  {&viewer, 240, 0, -1, ""},        {&viewer, 0, 80, -1, ""},
        {&pedestal, 10, 10, 5, "Pedestal"}, {&pedestal, 100, 10, -1, ""},     {&viewer, 9999, 0, -1, ""},
    };
    for (const auto& c : cases) {
        // With coordinates, round_trip returns the server's hover answer as JSON.
        const json answer = c.viewer->round_trip(c.x, c.y);
        EXPECT_EQ(answer["cursor"], c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(answer["tooltip"], c.tooltip) << c.x << "," << c.y;
    }
}

TEST(ServerInput, JsonApiQueuesValidInputAndRefusesTheRest) {
    Rig rig;
    Client client = rig.client();
    const struct {
        http::verb verb;
        const char* target;
        const char* body;
        int status;
    } cases[] = {
        {http::verb::post, "/api/mouse", R"({"x":10,"y":20,"action":"press"})", 200},
        {http::verb::post, "/api/mouse", R"({"x":10,"y":20,"action":"drag","window":1})", 200},
        {http::verb::post, "/api/control", R"({"scenario":"approach"})", 200},
        {http::verb::post, "/api/control", R"({"restart":true,"scenario":"cold-and-dark"})", 200},
        {http::verb::post, "/api/control", R"({"source":{"command":"seek","value":75.5}})", 200},
        {http::verb::post, "/api/control", R"({"source":{"command":"play"}})", 200},
        {http::verb::post, "/api/control", R"({"source":{"command":"rewind"}})", 400},
        {http::verb::post, "/api/control", R"({"source":{"command":"speed"}})", 400},
        {http::verb::post, "/api/control", R"({"source":{"command":"speed","value":"fast"}})", 400},
        {http::verb::post, "/api/control", R"({"source":"play"})", 400},
        {http::verb::post, "/api/control", R"({"record":true})", 200},
        {http::verb::post, "/api/control", R"({"record":false})", 200},
        {http::verb::post, "/api/control", R"({"record":"on"})", 400},
        {http::verb::post, "/api/control", R"({"record":1})", 400},
        {http::verb::post, "/api/mouse", R"({"x":10,"y":200,"action":"press","window":1})", 400},
        {http::verb::post, "/api/mouse", "{", 400},
        {http::verb::post, "/api/mouse", "", 400},
        {http::verb::post, "/api/mouse", R"({"x":null,"y":2,"action":"press"})", 400},
        {http::verb::post, "/api/control", R"({"restart":false})", 400},
        {http::verb::post, "/api/control", R"([])", 400},
        {http::verb::get, "/api/mouse", "", 405},
        {http::verb::put, "/api/control", "{}", 405},
        {http::verb::post, "/api/state", "{}", 405},
        {http::verb::delete_, "/", "", 405},
        {http::verb::get, "/ws", "", 426},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client.request(c.verb, c.target, c.body).status, c.status) << c.target << " " << c.body;
    rig.panel.step();
    const auto& got = rig.panel.received();
    // Nine inputs are queued: two mice, "approach", the restart's two commands, seek, play, and
    // record true and false. Every refused request queued nothing.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0].mouse.x, 10);
    EXPECT_EQ(got[0].mouse.y, 20);
    // The second press keeps the window it named and its drag action.
    EXPECT_EQ(got[1].mouse.window, 1);
    EXPECT_EQ(got[1].mouse.action, MouseAction::drag);
    EXPECT_EQ(got[2].control.scenario.value_or(""), "approach");
    // The scenario chosen beside a restart comes first, whatever the object's order.
    EXPECT_EQ(got[3].control.scenario.value_or(""), "cold-and-dark");
    EXPECT_TRUE(got[4].control.restart.value_or(false));
    // The source command keeps its name and its numeric value, so seek arrives with 75.5.
    ASSERT_TRUE(got[5].control.source);
    EXPECT_EQ(got[5].control.source->name, "seek");
    EXPECT_EQ(got[5].control.source->value, 75.5);
    ASSERT_TRUE(got[6].control.source);
    EXPECT_EQ(got[6].control.source->name, "play");
    // record arrives as a real boolean. The string "on" and the number 1 were both refused above.
    EXPECT_EQ(got[7].control.record, true);
    EXPECT_EQ(got[8].control.record, false);
}

TEST(ServerInput, StateCarriesThePanelsStateAndTheViewers) {
    Rig rig;
    Viewer a(rig.port()), b(rig.port());
    a.next_state();
    b.next_state();
    rig.panel.step();
    // /api/state is read after a step, so the frame count it reports is current.
    const json state = rig.client().get("/api/state").as_json();
    // Both socket viewers are counted.
    EXPECT_EQ(state["viewers"], 2);
    EXPECT_EQ(state["frame"], rig.panel.frames());
    EXPECT_TRUE(state.contains("modules"));
    EXPECT_TRUE(state.contains("tokens"));
    // Status messages carry the count too.
    EXPECT_EQ(a.next_text("status")["viewers"], 2);
}

TEST(ServerInput, AFullQueueAnswersBusy) {
    // With the third argument at 2, two presses fill the queue and the third is answered 503 until
    // the panel steps.
    Rig rig({}, {}, 2);
    Client client = rig.client();
    const std::string press = R"({"x":1,"y":1,"action":"press"})";
    EXPECT_EQ(client.post("/api/mouse", press).status, 200);
    EXPECT_EQ(client.post("/api/mouse", press).status, 200);
    EXPECT_EQ(client.post("/api/mouse", press).status, 503);
    // Once the panel has taken the queued presses, there is room again.
    rig.panel.step();  // the panel takes what is queued
    EXPECT_EQ(client.post("/api/mouse", press).status, 200);
}

// ---- the page and paths ----------------------------------------------------------------

TEST(ServerPaths, OnlyTheBuiltInAssetsAreServed) {
    Rig rig;
    Client client = rig.client();
    const struct {
        const char* target;
        int status;
        const char* type;
    } cases[] = {
        {"/", 200, "text/html; charset=utf-8"},
        {"/window/1", 200, "text/html; charset=utf-8"},
        {"/app.js", 200, "text/javascript; charset=utf-8"},
        {"/app.css", 200, "text/css; charset=utf-8"},
        {"/window/2", 404, nullptr},
        {"/window/x", 404, nullptr},
        {"/window/", 404, nullptr},
        {"/index.html", 404, nullptr},
        {"/../etc/passwd", 404, nullptr},
        {"/%2e%2e/%2e%2e/etc/passwd", 404, nullptr},
        {"//etc/passwd", 404, nullptr},
        {"/app.js/../../server/server.cpp", 404, nullptr},
        {"/assets/app.js", 404, nullptr},
        {"/CMakeLists.txt", 404, nullptr},
        {"/proc/self/environ", 404, nullptr},
        {"/app.js%00.png", 404, nullptr},
    };
    // Only the four built-in paths answer. Encoded dots, doubled slashes, NUL bytes and paths that
    // merely look like files are all 404.
    for (const auto& c : cases) {
        const Reply reply = client.get(c.target);
        EXPECT_EQ(reply.status, c.status) << c.target;
        if (c.type) {
            EXPECT_EQ(reply.fields.at("Content-Type"), c.type) << c.target;
        }
    }
    const Reply page = client.get("/");
    EXPECT_NE(page.body.find("<canvas id=\"panel\""), std::string::npos);
    // No "http" substring appears anywhere in the page's body.
    EXPECT_EQ(page.body.find("http"), std::string::npos) << "the page loads nothing from elsewhere";
    // The script builds the socket path with the window query that the server reads.
    EXPECT_NE(client.get("/app.js").body.find("/ws?window="), std::string::npos);
}

// The cockpit's sounds: the names the server was given, each as its file's
// bytes; nothing else under /sounds/, however the path is spelt. The hello
// tells the page which there are.
TEST(ServerPaths, OnlyTheSoundsGivenAreServed) {
    ServerOptions options;
    // Sounds map a name to the file's bytes. Each is served only at /sounds/<name>.wav spelt
    // exactly.
    options.sounds = {{"ten", "RIFF....WAVE ten"}, {"minimums", "RIFF....WAVE minimums"}};
    Rig rig(options);
    Client client = rig.client();
    const Reply ten = client.get("/sounds/ten.wav");
    EXPECT_EQ(ten.status, 200);
    EXPECT_EQ(ten.fields.at("Content-Type"), "audio/wav");
    // The body is the given bytes, unchanged.
    EXPECT_EQ(ten.body, options.sounds.at("ten"));
    EXPECT_EQ(client.get("/sounds/minimums.wav").body, options.sounds.at("minimums"));
    for (const char* target :
         {"/sounds/eleven.wav", "/sounds/ten", "/sounds/ten.WAV", "/sounds/ten.wav/", "/sounds/ten.wav%00", "/sounds/",
          "/sounds/.wav", "/sounds//ten.wav", "/sounds/./ten.wav", "/sounds/../sounds/ten.wav", "/sounds/%2e%2e/app.js",
          "/sounds/..%2fapp.js", "/sounds/../app.js", "/sounds/app.js", "/sounds/%74en.wav", "/sound/ten.wav",
          "/ten.wav"})
        EXPECT_EQ(client.get(target).status, 404) << target;
    Viewer viewer(rig.port());
    // The hello lists the sound names in this order, minimums before ten.
    EXPECT_EQ(viewer.next_text("hello")["sounds"], json({"minimums", "ten"}));
    // A server given none serves none.
    Rig silent;
    // The default rig has no sounds, so even a name served above is not found here.
    EXPECT_EQ(silent.client().get("/sounds/ten.wav").status, 404);
}

// A method a path does not take is refused with the one it takes (Allow),
// whatever answers the path: the API, the description's files, the picture,
// the page.
TEST(ServerPaths, ARefusedMethodNamesTheOneThePathTakes) {
    Rig rig;
    Client client = rig.client();
    const struct {
        http::verb verb;
        const char* target;
        const char* allow;
    } cases[] = {
        {http::verb::get, "/api/mouse", "POST"}, {http::verb::put, "/api/control", "POST"},
        {http::verb::post, "/api/state", "GET"}, {http::verb::put, "/api/windows", "GET"},
        {http::verb::post, "/api/panel", "GET"}, {http::verb::post, "/panel/0123456789abcdef/panel.json", "GET"},
        {http::verb::post, "/panel.png", "GET"}, {http::verb::delete_, "/window/1", "GET"},
        {http::verb::post, "/app.js", "GET"},    {http::verb::post, "/sounds/ten.wav", "GET"},
    };
    for (const auto& c : cases) {
        // POST requests carry a "{}" body. The other methods send none.
        const Reply reply = client.request(c.verb, c.target, c.verb == http::verb::post ? "{}" : "");
        EXPECT_EQ(reply.status, 405) << c.target;
        // A missing Allow field is read as empty, so the check fails with the path named instead
        // of throwing from at().
        EXPECT_EQ(reply.fields.count("Allow") ? reply.fields.at("Allow") : "", c.allow) << c.target;
    }
}

TEST(ServerPaths, SocketsForMissingWindowsAreRefused) {
    Rig rig;
    // For each of these, the handshake is refused and the Viewer constructor throws system_error.
    for (const char* target : {"/ws?window=2", "/ws?window=-1", "/ws?window=abc"}) {
        EXPECT_THROW(Viewer(rig.port(), target), boost::system::system_error) << target;
    }
    Viewer ok(rig.port(), "/ws?window=1");
    EXPECT_EQ(ok.next_text("hello")["window"], 1);
}

// ---- limits ------------------------------------------------------------------------------

TEST(ServerLimits, RequestsOverTheLimitsAreRefused) {
    ServerOptions options;
    // The body is capped at 4096 bytes and the header at 8 fields.
    options.max_request_bytes = 4096;
    options.max_header_fields = 8;
    Rig rig(options);
    Client client = rig.client();
    std::vector<std::pair<std::string, std::string>> many;
    // Nine extra fields are one more than the cap of 8.
    for (int i = 0; i < 9; ++i) many.emplace_back("X-Field-" + std::to_string(i), "1");
    const struct {
        const char* what;
        // Each reply is fetched as the array is built, in the order listed, before the loop checks
        // them.
        Reply reply;
        int status;
    } cases[] = {
        {"body over the limit", client.post("/api/mouse", std::string(5000, ' ')), 413},
        {"declared body over the limit",
         client.raw("POST /api/mouse HTTP/1.1\r\nHost: HOST\r\nContent-Length: 999999999\r\n\r\n{}"), 413},
        {"header over the limit", client.request(http::verb::get, "/", "", {{"X-Big", std::string(5000, 'a')}}), 431},
        {"too many header fields", client.request(http::verb::get, "/", "", many), 431},
        {"header fields at the limit", client.request(http::verb::get, "/", "", {many.begin(), many.begin() + 6}), 200},
        {"body within the limit", client.post("/api/mouse", R"({"x":1,"y":1,"action":"press"})"), 200},
    };
    // Six extra fields still pass with 200, while nine get 431.
    for (const auto& c : cases) EXPECT_EQ(c.reply.status, c.status) << c.what;
}

TEST(ServerLimits, ViewersBeyondTheLimitAreRefusedAndTheirPlacesFreed) {
    ServerOptions options;
    // Only two sockets may be open at once.
    options.max_viewers = 2;
    Rig rig(options);
    auto a = std::make_unique<Viewer>(rig.port());
    Viewer b(rig.port());
    a->next_state();
    b.next_state();
    // A third socket is refused during its handshake, while plain pages keep answering.
    EXPECT_THROW(Viewer(rig.port()), boost::system::system_error);
    EXPECT_EQ(rig.client().get("/").status, 200) << "pages are still served";
    // Destroying a closes its socket, but the server notices only when it next uses that socket.
    a.reset();
    // The server notices the closed socket when it next writes or reads there; a
    // new frame makes it write. Bounded: a few frames at most.
    std::optional<Viewer> c;
    // Each step makes the server write to every viewer, so a's place frees after a few frames. b
    // reads each state so that it never falls behind.
    for (int attempt = 0; attempt < 50 && !c; ++attempt) {
        rig.panel.step();
        b.next_state();
        try {
            c.emplace(rig.port());
        } catch (const boost::system::system_error&) {
        }
    }
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->next_text("hello")["window"], 0);
}

TEST(ServerLimits, OversizedOrBinaryMessagesCloseOnlyThatSocket) {
    ServerOptions options;
    // Messages are capped at 256 bytes. The 300-character pad is over the cap on its own.
    options.max_message_bytes = 256;
    Rig rig(options);
    Viewer other(rig.port());
    other.next_state();
    for (int variant = 0; variant < 2; ++variant) {
        Viewer viewer(rig.port());
        viewer.next_state();
        if (variant == 0)
            viewer.send(R"({"type":"hover","pad":")" + std::string(300, 'x') + "\"}");
        else
            viewer.send_binary("\x01\x02\x03");
        bool closed = false;
        // next() gives nothing once the socket has closed. The loop reads at most 100 messages
        // while waiting for that.
        for (int i = 0; i < 100 && !closed; ++i) closed = !viewer.next().has_value();
        EXPECT_TRUE(closed) << "variant " << variant;
    }
    // Hovering at 0,0 still answers "Top left"'s cursor 5, so only the offending sockets were
    // closed.
    EXPECT_EQ(other.round_trip(0, 0)["cursor"], 5) << "the other viewer is still served";
}

TEST(ServerLimits, IdleConnectionsAreClosed) {
    ServerOptions options;
    // Connections idle for more than one second are dropped.
    options.idle_seconds = 1;
    Rig rig(options);
    // A connection that sends half a request and then nothing: closed without an
    // answer well before the client's own safety deadline.
    const Reply reply = rig.client().raw("GET / HTTP/1.1\r\nHost: HOST\r\n");
    // Status 0 means the client got no answer before the connection closed.
    EXPECT_EQ(reply.status, 0);
    // A fresh connection is still served after the idle one was dropped.
    EXPECT_EQ(rig.client().get("/").status, 200);
}

// ---- a barrage of malformed input ---------------------------------------------------------

TEST(ServerBarrage, MalformedRequestsAndMessagesLeaveTheServerServing) {
    Rig rig;
    Client client = rig.client();
    const std::vector<std::string> fixed = {
        "\r\n\r\n",
        "GET\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "GET / HTTP/1.1\r\nHost x\r\n\r\n",
        "GARBAGE /api/state HTTP/1.1\r\nHost: HOST\r\n\r\n",
        "POST /api/mouse HTTP/1.1\r\nHost: HOST\r\nContent-Length: -5\r\n\r\n",
        "POST /api/mouse HTTP/1.1\r\nHost: HOST\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
        "POST /api/mouse HTTP/1.1\r\nHost: HOST\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n{}\r\n0\r\n\r\n",
        "POST /api/mouse HTTP/1.1\r\nHost: HOST\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\n",
        "GET /ws HTTP/1.1\r\nHost: HOST\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
        "GET /ws HTTP/1.1\r\nHost: HOST\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 99\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
        std::string("GET /\0 HTTP/1.1\r\nHost: HOST\r\n\r\n", 27),
        "POST /api/control HTTP/1.1\r\nHost: HOST\r\nContent-Length: 14\r\n\r\n{\"scale\":1e999}",
        "POST /api/control HTTP/1.1\r\nHost: HOST\r\nContent-Length: 16\r\n\r\n{\"scale\":\"NaN\"}x",
    };
    for (const auto& request : fixed) {
        const Reply reply = client.raw(request);
        // Each malformed request either closes with no answer (status 0) or gets an error status
        // of 400 or more. None is accepted.
        EXPECT_TRUE(reply.status == 0 || reply.status >= 400) << request;
    }
    // A fixed seed sends the same bytes on every run, so a failing case number can be repeated.
    std::mt19937 random(20261212);
    for (int i = 0; i < 150; ++i) {
        // Lengths run from 1 to 600 bytes of any byte value.
        std::string bytes(1 + random() % 600, '\0');
        for (char& c : bytes) c = static_cast<char>(random() % 256);
        // Every third case wraps its bytes as a POST body with a correct Content-Length, so they
        // get past the HTTP parser to the JSON handling.
        if (i % 3 == 0)
            bytes = "POST /api/mouse HTTP/1.1\r\nHost: HOST\r\nContent-Length: " + std::to_string(bytes.size()) +
                    "\r\n\r\n" + bytes;
        const Reply reply = client.raw(bytes);
        EXPECT_TRUE(reply.status == 0 || reply.status >= 400) << "case " << i;
    }
    Viewer viewer(rig.port());
    viewer.next_state();
    for (int i = 0; i < 150; ++i) {
        std::string text(1 + random() % 200, ' ');
        // 32 + 0…94 keeps each character printable, from space to tilde.
        for (char& c : text) c = static_cast<char>(32 + random() % 95);
        // Half of the messages start as a mouse message and then trail off into random text.
        if (i % 2 == 0) text = R"({"type":"mouse","x":)" + text;
        viewer.send(text);
        // Each message must draw an error reply before the next is sent.
        viewer.next_text("error");
    }
    rig.panel.step();
    // None of the 300 random inputs reached the queue.
    EXPECT_TRUE(rig.panel.received().empty());
    EXPECT_EQ(client.get("/").status, 200);
    EXPECT_EQ(client.get("/api/state").status, 200);
    // The stream goes on with a change message, so the viewer's socket survived the barrage.
    EXPECT_EQ(viewer.next_state().kind, StateKind::changes);
}

// ---- life ----------------------------------------------------------------------------------

TEST(ServerLife, StopsWithViewersConnectedAndFramesComing) {
    // The rig is on the heap so it can be destroyed while both viewers are still connected.
    auto rig = std::make_unique<Rig>();
    Viewer a(rig->port()), b(rig->port());
    a.next_state();
    rig->panel.step();
    rig->server.stop();
    rig->panel.step();  // publishing after the stop reaches no one and does not fail
    // Calling stop a second time must also return normally.
    rig->server.stop();
    rig.reset();
    bool closed = false;
    // b sees its socket close within 100 reads after the rig is gone.
    for (int i = 0; i < 100 && !closed; ++i) closed = !b.next().has_value();
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace corvane::server::testing

// Who the server answers and how fairly, against a fake panel on loopback:
// Host, Origin and content type; the pairing code and read-only viewers from
// "elsewhere" (a second loopback address the server is told to count as
// another machine); HEAD; close codes; error lines cut to size; a viewer that
// does not read dropped; a flood beside another viewer's clicks; pictures
// made one at a time beside a viewer.
#include <gtest/gtest.h>

#include <iostream>
#include <thread>

#include "tests/server_support.hpp"

namespace corvane::server::testing {
namespace {

// Checks whom the server answers, and how fairly, using a Rig (a fake panel behind a server on a
// free loopback port) and the Client and Viewer helpers. A test sends requests or socket messages,
// then compares statuses, JSON error fields or socket replies. Where input matters, it calls
// rig.panel.step() so the panel takes what the server queued, then counts rig.panel.received().
// The paired() rigs also set a pairing code, a read-only flag and the address counted as another
// machine. This body is a valid mouse press, reused wherever an accepted or refused click is
// needed.
const std::string press = R"({"x":1,"y":1,"action":"press"})";

// A WebSocket handshake by hand, so a refusal's status can be read.
std::string upgrade(const std::string& target, const std::string& fields) {
    // Client::raw replaces each "HOST" with the server's own host:port. Every entry in `fields`
    // must end in CRLF, because only the one blank line that ends the header block is added here.
    return "GET " + target +
           " HTTP/1.1\r\nHost: HOST\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
           fields + "\r\n";
}

// ---- Host, Origin and content type -------------------------------------------------------

TEST(ServerAccess, HostOriginAndContentTypeDecideWhoIsAnswered) {
    Rig rig;
    Client client = rig.client();
    const std::string port = std::to_string(rig.port());
    const std::string own = own_origin(rig.port());
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // In Client::request an empty value erases the field, so {"Host",""} sends no Host and
    // {"Content-Type",""} sends no content type.
    const struct {
        const char* what;
        http::verb verb;
        std::string target, body;
        Fields fields;
        int status;
    } cases[] = {
        {"own host", http::verb::get, "/api/state", "", {}, 200},
        {"localhost", http::verb::get, "/api/state", "", {{"Host", "LocalHost:" + port}}, 200},
        {"a rebinding name", http::verb::get, "/api/state", "", {{"Host", "evil.example:" + port}}, 403},
        {"another port", http::verb::get, "/api/state", "", {{"Host", "127.0.0.1:1"}}, 403},
        {"no port (80)", http::verb::get, "/api/state", "", {{"Host", "127.0.0.1"}}, 403},
        {"no Host", http::verb::get, "/", "", {{"Host", ""}}, 403},
        {"a page's own post", http::verb::post, "/api/mouse", press, {{"Origin", own}}, 200},
        {"a tool's post (no Origin)", http::verb::post, "/api/mouse", press, {}, 200},
        {"JSON with a charset",
         http::verb::post,
         "/api/mouse",
         press,
         {{"Content-Type", "Application/JSON; charset=utf-8"}},
         200},
        {"another site's page", http::verb::post, "/api/mouse", press, {{"Origin", "http://evil.example"}}, 403},
        {"a sandboxed page", http::verb::post, "/api/control", R"({"pause":true})", {{"Origin", "null"}}, 403},
        {"another origin of this machine",
         http::verb::post,
         "/api/mouse",
         press,
         {{"Origin", "http://localhost:" + port}},
         403},
        {"https of the same host",
         http::verb::post,
         "/api/mouse",
         press,
         {{"Origin", "https://127.0.0.1:" + port}},
         403},
        {"text/plain (no preflight)", http::verb::post, "/api/mouse", press, {{"Content-Type", "text/plain"}}, 415},
        {"a form",
         http::verb::post,
         "/api/control",
         R"({"pause":true})",
         {{"Content-Type", "application/x-www-form-urlencoded"}},
         415},
        {"no content type", http::verb::post, "/api/mouse", press, {{"Content-Type", ""}}, 415},
    };
    // Counts the POSTs expected to get 200; each one queues one input. Here that is three: the
    // page's own post, the tool's post and the JSON with a charset.
    int accepted = 0;
    for (const auto& c : cases) {
        const Reply reply = client.request(c.verb, c.target, c.body, c.fields);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // Every refusal, whatever its status, must carry a JSON body with an "error" member.
        if (c.status >= 400) {
            EXPECT_TRUE(reply.as_json().contains("error")) << c.what << ": " << reply.body;
        }
        if (c.status == 200 && c.verb == http::verb::post) ++accepted;
    }
    // One step lets the panel take what was queued, so the count must equal `accepted` (3). Any
    // refused post that still reached the queue would raise it.
    rig.panel.step();
    EXPECT_EQ(rig.panel.received().size(), static_cast<std::size_t>(accepted)) << "only accepted input is queued";

    // The socket: only from the panel's own page.
    const struct {
        const char* what;
        std::string origin;
        int status;
    } sockets[] = {
        {"own page", "Origin: " + own + "\r\n", 101},
        {"no Origin", "", 403},
        {"another site", "Origin: http://evil.example\r\n", 403},
        {"another port", "Origin: http://127.0.0.1:1\r\n", 403},
    };
    // Unlike the HTTP posts, where a missing Origin is allowed, a socket upgrade with no Origin is
    // refused; only the page's exact origin gets 101.
    for (const auto& s : sockets) EXPECT_EQ(client.raw(upgrade("/ws", s.origin)).status, s.status) << s.what;
    // A Viewer handshakes in its constructor, so a refused upgrade surfaces as a thrown Beast
    // system_error.
    EXPECT_THROW(Viewer(rig.port(), "/ws", std::nullopt, "", "http://evil.example"), boost::system::system_error);
    Viewer viewer(rig.port());
    // A viewer on this machine is told in its hello that it may act.
    EXPECT_EQ(viewer.next_text("hello")["read_only"], false);
}

// ---- the pairing code ------------------------------------------------------------------------

constexpr const char* elsewhere = "127.0.0.2";  // counted as another machine
constexpr const char* code = "pair-1234";

Rig paired(bool read_only = false, std::string with_code = code) {
    ServerOptions options;
    options.code = std::move(with_code);
    options.read_only = read_only;
    options.remote_addresses = {elsewhere};
    return Rig(options);
}

TEST(ServerAccess, ViewersFromElsewhereNeedThePairingCode) {
    Rig rig = paired();
    Client remote(rig.port(), elsewhere);
    const std::string origin = "Origin: " + own_origin(rig.port()) + "\r\n";
    using Fields = std::vector<std::pair<std::string, std::string>>;
    // Each Reply is taken while the array is built, in order, before any check. So both clicks
    // have already reached the server when the panel steps below.
    const struct {
        const char* what;
        Reply reply;
        int status;
    } cases[] = {
        {"the page without the code", remote.get("/"), 401},
        {"a file without the code", remote.get("/app.js"), 401},
        {"the state without the code", remote.get("/api/state"), 401},
        {"a wrong code", remote.get("/?code=pair-1235"), 401},
        {"a code's prefix", remote.get("/?code=pair"), 401},
        {"a click without the code", remote.post("/api/mouse", press), 401},
        {"the socket without the code", remote.raw(upgrade("/ws", origin)), 401},
        {"the page with the code", remote.get("/?code=pair-1234"), 200},
        {"a file with the page's cookie",
         remote.request(http::verb::get, "/app.js", "", Fields{{"Cookie", "a=1; corvane_code=pair-1234"}}), 200},
        {"a click with the code field",
         remote.request(http::verb::post, "/api/mouse", press, Fields{{"X-Corvane-Code", code}}), 200},
        {"the socket with the code", remote.raw(upgrade("/ws?code=pair-1234", origin)), 101},
        {"this machine without the code", rig.client().get("/api/state"), 200},
    };
    // Every refusal from elsewhere is 401. The code may come as a query, a cookie or the
    // X-Corvane-Code field, and a request from this machine needs none.
    for (const auto& c : cases) EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
    // The page keeps the code for the browser's session: a cookie that scripts cannot read.
    const Reply page = remote.get("/?code=pair-1234");
    EXPECT_EQ(page.fields.at("Set-Cookie"), "corvane_code=pair-1234; Path=/; HttpOnly; SameSite=Strict");
    // A wrong code earns no cookie, so it cannot be kept for the session.
    EXPECT_EQ(remote.get("/?code=pair-1235").fields.count("Set-Cookie"), 0u);
    rig.panel.step();
    // Of the two clicks from elsewhere, only the one carrying the code field was queued, hence
    // exactly 1.
    EXPECT_EQ(rig.panel.received().size(), 1u) << "only the click with the code";

    // Without a code, nobody from elsewhere is served at all.
    Rig alone = paired(false, "");
    // With no pairing code set, a remote request is refused even when it carries an empty code,
    // while this machine is still served.
    EXPECT_EQ(Client(alone.port(), elsewhere).get("/?code=").status, 401);
    EXPECT_EQ(alone.client().get("/").status, 200);
}

TEST(ServerAccess, ReadOnlyViewersFromElsewhereWatchButCannotAct) {
    Rig rig = paired(true);
    Client remote(rig.port(), elsewhere);
    // The code travels in the socket's target, since a browser's WebSocket cannot add header
    // fields.
    Viewer watcher(rig.port(), "/ws?code=pair-1234", std::nullopt, elsewhere);
    EXPECT_EQ(watcher.next_text("hello")["read_only"], true);
    // Takes the first full state, so the later next_state() sees the frame the pilot's click
    // causes.
    watcher.next_state();
    const struct {
        const char* what;
        std::string message;
    } actions[] = {
        {"a click", R"({"type":"mouse","x":1,"y":1,"action":"press"})"},
        {"a key", R"({"type":"key","code":"KeyG"})"},
        {"a control", R"({"type":"control","command":{"pause":true}})"},
    };
    // Each action is answered with an error naming read-only, and the socket stays open for the
    // next one.
    for (const auto& a : actions) {
        watcher.send(a.message);
        EXPECT_NE(watcher.next_text("error")["message"].get<std::string>().find("read-only"), std::string::npos)
            << a.what;
    }
    EXPECT_EQ(watcher.round_trip(0, 0)["type"], "hover") << "watching includes the hover answers";
    // The code is right here, so the click is refused as forbidden (403) rather than
    // unauthenticated (401); reading the state is still allowed.
    EXPECT_EQ(remote.request(http::verb::post, "/api/mouse", press, {{"X-Corvane-Code", code}}).status, 403);
    EXPECT_EQ(remote.request(http::verb::get, "/api/state", "", {{"X-Corvane-Code", code}}).status, 200);
    // This machine's viewers still fly.
    Viewer pilot(rig.port());
    EXPECT_EQ(pilot.next_text("hello")["read_only"], false);
    EXPECT_EQ(rig.client().post("/api/mouse", press).status, 200);
    rig.panel.step();
    // Only the pilot's click reached the panel; none of the watcher's three actions did.
    EXPECT_EQ(rig.panel.received().size(), 1u);
    // next_state() throws if a change's base is not the sequence the watcher holds, so this also
    // checks that no step was skipped.
    EXPECT_EQ(watcher.next_state().kind, StateKind::changes) << "the watcher sees the pilot's frames";
}

// ---- protocol details ----------------------------------------------------------------------

TEST(ServerProtocol, HeadAnswersTheFieldsWithoutABody) {
    Rig rig;
    // Two requests on one connection: the GET's answer must start right after
    // the HEAD's fields, or a keep-alive client would misread it.
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.expires_after(safety);
    connect_from(stream.socket(), rig.port(), "");
    const std::string host = own_host(rig.port());
    // Three pipelined requests; the last asks the server to close, so the read loop below ends on
    // end of stream rather than at the safety deadline.
    const std::string requests = "HEAD / HTTP/1.1\r\nHost: " + host +
                                 "\r\n\r\nHEAD /api/state HTTP/1.1\r\nHost: " + host +
                                 "\r\n\r\nGET /api/windows HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
    net::write(stream, net::buffer(requests));
    std::string bytes;
    beast::error_code ec;
    // Reads until an error, which is normally end of stream once the server closes after the GET.
    for (char chunk[4096]; !ec;) bytes.append(chunk, stream.read_some(net::buffer(chunk), ec));
    const auto first = bytes.find("\r\n\r\n");
    // `first` ends the first HEAD's fields and `second` ends the second HEAD's fields. Any body
    // bytes after a HEAD would push the next status line off these offsets.
    const auto second = bytes.find("\r\n\r\n", first + 4);
    ASSERT_NE(second, std::string::npos) << bytes;
    EXPECT_EQ(bytes.compare(0, 15, "HTTP/1.1 200 OK"), 0) << bytes;
    // The HEAD's Content-Length is that of the GET it mirrors, taken from the page asset's size.
    EXPECT_NE(bytes.substr(0, first).find("Content-Length: " + std::to_string(find_asset("/")->size)),
              std::string::npos)
        << "the GET's length";
    EXPECT_EQ(bytes.compare(first + 4, 15, "HTTP/1.1 200 OK"), 0) << "the next answer follows the fields at once";
    EXPECT_EQ(bytes.compare(second + 4, 15, "HTTP/1.1 200 OK"), 0);
    // What follows the last blank line is the GET's body, compared with a fresh GET's body.
    EXPECT_EQ(bytes.substr(bytes.rfind("\r\n\r\n") + 4), rig.client().get("/api/windows").body);
}

TEST(ServerProtocol, CloseCodesOutsideTheProtocolsRangeFailTheConnection) {
    Rig rig;
    const struct {
        std::uint16_t sent;
        int answered;
    } cases[] = {
        {1000, 1000}, {1001, 1001},  {3000, 3000}, {4999, 4999},  // valid: echoed
        {5000, 1002}, {65535, 1002}, {999, 1002},  {1005, 1002}, {2999, 1002},
    };
    for (const auto& c : cases) {
        Viewer viewer(rig.port());
        // Reads a state first, so the viewer is fully served before it closes.
        viewer.next_state();
        EXPECT_EQ(viewer.close_with(c.sent), c.answered) << "close code " << c.sent;
    }
    // After nine closes, some of them failed, the server still answers a new viewer.
    Viewer still(rig.port());
    EXPECT_EQ(still.round_trip()["type"], "hover");
}

TEST(ServerProtocol, ErrorLinesQuoteAHugeFieldBrieflyWithItsSize) {
    ServerOptions options;
    // The limits are raised to 1 MiB so the 200000-byte key passes the size checks and reaches
    // command parsing, whose error line is under test.
    options.max_request_bytes = 1 << 20;
    options.max_message_bytes = 1 << 20;
    Rig rig(options);
    const std::string key(200000, 'k');
    const Reply reply = rig.client().post("/api/control", "{\"" + key + "\":1}");
    EXPECT_EQ(reply.status, 400);
    const std::string error = reply.as_json()["error"];
    // The field is cut: the line stays under 120 bytes and says "(200000 bytes)" instead of
    // quoting it whole.
    EXPECT_LT(error.size(), 120u) << error;
    EXPECT_NE(error.find("(200000 bytes)"), std::string::npos) << error;
    EXPECT_NE(error.find("is not a control command"), std::string::npos) << error;
    Viewer viewer(rig.port());
    // The same cutting holds for an error sent back over the socket.
    viewer.send(R"({"type":"control","command":{")" + key + "\":1}}");
    EXPECT_LT(viewer.next_text("error")["message"].get<std::string>().size(), 120u);
    // A short field is quoted whole.
    EXPECT_EQ(rig.client().post("/api/control", R"({"zoom":1})").as_json()["error"],
              "\"zoom\" is not a control command");
}

// ---- fair serving ----------------------------------------------------------------------------

TEST(ServerFairness, AViewerThatDoesNotReadIsDropped) {
    ServerOptions options;
    // A one-second write timeout and a 4096-byte send buffer make a stalled viewer time out soon.
    options.write_timeout_seconds = 1;
    options.viewer_send_buffer = 4096;
    FakePanel::Options panel;
    // Every message is large, so the stalled viewer's small windows fill within a few frames.
    panel.every_tile = true;  // every message is large
    Rig rig(options, panel);
    Viewer reader(rig.port());
    // It sends (hover questions) but never reads, with a small window.
    Viewer stalled(rig.port(), "/ws", 4096);
    reader.next_state();
    const auto start = std::chrono::steady_clock::now();
    bool dropped = false;
    // Bounded at 2000 rounds of 5 ms (about 10 s plus step time) before the test gives up.
    for (int i = 0; i < 2000 && !dropped; ++i) {
        rig.panel.step();
        // Every fifth round the stalled viewer asks a hover question, so the server has answers it
        // cannot deliver.
        if (i % 5 == 0) stalled.send(R"({"type":"hover","x":1,"y":1})");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // One viewer left means only the reader is still connected.
        dropped = rig.server.viewers() == 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "a viewer that does not read was dropped after " << seconds << " s (write timeout 1 s)\n";
    EXPECT_TRUE(dropped);
    EXPECT_EQ(reader.round_trip()["type"], "hover") << "the reader is still served";
}

TEST(ServerFairness, AFloodFillsOnlyItsOwnShareOfTheInputQueue) {
    Rig rig;
    Viewer flooder(rig.port()), clicker(rig.port());
    clicker.next_state();
    constexpr int flood = 3000, clicks = 50;
    // The flood runs on its own thread, so its 3000 keys arrive in between the clicker's messages.
    std::thread flooding([&] {
        for (int i = 0; i < flood; ++i) flooder.send(R"({"type":"key","code":"KeyG"})");
    });
    int answered = 0;
    for (int i = 0; i < clicks; ++i) {
        clicker.send(R"({"type":"mouse","x":2,"y":2,"action":"press"})");
        // The hover answer comes after the click was queued or refused.
        auto answer = clicker.round_trip();
        (void)answer;
        // The panel steps after every tenth click (5 times in 50), the rest of the time leaving
        // the queue to the flood.
        if (i % 10 == 9) rig.panel.step();  // the panel takes what is queued, as at each frame
    }
    flooding.join();
    rig.panel.step();
    for (const auto& input : rig.panel.received())
        if (input.kind == Input::Kind::mouse) ++answered;
    std::cout << "clicks answered beside a flood of " << flood << " keys: " << answered << " of " << clicks << "\n";
    // All 50 clicks must reach the panel: the 3000 keys fill only the flooder's share of the
    // queue.
    EXPECT_EQ(answered, clicks);
}

}  // namespace
}  // namespace corvane::server::testing

// Sections: request checks shared by HTTP and WebSocket; viewer sessions (one
// WebSocket each: JSON texts and the element-state stream); HTTP sessions and
// routes; the listener and the server's life.
#include "server/server.hpp"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <charconv>
#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <variant>

namespace corvane::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;

namespace {

constexpr std::size_t max_queued_texts = 32;  // answers and status messages waiting for a viewer
constexpr auto status_period = std::chrono::milliseconds(500);

// ---- request checks ---------------------------------------------------------------

using Parsed = std::variant<std::vector<Input>, std::string>;  // inputs, or the error to answer

std::optional<int> pixel(const json& value, int limit) {
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    // NaN, infinities and huge values never reach an integer conversion.
    if (!std::isfinite(v) || v < 0 || v >= limit) return std::nullopt;
    return static_cast<int>(std::floor(v));
}

std::optional<int> window_index(const json& value, std::size_t count) {
    if (!value.is_number_integer()) return std::nullopt;
    const auto v = value.get<std::int64_t>();
    if (v < 0 || static_cast<std::size_t>(v) >= count) return std::nullopt;
    return static_cast<int>(v);
}

Parsed parse_mouse(const json& body, const std::vector<WindowInfo>& windows, int default_window) {
    if (!body.is_object()) return std::string("a mouse action is a JSON object");
    int window = default_window;
    if (body.contains("window")) {
        auto w = window_index(body["window"], windows.size());
        if (!w) return std::string("\"window\" names no window");
        window = *w;
    }
    const auto& info = windows[static_cast<std::size_t>(window)];
    auto x = body.contains("x") ? pixel(body["x"], info.width) : std::nullopt;
    auto y = body.contains("y") ? pixel(body["y"], info.height) : std::nullopt;
    if (!x || !y) return std::string("\"x\" and \"y\" must be panel pixels inside the window");
    if (!body.contains("action") || !body["action"].is_string())
        return std::string("\"action\" must be press, repeat, release, drag or wheel");
    auto action = mouse_action_from(body["action"].get<std::string>());
    if (!action) return std::string("\"action\" must be press, repeat, release, drag or wheel");
    Input input;
    input.kind = Input::Kind::mouse;
    input.mouse = {window, *x, *y, *action};
    if (*action == MouseAction::repeat && body.contains("held_ms")) {
        // A held knob: how long it has been held now and at the viewer's last
        // repeat; the panel makes the steps the host's rule puts between them.
        const auto& held = body["held_ms"];
        const json since = body.contains("since_ms") ? body["since_ms"] : json(0);
        if (!held.is_number() || !since.is_number() || !(since.get<double>() >= 0) ||
            !(held.get<double>() >= since.get<double>()) || !(held.get<double>() <= longest_hold_ms))
            return std::string("\"held_ms\" and \"since_ms\" must be 0 <= since_ms <= held_ms <= 3600000");
        input.mouse.held_ms = held.get<double>();
        input.mouse.since_ms = since.get<double>();
    }
    if (*action == MouseAction::wheel) {
        const json notches = body.contains("notches") ? body["notches"] : json();
        const auto bound = std::to_string(max_wheel_notches);
        if (!notches.is_number_integer() || notches.get<std::int64_t>() == 0 ||
            std::abs(notches.get<std::int64_t>()) > max_wheel_notches)
            return "\"notches\" must be a whole number from -" + bound + " to " + bound + ", not 0";
        input.mouse.notches = static_cast<int>(notches.get<std::int64_t>());
    }
    return std::vector<Input>{input};
}

bool plain_word(const std::string& text, std::size_t max_length) {
    if (text.empty() || text.size() > max_length) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

// A control object: any of scenario, lighting, pause, restart and source; one
// input each, in that order whatever the object's order, so a restart starts the
// scenario chosen beside it.
Parsed parse_control(const json& body) {
    if (!body.is_object() || body.empty()) return std::string("a control command is a non-empty JSON object");
    for (const auto& [key, value] : body.items())
        if (key != "scenario" && key != "lighting" && key != "pause" && key != "restart" && key != "source" &&
            key != "displays" && key != "panel_lighting" && key != "systems")
            return "\"" + key + "\" is not a control command";
    std::vector<Input> inputs;
    auto add = [&](auto set) {
        Input input;
        input.kind = Input::Kind::control;
        set(input.control);
        inputs.push_back(std::move(input));
    };
    auto bad = [](const char* key) { return "the value of \"" + std::string(key) + "\" is out of bounds"; };
    if (body.contains("scenario")) {
        const auto& v = body["scenario"];
        if (!v.is_string() || !plain_word(v.get<std::string>(), 64)) return bad("scenario");
        add([&](ControlInput& c) { c.scenario = v.get<std::string>(); });
    }
    for (const char* key : {"displays", "panel_lighting"}) {
        if (!body.contains(key)) continue;
        const auto& v = body[key];
        if (!v.is_number() || !(v.get<double>() >= 0 && v.get<double>() <= 1)) return bad(key);
        const bool displays = key == std::string_view("displays");
        add([&](ControlInput& c) { (displays ? c.displays : c.panel_lighting) = v.get<double>(); });
    }
    if (body.contains("systems")) {
        const auto& v = body["systems"];
        if (!v.is_string() || !plain_word(v.get<std::string>(), 16)) return bad("systems");
        add([&](ControlInput& c) { c.systems = v.get<std::string>(); });
    }
    if (body.contains("lighting")) {
        const auto& v = body["lighting"];
        if (v != "day" && v != "night") return bad("lighting");
        add([&](ControlInput& c) { c.lighting = v.get<std::string>(); });
    }
    if (body.contains("pause")) {
        const auto& v = body["pause"];
        if (!v.is_boolean()) return bad("pause");
        add([&](ControlInput& c) { c.paused = v.get<bool>(); });
    }
    if (body.contains("restart")) {
        if (body["restart"] != true) return bad("restart");
        add([](ControlInput& c) { c.restart = true; });
    }
    if (body.contains("source")) {
        // {"command": "play" | "pause" | "speed" | "seek", "value": x}; the source
        // itself judges the value (a speed it cannot play, a time past the end).
        const auto& v = body["source"];
        if (!v.is_object() || !v.contains("command") || !v["command"].is_string()) return bad("source");
        const auto name = v["command"].get<std::string>();
        if (name != "play" && name != "pause" && name != "speed" && name != "seek") return bad("source");
        double value = 0;
        if (v.contains("value")) {
            if (!v["value"].is_number() || !std::isfinite(v["value"].get<double>())) return bad("source");
            value = v["value"].get<double>();
        } else if (name == "speed" || name == "seek") {
            return bad("source");
        }
        add([&](ControlInput& c) { c.source = SourceCommand{name, value}; });
    }
    return inputs;
}

Parsed parse_key(const json& body) {
    if (!body.is_object() || !body.contains("code") || !body["code"].is_string() ||
        !plain_word(body["code"].get<std::string>(), 32))
        return std::string("a key needs a \"code\"");
    Input input;
    input.kind = Input::Kind::key;
    input.key.code = body["code"].get<std::string>();
    input.key.down = !body.contains("down") || body["down"] != false;
    return std::vector<Input>{input};
}

// Queues every input; the error to answer when the panel's queue is full.
std::optional<std::string> queue_all(PanelLink& link, std::vector<Input>& inputs) {
    for (auto& input : inputs)
        if (!link.push_input(std::move(input))) return "the panel is busy; input dropped";
    return std::nullopt;
}

struct Target {
    std::string path;
    std::string query;
};
Target split_target(beast::string_view target) {
    const auto q = target.find('?');
    if (q == beast::string_view::npos) return {std::string(target), {}};
    return {std::string(target.substr(0, q)), std::string(target.substr(q + 1))};
}

// The value of `name=` in a query string as a small integer.
std::optional<int> query_int(const std::string& query, const std::string& name) {
    std::size_t start = 0;
    while (start <= query.size()) {
        const auto end = std::min(query.find('&', start), query.size());
        const auto part = query.substr(start, end - start);
        if (part.rfind(name + "=", 0) == 0) {
            const auto digits = part.substr(name.size() + 1);
            int value = 0;
            auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
            return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The window a page or socket is for: "/window/N" or "?window=N"; -1 when it names none.
int window_of(const Target& target, std::size_t count) {
    int window = 0;
    if (target.path.rfind("/window/", 0) == 0) {
        const auto digits = target.path.substr(8);
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), window);
        if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) return -1;
    } else if (!target.query.empty()) {
        auto w = query_int(target.query, "window");
        if (!w) return target.query.find("window=") == std::string::npos ? 0 : -1;
        window = *w;
    }
    return window >= 0 && static_cast<std::size_t>(window) < count ? window : -1;
}

}  // namespace

// ---- viewer sessions -----------------------------------------------------------------

struct Server::Impl {
    PanelLink& link;
    ServerOptions options;
    std::atomic<std::size_t> viewers{0};
    std::atomic<std::size_t> connections{0};
    std::atomic<std::uint16_t> bound_port{0};
    struct Viewer;
    std::vector<std::weak_ptr<Viewer>> viewer_list;  // network thread only
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    net::steady_timer status_timer{ioc};
    std::thread thread;
    bool started = false;
    bool stopped = false;
    // Requests for a picture wait here (network thread only) until the panel
    // thread has drawn it; its answer reaches this thread through the gate,
    // which stop() closes, so a late answer never touches a stopped server.
    struct Gate {
        std::mutex mutex;
        net::io_context* ioc = nullptr;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::set<std::shared_ptr<void>> waiting;

    Impl(PanelLink& l, ServerOptions o) : link(l), options(std::move(o)) { gate->ioc = &ioc; }
    void accept();
    void broadcast_state(int window);
    void broadcast_status();
    void schedule_status();
    std::string status_text() const;
};

// Counts a socket while it lives.
struct ConnectionSlot {
    std::atomic<std::size_t>* counter;
    explicit ConnectionSlot(std::atomic<std::size_t>& c) : counter(&c) { ++c; }
    ConnectionSlot(ConnectionSlot&& other) noexcept : counter(std::exchange(other.counter, nullptr)) {}
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ~ConnectionSlot() {
        if (counter) --*counter;
    }
};

// One viewer. Its writes go one at a time: while one is on the wire, newer states
// only move the mark of what to send next, so a viewer that falls behind gets the
// newest full state in one message (the changes in between were never sent) and
// nothing waits for it.
struct Server::Impl::Viewer : std::enable_shared_from_this<Viewer> {
    Impl& server;
    websocket::stream<beast::tcp_stream> ws;
    ConnectionSlot slot;
    int window;
    beast::flat_buffer read_buffer;
    std::deque<std::string> texts;
    std::string text_in_flight;
    std::shared_ptr<const std::vector<std::uint8_t>> state_in_flight;
    std::uint32_t held = 0;  // the state the viewer has (or will have once the write ends)
    bool open = false;
    bool writing = false;
    bool watching = false;  // counted among the window's watchers

    Viewer(Impl& s, tcp::socket socket, ConnectionSlot connection, int w)
        : server(s), ws(std::move(socket)), slot(std::move(connection)), window(w) {
        ++server.viewers;
    }
    ~Viewer() {
        --server.viewers;
        if (watching) server.link.add_watcher(window, -1);
    }

    void start(http::request<http::string_body> request) {
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeout{};
        timeout.handshake_timeout = std::chrono::seconds(10);
        timeout.idle_timeout = std::chrono::seconds(std::max(1, server.options.idle_seconds));
        timeout.keep_alive_pings = true;
        ws.set_option(timeout);
        ws.read_message_max(server.options.max_message_bytes);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

    void on_accept(beast::error_code ec) {
        if (ec) return;
        open = true;
        watching = true;
        server.link.add_watcher(window, 1);
        server.viewer_list.push_back(weak_from_this());
        const auto& info = server.link.windows()[static_cast<std::size_t>(window)];
        const auto description = server.link.description();
        json titles = json::array();  // every window's, for the links between them
        for (const WindowInfo& each : server.link.windows()) titles.push_back(each.title);
        json hello = {{"type", "hello"},
                      {"window", window},
                      {"title", info.title},
                      {"width", info.width},
                      {"height", info.height},
                      {"windows", server.link.windows().size()},
                      {"titles", titles},
                      {"panel", description ? json(description->hash) : json(nullptr)}};
        queue_text(hello.dump());
        queue_text(server.status_text());
        read();
    }

    void queue_text(std::string text) {
        if (!open || texts.size() >= max_queued_texts) return;
        texts.push_back(std::move(text));
        pump();
    }

    void pump() {
        if (!open || writing) return;
        if (!texts.empty()) {
            text_in_flight = std::move(texts.front());
            texts.pop_front();
            writing = true;
            ws.text(true);
            ws.async_write(net::buffer(text_in_flight),
                           [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
            return;
        }
        StateMessage next = server.link.next_state(window, held);
        if (!next.bytes) return;
        state_in_flight = std::move(next.bytes);
        held = next.sequence;
        writing = true;
        ws.binary(true);
        ws.async_write(net::buffer(*state_in_flight),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
    }

    void on_write(beast::error_code ec) {
        writing = false;
        state_in_flight.reset();
        if (ec) {
            open = false;
            return;
        }
        pump();
    }

    void read() {
        ws.async_read(read_buffer,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void error(const std::string& message) { queue_text(json{{"type", "error"}, {"message", message}}.dump()); }

    void on_read(beast::error_code ec) {
        if (ec) {  // closed, timed out, or a message over the limit (beast has closed the socket)
            open = false;
            return;
        }
        if (!ws.got_text()) {
            open = false;
            ws.async_close(websocket::close_code::bad_payload, [self = shared_from_this()](beast::error_code) {});
            return;
        }
        const json message = json::parse(beast::buffers_to_string(read_buffer.data()), nullptr, false);
        read_buffer.consume(read_buffer.size());
        handle(message);
        read();
    }

    void handle(const json& message) {
        if (!message.is_object() || !message.contains("type") || !message["type"].is_string())
            return error("a message is a JSON object with a \"type\"");
        const auto type = message["type"].get<std::string>();
        if (type == "hover") {
            const auto& info = server.link.windows()[static_cast<std::size_t>(window)];
            auto x = message.contains("x") ? pixel(message["x"], info.width) : std::nullopt;
            auto y = message.contains("y") ? pixel(message["y"], info.height) : std::nullopt;
            if (!x || !y)
                return queue_text(json{{"type", "hover"}, {"cursor", -1}, {"tooltip", ""}, {"name", ""}}.dump());
            const auto answer = server.link.hover(window, *x, *y);
            return queue_text(json{{"type", "hover"},
                                   {"cursor", answer.cursor},
                                   {"tooltip", answer.tooltip},
                                   {"name", answer.name}}
                                  .dump());
        }
        Parsed parsed = type == "mouse"     ? parse_mouse(message, server.link.windows(), window)
                        : type == "key"     ? parse_key(message)
                        : type == "control" ? parse_control(message.value("command", json()))
                                            : Parsed(std::string("unknown message type"));
        if (auto* failure = std::get_if<std::string>(&parsed)) return error(*failure);
        if (auto failure = queue_all(server.link, std::get<std::vector<Input>>(parsed))) error(*failure);
    }
};

void Server::Impl::broadcast_state(int window) {
    for (auto& weak : viewer_list)
        if (auto viewer = weak.lock(); viewer && viewer->window == window) viewer->pump();
}

void Server::Impl::broadcast_status() {
    std::erase_if(viewer_list, [](const auto& weak) {
        auto viewer = weak.lock();
        return !viewer || !viewer->open;
    });
    const std::string text = status_text();  // the same for every viewer
    for (auto& weak : viewer_list)
        if (auto viewer = weak.lock()) viewer->queue_text(text);
}

std::string Server::Impl::status_text() const {
    json status = json::parse(link.status_json(), nullptr, false);
    if (!status.is_object()) status = json::object();
    status["type"] = "status";
    status["viewers"] = viewers.load();
    return status.dump();
}

void Server::Impl::schedule_status() {
    status_timer.expires_after(status_period);
    status_timer.async_wait([this](beast::error_code ec) {
        if (ec) return;
        broadcast_status();
        schedule_status();
    });
}

// ---- HTTP sessions and routes ------------------------------------------------------------

namespace {

using Response = http::response<http::string_body>;

// What may be kept: "no-store" for what changes (the state, a picture), the
// description is checked each time ("no-cache", with its hash as ETag), and the
// files under /panel/HASH/ never change.
Response answer(const http::request<http::string_body>& request, http::status status, std::string body,
                const char* content_type = "application/json", const char* cache_control = "no-store") {
    Response response{status, request.version()};
    response.set(http::field::server, "corvane");
    response.set(http::field::content_type, content_type);
    response.set(http::field::cache_control, cache_control);
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(request.keep_alive());
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response error_answer(unsigned version, http::status status, const std::string& message) {
    Response response{status, version};
    response.set(http::field::server, "corvane");
    response.set(http::field::content_type, "application/json");
    response.keep_alive(false);
    response.body() = json{{"error", message}}.dump();
    response.prepare_payload();
    return response;
}

Response json_error(const http::request<http::string_body>& request, http::status status, const std::string& message) {
    return answer(request, status, json{{"error", message}}.dump());
}

}  // namespace

struct HttpSession : std::enable_shared_from_this<HttpSession> {
    Server::Impl& server;
    beast::tcp_stream stream;
    ConnectionSlot slot;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    Response response;

    HttpSession(Server::Impl& s, tcp::socket socket, ConnectionSlot connection)
        : server(s), stream(std::move(socket)), slot(std::move(connection)) {}

    void read() {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(server.options.max_request_bytes));
        parser->body_limit(server.options.max_request_bytes);
        stream.expires_after(std::chrono::seconds(std::max(1, server.options.idle_seconds)));
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == net::error::eof)
            return close();
        if (ec == http::error::body_limit)
            return send(error_answer(11, http::status::payload_too_large, "request too large"));
        if (ec == http::error::header_limit)
            return send(error_answer(11, http::status::request_header_fields_too_large, "headers too large"));
        if (ec) return send(error_answer(11, http::status::bad_request, "malformed request"));

        auto request = parser->release();
        if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > server.options.max_header_fields)
            return send(error_answer(request.version(), http::status::request_header_fields_too_large,
                                     "too many header fields"));
        const Target target = split_target(request.target());
        if (target.path == "/ws") {
            if (!websocket::is_upgrade(request))
                return send(json_error(request, http::status::upgrade_required, "/ws is a WebSocket"));
            const int window = window_of(target, server.link.windows().size());
            if (window < 0) return send(json_error(request, http::status::not_found, "no such window"));
            if (server.viewers.load() >= server.options.max_viewers)
                return send(error_answer(request.version(), http::status::service_unavailable, "too many viewers"));
            auto viewer =
                std::make_shared<Server::Impl::Viewer>(server, stream.release_socket(), std::move(slot), window);
            viewer->start(std::move(request));
            return;
        }
        if (target.path == "/panel.png" &&
            (request.method() == http::verb::get || request.method() == http::verb::head))
            return snapshot(std::move(request), target);
        send(route(request, target));
    }

    // The window drawn by the host's renderer at the panel thread's next frame,
    // as PNG.
    void snapshot(http::request<http::string_body> request, const Target& target) {
        const int window = window_of(target, server.link.windows().size());
        if (window < 0) return send(json_error(request, http::status::not_found, "no such window"));
        auto self = shared_from_this();
        std::weak_ptr<HttpSession> weak = self;
        auto asked = std::make_shared<http::request<http::string_body>>(std::move(request));
        auto done = [gate = server.gate, weak, asked](std::shared_ptr<const Image> image) {
            std::lock_guard lock(gate->mutex);
            if (!gate->ioc) return;
            net::post(*gate->ioc, [weak, asked, image] {
                auto session = weak.lock();
                if (!session) return;
                session->server.waiting.erase(session);
                if (!image) return session->send(json_error(*asked, http::status::service_unavailable, "no frame yet"));
                const auto png = encode_png(*image, {0, 0, image->width, image->height}, 6);
                session->send(answer(*asked, http::status::ok, std::string(png.begin(), png.end()), "image/png"));
            });
        };
        if (!server.link.request_snapshot(window, std::move(done)))
            return send(json_error(*asked, http::status::service_unavailable, "the panel is busy"));
        server.waiting.insert(self);
    }

    Response route(const http::request<http::string_body>& request, const Target& target) {
        const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
        const bool post = request.method() == http::verb::post;
        auto method_not_allowed = [&](const char* allow) {
            auto r = json_error(request, http::status::method_not_allowed, "method not allowed");
            r.set(http::field::allow, allow);
            return r;
        };
        if (target.path == "/api/state") {
            if (!get) return method_not_allowed("GET");
            // In the panel's own key order, so each module's dump reads as `corvane script` prints it.
            auto state = nlohmann::ordered_json::parse(server.link.state_json(), nullptr, false);
            if (!state.is_object()) state = nlohmann::ordered_json::object();
            state["viewers"] = server.viewers.load();
            return answer(request, http::status::ok, state.dump());
        }
        if (target.path == "/api/windows") {
            if (!get) return method_not_allowed("GET");
            json windows = json::array();
            for (const auto& w : server.link.windows())
                windows.push_back({{"title", w.title}, {"width", w.width}, {"height", w.height}});
            return answer(request, http::status::ok, windows.dump());
        }
        if (target.path == "/api/mouse" || target.path == "/api/control") {
            if (!post) return method_not_allowed("POST");
            const json body = json::parse(request.body(), nullptr, false);
            if (body.is_discarded()) return json_error(request, http::status::bad_request, "the body is not JSON");
            Parsed parsed =
                target.path == "/api/mouse" ? parse_mouse(body, server.link.windows(), 0) : parse_control(body);
            if (auto* failure = std::get_if<std::string>(&parsed))
                return json_error(request, http::status::bad_request, *failure);
            if (auto failure = queue_all(server.link, std::get<std::vector<Input>>(parsed)))
                return json_error(request, http::status::service_unavailable, *failure);
            return answer(request, http::status::ok, R"({"ok":true})");
        }
        if (target.path == "/panel.png") return method_not_allowed("GET");  // a GET is drawn first: snapshot()
        if (target.path == "/api/panel") {
            if (!get) return method_not_allowed("GET");
            const auto description = server.link.description();
            if (!description) return json_error(request, http::status::service_unavailable, "no panel yet");
            const std::string tag = "\"" + description->hash + "\"";
            const bool unchanged = request[http::field::if_none_match] == tag;
            auto reply = answer(request, unchanged ? http::status::not_modified : http::status::ok,
                                unchanged ? std::string() : description->json, "application/json", "no-cache");
            reply.set(http::field::etag, tag);
            return reply;
        }
        if (target.path.rfind("/panel/", 0) == 0) {
            if (!get) return method_not_allowed("GET");
            if (const auto description = server.link.description())
                if (const auto file = description->files.find(target.path); file != description->files.end())
                    return answer(request, http::status::ok, file->second.bytes, file->second.content_type.c_str(),
                                  "public, max-age=31536000, immutable");
            return json_error(request, http::status::not_found, "not found");
        }
        const bool page = target.path == "/" || target.path.rfind("/window/", 0) == 0;
        if (page && window_of(target, server.link.windows().size()) < 0)
            return json_error(request, http::status::not_found, "no such window");
        const Asset* asset = find_asset(page ? "/" : target.path);
        if (!asset) return json_error(request, http::status::not_found, "not found");
        if (!get) return method_not_allowed("GET");
        return answer(request, http::status::ok, std::string(reinterpret_cast<const char*>(asset->data), asset->size),
                      asset->content_type);
    }

    void send(Response r) {
        response = std::move(r);
        stream.expires_after(std::chrono::seconds(std::max(1, server.options.idle_seconds)));
        http::async_write(stream, response, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec || !self->response.keep_alive()) return self->close();
            self->read();
        });
    }

    void close() {
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream.close();
    }
};

// ---- the listener and the server's life ------------------------------------------------------

void Server::Impl::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
            if (connections.load() >= options.max_connections) {
                beast::error_code ignored;
                socket.close(ignored);  // over the limit: refused at once
            } else {
                std::make_shared<HttpSession>(*this, std::move(socket), ConnectionSlot(connections))->read();
            }
        }
        accept();
    });
}

Server::Server(PanelLink& link, ServerOptions options) : impl_(std::make_unique<Impl>(link, std::move(options))) {}

Server::~Server() { stop(); }

void Server::start() {
    if (impl_->started) return;
    auto& s = *impl_;
    const tcp::endpoint endpoint{net::ip::make_address(s.options.address), s.options.port};
    s.acceptor.open(endpoint.protocol());
    s.acceptor.set_option(net::socket_base::reuse_address(true));
    s.acceptor.bind(endpoint);
    s.acceptor.listen(net::socket_base::max_listen_connections);
    s.bound_port = s.acceptor.local_endpoint().port();
    s.link.set_frame_listener([&s](int window) { net::post(s.ioc, [&s, window] { s.broadcast_state(window); }); });
    s.accept();
    s.schedule_status();
    s.started = true;
    s.thread = std::thread([&s] { s.ioc.run(); });
}

void Server::stop() {
    if (!impl_ || !impl_->started || impl_->stopped) return;
    impl_->stopped = true;
    impl_->link.set_frame_listener({});
    {
        std::lock_guard lock(impl_->gate->mutex);
        impl_->gate->ioc = nullptr;
    }
    impl_->ioc.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->waiting.clear();
}

std::uint16_t Server::port() const { return impl_->bound_port.load(); }
std::size_t Server::viewers() const { return impl_->viewers.load(); }

}  // namespace corvane::server

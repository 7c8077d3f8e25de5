// Sections: request checks shared by HTTP and WebSocket (what a request may
// carry is read in server/requests.cpp); the server's state; viewer sessions
// (one WebSocket each: JSON texts and the element-state stream); pictures
// (drawn by the panel thread, encoded on a thread of their own, one at a
// time, kept per frame); HTTP sessions and routes; the listener and the
// server's life.
#include "server/server.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <variant>

#include "server/requests.hpp"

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
constexpr const char* read_only_refusal = "this panel is read-only for viewers on other machines";

// ---- request checks ---------------------------------------------------------------

// Queues every input from connection `from`; the error to answer when its
// share of the panel's queue is full.
std::optional<std::string> queue_all(PanelLink& link, std::vector<Input>& inputs, std::uint64_t from) {
    for (auto& input : inputs)
        if (!link.push_input(std::move(input), from)) return "the panel is busy; input dropped";
    return std::nullopt;
}

// An error line as JSON; text from outside that is not UTF-8 is replaced, never thrown over.
std::string error_json(const std::string& message) {
    return json{{"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool is_loopback(const net::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).is_loopback();
    return address.is_loopback();
}

std::string url_host(const net::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6()).to_string();
    if (address.is_v6()) {
        auto v6 = address.to_v6();
        v6.scope_id(0);
        return "[" + v6.to_string() + "]";
    }
    return address.to_string();
}

}  // namespace

// ---- the server's state -------------------------------------------------------------

struct HttpSession;

struct Server::Impl {
    PanelLink& link;
    ServerOptions options;
    ServerNames names;  // set at start
    std::atomic<std::size_t> viewers{0};
    std::atomic<std::size_t> connections{0};
    std::atomic<std::uint16_t> bound_port{0};
    std::uint64_t next_connection = 1;  // network thread only
    struct Viewer;
    std::vector<std::weak_ptr<Viewer>> viewer_list;  // network thread only
    net::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    net::steady_timer status_timer{ioc};
    std::thread thread;
    bool started = false;
    bool stopped = false;
    // A picture reaches the encoder and this thread through the gate, which
    // stop() closes, so a late one never touches a stopped server.
    struct Gate {
        std::mutex mutex;
        Impl* impl = nullptr;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    // Pictures (network thread only but for the encoder's own thread).
    struct Picture {
        std::uint32_t sequence = 0;  // the window's state it shows
        std::shared_ptr<const std::string> png;
    };
    std::vector<Picture> pictures;                                           // per window, the newest made
    std::vector<std::vector<std::shared_ptr<HttpSession>>> picture_waiters;  // per window
    std::size_t waiting_for_pictures = 0;
    bool picture_busy = false;
    int next_picture_window = 0;  // where the search for waiters starts, round the windows
    net::thread_pool encoder{1};

    Impl(PanelLink& l, ServerOptions o)
        : link(l), options(std::move(o)), pictures(link.windows().size()), picture_waiters(link.windows().size()) {
        gate->impl = this;
    }
    void accept();
    void broadcast_state(int window);
    void broadcast_status();
    void deliver_messages();
    void schedule_status();
    std::string status_text() const;
    // Whether a connection comes from elsewhere than this machine.
    bool from_elsewhere(const tcp::socket& socket) const;
    void want_picture(int window, std::shared_ptr<HttpSession> session);
    void start_picture();
    void finish_picture(int window, std::uint32_t sequence, std::shared_ptr<const std::string> png);
};

bool Server::Impl::from_elsewhere(const tcp::socket& socket) const {
    beast::error_code ec;
    const auto peer = socket.remote_endpoint(ec).address();
    const auto local = socket.local_endpoint(ec).address();
    if (ec) return true;
    for (const auto& declared : options.remote_addresses) {
        const auto address = net::ip::make_address(declared, ec);
        if (!ec && (address == peer || address == local)) return true;
    }
    return !is_loopback(peer);
}

// Counts a socket while it lives, and names it for its share of the input queue.
struct ConnectionSlot {
    std::atomic<std::size_t>* counter;
    std::uint64_t id;
    ConnectionSlot(std::atomic<std::size_t>& c, std::uint64_t i) : counter(&c), id(i) { ++c; }
    ConnectionSlot(ConnectionSlot&& other) noexcept : counter(std::exchange(other.counter, nullptr)), id(other.id) {}
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(ConnectionSlot&&) = delete;
    ~ConnectionSlot() {
        if (counter) --*counter;
    }
};

// ---- viewer sessions -----------------------------------------------------------------

// One viewer. Its writes go one at a time: while one is on the wire, newer states
// only move the mark of what to send next, so a viewer that falls behind gets the
// newest full state in one message (the changes in between were never sent) and
// nothing waits for it. What waits for a viewer is bounded (one state, at most
// max_queued_texts texts, the socket's send buffer), and a write that does not
// end within the write timeout drops the viewer.
struct Server::Impl::Viewer : std::enable_shared_from_this<Viewer> {
    Impl& server;
    websocket::stream<beast::tcp_stream> ws;
    ConnectionSlot slot;
    int window;
    bool may_act;  // false: a viewer from elsewhere on a read-only server
    beast::flat_buffer read_buffer;
    std::deque<std::string> texts;
    std::string text_in_flight;
    std::shared_ptr<const std::vector<std::uint8_t>> state_in_flight;
    std::uint32_t held = 0;  // the state the viewer has (or will have once the write ends)
    bool open = false;
    bool writing = false;
    bool watching = false;  // counted among the window's watchers
    net::steady_timer write_timer;

    Viewer(Impl& s, tcp::socket socket, ConnectionSlot connection, int w, bool act)
        : server(s),
          ws(std::move(socket)),
          slot(std::move(connection)),
          window(w),
          may_act(act),
          write_timer(server.ioc) {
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
        // What the kernel holds for a viewer that does not read is bounded too.
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().set_option(
            net::socket_base::send_buffer_size(server.options.viewer_send_buffer), ignored);
        ws.control_callback([weak = weak_from_this()](websocket::frame_type kind, beast::string_view) {
            if (auto self = weak.lock(); self && kind == websocket::frame_type::close) self->check_close_code();
        });
        ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

    // Close codes run from 1000 to 4999 (Beast refuses the reserved ones
    // below 3000 itself, with 1002, but would echo 5000 and above). Such a
    // close fails the connection: a close frame with 1002 when no message of
    // ours is half-written, then the socket closes, so Beast's echo is never
    // sent.
    void check_close_code() {
        if (ws.reason().code < 5000) return;
        auto& socket = beast::get_lowest_layer(ws).socket();
        beast::error_code ignored;
        if (!writing) {
            static constexpr unsigned char protocol_error[] = {0x88, 0x02, 0x03, 0xEA};  // close, 1002
            socket.non_blocking(true, ignored);
            socket.write_some(net::buffer(protocol_error), ignored);
        }
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        open = false;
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
        json hello = {{"type", "hello"},       {"window", window},
                      {"title", info.title},   {"width", info.width},
                      {"height", info.height}, {"windows", server.link.windows().size()},
                      {"read_only", !may_act}, {"panel", description ? json(description->hash) : json(nullptr)},
                      {"titles", titles}};
        json sounds = json::array();  // the cockpit's sounds there are files of, for the page to fetch
        for (const auto& sound : server.options.sounds) sounds.push_back(sound.first);
        hello["sounds"] = sounds;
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
            ws.text(true);
            return write(net::buffer(text_in_flight));
        }
        StateMessage next = server.link.next_state(window, held);
        if (!next.bytes) return;
        state_in_flight = std::move(next.bytes);
        held = next.sequence;
        ws.binary(true);
        write(net::buffer(*state_in_flight));
    }

    void write(net::const_buffer bytes) {
        writing = true;
        write_timer.expires_after(std::chrono::seconds(std::max(1, server.options.write_timeout_seconds)));
        write_timer.async_wait([weak = weak_from_this()](beast::error_code ec) {
            auto self = weak.lock();
            if (ec || !self || !self->writing) return;
            self->open = false;  // stalled: the viewer does not read
            beast::get_lowest_layer(self->ws).close();
        });
        ws.async_write(bytes, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_write(ec); });
    }

    void on_write(beast::error_code ec) {
        writing = false;
        write_timer.cancel();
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

    void error(const std::string& message) {
        queue_text(json{{"type", "error"}, {"message", message}}.dump(-1, ' ', false, json::error_handler_t::replace));
    }

    void on_read(beast::error_code ec) {
        if (ec || !open) {  // closed, timed out, or a message over the limit (beast has closed the socket)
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
        Message parsed = parse_message(message, server.link.windows(), window);
        if (auto* hover = std::get_if<Hover>(&parsed)) {
            const auto answer =
                hover->pixel ? server.link.hover(window, hover->pixel->first, hover->pixel->second) : HoverAnswer{};
            return queue_text(
                json{{"type", "hover"}, {"cursor", answer.cursor}, {"tooltip", answer.tooltip}, {"name", answer.name}}
                    .dump());
        }
        if (auto* failure = std::get_if<std::string>(&parsed)) return error(*failure);
        if (!may_act) return error(read_only_refusal);
        auto& inputs = std::get<std::vector<Input>>(parsed);
        for (Input& input : inputs) input.viewer = slot.id;  // an answer to this viewer alone
        if (auto failure = queue_all(server.link, inputs, slot.id)) error(*failure);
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

// The panel's messages: each to its viewer, or to every viewer.
void Server::Impl::deliver_messages() {
    for (auto& [to, text] : link.take_messages())
        for (auto& weak : viewer_list)
            if (auto viewer = weak.lock(); viewer && (to == 0 || viewer->slot.id == to)) viewer->queue_text(text);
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
Response answer(unsigned version, bool keep_alive, http::status status, std::string body,
                const char* content_type = "application/json", const char* cache_control = "no-store") {
    Response response{status, version};
    response.set(http::field::server, "corvane");
    response.set(http::field::content_type, content_type);
    response.set(http::field::cache_control, cache_control);
    response.set("X-Content-Type-Options", "nosniff");
    response.keep_alive(keep_alive);
    response.body() = std::move(body);
    response.prepare_payload();
    return response;
}

Response answer(const http::request<http::string_body>& request, http::status status, std::string body,
                const char* content_type = "application/json", const char* cache_control = "no-store") {
    return answer(request.version(), request.keep_alive(), status, std::move(body), content_type, cache_control);
}

// An error that ends the connection (a request that could not be read, or is over a limit).
Response error_answer(unsigned version, http::status status, const std::string& message) {
    return answer(version, false, status, error_json(message));
}

std::string_view field_text(beast::string_view text) { return {text.data(), text.size()}; }
template <class Name>
std::string_view field(const http::request<http::string_body>& request, Name name) {
    return field_text(request[name]);
}

Response json_error(const http::request<http::string_body>& request, http::status status, const std::string& message) {
    return answer(request, status, error_json(message));
}

}  // namespace

struct HttpSession : std::enable_shared_from_this<HttpSession> {
    Server::Impl& server;
    beast::tcp_stream stream;
    ConnectionSlot slot;
    bool from_elsewhere;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    Response response;
    bool head = false;            // the request being answered is a HEAD: its answer has no body
    std::string set_code_cookie;  // the code to keep in the page's session cookie, once accepted
    std::optional<http::request<http::string_body>> picture_request;  // waiting for a picture

    HttpSession(Server::Impl& s, tcp::socket socket, ConnectionSlot connection)
        : server(s),
          stream(std::move(socket)),
          slot(std::move(connection)),
          from_elsewhere(server.from_elsewhere(stream.socket())) {}

    void read() {
        parser.emplace();
        parser->header_limit(static_cast<std::uint32_t>(server.options.max_request_bytes));
        parser->body_limit(server.options.max_request_bytes);
        stream.expires_after(std::chrono::seconds(std::max(1, server.options.idle_seconds)));
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    // Why a request is refused before it is routed: its Host is not this
    // server's, it comes from elsewhere without the pairing code, it changes
    // something from a foreign page or without a JSON body, or it acts on a
    // read-only server from elsewhere.
    std::optional<Response> refusal(const http::request<http::string_body>& request, const Target& target) {
        if (auto reason = host_refusal(field(request, http::field::host), server.names))
            return json_error(request, http::status::forbidden, *reason);
        if (from_elsewhere) {
            const std::string code =
                code_of(target, field(request, "X-Corvane-Code"), field(request, http::field::cookie));
            if (!same_code(code, server.options.code))
                return json_error(request, http::status::unauthorized,
                                  server.options.code.empty()
                                      ? "this server serves only its own machine"
                                      : "open the panel with the pairing code the server printed (?code=...)");
            if (query_value(target.query, "code")) set_code_cookie = code;
        }
        const std::string_view origin = field(request, http::field::origin);
        if (target.path == "/ws") {
            if (websocket::is_upgrade(request) && !own_origin(origin, field(request, http::field::host)))
                return json_error(request, http::status::forbidden,
                                  "a viewer's socket must come from the panel's own page");
            return std::nullopt;
        }
        // POST is the only method that acts; the others are read or refused.
        if (request.method() != http::verb::post) return std::nullopt;
        if (!origin.empty() && !own_origin(origin, field(request, http::field::host)))
            return json_error(request, http::status::forbidden, "a request from another site's page is refused");
        if (!json_content_type(field(request, http::field::content_type)))
            return json_error(request, http::status::unsupported_media_type,
                              "a request that acts needs a JSON body (Content-Type: application/json)");
        if (from_elsewhere && server.options.read_only)
            return json_error(request, http::status::forbidden, read_only_refusal);
        return std::nullopt;
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted ||
            ec == net::error::connection_reset || ec == net::error::eof)
            return close();
        head = false;
        set_code_cookie.clear();
        if (ec == http::error::body_limit)
            return send(error_answer(11, http::status::payload_too_large, "request too large"));
        if (ec == http::error::header_limit)
            return send(error_answer(11, http::status::request_header_fields_too_large, "headers too large"));
        if (ec) return send(error_answer(11, http::status::bad_request, "malformed request"));

        auto request = parser->release();
        head = request.method() == http::verb::head;
        if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) > server.options.max_header_fields)
            return send(error_answer(request.version(), http::status::request_header_fields_too_large,
                                     "too many header fields"));
        const Target target = split_target(field_text(request.target()));
        if (auto refused = refusal(request, target)) return send(std::move(*refused));
        if (target.path == "/ws") {
            if (!websocket::is_upgrade(request))
                return send(json_error(request, http::status::upgrade_required, "/ws is a WebSocket"));
            const int window = window_of(target, server.link.windows().size());
            if (window < 0) return send(json_error(request, http::status::not_found, "no such window"));
            if (server.viewers.load() >= server.options.max_viewers)
                return send(error_answer(request.version(), http::status::service_unavailable, "too many viewers"));
            const bool may_act = !(from_elsewhere && server.options.read_only);
            auto viewer = std::make_shared<Server::Impl::Viewer>(server, stream.release_socket(), std::move(slot),
                                                                 window, may_act);
            viewer->start(std::move(request));
            return;
        }
        if (target.path == "/panel.png" &&
            (request.method() == http::verb::get || request.method() == http::verb::head)) {
            const int window = window_of(target, server.link.windows().size());
            if (window < 0) return send(json_error(request, http::status::not_found, "no such window"));
            picture_request = std::move(request);
            return server.want_picture(window, shared_from_this());
        }
        send(route(request, target));
    }

    // The picture asked for, or nullptr when there is none to give.
    void answer_picture(const std::shared_ptr<const std::string>& png, const char* refusal_reason) {
        if (!picture_request) return;
        auto request = std::move(*picture_request);
        picture_request.reset();
        if (!png) return send(json_error(request, http::status::service_unavailable, refusal_reason));
        send(answer(request, http::status::ok, *png, "image/png"));
    }

    // ---- routes: one row a path (or a path's prefix), the method that reads or
    // acts there, and what answers it; anything else is a built-in file.
    using Request = http::request<http::string_body>;
    struct Route {
        std::string_view path;
        bool prefix;  // every path that starts with `path`
        http::verb method;
        Response (HttpSession::*handle)(const Request&, const Target&);
    };
    Response route(const Request& request, const Target& target) {
        static constexpr Route routes[] = {
            {"/api/state", false, http::verb::get, &HttpSession::state},
            {"/api/windows", false, http::verb::get, &HttpSession::windows},
            {"/api/mouse", false, http::verb::post, &HttpSession::input},
            {"/api/control", false, http::verb::post, &HttpSession::input},
            {"/api/panel", false, http::verb::get, &HttpSession::description},
            {"/panel/", true, http::verb::get, &HttpSession::description_file},
            {"/panel.png", false, http::verb::get, nullptr},  // a GET is drawn first: want_picture()
            {"/sounds/", true, http::verb::get, &HttpSession::sound},
        };
        const bool read = request.method() == http::verb::get || request.method() == http::verb::head;
        for (const Route& r : routes) {
            if (r.prefix ? target.path.rfind(r.path, 0) != 0 : target.path != r.path) continue;
            const bool allowed = r.method == http::verb::get ? read : request.method() == r.method;
            if (!allowed || !r.handle) return method_not_allowed(request, r.method);
            return (this->*r.handle)(request, target);
        }
        const bool page = target.path == "/" || target.path.rfind("/window/", 0) == 0;
        if (page && window_of(target, server.link.windows().size()) < 0)
            return json_error(request, http::status::not_found, "no such window");
        const Asset* asset = find_asset(page ? "/" : target.path);
        if (!asset) return json_error(request, http::status::not_found, "not found");
        if (!read) return method_not_allowed(request, http::verb::get);
        return answer(request, http::status::ok, std::string(reinterpret_cast<const char*>(asset->data), asset->size),
                      asset->content_type);
    }

    static Response method_not_allowed(const Request& request, http::verb allowed) {
        auto reply = json_error(request, http::status::method_not_allowed, "method not allowed");
        reply.set(http::field::allow, allowed == http::verb::get ? "GET" : "POST");
        return reply;
    }

    Response state(const Request& request, const Target&) {
        // In the panel's own key order, so each module's dump reads as `corvane script` prints it.
        auto state = nlohmann::ordered_json::parse(server.link.state_json(), nullptr, false);
        if (!state.is_object()) state = nlohmann::ordered_json::object();
        state["viewers"] = server.viewers.load();
        return answer(request, http::status::ok, state.dump());
    }

    Response windows(const Request& request, const Target&) {
        json windows = json::array();
        for (const auto& w : server.link.windows())
            windows.push_back({{"title", w.title}, {"width", w.width}, {"height", w.height}});
        return answer(request, http::status::ok, windows.dump());
    }

    Response input(const Request& request, const Target& target) {
        const json body = json::parse(request.body(), nullptr, false);
        if (body.is_discarded()) return json_error(request, http::status::bad_request, "the body is not JSON");
        Parsed parsed = target.path == "/api/mouse" ? parse_mouse(body, server.link.windows(), 0) : parse_control(body);
        if (auto* failure = std::get_if<std::string>(&parsed))
            return json_error(request, http::status::bad_request, *failure);
        if (auto failure = queue_all(server.link, std::get<std::vector<Input>>(parsed), slot.id))
            return json_error(request, http::status::service_unavailable, *failure);
        return answer(request, http::status::ok, R"({"ok":true})");
    }

    Response description(const Request& request, const Target&) {
        const auto description = server.link.description();
        if (!description) return json_error(request, http::status::service_unavailable, "no panel yet");
        const std::string tag = "\"" + description->hash + "\"";
        const bool unchanged = request[http::field::if_none_match] == tag;
        auto reply = answer(request, unchanged ? http::status::not_modified : http::status::ok,
                            unchanged ? std::string() : description->json, "application/json", "no-cache");
        reply.set(http::field::etag, tag);
        return reply;
    }

    Response description_file(const Request& request, const Target& target) {
        if (const auto description = server.link.description())
            if (const auto file = description->files.find(target.path); file != description->files.end())
                return answer(request, http::status::ok, file->second.bytes, file->second.content_type.c_str(),
                              "public, max-age=31536000, immutable");
        return json_error(request, http::status::not_found, "not found");
    }

    // A cockpit sound by its name alone: the path as it comes, "/sounds/NAME.wav".
    Response sound(const Request& request, const Target& target) {
        const std::string_view file = std::string_view(target.path).substr(std::strlen("/sounds/"));
        if (file.ends_with(".wav"))
            if (const auto found = server.options.sounds.find(std::string(file.substr(0, file.size() - 4)));
                found != server.options.sounds.end())
                return answer(request, http::status::ok, found->second, "audio/wav", "public, max-age=3600");
        return json_error(request, http::status::not_found, "no such sound");
    }

    void send(Response r) {
        response = std::move(r);
        // The page keeps an accepted code for the browser's session, so its
        // scripts, styles, pictures and socket carry it without asking.
        if (!set_code_cookie.empty() && response.result() == http::status::ok)
            response.set(http::field::set_cookie,
                         std::string(code_cookie) + "=" + set_code_cookie + "; Path=/; HttpOnly; SameSite=Strict");
        // A HEAD's answer has the GET's fields, Content-Length included, and no body.
        if (head) response.body().clear();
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

// ---- pictures ------------------------------------------------------------------------------
// A request for /panel.png gets the window's newest picture when it shows the
// window's present state; else it waits for the next one made. One picture is
// made at a time: the panel thread draws it at its next frame, the encoder's
// thread makes the PNG, and the network thread only hands the bytes out.

void Server::Impl::want_picture(int window, std::shared_ptr<HttpSession> session) {
    const auto w = static_cast<std::size_t>(window);
    const Picture& newest = pictures[w];
    if (newest.png && newest.sequence != 0 && newest.sequence == link.latest_sequence(window))
        return session->answer_picture(newest.png, "");
    if (waiting_for_pictures >= options.max_picture_waiters)
        return session->answer_picture(nullptr, "the panel is busy drawing pictures");
    ++waiting_for_pictures;
    picture_waiters[w].push_back(std::move(session));
    start_picture();
}

void Server::Impl::start_picture() {
    if (picture_busy) return;
    const int count = static_cast<int>(picture_waiters.size());
    for (int i = 0; i < count; ++i) {
        const int window = (next_picture_window + i) % count;
        if (picture_waiters[static_cast<std::size_t>(window)].empty()) continue;
        next_picture_window = (window + 1) % count;
        picture_busy = true;
        // Called on the panel thread once it has drawn the frame's picture;
        // the server is reached only through the gate, which stop() closes.
        auto drawn = [gate = gate, window](std::shared_ptr<const Image> image) {
            std::lock_guard lock(gate->mutex);
            if (!gate->impl) return;
            const std::uint32_t sequence = gate->impl->link.latest_sequence(window);
            net::post(gate->impl->encoder, [gate, window, sequence, image = std::move(image)] {
                std::shared_ptr<const std::string> png;
                if (image) {
                    const auto bytes = encode_png(*image, {0, 0, image->width, image->height}, 6);
                    png = std::make_shared<const std::string>(bytes.begin(), bytes.end());
                }
                std::lock_guard open(gate->mutex);
                if (!gate->impl) return;
                Impl* impl = gate->impl;
                net::post(impl->ioc, [impl, window, sequence, png] { impl->finish_picture(window, sequence, png); });
            });
        };
        if (!link.request_snapshot(window, std::move(drawn))) {
            picture_busy = false;
            auto waiters = std::move(picture_waiters[static_cast<std::size_t>(window)]);
            picture_waiters[static_cast<std::size_t>(window)].clear();
            waiting_for_pictures -= waiters.size();
            for (auto& session : waiters) session->answer_picture(nullptr, "the panel is busy");
            continue;
        }
        return;
    }
}

void Server::Impl::finish_picture(int window, std::uint32_t sequence, std::shared_ptr<const std::string> png) {
    picture_busy = false;
    const auto w = static_cast<std::size_t>(window);
    if (png) pictures[w] = {sequence, png};
    auto waiters = std::move(picture_waiters[w]);
    picture_waiters[w].clear();
    waiting_for_pictures -= waiters.size();
    for (auto& session : waiters) session->answer_picture(png, "no frame yet");
    start_picture();
}

// ---- the listener and the server's life ------------------------------------------------------

void Server::Impl::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted) return;
        if (!ec) {
            if (connections.load() >= options.max_connections) {
                beast::error_code ignored;
                socket.close(ignored);  // over the limit: refused at once
            } else {
                std::make_shared<HttpSession>(*this, std::move(socket), ConnectionSlot(connections, next_connection++))
                    ->read();
            }
        }
        accept();
    });
}

bool reaches_beyond_loopback(const ServerOptions& options) {
    beast::error_code ec;
    const auto address = net::ip::make_address(options.address, ec);
    if (ec) return false;
    for (const auto& declared : options.remote_addresses)
        if (net::ip::make_address(declared, ec) == address && !ec) return true;
    return !is_loopback(address);
}

std::vector<std::string> machine_addresses() {
    std::vector<std::string> v4, v6;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        if (entry->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            v4.push_back(url_host(net::ip::address_v4(ntohl(in->sin_addr.s_addr))));
        } else if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            net::ip::address_v6::bytes_type bytes;
            std::memcpy(bytes.data(), in6->sin6_addr.s6_addr, bytes.size());
            const net::ip::address_v6 address(bytes);
            if (!address.is_link_local()) v6.push_back(url_host(address));  // link-local ones need a zone in a URL
        }
    }
    freeifaddrs(list);
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

std::string random_code() {
    static constexpr char letters[] = "abcdefghjkmnpqrstuvwxyz23456789";  // no i, l, o, 0, 1
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string code;
    for (int i = 0; i < 10; ++i) code += letters[pick(device)];
    return code;
}

Server::Server(PanelLink& link, ServerOptions options) : impl_(std::make_unique<Impl>(link, std::move(options))) {}

Server::~Server() { stop(); }

void Server::start() {
    if (impl_->started) return;
    auto& s = *impl_;
    const auto address = net::ip::make_address(s.options.address);
    const tcp::endpoint endpoint{address, s.options.port};
    s.acceptor.open(endpoint.protocol());
    s.acceptor.set_option(net::socket_base::reuse_address(true));
    s.acceptor.bind(endpoint);
    s.acceptor.listen(net::socket_base::max_listen_connections);
    s.bound_port = s.acceptor.local_endpoint().port();

    // The names a Host field may give: loopback's, the bound address, and
    // bound to every address, the machine's addresses and host name.
    auto& hosts = s.names.hosts;
    hosts = {"localhost", "127.0.0.1", "[::1]", url_host(address)};
    if (address.is_unspecified()) {
        for (auto& each : machine_addresses()) hosts.push_back(std::move(each));
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) == 0 && name[0]) {
            hosts.push_back(name);
            hosts.push_back(std::string(name) + ".local");
        }
    }
    for (const auto& name : s.options.host_names) hosts.push_back(name);
    for (const auto& name : s.options.remote_addresses) hosts.push_back(name);
    for (auto& name : hosts)
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.names.port = s.bound_port;

    s.link.set_frame_listener([&s](int window) { net::post(s.ioc, [&s, window] { s.broadcast_state(window); }); });
    s.link.set_message_listener([&s] { net::post(s.ioc, [&s] { s.deliver_messages(); }); });
    s.accept();
    s.schedule_status();
    s.started = true;
    s.thread = std::thread([&s] { s.ioc.run(); });
}

void Server::stop() {
    if (!impl_ || !impl_->started || impl_->stopped) return;
    impl_->stopped = true;
    impl_->link.set_frame_listener({});
    impl_->link.set_message_listener({});
    {
        std::lock_guard lock(impl_->gate->mutex);
        impl_->gate->impl = nullptr;
    }
    impl_->encoder.stop();
    impl_->encoder.join();
    impl_->ioc.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->picture_waiters.clear();
}

std::uint16_t Server::port() const { return impl_->bound_port.load(); }
std::size_t Server::viewers() const { return impl_->viewers.load(); }

}  // namespace corvane::server

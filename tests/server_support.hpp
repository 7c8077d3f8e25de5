// Loopback clients for the server's tests: raw HTTP exchanges, requests through
// Beast, WebSocket viewers that apply the element-state stream to their own copy
// of the state. Every read has a safety deadline so a fault fails a test instead
// of hanging it.
#pragma once

#include <png.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/fake_panel.hpp"
#include "server/panel_link.hpp"
#include "server/server.hpp"
#include "server/state_stream.hpp"

namespace corvane::server::testing {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;

constexpr auto safety = std::chrono::seconds(15);

inline Image decode_png(const std::uint8_t* data, std::size_t size) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) throw std::runtime_error("not a PNG");
    png.format = PNG_FORMAT_RGBA;
    Image image(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) throw std::runtime_error("bad PNG");
    return image;
}

struct Reply {
    int status = 0;  // 0: the server closed without an answer
    std::string body;
    std::map<std::string, std::string> fields;
    json as_json() const { return json::parse(body, nullptr, false); }
};

// Connects a socket (opened here unless the caller opened it to set options)
// to the server on loopback, from `source` when given (a second loopback
// address a server may count as another machine).
inline void connect_from(tcp::socket& socket, std::uint16_t port, const std::string& source) {
    if (!socket.is_open()) socket.open(tcp::v4());
    if (!source.empty()) socket.bind(tcp::endpoint(net::ip::make_address(source), 0));
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
}

// The server's own Host field and page origin.
inline std::string own_host(std::uint16_t port) { return "127.0.0.1:" + std::to_string(port); }
inline std::string own_origin(std::uint16_t port) { return "http://" + own_host(port); }

class Client {
public:
    explicit Client(std::uint16_t port, std::string source = {}) : port_(port), source_(std::move(source)) {}

    // Sends bytes as they are and reads one answer (or the close). "HOST"
    // in them stands for the server's own Host.
    Reply raw(std::string bytes) {
        for (auto at = bytes.find("HOST"); at != std::string::npos; at = bytes.find("HOST", at))
            bytes.replace(at, 4, own_host(port_));
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(safety);
        connect_from(stream.socket(), port_, source_);
        beast::error_code ec;
        net::write(stream, net::buffer(bytes), ec);
        return read_reply(stream);
    }

    // A request with the server's own Host (unless `fields` give one) and,
    // with a body, a JSON content type (unless `fields` give one).
    Reply request(http::verb verb, const std::string& target, const std::string& body = {},
                  const std::vector<std::pair<std::string, std::string>>& fields = {}) {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(safety);
        connect_from(stream.socket(), port_, source_);
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, own_host(port_));
        if (!body.empty() || verb == http::verb::post) {
            req.set(http::field::content_type, "application/json");
            req.body() = body;
            req.prepare_payload();
        }
        for (const auto& [name, value] : fields)
            if (value.empty())
                req.erase(name);
            else
                req.set(name, value);
        beast::error_code ec;
        http::write(stream, req, ec);
        return read_reply(stream);
    }

    Reply get(const std::string& target) { return request(http::verb::get, target); }
    Reply post(const std::string& target, const std::string& body) { return request(http::verb::post, target, body); }

private:
    static Reply read_reply(beast::tcp_stream& stream) {
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        beast::error_code ec;
        http::read(stream, buffer, parser, ec);
        Reply reply;
        if (ec) return reply;
        const auto& response = parser.get();
        reply.status = static_cast<int>(response.result_int());
        reply.body = response.body();
        for (const auto& field : response) reply.fields[std::string(field.name_string())] = std::string(field.value());
        return reply;
    }
    std::uint16_t port_;
    std::string source_;
};

// One WebSocket viewer.
class Viewer {
public:
    // Opens the socket as the panel's own page does (its Origin), from
    // `source` when given; `origin` "" sends none.
    Viewer(std::uint16_t port, const std::string& target = "/ws", std::optional<int> receive_buffer = std::nullopt,
           const std::string& source = {}, std::optional<std::string> origin = std::nullopt)
        : ws_(ioc_) {
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.open(tcp::v4());
        // A small receive window makes a viewer that does not read fill up quickly.
        if (receive_buffer) socket.set_option(net::socket_base::receive_buffer_size(*receive_buffer));
        beast::get_lowest_layer(ws_).expires_after(safety);
        connect_from(socket, port, source);
        const std::string sent_origin = origin.value_or(own_origin(port));
        ws_.set_option(websocket::stream_base::decorator([sent_origin](websocket::request_type& request) {
            if (!sent_origin.empty()) request.set(http::field::origin, sent_origin);
        }));
        ws_.handshake(own_host(port), target);
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout{safety, safety, false});
    }

    struct Message {
        bool binary = false;
        std::string data;
    };
    // The next message; nullopt when the socket closed (or the safety deadline passed).
    std::optional<Message> next() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws_.read(buffer, ec);
        if (ec) return std::nullopt;
        return Message{ws_.got_binary(), beast::buffers_to_string(buffer.data())};
    }
    // The next message of a type, skipping status messages; throws when the socket closes.
    json next_text(const std::string& type) {
        for (int i = 0; i < 1000; ++i) {
            auto m = next();
            if (!m) throw std::runtime_error("closed while waiting for " + type);
            if (m->binary) continue;
            auto j = json::parse(m->data);
            if (j.value("type", "") == type) return j;
        }
        throw std::runtime_error("no " + type + " message");
    }
    // The next state message, applied to `state`; text messages are skipped.
    // Throws when the socket closes, or when changes do not follow the state held
    // (the stream must never skip a step).
    StateHeader next_state() {
        for (int i = 0; i < 1000; ++i) {
            auto m = next();
            if (!m) throw std::runtime_error("closed while waiting for a state");
            if (!m->binary) continue;
            last_bytes = m->data;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(m->data.data());
            const StateHeader header = apply_state_message({bytes, m->data.size()}, state);
            if (header.kind == StateKind::changes && header.base != held)
                throw std::runtime_error("changes against state " + std::to_string(header.base) + " while holding " +
                                         std::to_string(held));
            held = header.sequence;
            night = header.night;
            return header;
        }
        throw std::runtime_error("no state");
    }
    void send(const std::string& text) { ws_.text(true), ws_.write(net::buffer(text)); }
    // Closes with `code` and returns the code of the server's close frame (0: none came).
    int close_with(std::uint16_t code) {
        beast::error_code ec;
        ws_.close(websocket::close_reason(code), ec);
        return ws_.reason().code;
    }
    void send_binary(const std::string& bytes) { ws_.binary(true), ws_.write(net::buffer(bytes)); }
    // Asks a hover question and waits for its answer: the server reads messages in
    // order, so everything sent before has been queued for the panel by then.
    json round_trip(int x = 0, int y = 0) {
        send(json{{"type", "hover"}, {"x", x}, {"y", y}}.dump());
        return next_text("hover");
    }

    host::FrameState state;  // as the messages so far built it
    std::uint32_t held = 0;
    bool night = false;
    std::string last_bytes;

private:
    net::io_context ioc_;
    websocket::stream<beast::tcp_stream> ws_;
};

// A fake panel behind a running server on a free loopback port.
struct Rig {
    PanelLink link;
    FakePanel panel;
    Server server;

    explicit Rig(ServerOptions options = {}, FakePanel::Options panel_options = {},
                 std::size_t input_capacity = PanelLink::default_input_capacity)
        : link(FakePanel::windows(panel_options), input_capacity),
          panel(link, panel_options),
          server(link, loopback(options)) {
        panel.step();
        server.start();
    }
    static ServerOptions loopback(ServerOptions options) {
        options.address = "127.0.0.1";
        options.port = 0;
        return options;
    }
    std::uint16_t port() const { return server.port(); }
    Client client() const { return Client(port()); }
};

inline bool same_pixels(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

// The elements of module `module` whose values differ between two frames.
inline std::vector<std::size_t> differing_elements(const host::FrameState& a, const host::FrameState& b,
                                                   std::size_t module) {
    std::vector<std::size_t> out;
    for (std::size_t e = 0; e < a.modules.at(module).size(); ++e)
        if (!a.modules[module][e].same(b.modules.at(module).at(e))) out.push_back(e);
    return out;
}

// Whether two frames hold the same values for module `module` (bit for bit).
inline bool same_module(const host::FrameState& a, const host::FrameState& b, std::size_t module) {
    return a.modules.size() > module && b.modules.size() > module &&
           a.modules[module].size() == b.modules[module].size() && differing_elements(a, b, module).empty();
}

// A GET that the panel thread answers (a picture): the panel steps (a bounded
// number of times) until the answer has come.
template <class Panel>
Reply get_stepping(Client client, const std::string& target, Panel& panel) {
    auto reply = std::async(std::launch::async, [client, target]() mutable { return client.get(target); });
    for (int i = 0; i < 2000 && reply.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready; ++i)
        panel.step();
    return reply.get();
}

}  // namespace corvane::server::testing

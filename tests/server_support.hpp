// Loopback clients for the server's tests: raw HTTP exchanges, requests through
// Beast, WebSocket viewers that decode frames into a picture. Every read has a
// safety deadline so a fault fails a test instead of hanging it.
#pragma once

#include <png.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/fake_panel.hpp"
#include "server/panel_link.hpp"
#include "server/server.hpp"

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

// A frame message taken apart.
struct Frame {
    int kind = 0, window = 0, scale100 = 0;
    std::uint64_t sequence = 0;
    int width = 0, height = 0;
    std::vector<std::pair<Rect, Image>> pieces;
};

inline Frame parse_frame(const std::string& bytes) {
    auto u16 = [&](std::size_t at) {
        if (at + 2 > bytes.size()) throw std::runtime_error("frame cut short");
        return static_cast<int>(static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
    };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    Frame frame;
    frame.kind = static_cast<std::uint8_t>(bytes.at(0));
    frame.window = static_cast<std::uint8_t>(bytes.at(1));
    frame.scale100 = u16(2);
    frame.sequence = u32(4);
    frame.width = u16(8);
    frame.height = u16(10);
    const int count = u16(12);
    std::size_t at = 14;
    for (int i = 0; i < count; ++i) {
        const Rect rect{u16(at), u16(at + 2), u16(at + 4), u16(at + 6)};
        const std::size_t length = u32(at + 8);
        if (at + 12 + length > bytes.size()) throw std::runtime_error("PNG cut short");
        Image image = decode_png(reinterpret_cast<const std::uint8_t*>(bytes.data() + at + 12), length);
        if (image.width != rect.width || image.height != rect.height) throw std::runtime_error("PNG size differs");
        frame.pieces.emplace_back(rect, std::move(image));
        at += 12 + length;
    }
    if (at != bytes.size()) throw std::runtime_error("bytes after the last rectangle");
    return frame;
}

// Lays a frame onto a picture the way the page does.
inline void apply(Image& picture, const Frame& frame) {
    if (frame.kind == 2) picture = Image(frame.width, frame.height);
    for (const auto& [rect, piece] : frame.pieces)
        for (int y = 0; y < rect.height; ++y)
            std::memcpy(&picture.rgba[(static_cast<std::size_t>(rect.y + y) * picture.width + rect.x) * 4],
                        &piece.rgba[static_cast<std::size_t>(y) * piece.width * 4],
                        static_cast<std::size_t>(rect.width) * 4);
}

struct Reply {
    int status = 0;  // 0: the server closed without an answer
    std::string body;
    std::map<std::string, std::string> fields;
    json as_json() const { return json::parse(body, nullptr, false); }
};

class Client {
public:
    explicit Client(std::uint16_t port) : port_(port) {}

    // Sends bytes as they are and reads one answer (or the close).
    Reply raw(const std::string& bytes) {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(safety);
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_));
        beast::error_code ec;
        net::write(stream, net::buffer(bytes), ec);
        return read_reply(stream);
    }

    Reply request(http::verb verb, const std::string& target, const std::string& body = {},
                  const std::vector<std::pair<std::string, std::string>>& fields = {}) {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(safety);
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port_));
        http::request<http::string_body> req{verb, target, 11};
        req.set(http::field::host, "127.0.0.1");
        for (const auto& [name, value] : fields) req.set(name, value);
        if (!body.empty() || verb == http::verb::post) {
            req.set(http::field::content_type, "application/json");
            req.body() = body;
            req.prepare_payload();
        }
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
};

// One WebSocket viewer.
class Viewer {
public:
    Viewer(std::uint16_t port, const std::string& target = "/ws", std::optional<int> receive_buffer = std::nullopt)
        : ws_(ioc_) {
        auto& socket = beast::get_lowest_layer(ws_).socket();
        socket.open(tcp::v4());
        // A small receive window makes a viewer that does not read fill up quickly.
        if (receive_buffer) socket.set_option(net::socket_base::receive_buffer_size(*receive_buffer));
        beast::get_lowest_layer(ws_).expires_after(safety);
        beast::get_lowest_layer(ws_).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        ws_.handshake("127.0.0.1", target);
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
    // The next frame, laid onto `picture`; text messages are skipped.
    Frame next_frame() {
        for (int i = 0; i < 1000; ++i) {
            auto m = next();
            if (!m) throw std::runtime_error("closed while waiting for a frame");
            if (!m->binary) continue;
            last_bytes = m->data;
            Frame frame = parse_frame(m->data);
            apply(picture, frame);
            return frame;
        }
        throw std::runtime_error("no frame");
    }
    void send(const std::string& text) { ws_.text(true), ws_.write(net::buffer(text)); }
    void send_binary(const std::string& bytes) { ws_.binary(true), ws_.write(net::buffer(bytes)); }
    // Asks a hover question and waits for its answer: the server reads messages in
    // order, so everything sent before has been queued for the panel by then.
    json round_trip(int x = 0, int y = 0) {
        send(json{{"type", "hover"}, {"x", x}, {"y", y}}.dump());
        return next_text("hover");
    }

    Image picture;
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

}  // namespace corvane::server::testing

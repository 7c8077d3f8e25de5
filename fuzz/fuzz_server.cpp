// libFuzzer target for what the server reads from the network. The first
// byte chooses: even, the rest is an HTTP request, parsed by Beast under the
// server's limits and then read as the server reads it (target, window,
// Host, Origin, content type, pairing code, a POST's JSON body); odd, the
// rest is a viewer's WebSocket message (JSON read into a hover question,
// input or an error line).
#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "server/requests.hpp"

namespace {

using namespace corvane::server;
namespace http = boost::beast::http;
using nlohmann::json;

const std::vector<WindowInfo>& windows() {
    static const std::vector<WindowInfo> list = {{"Main", 480, 320, {}}, {"Pedestal", 240, 160, {}}};
    return list;
}

// Error lines must always make JSON (the server writes them with invalid UTF-8 replaced).
void answer(const std::string& error) {
    (void)json{{"error", error}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

void read_request(std::string_view bytes) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (!ec && !parser.is_done()) parser.put_eof(ec);
    if (ec || !parser.is_done()) return;
    const auto& request = parser.get();
    auto text = [](boost::beast::string_view v) { return std::string_view(v.data(), v.size()); };
    static const ServerNames names{{"localhost", "127.0.0.1", "[::1]"}, 8180};
    const Target target = split_target(text(request.target()));
    (void)window_of(target, windows().size());
    const auto host = text(request[http::field::host]);
    if (auto refusal = host_refusal(host, names)) answer(*refusal);
    (void)own_origin(text(request[http::field::origin]), host);
    (void)json_content_type(text(request[http::field::content_type]));
    const std::string code = code_of(target, text(request["X-Corvane-Code"]), text(request[http::field::cookie]));
    (void)same_code(code, "pair-1234");
    answer(excerpt(target.path));
    if (request.method() != http::verb::post) return;
    const json body = json::parse(request.body(), nullptr, false);
    if (body.is_discarded()) return;
    for (const Parsed& parsed : {parse_mouse(body, windows(), 0), parse_control(body)})
        if (const auto* failure = std::get_if<std::string>(&parsed)) answer(*failure);
}

void read_message(std::string_view bytes, int window) {
    const json message = json::parse(bytes, nullptr, false);
    const Message parsed = parse_message(message, windows(), window);
    if (const auto* hover = std::get_if<Hover>(&parsed); hover && hover->pixel) {
        const auto& info = windows()[static_cast<std::size_t>(window)];
        if (hover->pixel->first < 0 || hover->pixel->first >= info.width || hover->pixel->second < 0 ||
            hover->pixel->second >= info.height)
            __builtin_trap();  // a hover outside its window
    }
    if (const auto* failure = std::get_if<std::string>(&parsed)) answer(*failure);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        read_request(rest);
    else
        read_message(rest, data[0] / 2 % 2);
    return 0;
}

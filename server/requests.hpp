// What the server reads from a request or a viewer's message, as plain
// functions of text (no sockets), so the fuzz target and the tests reach the
// same code the network thread runs.
//
// Sections: targets and queries; who may ask (host, origin, content type,
// pairing code); input messages; error texts.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "server/panel_link.hpp"

namespace corvane::server {

// ---- targets and queries --------------------------------------------------------

struct Target {
    std::string path;
    std::string query;
};
Target split_target(std::string_view target);

// The value of `name=` in a query string; nullopt when absent.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

// The window a page or socket is for: "/window/N" or "?window=N"; -1 when it names none.
int window_of(const Target& target, std::size_t count);

// ---- who may ask ----------------------------------------------------------------------

// The server's own names: what a Host field may name and an Origin may be.
struct ServerNames {
    std::vector<std::string> hosts;  // lower case; addresses as written in URLs ("[::1]" for IPv6)
    std::uint16_t port = 0;
};

// Why a Host field is refused ("name" or "name:port", case-insensitive):
// nothing when it names one of the server's names at its port.
std::optional<std::string> host_refusal(std::string_view host, const ServerNames& names);

// Whether an Origin is the server's own page: "http://" and the request's
// Host (already checked against the server's names).
bool own_origin(std::string_view origin, std::string_view host);

// Whether a Content-Type is JSON ("application/json", any parameters).
bool json_content_type(std::string_view content_type);

// The pairing code a request carries: the "code" query parameter, the
// X-Corvane-Code field, or the page's session cookie; empty when none.
inline constexpr const char* code_cookie = "corvane_code";
std::string code_of(const Target& target, std::string_view code_field, std::string_view cookie_field);

// Compares codes in time that does not depend on where they first differ.
bool same_code(std::string_view given, std::string_view expected);

// A user's --code: 4 to 64 letters, digits, '-' or '_' (they need no escaping in a URL).
bool valid_code(std::string_view code);

// ---- input messages ---------------------------------------------------------------------

using Parsed = std::variant<std::vector<Input>, std::string>;  // inputs, or the error to answer

Parsed parse_mouse(const nlohmann::json& body, const std::vector<WindowInfo>& windows, int default_window);
Parsed parse_control(const nlohmann::json& body);
Parsed parse_key(const nlohmann::json& body);

// A viewer's message on window `window`: a hover question (its pixel, or
// nothing when it names none inside the window), or input to queue, or the
// error to answer.
struct Hover {
    std::optional<std::pair<int, int>> pixel;
};
using Message = std::variant<Hover, std::vector<Input>, std::string>;
Message parse_message(const nlohmann::json& message, const std::vector<WindowInfo>& windows, int window);

// ---- error texts ---------------------------------------------------------------------------

// Text from outside as an error line quotes it: whole when short, else its
// first characters and its size ("abc… (20000000 bytes)"), so one bad field
// cannot make a line of megabytes.
std::string excerpt(std::string_view text, std::size_t keep = 40);

}  // namespace corvane::server

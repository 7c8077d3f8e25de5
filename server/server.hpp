// The panel's HTTP and WebSocket server: the page and its assets, the JSON API
// and one WebSocket per viewer, on a network thread of its own. It talks to the
// panel thread only through a `PanelLink`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>  // before Boost.Asio, whose headers use std::exchange without it
#include <vector>

#include "server/panel_link.hpp"

namespace corvane::server {

struct ServerOptions {
    std::string address = "127.0.0.1";          // loopback unless the user says otherwise
    std::uint16_t port = 8180;                  // 0: any free port (see Server::port)
    std::size_t max_request_bytes = 64 * 1024;  // header and body of one request
    std::size_t max_header_fields = 64;
    std::size_t max_message_bytes = 4 * 1024;  // one WebSocket message from a viewer
    int idle_seconds = 60;                     // a connection that says nothing this long is closed
    std::size_t max_viewers = 16;              // WebSockets at once
    std::size_t max_connections = 256;         // sockets at once, viewers included
    int write_timeout_seconds = 10;            // a viewer whose one message takes longer to go is dropped
    int viewer_send_buffer = 256 * 1024;       // the kernel's buffer for what a viewer has not read (it doubles it)
    std::size_t max_picture_waiters = 64;      // requests for /panel.png waiting at once

    // Beyond this machine: requests from elsewhere than loopback need `code`
    // (empty: none are served), and with `read_only` they watch but cannot act.
    std::string code;
    bool read_only = false;
    // More names the Host field may give (a name this machine has in DNS or a
    // proxy's); the bound address, loopback names and, bound to every
    // address, the machine's addresses and host name are always known.
    std::vector<std::string> host_names;
    // The cockpit's sounds, served as GET /sounds/NAME.wav (audio/wav): each
    // file's bytes by NAME. Any other name under /sounds/ is not found; the
    // path is matched as it comes, so no spelling of it reaches a file.
    std::map<std::string, std::string> sounds;
    // For tests: loopback addresses that count as another machine, for the
    // connections that come from them or to them.
    std::vector<std::string> remote_addresses;
};

// Whether connections to `address` can come from elsewhere than this machine
// (any address but loopback, or one of `remote_addresses`).
bool reaches_beyond_loopback(const ServerOptions& options);

// The machine's own addresses other than loopback, as URLs write them
// ("192.168.1.5", "[fd00::5]"), IPv4 first.
std::vector<std::string> machine_addresses();

// A fresh random pairing code (10 letters and digits that are not easily mistaken).
std::string random_code();

class Server {
public:
    Server(PanelLink& link, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds, listens and starts the network thread; throws when the address cannot be bound.
    void start();
    // Closes every connection and joins the network thread; safe to call twice.
    void stop();

    std::uint16_t port() const;
    std::size_t viewers() const;

    struct Impl;  // the network side; public only so its sessions can name it

private:
    std::unique_ptr<Impl> impl_;
};

// A built-in asset by path ("/", "/app.js", ...); nullptr for any other path.
struct Asset {
    const char* content_type;
    const unsigned char* data;
    std::size_t size;
};
const Asset* find_asset(const std::string& path);

}  // namespace corvane::server

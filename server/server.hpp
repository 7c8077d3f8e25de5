// The panel's HTTP and WebSocket server: the page and its assets, the JSON API
// and one WebSocket per viewer, on a network thread of its own. It talks to the
// panel thread only through a `PanelLink`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>  // before Boost.Asio, whose headers use std::exchange without it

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
};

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

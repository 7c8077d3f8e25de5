// One property write over FlightGear's HTTP JSON interface: POST
// /json/<path> with {"value": ...}. A fresh connection per write keeps the
// client simple and survives FlightGear restarting; on loopback it costs
// well under a millisecond. Asynchronous operations run for at most the
// timeout, so an absent or hung FlightGear costs the writer thread that
// long and never more.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "flightgear/link.hpp"

namespace corvane::flightgear {

bool post_property(const std::string& host, int port, const std::string& path, const std::string& body,
                   int timeout_ms) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    namespace net = boost::asio;
    using tcp = net::ip::tcp;
    try {
        net::io_context context;
        tcp::resolver resolver(context);
        beast::tcp_stream stream(context);
        http::request<http::string_body> request{http::verb::post, "/json" + path, 11};
        request.set(http::field::host, host);
        request.set(http::field::content_type, "application/json");
        request.set(http::field::connection, "close");
        request.body() = body;
        request.prepare_payload();
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        bool answered = false;

        const auto endpoints = resolver.resolve(host, std::to_string(port));
        stream.expires_after(std::chrono::milliseconds(timeout_ms));
        stream.async_connect(endpoints, [&](beast::error_code error, const tcp::endpoint&) {
            if (error) return;
            stream.expires_after(std::chrono::milliseconds(timeout_ms));
            http::async_write(stream, request, [&](beast::error_code write_error, std::size_t) {
                if (write_error) return;
                stream.expires_after(std::chrono::milliseconds(timeout_ms));
                http::async_read(stream, buffer, response,
                                 [&](beast::error_code read_error, std::size_t) { answered = !read_error; });
            });
        });
        context.run_for(std::chrono::milliseconds(3 * timeout_ms + 100));
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        return answered && response.result_int() / 100 == 2;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace corvane::flightgear

// The fake simulator for the FlightGear tests: the recorded sample's
// datagrams, a UDP sender on loopback, an HTTP listener that records the
// property writes it receives, and a pump that lets a link take datagrams
// without moving its clock. Every loop is bounded; everything binds loopback.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flightgear/link.hpp"

namespace fg_test {

namespace fg = corvane::flightgear;

// The recorded datagrams, without the listener's receive-time column.
inline const std::vector<std::string>& sample_lines() {
    // Built once on first call and cached for every test. The header row is dropped, and each row
    // is cut after its first comma so the receive-time column is gone. The newline that getline
    // strips is put back, so each entry is a whole datagram. A row with no comma is kept whole,
    // because npos + 1 wraps to 0. A missing file yields an empty vector.
    static const std::vector<std::string> lines = [] {
        std::ifstream file(CORVANE_SOURCE_DIR "/flightgear/samples/c172p-generic-sample.csv");
        std::vector<std::string> out;
        std::string line;
        std::getline(file, line);  // header
        while (std::getline(file, line)) out.push_back(line.substr(line.find(',') + 1) + "\n");
        return out;
    }();
    return lines;
}

inline std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::string text = line.substr(0, line.find('\n'));
    std::stringstream stream(text);
    std::string field;
    while (std::getline(stream, field, ',')) fields.push_back(field);
    if (!text.empty() && text.back() == ',') fields.emplace_back();
    return fields;
}

// Undoes split and ends the line with a newline: {"a", "b"} becomes "a,b\n". Empty fields are kept
// as empty columns.
inline std::string join(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + fields[i];
    return out + "\n";
}

// A sample line with some columns replaced (by the profile's column names).
inline std::string edited(std::size_t row, const std::map<std::string, std::string>& changes) {
    // Column indices count from the first field of the stripped line. This matches the profile's
    // column order, which ShippedFilesMatchTheProfiles checks against the sample header. at()
    // throws on a row past the sample's end, and an unknown column name dereferences whatever
    // column_index returns.
    const fg::Profile& profile = *fg::find_profile("c172p");
    auto fields = split(sample_lines().at(row));
    for (const auto& [column, value] : changes) fields.at(*profile.column_index(column)) = value;
    return join(fields);
}

// A separate socket per sender. A new sender shows up to the link as a new source port, which the
// restart test relies on.
class UdpSender {
public:
    explicit UdpSender(const char* from = "127.0.0.1") {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port stays 0, so the kernel picks a free port on the given address. The address may
        // be another loopback address, as in DatagramsFromAnotherHostAreForeign.
        inet_pton(AF_INET, from, &address.sin_addr);
        EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~UdpSender() { ::close(socket_); }
    void send(const std::string& datagram, int port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        // A short send fails the test. ASSERT_EQ in a void function only returns from send(), not
        // from the test.
        ASSERT_EQ(::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }

private:
    int socket_ = -1;
};

// The defaulted == compares path and body, so whole sequences of writes can be compared with
// EXPECT_EQ, order included.
struct RecordedWrite {
    std::string path;
    std::string body;
    bool operator==(const RecordedWrite&) const = default;
};

// Accepts HTTP requests on loopback, records method path and body, answers
// 200. Its loop ends when the recorder is destroyed (poll with a timeout).
class HttpRecorder {
public:
    // Binding port 0 and reading the port back with getsockname gives a free port without fixed
    // numbers. The listener is bound and listening before the thread starts, so serve() never
    // polls an unready socket.
    HttpRecorder() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 16), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // stop_ is seen within one 50 ms accept poll. A client that is still sending can hold the loop
    // for up to 64 reads of up to 1 s each. The listener is closed only after join, so the thread
    // never polls a closed descriptor.
    ~HttpRecorder() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    // Returns a copy under the lock, so a test can compare it while the thread keeps appending.
    std::vector<RecordedWrite> writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::vector<std::string> methods() const {
        std::lock_guard lock(mutex_);
        return methods_;
    }

private:
    // One client at a time, and only the first request on each connection. The answer says
    // Connection: close.
    void serve() {
        while (!stop_) {
            pollfd entry{listener_, POLLIN, 0};
            // The timeout bounds how long a stop request goes unseen. Zero (timeout) and errors
            // both just loop back to check stop_.
            if (::poll(&entry, 1, 50) <= 0) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[2048];
            // Headers, then the body by its length; at most 64 reads.
            for (int reads = 0; reads < 64; ++reads) {
                pollfd readable{client, POLLIN, 0};
                // Gives up after 1 s without data. The connection is then answered and closed
                // without being recorded.
                if (::poll(&readable, 1, 1000) <= 0) break;
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
                // Waits for the blank line that ends the headers before looking for a length.
                const auto end = request.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                std::size_t length = 0;
                const auto field = request.find("Content-Length: ");
                // 16 is the length of "Content-Length: ", and stoul stops at the "\r". So
                // "Content-Length: 14\r\n" gives 14, and the request is complete once its size
                // reaches end + 4 + 14. The match is case-sensitive. Without the header the length
                // is 0.
                if (field != std::string::npos) length = std::stoul(request.substr(field + 16));
                if (request.size() >= end + 4 + length) {
                    // The method is the text before the first space, the path the text between the
                    // first and second spaces: "POST /json/controls/flight/flaps HTTP/1.1" records
                    // "/json/controls/flight/flaps".
                    const std::string method = request.substr(0, request.find(' '));
                    const auto path_start = request.find(' ') + 1;
                    const std::string path = request.substr(path_start, request.find(' ', path_start) - path_start);
                    {
                        std::lock_guard lock(mutex_);
                        methods_.push_back(method);
                        // Method and write are pushed under one lock, so methods() and writes()
                        // stay index-aligned.
                        writes_.push_back({path, request.substr(end + 4, length)});
                    }
                    break;
                }
            }
            // Sent whether or not the request was recorded.
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] const auto sent = ::write(client, answer.data(), answer.size());
            ::close(client);
        }
    }

    // Written only in the constructor and closed in the destructor after the serving thread has
    // ended.
    int listener_ = -1;
    int port_ = 0;
    // Written by the test thread and read by the serving thread.
    std::atomic<bool> stop_{false};
    // mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::vector<RecordedWrite> writes_;
    std::vector<std::string> methods_;
    std::thread thread_;
};

// Every datagram the link has classified, whether it took it or counted it under some drop reason.
inline std::uint64_t processed(const fg::Link& link) { return link.status().accepted + link.status().dropped(); }

// Lets the link take datagrams until `count` more have been accepted or
// dropped (a bounded number of waits), without moving its clock.
inline void pump(fg::Link& link, std::uint64_t count) {
    // The target is relative, so datagrams already handled before the call are not counted again.
    const std::uint64_t target = processed(link) + count;
    // At most 200 waits of up to 50 ms each, so a lost datagram fails the test after about 10 s
    // instead of hanging it.
    for (int tries = 0; tries < 200 && processed(link) < target; ++tries) {
        link.wait_readable(50);
        // A zero frame time lets the link handle what arrived without ageing its data or ticking
        // its time base.
        link.advance(0);
    }
    // Also fails if more datagrams arrived than expected.
    ASSERT_EQ(processed(link), target) << "datagrams lost on loopback";
}

inline fg::LinkOptions loopback_options(int http_port = 0) {
    fg::LinkOptions options;
    // Port 0 lets the link pick a free UDP port; tests read it back through link.udp_port().
    options.udp_port = 0;
    options.http_port = http_port;
    return options;
}

}  // namespace fg_test

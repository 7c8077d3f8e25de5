// The live FlightGear link: a source of simulator state fed by FlightGear's
// generic protocol (ASCII over UDP) and answering key events with property
// writes over FlightGear's HTTP JSON interface.
//
// Receiving is polled, not threaded: advance() drains the UDP socket (at
// most max_datagrams_per_advance a call) on the host's frame loop, so tokens
// only change between frames and no lock is needed; the kernel's socket
// buffer holds the 20 Hz stream between frames. Sending runs on a thread of
// its own (a bounded queue), so a slow or absent FlightGear never stalls a
// frame.
//
// A datagram is accepted only whole: the profile's column count, every
// mapped column a finite number (or empty, which keeps the token) whose
// token value lies within the token's physical range (host/token_ranges.hpp;
// an angle before it is wrapped), its
// sequence column (simulator seconds) not older than the last accepted one,
// and from the locked sender (the first that sent, on the configured host).
// Anything else is counted by kind and dropped; tokens are never touched by
// a rejected datagram. With no accepted datagram for stale_after_s (measured
// on the host's frame time), the link is stale: tokens freeze at their last
// values and the status gives the age. While stale, a well-formed datagram
// from any port of the host is accepted and restarts the sequence, so a
// restarted FlightGear (a new process, a new port, its clock from zero) is
// followed again.
//
// Key events become writes computed from the latest accepted datagram (a
// toggle reads the column's current state, a step adds to it); a value
// written is remembered for write_memory_s so that quick repeated clicks
// add up before the stream reports them. Events the profile lacks are
// counted in unknown_events(); writes that need a column no datagram has
// given yet are counted and not sent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "flightgear/profile.hpp"
#include "host/source.hpp"

namespace corvane::flightgear {

struct LinkOptions {
    std::string host = "127.0.0.1";  // FlightGear's address: the only sender accepted, the HTTP server
    int udp_port = 5500;             // where the panel listens for the output protocol (0: any free port)
    int http_port = 5501;            // FlightGear's --httpd port (0: no writes are sent)
    double stale_after_s = 2.0;
    double write_memory_s = 0.5;
    std::size_t max_datagrams_per_advance = 256;
    std::size_t max_queued_writes = 64;
};

struct LinkStatus {
    bool receiving = false;  // a datagram has been accepted and the data is not stale
    bool stale = false;      // data came once and has stopped
    double age_s = 0;        // since the last accepted datagram (host frame time)
    std::uint64_t accepted = 0;
    std::uint64_t short_datagrams = 0;  // fewer columns than the profile
    std::uint64_t long_datagrams = 0;   // more columns, or larger than any real datagram
    std::uint64_t garbled = 0;          // a mapped column or the sequence is not a finite number
    std::uint64_t out_of_range = 0;     // a mapped column beyond its token's physical range once scaled
    std::uint64_t out_of_order = 0;     // older than the last accepted
    std::uint64_t foreign = 0;          // from another host, or another port while the stream is live
    std::uint64_t senders = 0;          // senders locked on so far (a FlightGear restart adds one)
    std::uint64_t writes_sent = 0;      // answered 2xx
    std::uint64_t writes_failed = 0;    // refused, unanswered or unreachable
    std::uint64_t writes_dropped = 0;   // queue full (oldest dropped)
    std::uint64_t writes_skipped = 0;   // needed a column no datagram has given yet

    std::uint64_t dropped() const {
        return short_datagrams + long_datagrams + garbled + out_of_range + out_of_order + foreign;
    }
};

// A property write as sent: the path and the JSON body.
struct SentWrite {
    std::string path;
    std::string body;
};

class Link final : public host::Source {
public:
    // Binds the UDP socket (loopback by default) and starts the writer;
    // throws std::runtime_error when the socket cannot be bound.
    Link(const Profile& profile, LinkOptions options);
    ~Link() override;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void advance(double seconds) override;
    void key_event(std::uint32_t id, std::int32_t value) override;
    std::span<const host::TokenValue> tokens() const override { return tokens_; }
    std::uint64_t unknown_events() const override { return unknown_events_; }
    // A pilot input of the page's flying keys, as the profile's property
    // writes; false for a name the profile lacks or a value not finite.
    bool control(std::string_view name, double value) override;
    // For the live page, one JSON object:
    //   {"kind":"flightgear","aircraft":"c172p","receiving":bool,"stale":bool,
    //    "age":s,"datagrams":n,"dropped":n,"drops":{"short":n,"long":n,
    //    "garbled":n,"out_of_range":n,"out_of_order":n,"foreign":n},"senders":n,
    //    "writes":{"sent":n,"failed":n,"dropped":n,"skipped":n},"unknown_events":n}
    // "age" is the seconds since the last accepted datagram (0 before the
    // first, when both "receiving" and "stale" are false: still waiting).
    std::string status_json() const override;

    LinkStatus status() const;
    int udp_port() const { return udp_port_; }
    const Profile& profile() const { return profile_; }
    // The latest accepted value of a column; NaN when none yet.
    double column(std::string_view name) const;
    // Waits up to timeout_ms for a datagram to be readable (for tools and
    // tests; the frame loop never waits). True when one is.
    bool wait_readable(int timeout_ms) const;
    // Waits up to timeout_ms until the writer's queue is empty and idle.
    bool wait_writes_done(int timeout_ms);

    // The JSON body of one write ({"value": 12.5}, {"value": true}).
    static std::string json_body(double value, JsonKind kind);

private:
    void receive(std::string_view datagram, std::uint32_t sender_ip, std::uint16_t sender_port);
    void queue_write(std::string path, std::string body);
    void writer_loop();

    const Profile& profile_;
    LinkOptions options_;
    int socket_ = -1;
    int udp_port_ = 0;
    std::uint32_t host_ip_ = 0;  // network order

    std::vector<host::TokenValue> tokens_;
    std::vector<std::pair<std::size_t, const TokenMapping*>> mapped_;  // column index, mapping (to tokens_ index)
    std::vector<std::size_t> mapped_token_index_;
    std::vector<double> columns_;  // latest accepted numbers, NaN where none
    std::size_t sequence_index_ = 0;
    std::vector<char> checked_;  // 1 where a column must parse as a number

    bool locked_ = false;
    std::uint32_t sender_ip_ = 0;
    std::uint16_t sender_port_ = 0;
    double last_sequence_ = 0;
    double age_s_ = 0;
    double clock_s_ = 0;              // the panel's frame time, for the time base
    std::size_t time_base_slot_ = 0;  // in tokens_
    LinkStatus counts_;
    std::uint64_t unknown_events_ = 0;
    // Values written, remembered until the stream can have caught up.
    struct Remembered {
        double value;
        double age_s;
    };
    std::map<std::size_t, Remembered> remembered_;

    // The writer.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<SentWrite> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::atomic<std::uint64_t> writes_sent_{0}, writes_failed_{0}, writes_dropped_{0};
    std::thread writer_;
};

// Where FlightGear is, as `corvane serve --flightgear` takes it:
// "HOST:OUT_PORT[:HTTP_PORT]", OUT_PORT the UDP port FlightGear sends its
// output protocol to (the panel listens there, 1..65535), HTTP_PORT its
// --httpd port (0: the panel only listens and writes nothing; 5501, the
// scripts' default, when left out). HOST is an IPv4 address or "localhost";
// an empty text means "127.0.0.1:5500:5501". Fills host, udp_port and
// http_port of the options; throws std::invalid_argument naming the fault.
void parse_endpoint(std::string_view text, LinkOptions& options);

// One HTTP POST of a JSON body to host:port/json<path>; true on a 2xx answer.
// Times out after timeout_ms (connect, send and answer each).
bool post_property(const std::string& host, int port, const std::string& path, const std::string& body, int timeout_ms);

}  // namespace corvane::flightgear

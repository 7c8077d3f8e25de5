// The FlightGear link: socket, datagram checks, tokens, writes and the writer.
//
// Sections: numbers and readings; construction; receiving; key events to
// writes; the writer thread; the endpoint text; status.
#include "flightgear/link.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <stdexcept>

#include "host/token_ranges.hpp"

namespace corvane::flightgear {
namespace {

// The c172p's datagrams measure 533 bytes; anything past this is not ours.
constexpr std::size_t max_datagram_bytes = 4096;
// NaN means "no number here": columns_ starts with it, and receive fills unparsed or empty fields
// with it so that std::isnan can tell them apart and leave the earlier values in place.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- Numbers and readings --------------------------------------------------------

// A whole field as a finite number; nullopt for anything else.
std::optional<double> parse_number(std::string_view field) {
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    // An empty or all-space field is never a number; receive skips such fields before calling
    // here, except for the sequence column, which is then counted as garbled.
    if (field.empty()) return std::nullopt;
    // std::from_chars takes a leading minus but not a plus, so the plus is dropped first: "+12.5"
    // reads as 12.5.
    if (field.front() == '+') field.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be used up: for "12.5x" parsing stops at 'x' and the field is refused;
    // "inf" and "nan" parse but fail the finiteness test.
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// std::fmod keeps the sign of its first argument, so -90 gives -90, which is lifted to 270; 725
// gives 5.
double wrap_degrees(double value) {
    value = std::fmod(value, 360.0);
    return value < 0 ? value + 360.0 : value;
}

// A column's number as its token reads it is physical: finite once scaled,
// and for a straight or angle reading (before the wrap) within the token's
// range. The other readings make 0/1, a clock's hour or minute, or clamp.
bool physical(const TokenMapping& row, double value) {
    // This is the same scale and offset that read applies, so the check sees the value the token
    // would take.
    const double scaled = value * row.scale + row.offset;
    // The other readings give 0/1, an hour, a minute or a clamped value, so only finiteness is
    // tested for them.
    if (row.reading != Reading::linear && row.reading != Reading::angle) return std::isfinite(scaled);
    const host::TokenRange* range = host::token_range(row.token);
    // A token with no known range passes on finiteness alone; an angle outside its range is
    // refused here even though read would wrap it.
    return range ? host::within_range(*range, scaled) : std::isfinite(scaled);
}

// Turns a column's raw number into its token's value, chosen by the mapping's reading kind.
double read(const TokenMapping& row, double value) {
    switch (row.reading) {
    case Reading::linear:
        return value * row.scale + row.offset;
    case Reading::angle:
        return wrap_degrees(value * row.scale + row.offset);
    case Reading::at_least:
        // For at_least the scale is the threshold: with scale 0.5, 0.7 reads 1 and 0.2 reads 0.
        return value >= row.scale ? 1.0 : 0.0;
    case Reading::hour_of_day:
        // The value is in seconds, and a negative counts as 0: 45000 s gives fmod 45000, divided
        // by 3600 is 12.5, so hour 12.
        return std::floor(std::fmod(std::max(value, 0.0), 86400.0) / 3600.0);
    case Reading::minute_of_hour:
        // 45000 s gives fmod 1800, divided by 60 is minute 30.
        return std::floor(std::fmod(std::max(value, 0.0), 3600.0) / 60.0);
    case Reading::clamped:
        return std::clamp(value * row.scale + row.offset, row.lo, row.hi);
    }
    // Reached only for a reading outside the listed cases; the raw value is returned unchanged.
    return value;
}

std::uint32_t resolve_ipv4(const std::string& host) {
    const std::string text = host == "localhost" ? "127.0.0.1" : host;
    in_addr address{};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        throw std::runtime_error("FlightGear host \"" + host + "\" is not an IPv4 address");
    return address.s_addr;
}

// After ntohl the first octet is the top byte, so every 127.x.y.z counts as loopback.
bool is_loopback(std::uint32_t ip) { return (ntohl(ip) >> 24) == 127; }

}  // namespace

// ---- Construction ----------------------------------------------------------------

Link::Link(const Profile& profile, LinkOptions options) : profile_(profile), options_(std::move(options)) {
    host_ip_ = resolve_ipv4(options_.host);
    // Every column starts with no value and unchecked; the loops below mark the columns that must
    // parse.
    columns_.assign(profile_.columns.size(), nan);
    checked_.assign(profile_.columns.size(), 0);

    // A profile naming a column it lacks is refused when the link is built, as a logic_error, not
    // later while datagrams arrive.
    auto index_of = [&](std::string_view name) {
        const auto index = profile_.column_index(name);
        if (!index)
            throw std::logic_error("profile " + std::string(profile_.name) + " has no column " + std::string(name));
        return *index;
    };
    sequence_index_ = index_of(profile_.sequence_column);
    // The sequence column is always parsed, even when no token maps it.
    checked_[sequence_index_] = 1;

    // Held tokens first (their values are also the start values of mapped
    // tokens that share an id), then every mapped token once.
    auto token_slot = [&](int id) {
        // A linear search returns the existing slot for a repeated id, so each id has exactly one
        // slot in tokens_.
        for (std::size_t i = 0; i < tokens_.size(); ++i)
            if (tokens_[i].id == id) return i;
        // A new slot reads 0 until a held value or an accepted datagram sets it.
        tokens_.push_back({id, 0.0});
        return tokens_.size() - 1;
    };
    for (auto table : profile_.held)
        for (const HeldToken& row : table) tokens_[token_slot(row.token)].value = row.value;
    for (auto table : profile_.tokens)
        for (const TokenMapping& row : table) {
            const std::size_t column = index_of(row.column);
            checked_[column] = 1;
            // mapped_ and mapped_token_index_ run in parallel: entry m gives the column and the
            // token slot. The row pointer points into the profile, which is held by reference.
            mapped_.emplace_back(column, &row);
            mapped_token_index_.push_back(token_slot(row.token));
        }
    // The time base token also gets a slot; advance sets it from the frame clock, never from a
    // datagram.
    time_base_slot_ = token_slot(time_base_token);
    for (auto table : profile_.writes)
        for (const PropertyWrite& row : table) {
            // Columns that writes read or test must parse, so key_event finds numbers in them.
            if (!row.column.empty()) checked_[index_of(row.column)] = 1;
            if (!row.when_column.empty()) checked_[index_of(row.when_column)] = 1;
        }

    // Non-blocking, so recvfrom in advance returns at once when drained instead of stalling a
    // frame.
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0) throw std::runtime_error("cannot open a UDP socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Listen on loopback for a local FlightGear; on every interface only
    // when FlightGear runs elsewhere (its datagrams are still checked).
    address.sin_addr.s_addr = is_loopback(host_ip_) ? htonl(INADDR_LOOPBACK) : htonl(INADDR_ANY);
    // With udp_port 0 the kernel picks a free port; getsockname below reads back which one.
    address.sin_port = htons(static_cast<std::uint16_t>(options_.udp_port));
    // A constructor that throws gets no destructor call, so the socket is closed here.
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        throw std::runtime_error("cannot listen for FlightGear on UDP port " + std::to_string(options_.udp_port) +
                                 " (in use?)");
    }
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    udp_port_ = ntohs(address.sin_port);

    // The writer starts after the last throw, so a failed construction never leaves a thread
    // running.
    writer_ = std::thread([this] { writer_loop(); });
}

Link::~Link() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the mutex so the writer's wait predicate cannot miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    // Join waits out any post in flight (post_property runs for at most 3*1000+100 ms); writes
    // still queued are discarded, because the writer returns before taking another.
    writer_.join();
    ::close(socket_);
}

// ---- Receiving ----------------------------------------------------------------

void Link::advance(double seconds) {
    // A non-finite or non-positive step leaves the clocks alone, but the socket is still drained.
    if (std::isfinite(seconds) && seconds > 0) {
        age_s_ += seconds;
        clock_s_ += seconds;
        // A hair over: 18 frames of 1/18 s sum to a hair under a second.
        tokens_[time_base_slot_].value = std::floor(clock_s_ * time_base_ticks_per_second + 1e-6);
        // Remembered writes expire after write_memory_s; from then on key_event reads the stream's
        // column again.
        for (auto it = remembered_.begin(); it != remembered_.end();) {
            it->second.age_s += seconds;
            it = it->second.age_s > options_.write_memory_s ? remembered_.erase(it) : std::next(it);
        }
    }
    // One byte over the limit, with MSG_TRUNC: recvfrom reports a datagram's true length even when
    // it is cut, so an oversize one shows a size above the limit and is counted, not parsed.
    std::array<char, max_datagram_bytes + 1> buffer;
    // The bound per call keeps a flood from holding up a frame; the rest waits in the kernel's
    // buffer.
    for (std::size_t n = 0; n < options_.max_datagrams_per_advance; ++n) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t size =
            ::recvfrom(socket_, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &length);
        if (size < 0) break;  // drained (EAGAIN) or an error: try again next frame
        if (static_cast<std::size_t>(size) > max_datagram_bytes) {
            ++counts_.long_datagrams;
            continue;
        }
        receive(std::string_view(buffer.data(), static_cast<std::size_t>(size)), from.sin_addr.s_addr,
                ntohs(from.sin_port));
    }
}

void Link::receive(std::string_view datagram, std::uint32_t sender_ip, std::uint16_t sender_port) {
    const bool stale = age_s_ > options_.stale_after_s;
    const bool same_sender = locked_ && sender_ip == sender_ip_ && sender_port == sender_port_;
    // The sender must be the configured host; while locked and live it must also be the locked
    // port. Example: locked on port 40000 and live, a datagram from 40001 is foreign; after
    // stale_after_s of silence it is accepted and becomes the new lock.
    if (sender_ip != host_ip_ || (locked_ && !stale && !same_sender)) {
        ++counts_.foreign;
        return;
    }
    // One line: the line separator ends it (a CR too, should one come).
    if (!datagram.empty() && datagram.back() == '\n') datagram.remove_suffix(1);
    if (!datagram.empty() && datagram.back() == '\r') datagram.remove_suffix(1);

    // Split and check every column before any token changes.
    thread_local std::vector<std::string_view> fields;
    // thread_local keeps the vector's capacity between datagrams; the fields are views into
    // advance's buffer and hold only for this call.
    fields.clear();
    for (std::size_t start = 0;;) {
        const std::size_t comma = datagram.find(',', start);
        fields.push_back(
            datagram.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
        // Splitting stops at one field more than the profile has, which is enough to tell a long
        // datagram: with three columns, "1,2,3,4,5" stops at four fields, and so does "1,2,3,".
        if (fields.size() > profile_.columns.size()) break;
    }
    if (fields.size() < profile_.columns.size()) {
        ++counts_.short_datagrams;
        return;
    }
    if (fields.size() > profile_.columns.size()) {
        ++counts_.long_datagrams;
        return;
    }
    thread_local std::vector<double> numbers;
    // NaN stays for unchecked columns and empty checked ones, which keep their earlier values.
    numbers.assign(fields.size(), nan);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!checked_[i]) continue;
        if (fields[i].find_first_not_of(' ') == std::string_view::npos && i != sequence_index_) continue;  // empty
        const auto number = parse_number(fields[i]);
        if (!number) {
            ++counts_.garbled;
            return;
        }
        numbers[i] = *number;
    }
    // Every range is checked before anything is stored, so a refused datagram changes neither
    // columns_ nor tokens_.
    for (const auto& [column, row] : mapped_)
        if (!std::isnan(numbers[column]) && !physical(*row, numbers[column])) {
            ++counts_.out_of_range;
            return;
        }
    const double sequence = numbers[sequence_index_];
    // Only a live datagram from the same sender is checked; an equal sequence passes, and a new or
    // restarted sender starts the sequence over.
    if (same_sender && !stale && sequence < last_sequence_) {
        ++counts_.out_of_order;
        return;
    }

    // Accepted.
    if (!same_sender) ++counts_.senders;
    locked_ = true;
    sender_ip_ = sender_ip;
    sender_port_ = sender_port;
    last_sequence_ = sequence;
    age_s_ = 0;
    ++counts_.accepted;
    for (std::size_t i = 0; i < numbers.size(); ++i)
        if (!std::isnan(numbers[i])) columns_[i] = numbers[i];
    for (std::size_t m = 0; m < mapped_.size(); ++m) {
        const auto [column, row] = mapped_[m];
        // When two mappings share a token and both columns are present, the later one in mapped_
        // wins.
        if (!std::isnan(numbers[column])) tokens_[mapped_token_index_[m]].value = read(*row, numbers[column]);
    }
}

double Link::column(std::string_view name) const {
    const auto index = profile_.column_index(name);
    // An unknown name gives NaN, just like a column with no value yet.
    return index ? columns_[*index] : nan;
}

bool Link::wait_readable(int timeout_ms) const {
    pollfd entry{socket_, POLLIN, 0};
    // False both on timeout and on a poll error.
    return ::poll(&entry, 1, timeout_ms) > 0;
}

// ---- Key events to writes ----------------------------------------------------------

std::string Link::json_body(double value, JsonKind kind) {
    char text[64];
    switch (kind) {
    case JsonKind::boolean:
        return value >= 0.5 ? "{\"value\": true}" : "{\"value\": false}";
    case JsonKind::integer:
        // Rounded within what a long long holds (NaN, which no rule writes, as 0).
        std::snprintf(text, sizeof text, "{\"value\": %lld}",
                      std::llround(std::isfinite(value) ? std::clamp(value, -1e15, 1e15) : 0.0));
        return text;
    case JsonKind::number:
        break;
    }
    // No "-0": a centred control is written as 0.
    std::snprintf(text, sizeof text, "{\"value\": %.10g}", std::isfinite(value) && value != 0 ? value : 0.0);
    return text;
}

void Link::key_event(std::uint32_t id, std::int32_t value) {
    // The current value of a column: a value this link wrote a moment ago
    // if the stream cannot have reported it yet, else the stream's.
    auto current = [&](std::string_view name) {
        const std::size_t index = *profile_.column_index(name);
        const auto remembered = remembered_.find(index);
        return remembered != remembered_.end() ? remembered->second.value : columns_[index];
    };
    auto remember = [&](std::string_view name, double written) {
        // Each write resets the age, so quick repeated clicks keep the memory fresh.
        remembered_[*profile_.column_index(name)] = {written, 0.0};
    };

    bool known = false;
    std::set<std::string_view> flipped;  // columns a mode button turned, remembered after its writes
    for (auto table : profile_.writes)
        for (const PropertyWrite& row : table) {
            // Every row matching the event runs, in profile order; one event can queue several
            // writes.
            if (row.event != id) continue;
            known = true;
            if (row.when != When::always) {
                const double state = current(row.when_column);
                if (std::isnan(state)) {
                    ++counts_.writes_skipped;
                    continue;
                }
                // A column_on row runs only when the state is at least 0.5, the other kind only
                // below it: with state 1, only the column_on rows run.
                if ((state >= 0.5) != (row.when == When::column_on)) continue;
                // Flipped columns are remembered only after every row has run. Remembering at once
                // would let a later row of the same event see the new state and run the opposite
                // branch too.
                flipped.insert(row.when_column);
            }
            double written = 0;
            const double base = row.column.empty() ? 0.0 : current(row.column);
            // scaled and constant need no base; toggle, step, step_angle and copy need the
            // column's value.
            if (row.rule != WriteRule::scaled && row.rule != WriteRule::constant && std::isnan(base)) {
                ++counts_.writes_skipped;
                continue;
            }
            switch (row.rule) {
            case WriteRule::scaled:
                // With a = 0.01, b = 0 and a value of 50, this writes 0.5, unless lo or hi cuts
                // it.
                written = std::clamp(value * row.a + row.b, row.lo, row.hi);
                break;
            case WriteRule::constant:
                written = row.a;
                break;
            case WriteRule::toggle:
                written = base >= 0.5 ? 0.0 : 1.0;
                break;
            case WriteRule::step:
                // With base 3, a = 1 and hi = 3, the value stays at 3.
                written = std::clamp(base + row.a, row.lo, row.hi);
                break;
            case WriteRule::step_angle:
                // With base 359.6 and a = 1, round gives 361, which wraps to 1.
                written = wrap_degrees(std::round(base + row.a));
                break;
            case WriteRule::copy:
                written = base;
                break;
            }
            // A second click within write_memory_s steps from the remembered value: base 3, a = 1
            // writes 4, and the next click writes 5 even while the stream still reports 3.
            if (!row.column.empty() && row.rule != WriteRule::copy) remember(row.column, written);
            queue_write(std::string(row.path), json_body(written, row.kind));
        }
    // Each flipped column is remembered as the opposite of its state at the press: 1 becomes 0.
    for (std::string_view column : flipped) remember(column, current(column) >= 0.5 ? 0.0 : 1.0);
    // Counted once per event, not once per row.
    if (!known) ++unknown_events_;
}

bool Link::control(std::string_view name, double value) {
    if (!std::isfinite(value)) return false;
    bool known = false;
    for (const ControlWrite& row : profile_.controls) {
        if (row.control != name) continue;
        known = true;
        // Controls always write a plain number, scaled and then clamped.
        queue_write(std::string(row.path), json_body(std::clamp(value * row.scale, row.lo, row.hi), JsonKind::number));
    }
    return known;
}

// ---- The writer thread -------------------------------------------------------------

void Link::queue_write(std::string path, std::string body) {
    {
        std::lock_guard lock(mutex_);
        // The max keeps room for one write even when the option is 0; a full queue drops its
        // oldest write, so the newest one is kept.
        if (queue_.size() >= std::max<std::size_t>(options_.max_queued_writes, 1)) {
            queue_.pop_front();
            ++writes_dropped_;
        }
        queue_.push_back({std::move(path), std::move(body)});
    }
    wake_.notify_one();
}

void Link::writer_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // The predicate covers spurious wakeups and a notify that came before this wait.
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // stopping_ wins over queued writes, which are then never sent.
        if (stopping_) return;
        SentWrite write = std::move(queue_.front());
        queue_.pop_front();
        // busy_ is set before unlocking, so wait_writes_done cannot see an empty, idle queue while
        // a post is under way.
        busy_ = true;
        lock.unlock();
        // The network call runs without the lock, so queue_write never waits behind HTTP; with
        // http_port 0 every write counts as failed and nothing is sent.
        const bool ok =
            options_.http_port > 0 && post_property(options_.host, options_.http_port, write.path, write.body, 1000);
        (ok ? writes_sent_ : writes_failed_)++;
        lock.lock();
        busy_ = false;
        // Idle is signalled only once the queue has drained.
        if (queue_.empty()) idle_.notify_all();
    }
}

bool Link::wait_writes_done(int timeout_ms) {
    std::unique_lock lock(mutex_);
    // False when the timeout passes first.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return queue_.empty() && !busy_; });
}

// ---- Endpoint -----------------------------------------------------------------------

void parse_endpoint(std::string_view text, LinkOptions& options) {
    if (text.empty()) text = "127.0.0.1:5500:5501";
    const std::string whole(text);
    auto fail = [&](const std::string& why) {
        throw std::invalid_argument("FlightGear endpoint \"" + whole + "\": " + why +
                                    " (HOST:OUT_PORT[:HTTP_PORT], as 127.0.0.1:5500:5501)");
    };
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        // "a::b" yields an empty middle part, which port() refuses.
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    // Text with more colons, such as an IPv6 address, is refused here.
    if (parts.size() < 2 || parts.size() > 3) fail("two or three parts separated by ':'");
    auto port = [&](std::string_view field, int lowest, const char* what) {
        int value = -1;
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
        // The whole field must be an integer from lowest to 65535; the output port starts at 1,
        // and the HTTP port may be 0.
        if (field.empty() || error != std::errc() || end != field.data() + field.size() || value < lowest ||
            value > 65535)
            fail(std::string(what) + " must be a number from " + std::to_string(lowest) + " to 65535");
        return value;
    };
    const std::string host(parts[0]);
    in_addr address{};
    // The host text is checked here as well as in Link's constructor, so a bad endpoint fails when
    // parsed.
    if (host != "localhost" && inet_pton(AF_INET, host.c_str(), &address) != 1) fail("the host is not an IPv4 address");
    options.host = host;
    options.udp_port = port(parts[1], 1, "the output port");
    options.http_port = parts.size() == 3 ? port(parts[2], 0, "the HTTP port") : 5501;
}

// ---- Status -------------------------------------------------------------------------

LinkStatus Link::status() const {
    LinkStatus status = counts_;
    // Before the first accepted datagram, both stale and receiving are false and the age reads 0.
    status.stale = locked_ && age_s_ > options_.stale_after_s;
    status.receiving = locked_ && !status.stale;
    status.age_s = locked_ ? age_s_ : 0;
    status.writes_sent = writes_sent_;
    status.writes_failed = writes_failed_;
    status.writes_dropped = writes_dropped_;
    return status;
}

std::string Link::status_json() const {
    const LinkStatus status = this->status();
    auto count = [](std::uint64_t n) { return std::to_string(n); };
    auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
    char age[32];
    // Tenths of a second: the banner's precision, and no exponent ever.
    std::snprintf(age, sizeof age, "%.1f", std::clamp(status.age_s, 0.0, 1e9));
    return "{\"kind\":\"flightgear\",\"aircraft\":\"" + std::string(profile_.name) +
           "\",\"receiving\":" + flag(status.receiving) + ",\"stale\":" + flag(status.stale) + ",\"age\":" + age +
           ",\"datagrams\":" + count(status.accepted) + ",\"dropped\":" + count(status.dropped()) +
           ",\"drops\":{\"short\":" + count(status.short_datagrams) + ",\"long\":" + count(status.long_datagrams) +
           ",\"garbled\":" + count(status.garbled) + ",\"out_of_range\":" + count(status.out_of_range) +
           ",\"out_of_order\":" + count(status.out_of_order) + ",\"foreign\":" + count(status.foreign) +
           "},\"senders\":" + count(status.senders) + ",\"writes\":{\"sent\":" + count(status.writes_sent) +
           ",\"failed\":" + count(status.writes_failed) + ",\"dropped\":" + count(status.writes_dropped) +
           ",\"skipped\":" + count(status.writes_skipped) + "},\"unknown_events\":" + count(unknown_events_) + "}";
}

}  // namespace corvane::flightgear

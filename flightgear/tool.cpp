// corvane-fg: the FlightGear link on its own, for scripts and people.
//
//   corvane-fg --aircraft c172p --list-mapping
//   corvane-fg --aircraft c172p --write-protocol DIR     (DIR/Protocol/<name>.xml)
//   corvane-fg --aircraft c172p --listen --seconds 30 [--udp 5500] [--http 5501]
//              [--event 0x10157@5 ...] [--every 1] [--token 84 ...]
//
// Listening prints one line a period ("t 3.00 accepted 60 dropped 0 age 0.04
// stale 0 | 84=120.67 ..."), a line per event sent, the time until the
// stream first shows a change in the columns an event writes ("answer
// 0x10157 0.087 s"), and a summary: first datagram, rate, counts.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "flightgear/link.hpp"

namespace fg = corvane::flightgear;

namespace {

// A key event asked for on the command line. It is sent on the first pass at or after at_s
// seconds. After that, each pass compares its watched columns with their values at sending until
// one differs. It is then marked answered, so its answer line prints only once.
struct PlannedEvent {
    std::uint32_t id = 0;
    std::int32_t value = 0;
    double at_s = 0;
    bool sent = false;
    double sent_at = 0;
    std::vector<std::pair<std::string, double>> watched;  // columns written and their values when sent
    bool answered = false;
};

// "0x10157@5" or "0x1011C=16384@2".
PlannedEvent parse_event(const std::string& text) {
    // Example: "0x1011C=16384@2" splits at '@' into head "0x1011C=16384" and at_s 2, then at '='
    // into id 0x1011C and value 16384. Without '@', substr(0, npos) keeps the whole text and at_s
    // stays 0, so the event goes on the first pass. Without '=', value stays 0.
    PlannedEvent event;
    const auto at = text.find('@');
    const std::string head = text.substr(0, at);
    if (at != std::string::npos) event.at_s = std::stod(text.substr(at + 1));
    const auto equals = head.find('=');
    // Base 0 lets std::stoul take "0x" hex as well as decimal. Bad text throws, which main
    // catches.
    event.id = static_cast<std::uint32_t>(std::stoul(head.substr(0, equals), nullptr, 0));
    if (equals != std::string::npos) event.value = static_cast<std::int32_t>(std::stol(head.substr(equals + 1)));
    return event;
}

// A linear search of the link's tokens. An id the link lacks gives NaN, which the status line
// prints as nan.
double token_value(const fg::Link& link, int id) {
    for (const auto& token : link.tokens())
        if (token.id == id) return token.value;
    return std::nan("");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The Corvane panel's FlightGear link on its own"};
    std::string aircraft = "c172p";
    bool list_mapping = false, listen = false;
    std::string protocol_dir;
    fg::LinkOptions options;
    double seconds = 10, every = 1;
    std::vector<std::string> event_texts;
    std::vector<int> watched_tokens{61, 74, 84, 78, 80, 107, 109, 332, 128, 769};
    app.add_option("--aircraft", aircraft, "profile: c172p or c172p-amphibious");
    app.add_flag("--list-mapping", list_mapping, "list every token's origin and every key event's writes");
    app.add_option("--write-protocol", protocol_dir, "write the profile's protocol file under DIR/Protocol/");
    app.add_flag("--listen", listen, "listen to FlightGear and print what comes");
    app.add_option("--host", options.host, "FlightGear's IPv4 address");
    app.add_option("--udp", options.udp_port, "UDP port to listen on");
    app.add_option("--http", options.http_port, "FlightGear's --httpd port (0: no writes)");
    app.add_option("--seconds", seconds, "how long to listen");
    app.add_option("--every", every, "seconds between status lines");
    app.add_option("--event", event_texts, "key event to send: ID[=VALUE]@SECONDS");
    app.add_option("--token", watched_tokens, "tokens shown on status lines");
    CLI11_PARSE(app, argc, argv);

    // An unknown profile name exits with 2 after listing every known profile name.
    const fg::Profile* profile = fg::find_profile(aircraft);
    if (profile == nullptr) {
        std::cerr << "corvane-fg: unknown aircraft profile \"" << aircraft << "\" (known:";
        for (const auto& known : fg::profiles()) std::cerr << ' ' << known.name;
        std::cerr << ")\n";
        return 2;
    }
    // The report and the protocol file can both come from one run, before any listening starts.
    if (list_mapping) std::cout << fg::mapping_report(*profile);
    if (!protocol_dir.empty()) {
        const auto folder = std::filesystem::path(protocol_dir) / "Protocol";
        std::filesystem::create_directories(folder);
        // Writes DIR/Protocol/<protocol>.xml, creating the folders first. The temporary stream is
        // closed at the end of the statement.
        std::ofstream(folder / (std::string(profile->protocol) + ".xml")) << fg::protocol_xml(*profile);
    }
    // Without --listen the run ends here with 0.
    if (!listen) return 0;

    std::vector<PlannedEvent> events;
    // Every --event is parsed before the link is built, so a malformed one exits with 2 and the
    // link is never made.
    try {
        for (const auto& text : event_texts) events.push_back(parse_event(text));
    } catch (const std::exception&) {
        std::cerr << "corvane-fg: an event reads ID[=VALUE]@SECONDS, as 0x10157@5\n";
        return 2;
    }
    // std::optional lets the link be built inside the try while staying usable after it. A
    // constructor that throws exits with 1 and prints the error.
    std::optional<fg::Link> link;
    try {
        link.emplace(*profile, options);
    } catch (const std::exception& error) {
        std::cerr << "corvane-fg: " << error.what() << "\n";
        return 1;
    }

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto last = start;
    double next_print = every;
    double first_datagram = -1;
    std::uint64_t accepted_at_first = 0;
    // Each pass waits via wait_readable, then passes advance the steady-clock seconds since the
    // previous pass, so the link's time follows real elapsed time.
    for (;;) {
        link->wait_readable(20);
        const auto now = clock::now();
        const double t = std::chrono::duration<double>(now - start).count();
        link->advance(std::chrono::duration<double>(now - last).count());
        last = now;
        const fg::LinkStatus status = link->status();
        // Records when the first datagram came and the accepted count at that moment, so the
        // summary rate counts only what followed. Example: first at 2.0 s with 1 accepted, a 10 s
        // run ending at 401 accepted gives (401 - 1) / 8 = 50/s.
        if (first_datagram < 0 && status.accepted > 0) {
            first_datagram = t;
            accepted_at_first = status.accepted;
            std::printf("first datagram %.2f s\n", t);
        }
        for (auto& event : events) {
            if (!event.sent && t >= event.at_s) {
                // Snapshots every column that this event's write rows read, just before sending,
                // so any later change counts as the answer. An event whose rows read no column has
                // nothing watched and never prints an answer.
                event.watched.clear();
                for (auto table : profile->writes)
                    for (const auto& row : table)
                        if (row.event == event.id && !row.column.empty())
                            event.watched.emplace_back(std::string(row.column), link->column(row.column));
                link->key_event(event.id, event.value);
                event.sent = true;
                event.sent_at = t;
                std::printf("event 0x%05X=%d at %.2f s\n", static_cast<unsigned>(event.id), event.value, t);
            } else if (event.sent && !event.answered) {
                for (const auto& [column, before] : event.watched) {
                    const double now_value = link->column(column);
                    // Written as !(==) so a column that was NaN at sending answers once it reads a
                    // number. A NaN reading now is never taken as an answer.
                    if (!(now_value == before) && !std::isnan(now_value)) {
                        event.answered = true;
                        std::printf("answer 0x%05X %.3f s (%s %g -> %g)\n", static_cast<unsigned>(event.id),
                                    t - event.sent_at, column.c_str(), before, now_value);
                        break;
                    }
                }
            }
        }
        // next_print moves on by one period per line printed, so a pass that runs late prints on
        // the following passes until the schedule catches up. The pass that reaches `seconds`
        // always prints.
        if (t >= next_print || t >= seconds) {
            next_print += every;
            std::printf("t %.2f accepted %llu dropped %llu age %.2f stale %d |", t,
                        static_cast<unsigned long long>(status.accepted),
                        static_cast<unsigned long long>(status.dropped()), status.age_s, status.stale ? 1 : 0);
            for (int id : watched_tokens) std::printf(" %d=%.2f", id, token_value(*link, id));
            std::printf("\n");
            std::fflush(stdout);
        }
        if (t >= seconds) break;
    }
    // Gives pending property writes up to 3000 to finish, so the summary's write counts include
    // them.
    link->wait_writes_done(3000);
    const fg::LinkStatus status = link->status();
    // The rate is taken over the time from the first datagram to the end of the run. With no
    // datagram the span is 0 and the rate prints 0.
    const double span = first_datagram < 0 ? 0 : seconds - first_datagram;
    std::printf(
        "summary accepted %llu rate %.1f/s short %llu long %llu garbled %llu out-of-range %llu out-of-order %llu "
        "foreign %llu "
        "senders %llu writes sent %llu failed %llu skipped %llu unknown-events %llu\n",
        static_cast<unsigned long long>(status.accepted),
        span > 0 ? static_cast<double>(status.accepted - accepted_at_first) / span : 0.0,
        static_cast<unsigned long long>(status.short_datagrams), static_cast<unsigned long long>(status.long_datagrams),
        static_cast<unsigned long long>(status.garbled), static_cast<unsigned long long>(status.out_of_range),
        static_cast<unsigned long long>(status.out_of_order), static_cast<unsigned long long>(status.foreign),
        static_cast<unsigned long long>(status.senders), static_cast<unsigned long long>(status.writes_sent),
        static_cast<unsigned long long>(status.writes_failed), static_cast<unsigned long long>(status.writes_skipped),
        static_cast<unsigned long long>(link->unknown_events()));
    // Exit 3 means nothing was accepted in the whole run, so a script can tell a silent simulator
    // from a working one.
    return status.accepted > 0 ? 0 : 3;
}

// Scenario files: one statement a line, words separated by blanks, "#"
// starts a comment. Distances are nautical miles east and north of the
// scenario's origin, heights feet, speeds knots, angles degrees. A statement
// of the initial state is given once (a `select` once per selection); `vor`,
// `ils`, `waypoint` and `at` add one each.
//
//   name TEXT...                          a title
//   description TEXT...                   one line for a chooser, at most 200 bytes
//   position EAST NORTH                   where the aircraft starts
//   altitude FEET                         above mean sea level
//   surface water|runway ELEVATION        what lies below, and its height
//   heading DEG   airspeed KNOTS
//   engines running|off   battery on|off
//   throttle FRACTION                     both levers, -0.25 (reverse) to 1
//   fuel LEFT CENTRE RIGHT                gallons in the three tanks
//   flaps DEG   gear up|down   parking_brake on|off
//   water_rudder up|down   door open|closed   elevator_trim DEG
//   autopilot on|off   flight_director on|off
//   modes MODE...                         hdg nav apr bc lvl yd alt ias mach
//   select heading|course|altitude|vs|ias|mach VALUE
//   nav_source nav|gps
//   wind FROM_DEG KNOTS   temperature_deviation CELSIUS
//   qnh INHG   altimeter INHG
//   time YYYY-MM-DD HH:MM:SS (UTC)   utc_offset HOURS (local = UTC + offset)
//   decision_height FEET                  radio height of the "minimums"
//                                         call-out, 0 to 2500; 0: none (200)
//   vor NAME EAST NORTH ELEVATION
//   ils NAME EAST NORTH COURSE ELEVATION [GLIDESLOPE_DEG]   (threshold)
//   waypoint NAME EAST NORTH              appended to the GPS flight plan
//   nav1 NAME   nav2 NAME                 tune a navaid declared in the file
//   at SECONDS control NAME VALUE         pitch, roll, yaw, throttle, ...
//   at SECONDS event ID VALUE             a key event, id as 0x1xxxx
//   at SECONDS start|stop ENGINE          engine start or fuel cut-off, 1 or 2
//   at SECONDS battery on|off
//   at SECONDS select heading|course|altitude|vs|ias|mach VALUE
//   at SECONDS mode MODE on|off               a lateral mode on replaces the others
//   at SECONDS autopilot on|off   at SECONDS flight_director on|off
//   at SECONDS gear up|down   at SECONDS flaps DEG (the nearest detent)
//   at SECONDS nav_source nav|gps
//   at SECONDS restart                        the scenario again from its start;
//                                             nothing may be scheduled after it
#include "sim/scenario.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace sim {
namespace {

constexpr double metres_per_nm = 1852.0;
constexpr double metres_per_foot = 0.3048;
// A scenario is a page of text; a file beyond this is not one (and a device
// such as /dev/zero is not read forever).
constexpr std::size_t max_scenario_bytes = 1 << 20;
constexpr std::size_t max_description_bytes = 200;

// A word of the file as a message shows it: quoted, and cut to a readable
// length with its size when it is long.
std::string shown_word(std::string_view word) {
    constexpr std::size_t shown = 40;
    if (word.size() <= shown) return "'" + std::string(word) + "'";
    return "'" + std::string(word.substr(0, shown)) + "...' (" + std::to_string(word.size()) + " bytes)";
}

const std::vector<std::string_view> control_names{"pitch",     "roll",      "yaw",  "throttle",
                                                  "throttle1", "throttle2", "brake"};

class Reader {
public:
    Reader(std::string_view source, int line, std::vector<std::string_view> words)
        : source_(source), line_(line), words_(std::move(words)) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw ScenarioError(std::string(source_) + ":" + std::to_string(line_) + ": " + what);
    }

    void expect(std::size_t min_args, std::size_t max_args) const {
        std::size_t n = words_.size() - 1;
        if (n < min_args || n > max_args) {
            std::string want = min_args == max_args ? std::to_string(min_args)
                                                    : std::to_string(min_args) + " to " + std::to_string(max_args);
            fail("'" + std::string(words_[0]) + "' takes " + want + " argument" + (max_args == 1 ? "" : "s") +
                 ", got " + std::to_string(n));
        }
    }

    std::string_view word(std::size_t i) const { return words_[i]; }
    std::size_t size() const { return words_.size(); }

    double number(std::size_t i, double low, double high) const {
        std::string_view text = words_[i];
        double value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
            fail(shown_word(text) + " is not a number");
        if (value < low || value > high) {
            std::ostringstream range;
            range << shown_word(text) << " is out of range " << low << " to " << high;
            fail(range.str());
        }
        return value;
    }

    bool choice(std::size_t i, std::string_view yes, std::string_view no) const {
        if (words_[i] == yes) return true;
        if (words_[i] == no) return false;
        fail(shown_word(words_[i]) + " is neither '" + std::string(yes) + "' nor '" + std::string(no) + "'");
    }

    int line() const { return line_; }

private:
    std::string_view source_;
    int line_;
    std::vector<std::string_view> words_;
};

std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> words;
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// "YYYY-MM-DD" and "HH:MM:SS" into the initial state.
void read_time(const Reader& r, Initial& s) {
    auto field = [&](std::string_view text, std::size_t pos, std::size_t len, int low, int high) {
        int value = 0;
        auto part = text.substr(pos, len);
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (error != std::errc() || end != part.data() + part.size() || value < low || value > high)
            r.fail("bad date or time " + shown_word(text));
        return value;
    };
    std::string_view date = r.word(1), time = r.word(2);
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') r.fail("bad date " + shown_word(date));
    if (time.size() != 8 || time[2] != ':' || time[5] != ':') r.fail("bad time " + shown_word(time));
    s.year = field(date, 0, 4, 1900, 2199);
    s.month = field(date, 5, 2, 1, 12);
    // A day the calendar has: 29 February in leap years only.
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (s.year % 4 == 0 && s.year % 100 != 0) || s.year % 400 == 0;
    s.day = field(date, 8, 2, 1, month_days[s.month - 1] + (s.month == 2 && leap ? 1 : 0));
    s.hour = field(time, 0, 2, 0, 23);
    s.minute = field(time, 3, 2, 0, 59);
    s.second = field(time, 6, 2, 0, 59);
}

// The autopilot's modes and selections by name: what `modes` sets in the
// initial state and what `at ... mode` and `at ... select` name.
struct ModeName {
    std::string_view name;
    ApMode mode;
    bool& (*flag)(Initial&);
};
constexpr ModeName mode_names[] = {{"hdg", ApMode::hdg, [](Initial& i) -> bool& { return i.hdg; }},
                                   {"nav", ApMode::nav, [](Initial& i) -> bool& { return i.nav; }},
                                   {"apr", ApMode::apr, [](Initial& i) -> bool& { return i.apr; }},
                                   {"bc", ApMode::bc, [](Initial& i) -> bool& { return i.bc; }},
                                   {"lvl", ApMode::lvl, [](Initial& i) -> bool& { return i.lvl; }},
                                   {"yd", ApMode::yd, [](Initial& i) -> bool& { return i.yd; }},
                                   {"alt", ApMode::alt, [](Initial& i) -> bool& { return i.alt; }},
                                   {"ias", ApMode::ias, [](Initial& i) -> bool& { return i.ias_hold; }},
                                   {"mach", ApMode::mach, [](Initial& i) -> bool& { return i.mach_hold; }}};

struct SelectionName {
    std::string_view name;
    ApSelection selection;
    double& (*value)(Initial&);
    double low, high;
};
constexpr SelectionName selection_names[] = {
    {"heading", ApSelection::heading, [](Initial& i) -> double& { return i.sel_heading; }, 0, 360},
    {"course", ApSelection::course, [](Initial& i) -> double& { return i.sel_course; }, 0, 360},
    {"altitude", ApSelection::altitude, [](Initial& i) -> double& { return i.sel_altitude; }, -1000, 50000},
    {"vs", ApSelection::vs, [](Initial& i) -> double& { return i.sel_vs; }, -6000, 6000},
    {"ias", ApSelection::ias, [](Initial& i) -> double& { return i.sel_ias; }, 0, 400},
    {"mach", ApSelection::mach, [](Initial& i) -> double& { return i.sel_mach; }, 0, 1}};

const ModeName& find_mode(const Reader& r, std::size_t i) {
    auto mode = std::find_if(std::begin(mode_names), std::end(mode_names),
                             [&](const ModeName& m) { return m.name == r.word(i); });
    if (mode == std::end(mode_names)) r.fail("unknown autopilot mode " + shown_word(r.word(i)));
    return *mode;
}

const SelectionName& find_selection(const Reader& r, std::size_t i) {
    auto sel = std::find_if(std::begin(selection_names), std::end(selection_names),
                            [&](const SelectionName& x) { return x.name == r.word(i); });
    if (sel == std::end(selection_names)) r.fail("unknown selection " + shown_word(r.word(i)));
    return *sel;
}

void read_modes(const Reader& r, Initial& s) {
    for (std::size_t i = 1; i < r.size(); ++i) find_mode(r, i).flag(s) = true;
}

void read_select(const Reader& r, Initial& s) {
    const SelectionName& sel = find_selection(r, 1);
    sel.value(s) = r.number(2, sel.low, sel.high);
}

void read_at(const Reader& r, Scenario& scenario) {
    if (r.size() < 3) r.fail("'at' takes a time and an input");
    ScheduledInput input;
    input.at_s = r.number(1, 0, 1e6);
    input.line = r.line();
    std::string_view what = r.word(2);
    auto args = r.size() - 3;
    auto want = [&](std::size_t n) {
        if (args != n)
            r.fail("'at ... " + std::string(what) + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") +
                   ", got " + std::to_string(args));
    };
    using Kind = ScheduledInput::Kind;
    // A switch: on (1) or off (0).
    auto switched = [&](Kind kind, std::string_view yes, std::string_view no) {
        want(1);
        input.kind = kind;
        input.value = r.choice(3, yes, no) ? 1 : 0;
    };
    if (what == "control") {
        want(2);
        input.kind = Kind::Control;
        input.control = std::string(r.word(3));
        if (std::find(control_names.begin(), control_names.end(), r.word(3)) == control_names.end())
            r.fail("unknown control " + shown_word(input.control));
        input.value = r.number(4, -1, 1);
    } else if (what == "event") {
        want(2);
        input.kind = Kind::Event;
        std::string_view id = r.word(3);
        int base = 10;
        if (id.starts_with("0x") || id.starts_with("0X")) id.remove_prefix(2), base = 16;
        std::uint32_t value = 0;
        auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value, base);
        if (id.empty() || error != std::errc() || end != id.data() + id.size() || value < 0x10000 || value > 0x1FFFF)
            r.fail(shown_word(r.word(3)) + " is not a key event id (0x10000 to 0x1FFFF)");
        input.event_id = value;
        input.event_value = static_cast<std::int32_t>(r.number(4, -2147483648.0, 2147483647.0));
    } else if (what == "start" || what == "stop") {
        want(1);
        input.kind = what == "start" ? Kind::Start : Kind::Stop;
        input.engine = static_cast<int>(r.number(3, 1, 2));
        if (input.engine != r.number(3, 1, 2)) r.fail("engine must be 1 or 2");
    } else if (what == "battery") {
        switched(Kind::Battery, "on", "off");
    } else if (what == "select") {
        want(2);
        input.kind = Kind::Select;
        const SelectionName& sel = find_selection(r, 3);
        input.selection = sel.selection;
        input.value = r.number(4, sel.low, sel.high);
    } else if (what == "mode") {
        want(2);
        input.mode = find_mode(r, 3).mode;
        input.kind = Kind::Mode;
        input.value = r.choice(4, "on", "off") ? 1 : 0;
    } else if (what == "autopilot") {
        switched(Kind::Autopilot, "on", "off");
    } else if (what == "flight_director") {
        switched(Kind::FlightDirector, "on", "off");
    } else if (what == "gear") {
        switched(Kind::Gear, "down", "up");
    } else if (what == "flaps") {
        want(1);
        input.kind = Kind::Flaps;
        input.value = r.number(3, 0, 40);
    } else if (what == "nav_source") {
        switched(Kind::NavSource, "gps", "nav");
    } else if (what == "restart") {
        want(0);
        input.kind = Kind::Restart;
        // At 0 the scenario would start again before it ever moved.
        if (input.at_s <= 0) r.fail("'restart' needs a time after 0");
    } else {
        r.fail("unknown input " + shown_word(what) +
               " (control, event, start, stop, battery, select, mode, autopilot, flight_director, gear, flaps, "
               "nav_source, restart)");
    }
    scenario.schedule.push_back(std::move(input));
}

struct Tuning {
    std::string name;
    int line;
};

// One statement; nav1 and nav2 are checked once all navaids are known.
void read_statement(const Reader& r, Scenario& scenario, Tuning& nav1, Tuning& nav2) {
    Initial& s = scenario.initial;
    std::string_view key = r.word(0);
    auto on_off = [&](bool& flag) { r.expect(1, 1), flag = r.choice(1, "on", "off"); };
    auto value = [&](double& v, double low, double high) { r.expect(1, 1), v = r.number(1, low, high); };
    if (key == "name") {
        if (r.size() < 2) r.fail("'name' takes a title");
        scenario.name.clear();
        for (std::size_t i = 1; i < r.size(); ++i) scenario.name += (i > 1 ? " " : "") + std::string(r.word(i));
    } else if (key == "description") {
        if (r.size() < 2) r.fail("'description' takes a line of text");
        scenario.description.clear();
        for (std::size_t i = 1; i < r.size(); ++i) scenario.description += (i > 1 ? " " : "") + std::string(r.word(i));
        if (scenario.description.size() > max_description_bytes)
            r.fail("the description is " + std::to_string(scenario.description.size()) + " bytes; at most " +
                   std::to_string(max_description_bytes) + " fit a chooser's line");
    } else if (key == "position") {
        r.expect(2, 2), s.east_nm = r.number(1, -500, 500), s.north_nm = r.number(2, -500, 500);
    } else if (key == "altitude") {
        value(s.altitude_ft, -1000, 40000);
    } else if (key == "surface") {
        r.expect(2, 2), s.water = r.choice(1, "water", "runway"), s.surface_elevation_ft = r.number(2, -1000, 15000);
    } else if (key == "heading") {
        value(s.heading_deg, 0, 360);
    } else if (key == "airspeed") {
        value(s.ias_kt, 0, 250);
    } else if (key == "engines") {
        r.expect(1, 1), s.engines_running = r.choice(1, "running", "off");
    } else if (key == "battery") {
        on_off(s.battery);
    } else if (key == "throttle") {
        value(s.throttle, -0.25, 1);
    } else if (key == "fuel") {
        r.expect(3, 3);
        for (std::size_t i = 0; i < 3; ++i) s.fuel_gal[i] = r.number(i + 1, 0, i == 1 ? 120 : 180);
    } else if (key == "flaps") {
        value(s.flaps_deg, 0, 40);
    } else if (key == "gear") {
        r.expect(1, 1), s.gear_down = r.choice(1, "down", "up");
    } else if (key == "parking_brake") {
        on_off(s.parking_brake);
    } else if (key == "water_rudder") {
        r.expect(1, 1), s.water_rudder_down = r.choice(1, "down", "up");
    } else if (key == "door") {
        r.expect(1, 1), s.door_open = r.choice(1, "open", "closed");
    } else if (key == "elevator_trim") {
        value(s.elevator_trim_deg, -15, 15);
    } else if (key == "autopilot") {
        on_off(s.ap);
    } else if (key == "flight_director") {
        on_off(s.fd);
    } else if (key == "modes") {
        if (r.size() < 2) r.fail("'modes' takes at least one mode");
        read_modes(r, s);
    } else if (key == "select") {
        r.expect(2, 2), read_select(r, s);
    } else if (key == "nav_source") {
        r.expect(1, 1), s.gps = r.choice(1, "gps", "nav");
    } else if (key == "wind") {
        r.expect(2, 2), s.wind_from_deg = r.number(1, 0, 360), s.wind_kt = r.number(2, 0, 100);
    } else if (key == "temperature_deviation") {
        value(s.temperature_dev_c, -40, 40);
    } else if (key == "qnh") {
        value(s.qnh_inhg, 27, 32);
    } else if (key == "altimeter") {
        value(s.baro_inhg, 27, 32);
    } else if (key == "time") {
        r.expect(2, 2), read_time(r, s);
    } else if (key == "utc_offset") {
        value(s.utc_offset_h, -12, 14);
    } else if (key == "decision_height") {
        value(s.decision_height_ft, 0, 2500);
    } else if (key == "vor" || key == "ils") {
        bool ils = key == "ils";
        if (ils)
            r.expect(5, 6);
        else
            r.expect(4, 4);
        Navaid n;
        n.kind = ils ? Navaid::Kind::Ils : Navaid::Kind::Vor;
        n.name = std::string(r.word(1));
        for (const Navaid& other : scenario.navaids)
            if (other.name == n.name) r.fail("navaid " + shown_word(n.name) + " is declared twice");
        n.east_m = r.number(2, -500, 500) * metres_per_nm;
        n.north_m = r.number(3, -500, 500) * metres_per_nm;
        if (ils) {
            n.course_deg = r.number(4, 0, 360);
            n.elevation_m = r.number(5, -1000, 15000) * metres_per_foot;
            if (r.size() == 7) n.glideslope_deg = r.number(6, 2, 6);
        } else {
            n.elevation_m = r.number(4, -1000, 15000) * metres_per_foot;
        }
        scenario.navaids.push_back(std::move(n));
    } else if (key == "waypoint") {
        r.expect(3, 3);
        scenario.route.push_back(
            {std::string(r.word(1)), r.number(2, -500, 500) * metres_per_nm, r.number(3, -500, 500) * metres_per_nm});
    } else if (key == "nav1" || key == "nav2") {
        r.expect(1, 1);
        Tuning& tuning = key == "nav1" ? nav1 : nav2;
        tuning = {std::string(r.word(1)), r.line()};
    } else if (key == "at") {
        read_at(r, scenario);
    } else {
        r.fail("unknown statement " + shown_word(key));
    }
}

// The key under which a statement may be given once: its first word, with
// the selection for `select`; empty for statements that add (navaids,
// waypoints, inputs in time).
std::string once_key(const Reader& r) {
    std::string_view key = r.word(0);
    if (key == "vor" || key == "ils" || key == "waypoint" || key == "at") return {};
    if (key == "select") return "select " + std::string(r.word(1));
    return std::string(key);
}

}  // namespace

Scenario parse_scenario(std::string_view text, std::string_view source_name) {
    if (text.size() > max_scenario_bytes)
        throw ScenarioError(std::string(source_name) + ": the file is larger than a scenario may be (" +
                            std::to_string(max_scenario_bytes) + " bytes)");
    Scenario scenario;
    scenario.source = std::string(source_name);
    Tuning nav1, nav2;
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        auto words = split(line);
        if (words.empty()) continue;
        Reader reader(source_name, line_number, std::move(words));
        read_statement(reader, scenario, nav1, nav2);
        // A statement of the initial state is given once: a second one
        // would silently win over the first.
        if (std::string key = once_key(reader); !key.empty()) {
            auto [first, added] = scenario.lines.emplace(key, line_number);
            if (!added)
                reader.fail(shown_word(key) + " is given twice (first on line " + std::to_string(first->second) + ")");
        }
    }
    for (auto [tuning, slot] : {std::pair{&nav1, &scenario.nav1}, std::pair{&nav2, &scenario.nav2}}) {
        if (tuning->name.empty()) continue;
        const std::string& wanted = tuning->name;  // a lambda may not capture a structured binding
        bool known = std::any_of(scenario.navaids.begin(), scenario.navaids.end(),
                                 [&](const Navaid& n) { return n.name == wanted; });
        if (!known)
            throw ScenarioError(std::string(source_name) + ":" + std::to_string(tuning->line) + ": navaid " +
                                shown_word(tuning->name) + " is not declared");
        *slot = tuning->name;
    }
    auto& schedule = scenario.schedule;
    std::stable_sort(schedule.begin(), schedule.end(),
                     [](const ScheduledInput& a, const ScheduledInput& b) { return a.at_s < b.at_s; });
    // What comes after a restart would never happen: refuse it rather than drop it.
    auto restart = std::find_if(schedule.begin(), schedule.end(),
                                [](const ScheduledInput& in) { return in.kind == ScheduledInput::Kind::Restart; });
    if (restart != schedule.end() && restart + 1 != schedule.end()) {
        std::ostringstream what;
        what << source_name << ":" << (restart + 1)->line << ": nothing can follow the restart at " << restart->at_s
             << " s (line " << restart->line << ")";
        throw ScenarioError(what.str());
    }
    return scenario;
}

Scenario load_scenario(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ScenarioError(path.string() + ": cannot be read");
    // One byte past the limit tells a file that is too large, whatever it is.
    std::string text(max_scenario_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) throw ScenarioError(path.string() + ": cannot be read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parse_scenario(text, path.string());
}

std::vector<ScenarioListing> list_scenarios(const std::filesystem::path& folder) {
    std::vector<ScenarioListing> listed;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != ".scn") continue;
        ScenarioListing item{entry.path().stem().string(), {}, {}, {}};
        try {
            Scenario scenario = load_scenario(entry.path());
            item.title = std::move(scenario.name), item.description = std::move(scenario.description);
        } catch (const ScenarioError& refused) {
            item.error = refused.what();
        }
        listed.push_back(std::move(item));
    }
    if (error) throw ScenarioError(folder.string() + ": cannot list the scenarios: " + error.message());
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return listed;
}

std::filesystem::path scenario_path(std::string_view name, const std::filesystem::path& scenarios_dir) {
    if (name.find('/') != std::string_view::npos || name.ends_with(".scn")) return std::filesystem::path(name);
    return scenarios_dir / (std::string(name) + ".scn");
}

}  // namespace sim

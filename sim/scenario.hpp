// Scenarios: the initial state, the navaids, the wind and the inputs
// scheduled in time from which the aircraft model starts. They are text
// files (scenarios/*.scn); the format is described in scenario.cpp and in
// the README. A bad file is refused with "FILE:LINE: what is wrong".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A radio navaid in the scenario's flat local frame (metres east and north
// of the origin, elevation in metres). An ILS is placed by its runway
// threshold and inbound course; the localizer antenna stands 2300 m beyond
// the threshold and the glideslope antenna 300 m beyond it.
struct Navaid {
    enum class Kind { Vor, Ils };
    Kind kind = Kind::Vor;
    std::string name;
    double east_m = 0, north_m = 0, elevation_m = 0;
    double course_deg = 0;      // ILS inbound course
    double glideslope_deg = 3;  // ILS glide path angle
};

struct Waypoint {
    std::string name;
    double east_m = 0, north_m = 0;
};

// The autopilot's modes and selected values as a scenario names them
// (`modes hdg alt`, `select altitude 4000`, `at 95 mode nav on`).
enum class ApMode { hdg, nav, apr, bc, lvl, yd, alt, ias, mach };
enum class ApSelection { heading, course, altitude, vs, ias, mach };

// One input at a moment of simulated time. Besides the pilot's controls, key
// events and the engine and battery switches, a scenario can set what a crew
// sets on a flight: a selected value, a mode on or off, the autopilot, the
// flight director, the gear, a flap detent and the navigation source; and
// `restart` starts the scenario again from its first moment, so a scripted
// flight can loop forever.
struct ScheduledInput {
    enum class Kind {
        Control,
        Event,
        Start,
        Stop,
        Battery,
        Select,
        Mode,
        Autopilot,
        FlightDirector,
        Gear,
        Flaps,
        NavSource,
        Restart
    };
    double at_s = 0;
    Kind kind = Kind::Control;
    std::string control;  // Control: its name
    // Control: its value; Battery, Mode, Autopilot, FlightDirector: 1 on, 0 off;
    // Select: the value; Gear: 1 down, 0 up; Flaps: degrees; NavSource: 1 GPS, 0 NAV.
    double value = 0;
    std::uint32_t event_id = 0;
    std::int32_t event_value = 0;
    int engine = 0;  // Start, Stop: 1 or 2
    ApMode mode = ApMode::hdg;
    ApSelection selection = ApSelection::heading;
    int line = 0;  // in the scenario file
};

// The initial state in the units a pilot states it in.
struct Initial {
    double east_nm = 0, north_nm = 0;
    double altitude_ft = 0;           // above mean sea level
    double surface_elevation_ft = 0;  // water or ground below the aircraft
    bool water = true;                // the surface is water (else a runway)
    double heading_deg = 0;
    double ias_kt = 0;
    bool engines_running = false;
    bool battery = false;
    double throttle = std::numeric_limits<double>::quiet_NaN();  // -0.25..1; unset: idle, or trimmed aloft
    std::array<double, 3> fuel_gal{150, 100, 150};               // left, centre, right
    double flaps_deg = 0;                                        // handle detent, 0 to 40
    bool gear_down = false;
    bool parking_brake = false;
    bool water_rudder_down = false;
    bool door_open = false;
    double elevator_trim_deg = std::numeric_limits<double>::quiet_NaN();  // unset: trimmed aloft, 0 on the surface
    bool ap = false, fd = false, hdg = false, nav = false, apr = false, bc = false, lvl = false, yd = false,
         alt = false, ias_hold = false, mach_hold = false;
    double sel_heading = 0, sel_course = 0, sel_altitude = 0, sel_vs = 0, sel_ias = 150, sel_mach = 0.3;
    bool gps = false;
    double wind_from_deg = 0, wind_kt = 0;
    double temperature_dev_c = 0;  // from the standard atmosphere
    double qnh_inhg = 29.92;
    double baro_inhg = -1;  // altimeter setting; below 0: the QNH
    int year = 2026, month = 6, day = 14, hour = 12, minute = 0, second = 0;
    double utc_offset_h = 0;  // local = UTC + offset
    // The radio height of the "minimums" call-out, feet; 0: none. 200 ft, a
    // category I approach's, unless the scenario says.
    double decision_height_ft = 200;
};

struct Scenario {
    std::string name;
    // One line for a chooser: what the scenario is and what the user does in it.
    std::string description;
    std::string source;  // the file it was read from, for messages
    // The line of each statement that may be given once ("airspeed",
    // "select heading", "nav1", ...), by its key; a key given twice is refused.
    std::map<std::string, int, std::less<>> lines;
    Initial initial;
    std::vector<Navaid> navaids;
    std::vector<Waypoint> route;           // GPS flight plan, in order
    std::string nav1, nav2;                // navaid names tuned, empty for none
    std::vector<ScheduledInput> schedule;  // in time order; nothing after a restart
};

// Reads a scenario; source_name names it in messages.
Scenario parse_scenario(std::string_view text, std::string_view source_name);
Scenario load_scenario(const std::filesystem::path& path);

// What a chooser shows of each scenario of a folder: the name a command
// takes (the file's stem), the title and the description; a file that cannot
// be read has its error ("FILE:LINE: ...") instead. Sorted by name.
struct ScenarioListing {
    std::string name, title, description, error;
};
std::vector<ScenarioListing> list_scenarios(const std::filesystem::path& folder);

// Where a scenario named on a command line lies: a path when the name holds a
// '/' or ends in ".scn", else NAME.scn in the scenarios folder.
std::filesystem::path scenario_path(std::string_view name, const std::filesystem::path& scenarios_dir);

}  // namespace sim

// The embedded aircraft and systems model of the twin-turbine amphibian: a
// source of simulator state that steps by fixed 1/72 s steps, takes the key
// events the modules send and the pilot's control inputs, and writes every
// token the gauges read. It knows nothing of modules or the host.
//
// Hand flying: the pitch and roll inputs (-1 to 1) move the attitude the
// aircraft holds; while the autopilot is on it flies and the inputs wait.
//
// Sign conventions of the tokens (as the gauges draw them): pitch (78)
// positive nose up; bank (80) positive left wing down, so the sky turns
// clockwise and the sky pointer runs to the right; deviations (40, 41, 837)
// positive when the course lies right of / the glide path lies below the
// aircraft, so the pointers show where to fly. Trims positive nose up and
// right. Headings and courses are true (no magnetic variation).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/source.hpp"
#include "sim/scenario.hpp"

namespace sim {

struct Derived;

// Engine state, one per engine.
struct Engine {
    double lever = 0;   // throttle lever, -4096 (full reverse) to 16384 (full)
    bool lit = false;   // burning fuel
    bool fuel = false;  // the fuel lever at run (else cut off): an engine lights and burns only with it
    bool starter = false;
    double n1 = 0, n2 = 0;  // percent
    double itt_c = 15, oil_temp_c = 15, oil_press_psi = 0, hyd_psi = 0;
    double fuel_flow_pph = 0;
    double thrust_n = 0;
};

struct Autopilot {
    bool master = false, fd = false, hdg = false, nav = false, apr = false, bc = false, lvl = false, yd = false,
         alt = false, ias = false, mach = false;
    double sel_heading = 0, sel_course = 0, sel_altitude = 0, sel_vs = 0, sel_ias = 150, sel_mach = 0.3;
    bool gs_captured = false;
    double pitch_hold_deg = 0;
    double bank_cmd_deg = 0, pitch_cmd_deg = 0;  // the flight director's commands (bank right positive)
};

// The whole state, in SI units internally (metres, m/s, radians in
// attitude), so that one step reads as physics.
struct State {
    std::uint64_t steps = 0;  // of 1/72 s since the scenario started
    double time_s = 0;        // simulated seconds since the scenario started
    // Where and how the aircraft flies.
    double east_m = 0, north_m = 0, altitude_m = 0;
    double tas_ms = 0;   // true airspeed along the flight path
    double gamma = 0;    // flight path angle through the air, rad
    double heading = 0;  // rad, true
    double pitch = 0;    // rad, nose up
    double bank = 0;     // rad, right wing down
    double beta = 0;     // sideslip, rad
    double pitch_target = 0, bank_target = 0;
    double load_factor = 1, alpha = 0;
    double vertical_speed_ms = 0;
    double ground_east_ms = 0, ground_north_ms = 0;
    bool on_surface = true;
    // The place.
    double surface_m = 0;
    bool water = true;
    double wind_from = 0, wind_ms = 0, temperature_dev = 0, qnh_inhg = 29.92, baro_inhg = 29.92;
    // Systems.
    std::array<Engine, 2> engines{};
    std::array<double, 3> fuel_gal{};  // left, centre, right
    double battery_charge = 0.95;      // of capacity
    bool battery = false;
    double bus_volts = 0, battery_volts = 0, battery_amps = 0;
    std::array<double, 2> gen_volts{}, gen_amps{};
    double gear_lever = 0;
    std::array<double, 3> gear{};        // nose, left, right; 0 up to 1 down
    std::array<double, 3> gear_delay{};  // seconds before each leg starts to move
    double flap_handle = 0;              // 0 to 16384
    double flap_deg = 0;
    double spoiler_handle = 0, spoiler = 0;                       // 0 to 16384
    double trim_elevator = 0, trim_aileron = 0, trim_rudder = 0;  // degrees
    bool parking_brake = false, water_rudder = false, door_open = false;
    double brake = 0;  // pedal brakes, 0 to 1
    double in_pitch = 0, in_roll = 0, in_yaw = 0;
    Autopilot ap;
    bool gps = false;     // GPS drives navigation (token 848)
    std::size_t leg = 1;  // GPS: index of the active "to" waypoint
    double ias_rate = 0, last_ias = 0;
    std::array<double, 2> last_dme{};  // for DME speed
    std::array<double, 2> dme_speed{};
    // Clock: seconds of the start since 1970-01-01 UTC, and the offset.
    double epoch_s = 0, utc_offset_s = 0;
};

// A driven token: its id, what it is, its units, and how it comes from the
// state. Its physical range is the token's row of host::token_ranges (every
// driven and constant token has one).
struct TokenRow {
    int id;
    std::string_view role;
    std::string_view units;
    double (*value)(const State&, const Derived&);
};

// A token the model does not move, with its value and the reason.
struct ConstantToken {
    int id;
    double value;
    std::string_view reason;
};

class Model;

// The key events of the systems no module sends: the page's systems strip
// and keys (and a scenario's `event`) work the battery, the starters and the
// fuel levers through them. Value 0, each a switch that toggles.
namespace systems_events {
inline constexpr std::uint32_t battery = 0x10400;   // battery switch on/off
inline constexpr std::uint32_t starter1 = 0x10401;  // engine 1 starter engaged/off
inline constexpr std::uint32_t starter2 = 0x10402;  // engine 2 starter engaged/off
inline constexpr std::uint32_t fuel1 = 0x10403;     // engine 1 fuel lever run/cut-off
inline constexpr std::uint32_t fuel2 = 0x10404;     // engine 2 fuel lever run/cut-off
}  // namespace systems_events

// One key event the model knows: what it does and which tokens it moves.
struct EventRow {
    std::uint32_t id;
    std::string_view does;
    std::string_view tokens;
    void (*apply)(State&, std::int32_t value);
};

// Values computed from the state once per step for several tokens: air data
// and the navigation geometry.
struct Derived {
    double ias_kt = 0, mach = 0, oat_c = 15, tat_c = 15, density_ratio = 1;
    double ground_speed_ms = 0, track_rad = 0;
    double indicated_alt_ft = 0, radio_height_m = 0;
    // NAV 1 and NAV 2.
    std::array<bool, 2> nav_available{};
    std::array<double, 2> dme_nm{}, bearing_rel_deg{};
    double loc_deviation = 0, gs_deviation = 0;  // token units, +-127
    bool gs_available = false;
    int marker = 0;
    // GPS.
    double gps_distance_m = 0, gps_cross_track_m = 0, gps_desired_track_deg = 0;
    // What the autopilot's NAV, APR and B/C modes fly: the course line's
    // track, the aircraft's offset right of it, and the height above the
    // glide path.
    bool nav_valid = false;
    double nav_track_deg = 0, nav_offset_m = 0, glide_path_error_m = 0;
    bool stall_warning = false, overspeed = false;
};

class Model final : public host::Source {
public:
    static constexpr double step_s = 1.0 / 72.0;

    explicit Model(Scenario scenario);

    void advance(double seconds) override;
    void key_event(std::uint32_t id, std::int32_t value) override;
    std::span<const host::TokenValue> tokens() const override { return published_; }
    std::uint64_t unknown_events() const override { return unknown_events_; }
    bool control(std::string_view name, double value) override;
    std::optional<double> decision_height_ft() const override { return scenario_.initial.decision_height_ft; }
    void user_took_control() override;
    std::string status_json() const override;

    // The scenario's timed actions: none in the file, still running, handed
    // over to the user (user_took_control while some were still ahead: they
    // stay undone) or all done.
    enum class Timetable { none, running, handed_over, finished };
    Timetable timetable() const;

    // The value of one token (driven or constant); NaN for one the model
    // does not have.
    double token(int id) const;
    double time() const { return state_.time_s; }

    // What the start changed of the scenario's initial state, one line each
    // ("FILE:LINE: ..."), for the commands to print: an airborne start below
    // the lowest speed the aircraft flies level at starts at that speed.
    std::span<const std::string> warnings() const override { return warnings_; }

    // Values the model computed beyond their token's physical range (or not
    // finite), which it published held to the range instead: none in any
    // flight of the model, a sign of a fault when there are. The first one
    // is kept for the message.
    struct RangeFault {
        int token = 0;
        double value = 0, time_s = 0;
    };
    std::uint64_t range_faults() const { return range_faults_; }
    const RangeFault& first_range_fault() const { return first_range_fault_; }

    // Fuel weighs this much per gallon in the model's tanks (jet fuel).
    static constexpr double fuel_pounds_per_gallon = 6.7;

    // The engines as this model has them once settled, for a source that
    // knows an engine's power but not its readings (a recorded flight): each
    // engine running at a steady power, 0 idle to 1 full, or shut down when
    // its power is NaN, at a pressure altitude (ft) and outside air
    // temperature (deg C; NaN: the standard atmosphere's), with the battery
    // switched on. Gives the model's engine, generator, hydraulic and battery
    // tokens as it publishes them, in the order of settled_engine_tokens().
    static std::vector<host::TokenValue> settled_engines(std::array<double, 2> power, double altitude_ft, double oat_c);
    struct SettledToken {
        int id;
        int engine;  // 0 or 1; -1 for the battery, which both engines charge
    };
    static std::span<const SettledToken> settled_engine_tokens();
    // Takes the gallons an engine burns from the tanks (left, centre, right)
    // as the model does: the centre tank first, then the engine's own wing
    // tank, then the other; false when they run dry.
    static bool burn_fuel(std::array<double, 3>& tanks_gal, int engine, double gallons);
    // The aircraft's limits, for a source that knows the flaps and gear but
    // not the limits: the highest airspeed allowed (VMO, VFE with flaps, VLE
    // with the gear lever or a leg down), knots, and the wing's stall angle,
    // degrees, at a flap angle in degrees.
    static double airspeed_limit_kt(double flap_deg, bool gear_down);
    static double stall_angle_deg(double flap_deg);

    static std::span<const TokenRow> driven_tokens();
    static std::span<const ConstantToken> constant_tokens();
    static std::span<const EventRow> events();
    static std::span<const std::string_view> control_names();

private:
    void start();
    void step();
    bool apply_control(std::string_view name, double value);
    bool run_schedule();  // true when the schedule restarted the scenario
    void derive();
    void publish();

    Scenario scenario_;
    State state_;
    Derived derived_;
    std::size_t next_input_ = 0;
    bool handed_over_ = false;  // the timetable stopped for the user; a new Model restores it
    double pending_s_ = 0;
    std::uint64_t unknown_events_ = 0;
    std::vector<host::TokenValue> published_;
    std::vector<std::string> warnings_;
    std::uint64_t range_faults_ = 0;
    RangeFault first_range_fault_;
};

}  // namespace sim

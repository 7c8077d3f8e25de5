// Recorded flights: the two log readers and the recording's tokens over time.
//
// Sections: builders of small synthetic logs; known rows of the two real
// logs; interpolation; the quirks of real files; bad rows; formats and
// times as text; defaults and the mapping report; engine values from the
// aircraft model; playback for a viewer.
#include "replay/replay.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/token_ranges.hpp"
#include "realdata.hpp"
#include "replay/source.hpp"
#include "sim/model.hpp"

namespace {

using namespace corvane::replay;

// ---- Builders ----------------------------------------------------------------

// One G1000 row, space-padded as the real logs are; a field left empty is
// written as spaces.
struct G1000Row {
    // The defaults make one ordinary row, so a test names only the fields it changes. Every row
    // defaults to the same clock reading, so each later row must set its own time. Designated
    // initializers must follow this declaration order, so moving a member breaks every initializer
    // that names it together with a later one.
    std::string time = "12:00:00";
    std::string ias = "100.00";
    std::string alt = "1000.0";
    std::string vspd = "600.00";
    std::string pitch = "5.00";
    std::string roll = "10.00";
    std::string hdg = "350.0";
    std::string rollm = "HDG";
    // Date and offset are declared last but written first by text(). They sit here so the
    // initializers that name time and date together keep declaration order.
    std::string date = "2022-04-17";
    std::string offset = "+00:00";

    // Writes the ten fields in the order of g1000_head's header line. Error messages count these
    // columns from 1: IAS is column 4, HDG column 9.
    std::string text() const {
        auto pad = [](const std::string& field) {
            // Right-aligns each field to eight characters. "100.00" gets two leading spaces and an
            // empty field becomes eight spaces, which the reader must treat as empty. A field of
            // eight or more characters, such as "12:00:00", still gets one space, so the padding
            // never runs out.
            return std::string(8 - std::min<size_t>(field.size(), 7), ' ') + field;
        };
        return pad(date) + "," + pad(time) + "," + pad(offset) + "," + pad(ias) + "," + pad(alt) + "," + pad(vspd) +
               "," + pad(pitch) + "," + pad(roll) + "," + pad(hdg) + "," + pad(rollm);
    }
};

const std::string g1000_head =
    "#airframe_info, log_version=\"1.03\", airframe_name=\"Test\", mode=NORMAL,\n"
    "#yyy-mm-dd, hh:mm:ss,   hh:mm,     kt,      ft,     fpm,    deg,    deg,   deg,  enum\n"
    "  Lcl Date, Lcl Time, UTCOfst,    IAS,  AltInd,    VSpd,  Pitch,   Roll,   HDG, RollM\n";

// Every row ends in "\n", so a log built here never has a truncated last line unless a test
// appends one itself.
std::string g1000_log(const std::vector<G1000Row>& rows) {
    std::string text = g1000_head;
    for (const G1000Row& row : rows) text += row.text() + "\n";
    return text;
}

// One simulator row; the simulator writes plain fields and CRLF line ends.
struct SimRow {
    // Designated initializers in the tests follow this member order. Absolute time comes last here
    // even though text() writes it second.
    std::string time = "0";
    std::string alt = "1000";
    std::string ias = "100";
    std::string pitch = "0";
    std::string bank = "0";
    std::string hdg = "90";
    std::string flaps = "0";
    std::string gear = "1";
    // One constant absolute time for every row. The tests that read the clock rely on the reader
    // counting elapsed time from the Time column, not from this field: at 5.5 s the seconds token
    // reads 26, 5.5 s after the first row's 21.
    std::string absolute = "63726135141";

    // Nine fields in sim_header's order, so Plane_Bank_Degrees is column 6 and Airspeed_Indicated
    // column 4 in the expected messages.
    std::string text() const {
        return time + "," + absolute + "," + alt + "," + ias + "," + pitch + "," + bank + "," + hdg + "," + flaps +
               "," + gear;
    }
};

const std::string sim_header =
    "Time,ABSOLUTE_TIME,Indicated_Altitude,Airspeed_Indicated,Plane_Pitch_Degrees,Plane_Bank_Degrees,"
    "Plane_Heading_Degrees_Magnetic,Trailing_Edge_Flaps_Left_Angle,Gear_Left_Position";

// CRLF after the header and every row. The line-end tests strip the '\n' from this text to get
// lines that end in CR alone.
std::string sim_log(const std::vector<SimRow>& rows) {
    std::string text = sim_header + "\r\n";
    for (const SimRow& row : rows) text += row.text() + "\r\n";
    return text;
}

// Adds a non-fatal failure when the token has no value at t and returns NaN. The caller's
// EXPECT_NEAR or EXPECT_EQ against NaN then fails as well, instead of comparing against an
// invented number.
double at(const Recording& recording, int token, double t) {
    std::optional<double> value = recording.value_at(token, t);
    EXPECT_TRUE(value.has_value()) << "token " << token << " at " << t;
    return value.value_or(NAN);
}

// Substring match over every warning, in any order, so a test can quote only the stable part of a
// message.
bool warned(const Recording& recording, std::string_view words) {
    for (const std::string& warning : recording.warnings)
        if (warning.find(words) != std::string::npos) return true;
    return false;
}

// ---- Known rows of the real logs ----------------------------------------------

const corvane_test::RealLogs real_logs = corvane_test::real_logs(CORVANE_SOURCE_DIR);
// These paths may not exist. Every test that reads them goes through real(), which returns nullptr
// for a missing file.
const std::string g1000_file = real_logs.g1000;
const std::string sim_file = real_logs.simulator;

// Each real log is parsed at most once per test process and shared by all tests. A missing file
// returns nullptr and is not cached. A read that throws caches nothing and the exception reaches
// the calling test.
const Recording* real(const std::string& path) {
    static std::map<std::string, Recording> cache;
    if (!std::filesystem::exists(path)) return nullptr;
    auto it = cache.find(path);
    // std::map keeps its nodes in place when later paths are inserted, so a pointer returned
    // earlier stays valid.
    if (it == cache.end()) it = cache.emplace(path, read_recording_file(path)).first;
    return &it->second;
}

// The time is text so each expectation passes through time_from_text, which takes both a time of
// day ("13:05:00") and seconds from the start ("0").
struct KnownValue {
    const char* time;  // as a user gives it
    int token;
    double expected;
    const char* what;
};

// FAIL() returns from this function only, ending every case for a missing log. The tolerance is
// relative above 1 and absolute below: 4500.1 allows 0.0045 and an expected 0 allows 1e-6.
void expect_known(const std::string& path, std::initializer_list<KnownValue> cases) {
    const Recording* recording = real(path);
    if (recording == nullptr) FAIL() << path << " is missing: the real logs are in the repository's samples/";
    for (const KnownValue& known : cases) {
        // Text outside the recording makes time_from_text throw Error, which escapes and fails the
        // test as an error.
        double t = recording->time_from_text(known.time);
        EXPECT_NEAR(at(*recording, known.token, t), known.expected, 1e-6 * std::max(1.0, std::abs(known.expected)))
            << known.what << " at " << known.time;
    }
}

// The SR22T's readings as the turbine panel shows them (see translate.cpp):
// a wing tank's 7 gal of low fuel onto 50, 46 gal onto 150; oil from the
// piston's normal range onto the turbine's band, by the panel's own
// conversions (deg C = (R - 491.7) x 0.5556, psi = lb/ft2 x 0.00694).
double wing_tank(double gal) { return 50 + (gal - 7) * 100 / 39; }
// Maps 100..240 deg F linearly onto 20.5..59.5 deg C, then undoes the panel's conversion into
// Rankine. For 178.15 deg F: 20.5 + 78.15 x 39 / 140 = 42.27 deg C, / 0.5556 = 76.08, + 491.7 =
// 567.78 R.
double turbine_oil_rankine(double fahrenheit) { return (20.5 + (fahrenheit - 100) * 39 / 140) / 0.5556 + 491.7; }
// Maps 30..60 psi onto 45..62 psi and converts to lb/ft2. For 46.08 psi: 45 + 16.08 x 17 / 30 =
// 54.11 psi, / 0.00694 = 7797 lb/ft2. Only this green-range piece is reproduced; readings past 60
// psi follow other slopes (see OtherType).
double turbine_oil_psf(double psi) { return (45 + (psi - 30) * 17 / 30) / 0.00694; }

// The expected values are the log's own figures with the reader's unit changes written out: fpm /
// 60 to ft/s, kt / 1.943844 to m/s, nm x 1852 to metres, gallons x 6 to pounds, and the total fuel
// doubled for two engines.
TEST(RealLogs, G1000RowsMapToTokens) {
    expect_known(g1000_file, {
                                 {"13:05:00", 61, 145.87, "airspeed"},
                                 {"13:05:00", 74, 4500.1, "altitude"},
                                 {"13:05:00", 556, -46.31 / 60, "vertical speed, ft/s"},
                                 {"13:05:00", 78, 0.77, "pitch"},
                                 {"13:05:00", 80, 0.70, "bank, left positive"},
                                 {"13:05:00", 84, 291.3, "heading"},
                                 {"13:05:00", 832, 170.84 / 1.943844, "ground speed, m/s"},
                                 {"13:05:00", 304, wing_tank(42.25), "left tank, translated"},
                                 {"13:05:00", 303, wing_tank(44.31), "right tank, translated"},
                                 {"13:05:00", 305, 50 + ((42.25 + 44.31) / 2 - 7) * 50 / 39, "centre tank"},
                                 {"13:05:00", 791, (42.25 + 44.31) * 6 * 2, "total fuel, lb, for two engines"},
                                 {"13:05:00", 638, 26.87 * 6, "fuel flow, lb/h"},
                                 {"13:05:00", 561, turbine_oil_rankine(178.15), "oil temperature, translated"},
                                 {"13:05:00", 562, turbine_oil_psf(46.08), "oil pressure, translated"},
                                 {"13:05:00", 751, 1.7, "battery current (amp1), charging"},
                                 {"13:05:00", 752, 27.7, "bus volts (volt1)"},
                                 {"13:05:00", 835, 66.5 * 1852, "GPS distance (WptDst), m"},
                                 {"13:05:00", 848, 1, "the GPS drives, with a waypoint"},
                                 {"13:05:00", 105, 0, "heading mode, not NAV"},
                                 {"13:07:00", 105, 1, "NAV on the GPS"},
                                 {"13:05:00", 792, 1, "flight director on"},
                                 {"13:05:00", 107, 291, "selected heading: where the HDG turn ended"},
                                 {"13:05:00", 109, 4500, "selected altitude: where ALT levelled"},
                                 {"13:05:00", 63, 205 * 128, "the piston's never-exceed speed"},
                                 {"12:50:00", 848, 0, "no waypoint yet: NAV, dashes"},
                                 {"13:05:00", 567, 1405.46 + 459.7, "EGT, deg R"},
                                 {"13:05:00", 351, 624, "1 G"},
                                 {"13:05:00", 103, 1, "autopilot on"},
                                 {"13:05:00", 106, 1, "heading mode"},
                                 {"13:05:00", 108, 1, "altitude hold"},
                                 {"13:00:30", 78, 7.91, "climb: nose up"},
                                 {"13:00:30", 556, 889.03 / 60, "climb rate"},
                                 {"13:00:30", 108, 0, "take-off pitch mode"},
                                 {"13:00:30", 3, 13, "clock hours"},
                                 {"13:00:30", 4, 0, "clock minutes"},
                                 {"13:00:30", 5, 30, "clock seconds"},
                                 {"0", 747, 2022, "year"},
                             });
}

// The real file carries all three G1000 quirks at once: a cut-off last line, a clock stepping
// back, and power-up rows. Each is handled with a warning, not a skipped row.
TEST(RealLogs, G1000QuirksOfTheRealFile) {
    const Recording* recording = real(g1000_file);
    if (recording == nullptr) FAIL() << g1000_file << " is missing: the real logs are in the repository's samples/";
    // Only the start of the message is quoted, through the open parenthesis, since warned()
    // matches substrings.
    EXPECT_TRUE(warned(*recording, "the last line is truncated (5 of 80 fields"));
    EXPECT_TRUE(warned(*recording, "the clock steps back 3 s (12:49:04 to 12:49:01)"));
    EXPECT_TRUE(warned(*recording, "2 rows without a date or time"));
    EXPECT_EQ(recording->skipped_rows, 0u);
    // The first timed row's clock reading is the recording's zero.
    EXPECT_EQ(recording->time_from_text("12:48:47"), 0);
    EXPECT_DOUBLE_EQ(recording->duration(), 2838);  // 47 min 14 s of clock, plus the 3 s the clock stepped back
}

// The times are the Time column's own values as text. Flap handle is flaps in degrees x 409.6 (42
// deg gives 17203.2); gear down is 16384 and up is 0.
TEST(RealLogs, SimulatorRowsMapToTokens) {
    expect_known(sim_file, {
                               {"55.94519806", 74, 593.1036987, "altitude"},
                               {"55.94519806", 61, 41.42950821, "airspeed"},
                               {"55.94519806", 78, -1.374608868, "pitch, sign changed"},
                               {"55.94519806", 80, 0.723676344, "bank"},
                               {"55.94519806", 84, 73.23766129, "magnetic heading"},
                               {"55.94519806", 907, 42, "flaps"},
                               {"55.94519806", 328, 42 * 409.6, "flap handle"},
                               {"55.94519806", 333, 16384, "gear down"},
                               {"111.6126022", 78, 15.42742683, "climbing nose up"},
                               {"111.6126022", 907, 20, "flaps 20"},
                               {"111.6126022", 333, 0, "gear up"},
                           });
}

// Checks the sign conventions over whole stretches rather than single rows.
TEST(RealLogs, SimulatorClimbReadsNoseUp) {
    const Recording* recording = real(sim_file);
    if (recording == nullptr) FAIL() << sim_file << " is missing: the real logs are in the repository's samples/";
    // The log opens with a steep descent to a landing and climbs again after
    // the second take-off: the attitude reads nose down, then nose up.
    for (double t = 2; t <= 26; t += 2) {
        // Every two seconds from 2 to 26 s: sinking faster than 10 ft/s with the nose below zero.
        EXPECT_LT(at(*recording, 556, t), -10) << t;
        EXPECT_LT(at(*recording, 78, t), 0) << t;
    }
    // Every second from 106 to 116 s: climbing faster than 5 ft/s with the nose above 5 degrees.
    for (double t = 106; t <= 116; t += 1) {
        EXPECT_GT(at(*recording, 556, t), 5) << t;
        EXPECT_GT(at(*recording, 78, t), 5) << t;
    }
}

// ---- Interpolation ---------------------------------------------------------------

struct BlendCase {
    // The second row of each case sets 12:00:01, so the rows are one second apart and t is also
    // the fraction between them.
    const char* what;
    G1000Row first, second;
    double t;
    int token;
    double expected;
};

// Numbers blend linearly, headings the short way across north (350 to 10 at 0.25 gives 355), and
// modes step. A mode keeps the first row's value until t reaches the next row exactly: HDG still
// reads 1 at 0.9 and GPS replaces it at 1.
TEST(Interpolation, BetweenRows) {
    const BlendCase cases[] = {
        {"airspeed halfway", {.ias = "100.00"}, {.time = "12:00:01", .ias = "110.00"}, 0.5, 61, 105},
        {"altitude a quarter", {.alt = "1000.0"}, {.time = "12:00:01", .alt = "1400.0"}, 0.25, 74, 1100},
        {"heading across north, east-bound", {.hdg = "350.0"}, {.time = "12:00:01", .hdg = "10.0"}, 0.5, 84, 0},
        {"heading across north, a quarter", {.hdg = "350.0"}, {.time = "12:00:01", .hdg = "10.0"}, 0.25, 84, 355},
        {"heading across north, west-bound", {.hdg = "10.0"}, {.time = "12:00:01", .hdg = "350.0"}, 0.75, 84, 355},
        {"heading without north", {.hdg = "80.0"}, {.time = "12:00:01", .hdg = "100.0"}, 0.5, 84, 90},
        {"mode steps, not blends", {.rollm = "HDG"}, {.time = "12:00:01", .rollm = "GPS"}, 0.9, 106, 1},
        {"mode at the next row", {.rollm = "HDG"}, {.time = "12:00:01", .rollm = "GPS"}, 1, 106, 0},
        {"bank sign changed", {.roll = "10.00"}, {.time = "12:00:01", .roll = "-10.00"}, 0.25, 80, -5},
        {"time beyond the end holds the last row",
         {.ias = "100.00"},
         {.time = "12:00:01", .ias = "110.00"},
         9,
         61,
         110},
    };
    // A fresh two-row log per case. A tolerance of 1e-9 requires exact interpolation, not an
    // approximation.
    for (const BlendCase& c : cases) {
        // read_recording parses text held in memory; the name appears only in messages and
        // warnings.
        Recording recording = read_recording(g1000_log({c.first, c.second}), "blend.csv");
        EXPECT_NEAR(at(recording, c.token, c.t), c.expected, 1e-9) << c.what;
    }
}

// Each value follows its own row's Time, not the row count.
TEST(Interpolation, SimulatorGapsAndUnevenSteps) {
    // Rows at uneven steps with a gap: values follow the rows' own times.
    Recording recording = read_recording(sim_log({{.time = "0", .ias = "100", .hdg = "358"},
                                                  {.time = "0.05", .ias = "101", .hdg = "359"},
                                                  {.time = "0.3", .ias = "106", .hdg = "4"},
                                                  {.time = "0.41", .ias = "108", .hdg = "6"}}),
                                         "gaps.csv");
    // 0.175 lies halfway between 0.05 (101 kt) and 0.3 (106 kt): (0.175 - 0.05) / 0.25 = 0.5,
    // giving 103.5.
    EXPECT_NEAR(at(recording, 61, 0.175), 103.5, 1e-9);
    // 359 to 4 is +5 degrees across north, so halfway reads 359 + 2.5 = 361.5, wrapped to 1.5.
    EXPECT_NEAR(at(recording, 84, 0.175), 1.5, 1e-9);
    // Duration is the last Time less the first: 0.41 - 0 s.
    EXPECT_NEAR(recording.duration(), 0.41, 1e-12);
}

// Vertical speed is derived from altitude over the rows' own times. A slope computed by row count
// would come out wrong with these steps.
TEST(Interpolation, SimulatorVerticalSpeedFromAltitude) {
    // A steady 600 ft/min climb logged at uneven steps reads 10 ft/s.
    std::vector<SimRow> rows;
    double t = 0;
    for (int i = 0; i < 40; ++i) {
        // Altitude and Time come from the same t, so the slope is 10 ft/s whatever the step.
        // std::to_string keeps six decimals of each.
        rows.push_back({.time = std::to_string(t), .alt = std::to_string(1000 + 10 * t)});
        // One step of 0.27 s, then two of 0.08 s, repeating.
        t += i % 3 == 0 ? 0.27 : 0.08;
    }
    Recording recording = read_recording(sim_log(rows), "climb.csv");
    // The checked times lie well inside the roughly 5.9 s the 40 rows span.
    for (double when : {0.5, 1.3, 2.0}) EXPECT_NEAR(at(recording, 556, when), 10, 1e-6) << when;
}

// Switch and mode columns become 0 or 1 tokens. An AfcsOn of 5 reads as on. HSIS GPS with a WptDst
// reads 1 on token 848, and NAV1 reads 0. RollM HDG sets 106, RollM GPS sets 105, PitchM ALT sets
// 108. Token 792 stays 1 in both rows although AfcsOn drops to 0.
TEST(Interpolation, ModeAndSwitchColumns) {
    // No '#' lines and no UTCOfst column: the header alone marks the log as a G1000 log.
    const std::string text =
        "  Lcl Date, Lcl Time, AfcsOn,  HSIS, RollM, PitchM, WptDst\n"
        "2022-04-17, 12:00:00,      5,   GPS,   HDG,     VS,   12.0\n"
        "2022-04-17, 12:00:01,      0,  NAV1,   GPS,    ALT,   11.9\n";
    Recording recording = read_recording(text, "modes.csv");
    const struct {
        double t;
        int token;
        double expected;
    } cases[] = {{0, 103, 1}, {0, 848, 1}, {0, 106, 1}, {0, 108, 0}, {0.5, 103, 1}, {0.5, 108, 0}, {1, 103, 0},
                 {1, 848, 0}, {1, 106, 0}, {1, 108, 1}, {1, 105, 1}, {0, 105, 0},   {0, 792, 1},   {1, 792, 1}};
    // EXPECT_EQ, not NEAR: stepped values must come out exact, even at 0.5 s.
    for (const auto& c : cases) EXPECT_EQ(at(recording, c.token, c.t), c.expected) << c.token << " at " << c.t;
}

// ---- Quirks of real files ------------------------------------------------------

TEST(G1000Quirks, MetadataUnitsPaddingAndEmptyFields) {
    // The first and third IAS fields are empty (eight spaces). The second carries its own extra
    // padding, which must be trimmed before parsing.
    Recording recording = read_recording(g1000_log({{.ias = ""},
                                                    {.time = "12:00:01", .ias = "  90.00"},
                                                    {.time = "12:00:02", .ias = ""},
                                                    {.time = "12:00:03", .ias = "110.00"}}),
                                         "padded.csv");
    EXPECT_EQ(recording.format, Format::g1000);
    // Rows with empty fields still count as rows.
    EXPECT_EQ(recording.rows, 4u);
    // Before a column's first value there is nothing to bridge from, so the token has no value.
    EXPECT_EQ(recording.value_at(61, 0), std::nullopt) << "no airspeed before its first value";
    // 90 kt at 1 s and 110 kt at 3 s bridge the empty field at 2 s to 100 kt.
    EXPECT_NEAR(at(recording, 61, 2), 100, 1e-9) << "an empty field is bridged by its neighbours";
    EXPECT_NEAR(at(recording, 74, 2), 1000, 1e-9);
    // Empty fields are normal in these logs and raise no warning.
    EXPECT_TRUE(recording.warnings.empty());
}

TEST(G1000Quirks, BlankRowsAtPowerUp) {
    // Every field is empty, date and time included, as in the rows a G1000 writes at power-up.
    G1000Row blank{.time = "",
                   .ias = "",
                   .alt = "",
                   .vspd = "",
                   .pitch = "",
                   .roll = "",
                   .hdg = "",
                   .rollm = "",
                   .date = "",
                   .offset = ""};
    // Three untimed rows come before two timed ones. They are dropped and counted in one warning,
    // not refused.
    Recording recording = read_recording(
        g1000_log({blank, blank, blank, {.alt = "500.0"}, {.time = "12:00:01", .alt = "600.0"}}), "powerup.csv");
    EXPECT_EQ(recording.rows, 2u);
    EXPECT_TRUE(warned(recording, "3 rows without a date or time (written at power-up)"));
    // Time 0 is the first timed row, not the first line of data.
    EXPECT_NEAR(at(recording, 74, 0), 500, 1e-9) << "the first timed row is the start";
}

// When the clock steps back, the rows keep their file order one interval apart, rather than being
// sorted or merged by time of day.
TEST(G1000Quirks, ClockStepsBack) {
    Recording recording = read_recording(g1000_log({{.time = "12:00:00", .alt = "100.0"},
                                                    {.time = "12:00:01", .alt = "200.0"},
                                                    {.time = "12:00:02", .alt = "300.0"},
                                                    {.time = "11:59:59", .alt = "400.0"},
                                                    {.time = "12:00:00", .alt = "500.0"}}),
                                         "step.csv");
    EXPECT_TRUE(warned(recording, "step.csv:7: the clock steps back 3 s (12:00:02 to 11:59:59)"));
    // Five rows, four intervals of one second, whatever the clock says.
    EXPECT_DOUBLE_EQ(recording.duration(), 4) << "the rows run on in file order, one interval apart";
    EXPECT_NEAR(at(recording, 74, 3), 400, 1e-9);
    // A time of day finds the corrected clock first, the earlier reading otherwise.
    EXPECT_EQ(recording.time_from_text("12:00:00"), 4);
    // 12:00:00 occurs at both 0 and 4 s and resolves to 4, the corrected reading. 12:00:01 occurs
    // only once.
    EXPECT_EQ(recording.time_from_text("12:00:01"), 1);
    EXPECT_EQ(recording.time_from_text("11:59:59"), 3);
    // The clock tokens follow the row's own reading: at 3 s the hour reads 11 and the minutes 59,
    // not 12:00:03.
    EXPECT_EQ(at(recording, 3, 3), 11);
    EXPECT_EQ(at(recording, 4, 3), 59);
}

TEST(G1000Quirks, TruncatedLastLineIsDroppedWithAWarning) {
    // A fourth line without a line end and with only 4 of the 10 fields, the way the real file's
    // cut-off end looks.
    std::string text = g1000_log({{.time = "12:00:00"}, {.time = "12:00:01"}}) + "2022-04-17, 12:00:02,  +00:00,  10";
    Recording recording = read_recording(text, "cut.csv");
    EXPECT_EQ(recording.rows, 2u);
    // A short last line without a line end is dropped with a warning. The same shortness in the
    // middle of the file is refused (see BadRows).
    EXPECT_TRUE(warned(recording, "cut.csv:6: the last line is truncated (4 of 10 fields, no line end); dropped"));
    // Only the two complete rows remain, one second apart.
    EXPECT_DOUBLE_EQ(recording.duration(), 1);
}

// A clock that passes midnight while the date moves on is elapsed time, not a step back.
TEST(G1000Quirks, ClockAcrossMidnightAndUtcOffset) {
    Recording recording = read_recording(g1000_log({{.time = "23:59:59", .date = "2022-12-31", .offset = "+02:00"},
                                                    {.time = "00:00:01", .date = "2023-01-01", .offset = "+02:00"}}),
                                         "midnight.csv");
    EXPECT_TRUE(recording.warnings.empty()) << "a new day is no step back";
    // 23:59:59 to 00:00:01 on the next day is 2 s.
    EXPECT_DOUBLE_EQ(recording.duration(), 2);
    const struct {
        double t;
        int token;
        double expected;
    } cases[] = {{0, 3, 23},  {0, 4, 59},  {0, 5, 59},   {0, 6, 21},  {0, 745, 31},  {0, 746, 12},  {0, 747, 2022},
                 {1.5, 3, 0}, {1.5, 5, 0}, {1.5, 6, 22}, {1.5, 7, 0}, {1.5, 745, 1}, {1.5, 746, 1}, {1.5, 747, 2023}};
    // Token 6 reads the local hour less the +02:00 offset: 23 - 2 = 21, and 0 - 2 wraps to 22. At
    // 1.5 s the clock has run 1.5 s past 23:59:59, so hours and seconds read 0 and the day, month
    // and year tokens already show the next day.
    for (const auto& c : cases) EXPECT_EQ(at(recording, c.token, c.t), c.expected) << c.token << " at " << c.t;
    // Midnight falls one second after the first row.
    EXPECT_EQ(recording.time_from_text("00:00:00"), 1);
}

TEST(SimulatorQuirks, CrlfAndSignConventions) {
    Recording recording = read_recording(sim_log({{.time = "0", .pitch = "-5", .bank = "10", .gear = "1"},
                                                  {.time = "1", .pitch = "3", .bank = "-20", .gear = "0.5"}}),
                                         "signs.csv");
    // Detected from the simulator's header and its CRLF line ends, with nothing forced.
    EXPECT_EQ(recording.format, Format::simulator);
    EXPECT_TRUE(recording.warnings.empty());
    // The log's pitch is negated: -5 reads 5 and 3 reads -3.
    EXPECT_EQ(at(recording, 78, 0), 5) << "the log's pitch is positive nose down";
    EXPECT_EQ(at(recording, 78, 1), -3);
    // Bank keeps the log's sign.
    EXPECT_EQ(at(recording, 80, 0), 10) << "left wing down positive on both sides";
    // Gear 0.5 is scaled to 0.5 x 16384 = 8192. The trailing CR must not make the field
    // unreadable.
    EXPECT_EQ(at(recording, 333, 1), 8192) << "the last column, before CR, reads as a number";
    // Gear steps like a mode, holding the first row's 1 (16384) until the next row.
    EXPECT_EQ(at(recording, 333, 0.5), 16384) << "gear steps";
}

TEST(SimulatorQuirks, ClockFromAbsoluteTime) {
    // 63726135141 s after 0001-01-01 is 2020-05-27 00:12:21.
    Recording recording = read_recording(sim_log({{.time = "0"}, {.time = "5.5"}}), "clock.csv");
    EXPECT_EQ(at(recording, 747, 0), 2020);
    EXPECT_EQ(at(recording, 745, 0), 27);
    EXPECT_EQ(at(recording, 746, 0), 5);
    EXPECT_EQ(at(recording, 4, 0), 12);
    // At 5.5 s the seconds read 26: 21 + 5.5 = 26.5, with the fraction dropped.
    EXPECT_EQ(at(recording, 5, 5.5), 26);
    // Four seconds after the first row's clock reading.
    EXPECT_DOUBLE_EQ(recording.time_from_text("00:12:25"), 4);
}

// ---- Bad rows --------------------------------------------------------------------

struct BadRowCase {
    // The exact message that must be thrown, with file, line, 1-based column and header name.
    const char* what;
    std::string text;
    const char* message;
};

// Each text, read as "bad.csv", stops the reading with its message.
void expect_refused(std::span<const BadRowCase> cases) {
    // Each text must throw Error with exactly its message. A text that reads without error adds a
    // failure and the loop goes on. Any other exception type escapes and fails the test as an
    // error.
    for (const BadRowCase& c : cases) {
        try {
            read_recording(c.text, "bad.csv");
            ADD_FAILURE() << c.what << ": read without an error";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
    }
}

TEST(BadRows, StopWithFileLineAndColumn) {
    // The bad row is put in the middle, so that it is not the truncated-last-line case. Its line
    // is 5.
    const std::string g1000_bad_ias = g1000_log({{}, {.time = "12:00:01", .ias = "1x5"}, {.time = "12:00:02"}});
    const BadRowCase cases[] = {
        {"a word for a number", g1000_bad_ias, "bad.csv:5: column 4 (IAS): not a number: \"1x5\""},
        {"NaN", g1000_log({{}, {.time = "12:00:01", .pitch = "nan"}, {.time = "12:00:02"}}),
         "bad.csv:5: column 7 (Pitch): not a number: \"nan\""},
        {"beyond a double", g1000_log({{}, {.time = "12:00:01", .alt = "1e999"}, {.time = "12:00:02"}}),
         "bad.csv:5: column 5 (AltInd): not a number: \"1e999\""},
        {"a bad time", g1000_log({{}, {.time = "12:61:00"}, {.time = "12:00:02"}}),
         "bad.csv:5: column 2 (Lcl Time): not a time: \"12:61:00\""},
        {"a short row in the middle",
         g1000_head + G1000Row{}.text() + "\n2022-04-17, 12:00:01\n" + G1000Row{.time = "12:00:02"}.text() + "\n",
         "bad.csv:5: column 3 (UTCOfst): the row has 2 fields, the header 10"},
        {"a simulator row", sim_log({{}, {.time = "0.1", .bank = "--3"}, {.time = "0.2"}}),
         "bad.csv:3: column 6 (Plane_Bank_Degrees): not a number: \"--3\""},
    };
    // All six cases stop the reading; none is skipped unless skip_bad_rows is asked for.
    expect_refused(cases);
}

// A number is checked once scaled: finite, and within its token's physical
// range (1e308 psi was a number; x 144 it was no pressure, and the EICAS
// showed "-nan").
TEST(BadRows, NumbersBeyondTheirPhysicalRangeOnceScaled) {
    const std::string engine_head = "  Lcl Date, Lcl Time, UTCOfst,    IAS, E1 OilP,  FQtyL, E1 %Pwr\n";
    // The first row is always valid. Only the second carries the values under test.
    auto engine_log = [&](const std::string& oil, const std::string& fuel, const std::string& power) {
        return engine_head + "2022-04-17, 12:00:00,  +00:00,  100.0,    60.0,   40.0,    0.50\n" +
               "2022-04-17, 12:00:01,  +00:00,  100.0, " + oil + ", " + fuel + ", " + power + "\n";
    };
    // Each value is checked after scaling to the token's unit. 9000 psi x 144 = 1.296e+06 lb/ft2,
    // beyond 72000, and 1e308 x 144 overflows to inf. The overlong IAS field is 20 x 2^20 sevens
    // plus an "x", 20971521 bytes. Its message quotes only the first 40 characters and gives the
    // length.
    const BadRowCase cases[] = {
        {"oil pressure overflowing x 144", engine_log("1e308", "40.0", "0.5"),
         "bad.csv:3: column 5 (E1 OilP): out of range: \"1e308\" gives inf (psi x 144 = lb/ft2), beyond -2160 to "
         "72000"},
        {"a finite pressure beyond any engine's", engine_log("9000", "40.0", "0.5"),
         "bad.csv:3: column 5 (E1 OilP): out of range: \"9000\" gives 1.296e+06 (psi x 144 = lb/ft2), beyond -2160 "
         "to 72000"},
        {"a tank", engine_log("60", "-1e300", "0.5"),
         "bad.csv:3: column 6 (FQtyL): out of range: \"-1e300\" gives -1e+300 (gal), beyond -10 to 10000"},
        {"the model's power input", engine_log("60", "40", "1e308"),
         "bad.csv:3: column 7 (E1 %Pwr): out of range: \"1e308\" gives 1e+308 (fraction of rated power), beyond 0 "
         "to 2"},
        {"airspeed", g1000_log({{}, {.time = "12:00:01", .ias = "1e308"}}),
         "bad.csv:5: column 4 (IAS): out of range: \"1e308\" gives 1e+308 (kt), beyond -100 to 1000"},
        {"altitude", g1000_log({{}, {.time = "12:00:01", .alt = "-1e308"}}),
         "bad.csv:5: column 5 (AltInd): out of range: \"-1e308\" gives -1e+308 (ft), beyond -10000 to 100000"},
        {"a heading a turn beyond", g1000_log({{}, {.time = "12:00:01", .hdg = "1e308"}}),
         "bad.csv:5: column 9 (HDG): out of range: \"1e308\" gives 1e+308 (deg magnetic), beyond -360 to 720"},
        {"a simulator's airspeed", sim_log({{}, {.time = "0.1", .ias = "1e308"}}),
         "bad.csv:3: column 4 (Airspeed_Indicated): out of range: \"1e308\" gives 1e+308 (kt), beyond -100 to 1000"},
        {"a field too long to echo", g1000_log({{}, {.time = "12:00:01", .ias = std::string(20 << 20, '7') + "x"}}),
         "bad.csv:5: column 4 (IAS): not a number: \"7777777777777777777777777777777777777777...\" (20971521 bytes)"},
    };
    // Every case here is refused whole; BadRows.SkippedAndCountedWhenAsked shows skipping.
    expect_refused(cases);
}

// Times and dates: a date that does not exist, a time beyond the calendar's
// years 1 to 9999 and a row lying further from the first than a recording
// spans (7 days) are malformed rows; skipped when asked, the recording keeps
// its span.
TEST(BadRows, HugeTimesAndDatesThatDoNotExist) {
    // Bad dates are refused as dates, and rows too far from the first row are refused by the 7-day
    // span. Eight days on at 12:00:01 is 8 x 86400 + 1 = 691201 s from the first row's 12:00:00;
    // eight days back is 691199 s.
    const BadRowCase cases[] = {
        {"31 February", g1000_log({{}, {.time = "12:00:01", .date = "2022-02-31"}}),
         "bad.csv:5: column 1 (Lcl Date): not a date: \"2022-02-31\""},
        {"29 February of a common year", g1000_log({{}, {.time = "12:00:01", .date = "2023-02-29"}}),
         "bad.csv:5: column 1 (Lcl Date): not a date: \"2023-02-29\""},
        {"year 0", g1000_log({{.date = "0000-01-01"}}), "bad.csv:4: column 1 (Lcl Date): not a date: \"0000-01-01\""},
        {"the last day of the calendar", g1000_log({{}, {.time = "12:00:01", .date = "9999-12-31"}}),
         "bad.csv:5: column 1 (Lcl Date): the row lies 2.51752e+11 s from the first (line 4); a recording spans at "
         "most 604800 s (7 days)"},
        {"eight days on", g1000_log({{}, {.time = "12:00:01", .date = "2022-04-25"}}),
         "bad.csv:5: column 1 (Lcl Date): the row lies 691201 s from the first (line 4); a recording spans at most "
         "604800 s (7 days)"},
        {"eight days back", g1000_log({{}, {.time = "12:00:01", .date = "2022-04-09"}}),
         "bad.csv:5: column 1 (Lcl Date): the row lies 691199 s from the first (line 4); a recording spans at most "
         "604800 s (7 days)"},
        {"ABSOLUTE_TIME beyond the calendar", sim_log({{.absolute = "1e308"}}),
         "bad.csv:2: column 2 (ABSOLUTE_TIME): out of range: \"1e308\" s, beyond 0 to 3.15538e+11 (years 1 to "
         "9999)"},
        {"a Time of 1e308 s", sim_log({{}, {.time = "1e308"}}),
         "bad.csv:3: column 1 (Time): out of range: \"1e308\" s, beyond -3.15538e+11 to 3.15538e+11 (years 1 to "
         "9999)"},
        {"a Time a year on", sim_log({{}, {.time = "31536000"}}),
         "bad.csv:3: column 1 (Time): the row lies 3.1536e+07 s from the first (line 2); a recording spans at most "
         "604800 s (7 days)"},
    };
    // Each case stops the whole reading.
    expect_refused(cases);
    // Skipped, the rows around the bad one make a recording of seconds.
    Recording skipped = read_recording(sim_log({{}, {.time = "1e308"}, {.time = "2", .absolute = "63726135143"}}),
                                       "skip.csv", {.skip_bad_rows = true});
    // With skipping, the 1e308 row is dropped and counted instead of stopping the reading.
    EXPECT_EQ(skipped.skipped_rows, 1u);
    // The rows at 0 and 2 s remain, so the span is 2 s, not a calendar's worth.
    EXPECT_EQ(skipped.duration(), 2);
    // The skipped row's time is outside the recording, so it is refused as text too.
    EXPECT_THROW(skipped.time_from_text("1e308"), Error);
    // A clock that steps back and forth within a week runs on, but no further
    // than a week in all.
    std::vector<G1000Row> rows{{.date = "2022-04-17"}};
    // After the first row, the date hops six days on and back, four times. Each hop is within a
    // week.
    for (int day = 0; day < 4; ++day)
        rows.push_back({.time = "12:00:00", .date = day % 2 == 0 ? "2022-04-23" : "2022-04-17"});
    try {
        read_recording(g1000_log(rows), "seesaw.csv");
        ADD_FAILURE() << "a seesaw clock ran on for weeks";
    } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find("seesaw.csv:6: column 1 (Lcl Date): the row lies 1.0368e+06 s"),
                  std::string::npos)
            << error.what();
    }
}

// With skipping, two bad rows are dropped and the three good rows keep their own clock times (0, 2
// and 4 s).
TEST(BadRows, SkippedAndCountedWhenAsked) {
    std::string text = g1000_log({{.time = "12:00:00", .ias = "100.00"},
                                  {.time = "12:00:01", .ias = "oops"},
                                  {.time = "12:00:02", .ias = "120.00"},
                                  {.time = "12:00:03", .pitch = "x"},
                                  {.time = "12:00:04", .ias = "140.00"}});
    Recording recording = read_recording(text, "skip.csv", {.skip_bad_rows = true});
    // The IAS "oops" row and the Pitch "x" row are both counted.
    EXPECT_EQ(recording.skipped_rows, 2u);
    EXPECT_EQ(recording.rows, 3u);
    // One summary warning, naming the count and the first bad row's location.
    EXPECT_TRUE(warned(recording, "skip.csv: skipped 2 bad rows; the first: skip.csv:5: column 4 (IAS)"));
    // At 1 s, 100 kt at 0 s and 120 kt at 2 s bridge the gap: 110 kt.
    EXPECT_NEAR(at(recording, 61, 1), 110, 1e-9) << "the skipped row's neighbours are bridged";
}

// A header with no rows and '#' lines with no header are errors with their own messages, not empty
// recordings.
TEST(BadRows, LogsWithoutData) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {g1000_head, "none.csv: no data rows"},
        {sim_header + "\r\n", "none.csv: no data rows"},
        {"#airframe_info, log_version=\"1.03\"\n", "none.csv: no header row"},
    };
    for (const auto& c : cases) {
        try {
            read_recording(c.text, "none.csv");
            ADD_FAILURE() << c.message << ": read without an error";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // One row is a recording of no length that holds its values.
    Recording one = read_recording(g1000_log({{.ias = "88.00"}}), "one.csv");
    EXPECT_EQ(one.duration(), 0);
    EXPECT_EQ(at(one, 61, 0), 88);
    EXPECT_EQ(at(one, 61, 5), 88);
}

// ---- Line ends, tiny steps and files --------------------------------------------------

// Lines ending in CR alone (an old Macintosh's files) read as LF or CRLF do.
TEST(LineEnds, CarriageReturnsAloneEndLines) {
    // std::ranges::replace turns every LF into CR, so the same log is read twice with the two
    // kinds of line end.
    const std::string lf = g1000_log({{.ias = "100.00"}, {.time = "12:00:01", .ias = "110.00"}});
    std::string cr = lf;
    std::ranges::replace(cr, '\n', '\r');
    for (const std::string& text : {lf, cr}) {
        Recording recording = read_recording(text, "ends.csv");
        EXPECT_EQ(recording.rows, 2u);
        // The same interpolation with either kind of line end: halfway between 100 and 110 kt is
        // 105.
        EXPECT_NEAR(at(recording, 61, 0.5), 105, 1e-9);
    }
    // Removing every '\n' from the CRLF text leaves lines that end in CR alone.
    std::string sim_cr = sim_log({{}, {.time = "1", .ias = "120"}});
    std::erase(sim_cr, '\n');
    EXPECT_EQ(read_recording(sim_cr, "ends.csv").rows, 2u);
}

// The simulator's climb rate from rows a hair apart: no slope over a window
// shorter than a quarter second, none beyond the vertical speed's range
// (such a log once read -3e299 ft/s).
TEST(LineEnds, ClimbRateFromTinyTimeSteps) {
    // Twenty rows 1e-300 s apart alternate between 1000 and 4000 ft. A plain slope of 3000 ft over
    // 1e-300 s would overflow.
    std::vector<SimRow> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back({.time = std::to_string(i) + "e-300", .alt = std::to_string(1000 + 3000 * (i % 2))});
    // A last row a full second later gives a window long enough for a climb rate.
    rows.push_back({.time = "1", .alt = "1000"});
    Recording recording = read_recording(sim_log(rows), "tiny.csv");
    // channel() exposes a token's stored values, so every sample can be checked, not only
    // interpolated ones.
    const Recording::Channel* rate = recording.channel(556);
    ASSERT_NE(rate, nullptr) << "the last row is a second on";
    // Every stored climb rate stays within ±1000 ft/s.
    for (double value : rate->values) EXPECT_LE(std::abs(value), 1000) << "ft/s";
}

// A log file's size is checked before it is read; a folder or a device is
// no log; a pipe is read up to the limit.
TEST(Files, SizeLimitFoldersDevicesAndPipes) {
    // The process id in the folder name keeps test processes running at the same time apart.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("corvane-replay-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string big = (folder / "big.csv").string();
    { std::ofstream(big) << g1000_log({{}}); }
    // One byte over the limit. The message below gives the limit as 536870912 bytes (512 MiB).
    std::filesystem::resize_file(big, max_log_bytes + 1);  // sparse: no disk is written
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {big, big + ": 536870913 bytes is larger than a log may be (512 MiB)"},
        {folder.string(), folder.string() + ": is a folder, not a log"},
        {"/dev/zero", "/dev/zero: is a device or socket, not a log file"},
        {(folder / "absent.csv").string(), (folder / "absent.csv").string() + ": cannot open"},
    };
    // Each path must be refused before parsing, with a message that starts with the path.
    for (const auto& c : cases) {
        try {
            read_recording_file(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const Error& error) {
            // EXPECT_EQ between the const char* and the std::string compares the text.
            EXPECT_EQ(error.what(), c.message);
        }
    }
    const std::string pipe = (folder / "pipe.csv").string();
    // A named pipe has no size to check beforehand, so the reader must stop at the limit while
    // reading.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a FIFO blocks until the other end opens, so the writer needs its own thread. The
    // temporary ofstream closes at the end of the statement, which gives the reader its end of
    // file.
    std::thread writer([&] { std::ofstream(pipe) << sim_log({{}, {.time = "1"}}); });
    Recording piped = read_recording_file(pipe);
    // Joined only after the read returns, so the writer has finished and closed its end.
    writer.join();
    EXPECT_EQ(piped.rows, 2u);
    // Removes the big file, the FIFO and the folder together.
    std::filesystem::remove_all(folder);
}

// ---- Formats and times as text ------------------------------------------------------

TEST(Formats, ToldByContentOrForced) {
    // detect_format looks only at content: the header decides, not the file name.
    EXPECT_EQ(detect_format(g1000_log({{}})), Format::g1000);
    EXPECT_EQ(detect_format(sim_log({{}})), Format::simulator);
    // An unknown header gives nullopt, not a guess.
    EXPECT_EQ(detect_format("a,b,c\n1,2,3\n"), std::nullopt);
    EXPECT_EQ(format_from_name("g1000"), Format::g1000);
    EXPECT_EQ(format_from_name("simulator"), Format::simulator);
    // Only the two format names are accepted.
    EXPECT_EQ(format_from_name("xplane"), std::nullopt);

    // A G1000 log without its '#' lines is still told by its columns.
    std::string bare = g1000_log({{}, {.time = "12:00:01"}});
    // Cuts the text at the header line, dropping both '#' lines, so the columns alone must
    // identify the log.
    bare = bare.substr(bare.find("  Lcl Date"));
    EXPECT_EQ(read_recording(bare, "bare.csv").rows, 2u);

    try {
        read_recording("a,b,c\n1,2,3\n", "other.csv");
        ADD_FAILURE() << "an unknown format was read";
    } catch (const Error& error) {
        // With no format detected, read_recording throws rather than picking one.
        EXPECT_STREQ(error.what(),
                     "other.csv: neither a G1000 data log, a simulator log nor a Corvane recording by its header "
                     "(force a format to read it as one)");
    }
    try {
        read_recording(g1000_log({{}}), "forced.csv", {.format = Format::simulator});
        ADD_FAILURE() << "a G1000 log was read as a simulator log";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "forced.csv:1: no \"Time\" column in the header");
    }
}

// Three rows 30 s apart: the recording runs from 0 to 60 s and from 12:00:00 to 12:01:00.
TEST(Times, AsText) {
    Recording recording =
        read_recording(g1000_log({{.time = "12:00:00"}, {.time = "12:00:30"}, {.time = "12:01:00"}}), "times.csv");
    // A time of day maps onto the timeline: 12:00:45 is 45 s after 12:00:00.
    EXPECT_EQ(recording.time_from_text("12:00:45"), 45);
    // A plain number is seconds from the start, fractions included.
    EXPECT_EQ(recording.time_from_text("7.5"), 7.5);
    // The end, 60 s, is inside the recording.
    EXPECT_EQ(recording.time_from_text("60"), 60);
    const struct {
        const char* text;
        const char* message;
    } errors[] = {
        {"61", "\"61\" is outside the recording (0 to 60.00 s)"},
        {"-1", "\"-1\" is outside the recording (0 to 60.00 s)"},
        {"nan", "\"nan\" is neither seconds from the start nor a time of day HH:MM:SS"},
        {"soon", "\"soon\" is neither seconds from the start nor a time of day HH:MM:SS"},
        {"25:00:00", "\"25:00:00\" is not a time of day HH:MM:SS"},
        {"11:59:59", "\"11:59:59\" is outside the recording (12:00:00 to 12:01:00)"},
    };
    // Each refused text must throw Error with exactly its message. The message says whether the
    // text was out of range or unreadable.
    for (const auto& e : errors) {
        try {
            recording.time_from_text(e.text);
            ADD_FAILURE() << e.text << " was taken";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), e.message);
        }
    }
}

// ---- Defaults and the mapping report -----------------------------------------------

TEST(Defaults, FillWhatTheLogLacks) {
    // The second row leaves IAS at its default, so only the first row's 120 kt is asked for here.
    Recording recording = read_recording(g1000_log({{.ias = "120.00"}, {.time = "12:00:01"}}), "state.csv");
    // state_at gives one value per token: the log's values where it has them, defaults elsewhere.
    std::vector<TokenValue> state = recording.state_at(0);
    // Linear search; an absent token gives nullopt.
    auto value = [&](int token) -> std::optional<double> {
        for (const TokenValue& entry : state)
            if (entry.token == token) return entry.value;
        return std::nullopt;
    };
    EXPECT_EQ(value(61), 120) << "from the log";
    EXPECT_EQ(value(769), 1) << "the panel is powered";
    EXPECT_EQ(value(333), 16384) << "gear down";
    EXPECT_EQ(value(76), 29.92) << "standard pressure";
    EXPECT_EQ(value(824), 1) << "hydraulics sound, as the aircraft model holds them";
    EXPECT_EQ(value(564), 0) << "no engine failure";
    EXPECT_FALSE(value(0)) << "id 0 is no token";
    // Sorted by token id.
    EXPECT_TRUE(std::ranges::is_sorted(state, {}, &TokenValue::token));
    // Every default must appear in the state, for a log that lacks the token.
    for (const TokenDefault& fallback : token_defaults()) EXPECT_TRUE(value(fallback.token)) << fallback.token;
}

// Every token a log drives, derives or holds has its physical range, which
// the defaults keep.
TEST(Defaults, EveryTokenWrittenHasAPhysicalRange) {
    // Both formats: every token a column, a derivation or a default writes must have a host range.
    for (Format format : {Format::g1000, Format::simulator}) {
        for (const ColumnMapping& row : mapping_table(format)) {
            // Rows with a negative token feed the aircraft model rather than a token.
            if (row.token < 0) continue;  // the aircraft model's inputs, ranged by the reader
            EXPECT_NE(host::token_range(row.token), nullptr) << row.column;
        }
        for (const DerivedToken& row : derived_tokens(format))
            EXPECT_NE(host::token_range(row.token), nullptr) << row.token;
    }
    // Each default must itself lie within its token's range.
    for (const TokenDefault& row : token_defaults()) {
        const host::TokenRange* range = host::token_range(row.token);
        ASSERT_NE(range, nullptr) << row.token;
        EXPECT_TRUE(host::within_range(*range, row.value)) << row.token;
    }
}

TEST(Defaults, MappingReportPerFormat) {
    // The origin of the first line for the token; nullopt when the report does not list it.
    auto origin_of = [](const std::vector<MappingLine>& lines, int token) -> std::optional<MappingLine::Origin> {
        for (const MappingLine& line : lines)
            if (line.token == token) return line.origin;
        return std::nullopt;
    };
    using enum MappingLine::Origin;
    // Without a recording, the report says what each format's columns could supply.
    const std::vector<MappingLine> g1000 = mapping_report(Format::g1000);
    const std::vector<MappingLine> sim = mapping_report(Format::simulator);
    const struct {
        const std::vector<MappingLine>& lines;
        int token;
        MappingLine::Origin origin;
    } cases[] = {
        {g1000, 61, log},
        {g1000, 556, log},
        {g1000, 3, derived},
        {g1000, 769, default_value},
        {g1000, 907, default_value},
        {sim, 78, log},
        {sim, 556, derived},
        {sim, 333, log},
        {sim, 638, model},
        {sim, 645, model},
        {g1000, 627, model},
        {g1000, 626, log},
        {sim, 769, default_value},
        {sim, 824, model},
        {g1000, 752, log},
        {sim, 752, model},
        {g1000, 107, derived},
        {g1000, 835, derived},
        {g1000, 848, derived},
        {sim, 832, derived},
        {sim, 343, derived},
        {sim, 800, derived},
        {sim, 331, derived},
        {g1000, 331, default_value},
        {g1000, 614, derived},
        {sim, 49, default_value},
    };
    for (const auto& c : cases) EXPECT_EQ(origin_of(c.lines, c.token), c.origin) << c.token;

    // With a recording, a mapped column the file leaves empty or lacks is not from the log.
    Recording recording = read_recording(g1000_log({{.ias = ""}, {.time = "12:00:01", .ias = ""}}), "empty.csv");
    // With a recording, the report reflects this file's columns, not only the format's.
    const std::vector<MappingLine> actual = mapping_report(Format::g1000, &recording);
    // Token 61 falls back to its default because the only IAS column is empty.
    EXPECT_EQ(origin_of(actual, 61), default_value);
    EXPECT_EQ(origin_of(actual, 74), log);
    EXPECT_EQ(origin_of(actual, 638), default_value) << "fuel flow: no such column";
    EXPECT_EQ(origin_of(actual, 343), default_value) << "wind: no such column";
    // A held token's line reads: id right-aligned, origin word, value with its meaning, then why
    // the log does not supply it.
    const std::string empty = format_mapping_report(Format::g1000, &recording);
    EXPECT_NE(
        empty.find(
            "  61  held       0 (indicated airspeed, kt): 000, at rest; column IAS is empty or absent in this log\n"),
        std::string::npos)
        << empty;

    // Without a recording: the simulator's pitch line also states the sign change.
    const std::string text = format_mapping_report(Format::simulator);
    EXPECT_NE(text.find("  78  log        Plane_Pitch_Degrees, deg, sign changed (log: nose down positive)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" 769  held       1 (display power): the panel on\n"), std::string::npos) << text;
}

// The rule: every token the aircraft model drives or holds (every token a
// gauge reads) has a line in each format's report, recorded, derived,
// translated, modelled or held, with or without a recording.
TEST(Defaults, EveryTokenOfThePanelHasAnOrigin) {
    // Every id the model drives, plus every constant it holds except id 0, which is no token.
    std::vector<int> panel_tokens;
    for (const sim::TokenRow& row : sim::Model::driven_tokens()) panel_tokens.push_back(row.id);
    for (const sim::ConstantToken& held : sim::Model::constant_tokens())
        if (held.id != 0) panel_tokens.push_back(held.id);
    // Two-row logs of each format carrying only the builders' flight-path columns.
    const Recording bare = read_recording(g1000_log({{}, {.time = "12:00:01"}}), "bare.csv");
    const Recording sim_bare = read_recording(sim_log({{}, {.time = "1"}}), "bare.csv");
    const struct {
        Format format;
        const Recording* recording;
        // When a real log is missing, real() gives nullptr and its report is skipped, not checked
        // as a report without a recording.
        bool present;  // false: a real log that is missing here
    } reports[] = {{Format::g1000, nullptr, true},
                   {Format::simulator, nullptr, true},
                   {Format::g1000, &bare, true},
                   {Format::simulator, &sim_bare, true},
                   {Format::g1000, real(g1000_file), real(g1000_file) != nullptr},
                   {Format::simulator, real(sim_file), real(sim_file) != nullptr}};
    // Six reports: each format without a recording, with a bare one, and with its real log.
    for (const auto& report : reports) {
        if (!report.present) continue;
        std::set<int> listed;
        for (const MappingLine& line : mapping_report(report.format, report.recording)) {
            // set::insert returns false in second for a token that is already present, so a
            // duplicate line fails here.
            EXPECT_TRUE(listed.insert(line.token).second) << "token " << line.token << " listed twice";
            EXPECT_FALSE(line.detail.empty()) << line.token;
        }
        // Each panel token needs a line whatever the recording, so no gauge is left without an
        // origin.
        for (int token : panel_tokens) EXPECT_TRUE(listed.contains(token)) << "token " << token << " has no origin";
    }
}

// Held values show no warning: a log of nothing but the flight path holds the
// model's idle engines and full tanks, so no caption's condition holds.
TEST(Defaults, HeldValuesLightNoCaption) {
    // Only the builder's flight-path columns, so every engine, fuel and electrical value comes
    // from defaults or the model.
    const Recording bare = read_recording(g1000_log({{}, {.time = "12:00:01"}}), "bare.csv");
    std::map<int, double> state;
    for (const TokenValue& value : bare.state_at(0.5)) state[value.token] = value.value;
    // Rankine to Fahrenheit (less 459.7), then to Celsius with the panel's 0.5556.
    auto celsius = [&](int token) { return (state[token] - 459.7 - 32) * 0.5556; };
    // lb/ft2 to psi with the panel's 0.00694.
    auto psi = [&](int token) { return state[token] * 0.00694; };
    for (int oil : {561, 571}) EXPECT_TRUE(celsius(oil) >= 20 && celsius(oil) <= 60) << oil;
    for (int oil : {562, 572}) EXPECT_TRUE(psi(oil) >= 20 && psi(oil) <= 66) << oil;
    for (int generator : {566, 576}) EXPECT_NE(state[generator], 0) << generator;
    for (int n1 : {626, 645}) EXPECT_GE(state[n1], 15) << n1;
    for (int tank : {303, 304, 305}) EXPECT_GE(state[tank], 50) << tank;
    EXPECT_GE(state[752], 22) << "VOLTS";
    EXPECT_GE(state[751], -1) << "AMPS";
    EXPECT_GE(state[734], 1000) << "HYDRAULICS";
    // Each of these tokens must hold 0.
    for (int off : {887, 888, 564, 574, 563, 573, 641, 660, 382, 378, 325, 903, 322, 323, 868, 67, 68})
        EXPECT_EQ(state[off], 0) << off;
    // Token 614 is in metres, converted here to feet.
    EXPECT_GT(state[614] * 3.28084 - 6, 999) << "radio height above its range: SBY";
    // Token 63 holds kt x 128, so the held limit must be over 150 kt.
    EXPECT_GT(state[63] / 128, 150) << "no barber pole at rest";
}

// ---- Engine values from the aircraft model -------------------------------------------

// A G1000 log with its clock, the altitude and the columns named, one row a
// second from 12:00:00.
std::string g1000_engine_log(const std::string& columns, const std::vector<std::string>& rows) {
    // AltInd is fixed at 0.0 for sea level. The times are "12:00:0" plus the row index, so at most
    // ten rows.
    std::string text =
        "#airframe_info, log_version=\"1.03\"\n#yyy-mm-dd, hh:mm:ss, hh:mm, ft\n"
        "  Lcl Date, Lcl Time, UTCOfst,  AltInd, " +
        columns + "\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += "2022-04-17, 12:00:0" + std::to_string(i) + ",  +00:00,     0.0, " + rows[i] + "\n";
    return text;
}

// What the aircraft model shows for two engines at these powers (NaN: shut
// down) at sea level in the standard atmosphere.
double model_value(int token, double power1, double power2) {
    // Powers of NaN mean shut down. The second argument is the altitude, 0 for sea level, matching
    // the logs built here.
    for (const host::TokenValue& value : sim::Model::settled_engines({power1, power2}, 0, NAN))
        if (value.id == token) return value.value;
    // A token the model lacks fails the test and gives NaN, so the comparison fails as well.
    ADD_FAILURE() << "the model has no token " << token;
    return NAN;
}

// The rows go shut down, 0.75 power, 0.10 power, shut down. The second engine copies the first
// because the log records one.
TEST(ModelFill, EnginesFollowTheRecordedPowerOrSpeed) {
    // NaN is the shut-down power model_value passes to the model.
    const double off = NAN;
    // The G1000 of a single: power and engine speed of engine 1, its fuel flow.
    const Recording single = read_recording(
        g1000_engine_log("E1 FFlow, E1 RPM, E1 %Pwr", {"  0.00,    0.0,   0.00", " 25.00, 2500.0,   0.75",
                                                       " 10.00, 1000.0,   0.10", "  0.00,    0.0,   0.00"}),
        "single.csv");
    // A simulator log of a twin with engine speeds only: the highest, 3000
    // rpm, is full power; a third of it or less is idle.
    const Recording speeds = read_recording(
        "Time,Plane_Altitude,Indicated_Altitude,General_Eng_RPM_1,General_Eng_RPM_2\r\n"
        "0,0,0,1000,0\r\n1,0,0,3000,2000\r\n2,0,0,1500,3000\r\n",
        "speeds.csv");
    // Engine speeds map to power between a third of the top speed and the top speed. At 2 s, 1500
    // rpm gives (1500 - 1000) / (3000 - 1000) = 0.25. At 1 s engine 2's 2000 rpm gives (2000 -
    // 1000) / 2000 = 0.5. 0 rpm is shut down, not idle.
    const struct {
        const char* what;
        const Recording& recording;
        double t;
        int token;
        double expected;
    } cases[] = {
        {"shut down before start", single, 0, 626, model_value(626, off, off)},
        {"N1 at the recorded power", single, 1, 626, model_value(626, 0.75, 0.75)},
        {"ITT at the recorded power", single, 1, 631, model_value(631, 0.75, 0.75)},
        {"the second engine runs as the first", single, 1, 645, model_value(645, 0.75, 0.75)},
        {"and shows the first's logged fuel flow", single, 1, 657, 25 * 6},
        {"and the model's N2 for both", single, 1, 646, model_value(646, 0.75, 0.75)},
        {"the recorded fuel flow wins", single, 1, 638, 25 * 6},
        {"between rows, as the rows blend", single, 1.5, 626,
         (model_value(626, 0.75, 0.75) + model_value(626, 0.1, 0.1)) / 2},
        {"shut down after landing", single, 3, 626, 0},
        {"a third of the top speed is idle", speeds, 0, 626, model_value(626, 0, 0)},
        {"an engine at 0 rpm is shut down", speeds, 0, 645, model_value(645, off, off)},
        {"the top speed is full power", speeds, 1, 626, model_value(626, 1, 1)},
        {"each engine on its own top speed", speeds, 1, 645, model_value(645, 0.5, 0.5)},
        {"between a third and the top", speeds, 2, 626, model_value(626, 0.25, 0.25)},
    };
    // 1e-6 tolerance: the model's values pass through unchanged, or are blended exactly between
    // rows.
    for (const auto& c : cases) EXPECT_NEAR(at(c.recording, c.token, c.t), c.expected, 1e-6) << c.what;
    // 0.75 power must put N1 well above idle, so a model that always sat at idle would fail.
    EXPECT_GT(at(single, 626, 1), 80) << "well above idle";
    // At 0 s the logged fuel flow of 0 stands.
    EXPECT_EQ(at(single, 638, 0), 0) << "no fuel flow while shut down";
    // Only the detail of token 657 is checked; no other line of the loop is.
    for (const MappingLine& line : mapping_report(Format::g1000, &single))
        if (line.token == 657) {
            EXPECT_EQ(line.detail, "engine 2 as engine 1 (the log records one engine): its logged E1 FFlow");
        }
    // The engine inputs are never tokens.
    for (const TokenValue& value : single.state_at(1)) EXPECT_GE(value.token, 0);
}

// Rows 600 s apart: full power for ten minutes, then both engines stopped.
TEST(ModelFill, FuelBurntFromTheModelsTanksWhenTheLogHasNone) {
    const Recording speeds = read_recording(
        "Time,Plane_Altitude,Indicated_Altitude,General_Eng_RPM_1,General_Eng_RPM_2\r\n"
        "0,0,0,3000,3000\r\n600,0,0,3000,3000\r\n1200,0,0,0,0\r\n1800,0,0,0,0\r\n",
        "fuel.csv");
    // Both engines' model fuel flow, lb/h.
    const double flow = model_value(638, 1, 1) + model_value(657, 1, 1);  // lb/h, both engines
    const double start = 150 + 100 + 150;                                 // gal
    // Full tanks (150 + 100 + 150 gal) at 6.7 lb/gal at the start.
    EXPECT_NEAR(at(speeds, 791, 0), start * 6.7, 1e-6);
    // Ten minutes is a sixth of an hour, so the burn is flow / 6 pounds.
    EXPECT_NEAR(at(speeds, 791, 600), start * 6.7 - flow / 6, 1e-6) << "ten minutes at full power";
    // With the engines off from 1200 s, the total stays the same up to 1800 s.
    EXPECT_NEAR(at(speeds, 791, 1800), at(speeds, 791, 1200), 1e-9) << "engines off burn nothing";
    // The left wing tank still holds 150 while the centre tank, drawn first, is below its 100.
    EXPECT_NEAR(at(speeds, 304, 600), 150, 1e-9) << "the centre tank feeds first";
    EXPECT_LT(at(speeds, 305, 600), 100);

    // A turbine's log with tank quantities keeps them.
    const Recording tanks =
        read_recording(g1000_engine_log("E1 RPM, E1 %Pwr,  E1 NG,  FQtyL,  FQtyR",
                                        {"2500.0, 0.75, 90.0, 40.00, 41.00", "2500.0, 0.75, 90.0, 39.90, 40.90"}),
                       "tanks.csv");
    // The log's own left tank quantity at 1 s, untranslated.
    EXPECT_EQ(at(tanks, 304, 1), 39.9);
    // The log names no centre tank, so none is derived from the wing tanks.
    EXPECT_EQ(tanks.value_at(305, 1), std::nullopt) << "no centre tank invented";
}

TEST(ModelFill, LogWithoutEnginesAndLogThatRecordsThem) {
    // No engine columns: the defaults stand and the report names no engine model.
    const Recording bare = read_recording(g1000_log({{}, {.time = "12:00:01"}}), "bare.csv");
    // No engine columns, so no token is filled by the model.
    EXPECT_TRUE(bare.model_tokens.empty());
    EXPECT_EQ(bare.value_at(626, 0), std::nullopt);
    // For every token the model could settle, the report must name some origin other than the
    // model.
    for (const MappingLine& line : mapping_report(Format::g1000, &bare))
        for (const sim::Model::SettledToken& engine : sim::Model::settled_engine_tokens())
            if (line.token == engine.id) {
                EXPECT_NE(line.origin, MappingLine::Origin::model) << line.token;
            }

    // A turbine's recorded N1 and ITT win over the model; the rest is filled.
    const Recording turbine = read_recording(
        g1000_engine_log("E1 RPM, E1 %Pwr,   E1 NG,  E1 ITT", {"1900.0, 0.80, 91.00, 700.0"}), "turbine.csv");
    // The recorded NG becomes N1 unchanged.
    EXPECT_EQ(at(turbine, 626, 0), 91);
    // ITT 700 deg C in Rankine: 700 x 1.8 + 491.7 = 1751.7.
    EXPECT_NEAR(at(turbine, 631, 0), 700 * 1.8 + 491.7, 1e-9);
    // A token the log lacks comes from the model at the recorded 0.80 power.
    EXPECT_NEAR(at(turbine, 627, 0), model_value(627, 0.8, 0.8), 1e-9);
    const std::vector<MappingLine> report = mapping_report(Format::g1000, &turbine);
    // A token missing from the report gives a placeholder line, so the checks below fail on its
    // origin or detail instead of reading nothing.
    auto line_of = [&](int token) {
        for (const MappingLine& line : report)
            if (line.token == token) return line;
        return MappingLine{token, MappingLine::Origin::default_value, "missing"};
    };
    EXPECT_EQ(line_of(626).origin, MappingLine::Origin::log);
    EXPECT_EQ(line_of(627).origin, MappingLine::Origin::model);
    EXPECT_EQ(line_of(627).detail, "engine model at the recorded power (E1 %Pwr), running while E1 RPM is above 0");
    EXPECT_EQ(line_of(646).detail,
              "engine 2 as engine 1 (the log records one engine): engine model at the recorded power (E1 %Pwr), "
              "running while E1 RPM is above 0");
    // The formatted report marks the second engine's copied line as from the model.
    const std::string text = format_mapping_report(Format::g1000, &turbine);
    EXPECT_NE(text.find(" 645  model      engine 2 as engine 1"), std::string::npos) << text;
}

// ---- Another type's readings --------------------------------------------------------

// A piston single's oil and fuel, moved into the turbine's bands by where
// they sit in the piston's own ranges: the piston at its limits shows the
// turbine just inside its own (no caption); past them, past the turbine's.
TEST(OtherType, PistonReadingsInTheTurbinesBands) {
    // Inputs are the log's text; the expected values are in the panel's units after translation.
    struct Case {
        const char* what;
        std::string oil_t, oil_p, left, right;  // deg F, psi, gal, gal
        double celsius, psi, left_gal, centre_gal;
    };
    const Case cases[] = {
        {"cruise", "178.15", "46.08", "42.25", "44.31", 20.5 + 78.15 * 39 / 140, 45 + 16.08 * 17 / 30, wing_tank(42.25),
         50 + (43.28 - 7) * 50 / 39},
        {"the piston's green's ends", "100.00", "30.00", "46.00", "46.00", 20.5, 45, 150, 100},
        {"its red lines", "240.00", "100.00", "7.00", "7.00", 59.5, 65.5, 50, 50},
        {"cold oil, no low limit", "60.00", "60.00", "3.50", "3.50", 20.5, 62, 25, 25},
        {"low oil pressure, one tank empty", "150.00", "5.00", "50.00", "0.00", 20.5 + 50 * 39.0 / 140, 10.25, 150,
         50 + 18 * 50.0 / 39},
        {"hotter than the red line", "280.00", "120.00", "20.00", "20.00", 59.5 + 40 * 39.0 / 140, 65.5 + 20 * 3.5 / 40,
         wing_tank(20), 50 + 13 * 50.0 / 39},
    };
    // Two identical rows, so the values at 0 s involve no blending.
    for (const Case& c : cases) {
        // Columns in header order: RPM, %Pwr, FFlow, OilT, OilP, FQtyL, FQtyR.
        const std::string row = "2500.0,   0.75,    20.0, " + c.oil_t + ", " + c.oil_p + ", " + c.left + ", " + c.right;
        // No E1 NG column, so the reader treats the engine as a piston and translates its
        // readings.
        const Recording piston = read_recording(
            g1000_engine_log("E1 RPM, E1 %Pwr, E1 FFlow, E1 OilT, E1 OilP,  FQtyL,  FQtyR", {row, row}), "piston.csv");
        // Token 561 from Rankine back to Celsius for comparison.
        EXPECT_NEAR((at(piston, 561, 0) - 459.7 - 32) * 0.5556, c.celsius, 1e-9) << c.what;
        EXPECT_NEAR(at(piston, 562, 0) * 0.00694, c.psi, 1e-9) << c.what;
        EXPECT_NEAR(at(piston, 304, 0), c.left_gal, 1e-9) << c.what;
        // The centre tank uses the two wing tanks' average on the 50-per-39-gallon scale: (42.25 +
        // 44.31) / 2 = 43.28 gal in cruise.
        EXPECT_NEAR(at(piston, 305, 0), c.centre_gal, 1e-9) << c.what;
        // The second engine copies the first's translated oil temperature.
        EXPECT_NEAR(at(piston, 571, 0), at(piston, 561, 0), 1e-9) << c.what << ": engine 2 as engine 1";
        // The piston's 205 kt, stored as kt x 128.
        EXPECT_EQ(at(piston, 63, 0), 205 * 128) << c.what << ": the piston's own airspeed limit";
        // Gallons x 6 lb, doubled because both engines show the recorded flow.
        EXPECT_EQ(at(piston, 791, 0), (std::stod(c.left) + std::stod(c.right)) * 6 * 2)
            << c.what << ": counted twice, as both engines show the recorded flow";
    }
    const Recording piston =
        read_recording(g1000_engine_log("E1 RPM, E1 OilT", {"2500.0, 178.0", "2500.0, 178.0"}), "piston.csv");
    const std::string report = format_mapping_report(Format::g1000, &piston);
    // The report states the piston's range that was mapped.
    EXPECT_NE(report.find(" 561  translated E1 OilT: the piston's normal 100..240 deg F onto the turbine's band"),
              std::string::npos)
        << report;
    // A turbine's readings are its own.
    const Recording turbine = read_recording(
        g1000_engine_log("E1 RPM,  E1 NG, E1 OilT", {"1900.0,  90.0,  140.0", "1900.0,  90.0,  140.0"}), "turbine.csv");
    // 140 deg F plus 459.7 is Rankine, untranslated.
    EXPECT_NEAR(at(turbine, 561, 0), 140 + 459.7, 1e-9);
    // Nothing is listed as translated.
    EXPECT_TRUE(turbine.translated_tokens.empty());
}

// ---- Derived values -------------------------------------------------------------------

// A G1000 log of the columns named, one row a second from 12:00:00 (ten or
// more rows: the seconds run on past 12:00:59).
std::string g1000_columns_log(const std::string& columns, const std::vector<std::string>& rows) {
    std::string text = "  Lcl Date, Lcl Time, " + columns + "\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char time[32];
        // Minutes and seconds from the row index, so up to an hour of one-second rows get distinct
        // times.
        std::snprintf(time, sizeof time, "12:%02d:%02d", static_cast<int>(i / 60 % 60), static_cast<int>(i % 60));
        text += "2022-04-17, " + std::string(time) + ", " + rows[i] + "\n";
    }
    return text;
}

TEST(Derived, AirDataFromTheAirspeedAltitudeAndTemperature) {
    // 250 kt indicated at 20000 ft on the standard setting, -24.6 deg C (the
    // standard day): Mach 0.547 and 336 kt true, as the tables give; 200 kt
    // at sea level: Mach 200 / 661.5. The total air temperature adds the
    // rise of the air brought to rest.
    const Recording high =
        read_recording(g1000_columns_log("   IAS,  AltInd, BaroA,    OAT",
                                         {"250.0, 20000.0, 29.92, -24.62", "250.0, 20000.0, 29.92, -24.62"}),
                       "high.csv");
    // Token 64 divided by 20480 is the Mach number.
    EXPECT_NEAR(at(high, 64, 0) / 20480, 0.5469, 5e-4);
    // True airspeed is derived when the log has none.
    EXPECT_NEAR(at(high, input::true_airspeed, 0), 335.9, 0.5) << "true airspeed, where the log has none";
    // Token 350 x 256 is the total air temperature in deg C: 248.53 K x (1 + 0.2 x 0.2991) =
    // 263.40 K, or -9.75 deg C.
    EXPECT_NEAR(at(high, 350, 0) * 256, (-24.62 + 273.15) * (1 + 0.2 * 0.5469 * 0.5469) - 273.15, 0.05);
    const Recording low =
        read_recording(g1000_columns_log("   IAS,  AltInd, BaroA,    OAT",
                                         {"200.0,     0.0, 29.92,  15.00", "200.0,     0.0, 29.92,  15.00"}),
                       "low.csv");
    // The speed of sound at 15 deg C: sqrt(1.4 x 287.05 x 288.15) = 340.29 m/s, or 661.48 kt, so
    // Mach is 0.30235.
    EXPECT_NEAR(at(low, 64, 0) / 20480, 200 / 661.4786, 1e-4);
    // The altimeter's setting: 1000 ft indicated on 30.92 inHg is about 0 ft of pressure altitude.
    const Recording setting =
        read_recording(g1000_columns_log("   IAS,  AltInd, BaroA,    OAT",
                                         {"200.0,  1000.0, 30.92,  15.00", "200.0,  1000.0, 30.92,  15.00"}),
                       "setting.csv");
    // 1000 ft on 30.92 inHg must come out close to the sea-level case, within 0.002 of Mach.
    EXPECT_NEAR(at(setting, 64, 0), at(low, 64, 0), 0.002 * 20480);
    // The simulator's log has no temperature: the standard atmosphere's.
    const Recording sim = read_recording(sim_log({{.alt = "10000"}, {.time = "1", .alt = "10000"}}), "sim.csv");
    // Token 800 is the standard temperature at 10000 ft: 15 - 0.0019812 x 10000 = -4.812 deg C.
    EXPECT_NEAR(at(sim, 800, 0), 15 - 19.812, 1e-6);
}

TEST(Derived, ValuesThatAreNotPhysicalAreLeftOut) {
    // 900 kt indicated is beyond Mach 1: that row's Mach is left out, its
    // neighbours bridge it, and a warning says so.
    const Recording fast = read_recording(
        g1000_columns_log("   IAS, AltInd", {"100.0, 1000.0", "900.0, 1000.0", "120.0, 1000.0"}), "fast.csv");
    // The 900 kt row's Mach is dropped, so the value at 1 s is the mean of its neighbours.
    EXPECT_NEAR(at(fast, 64, 1), (at(fast, 64, 0) + at(fast, 64, 2)) / 2, 1e-9);
    // One warning per token, counting the values dropped.
    EXPECT_TRUE(
        warned(fast, "fast.csv: 1 derived values of token 64 were not physical (Mach 0 to 1) and are left out"));
}

// What the autopilot held while a recorded mode was on is the selection:
// the heading where its turn ends, the altitude where it levels (a
// hundred when within 30 ft), kept when the mode ends.
TEST(Derived, SelectionsThatARecordedModeHolds) {
    std::vector<std::string> rows;
    // HDG from 10 s: a turn from 70 to 290 the short way (left, across
    // north) at 3 deg/s, then steady; ALT from 40 s, levelling at 4493 ft.
    for (int second = 0; second < 90; ++second) {
        // From 10 s the heading runs down 3 deg/s from 430 (70 + 360), held at 290 once it gets
        // there, after about 46.7 s.
        double heading = second < 10 ? 70 : std::max(290.0, 430 - 3.0 * (second - 10));
        // Values of 360 or more wrap, so 400 at 20 s is written as 40 and the log turns left
        // across north.
        if (heading >= 360) heading -= 360;
        // Climbs 30 ft/s until 39 s (4170 ft), then holds 4493 ft.
        const double altitude = second < 40 ? 3000 + 30.0 * second : 4493;
        char row[96];
        // RollM is HDG from 10 s, PitchM ALT from 40 to 79 s; ROL and PIT otherwise.
        std::snprintf(row, sizeof row, "%5.1f, %7.1f, %s, %s", heading, altitude, second >= 10 ? "HDG" : "ROL",
                      second >= 40 && second < 80 ? "ALT" : "PIT");
        rows.push_back(row);
    }
    // Seven-character heading field, then altitude and both mode columns.
    const Recording flight = read_recording(g1000_columns_log("  HDG,  AltInd, RollM, PitchM", rows), "holds.csv");
    const struct {
        double t;
        int token;
        double expected;
        const char* what;
    } cases[] = {
        {0, 107, 290, "before the mode, where it is first seen"},
        {12, 107, 290, "in the turn: where it ends"},
        {60, 107, 290, "steady"},
        {45, 109, 4500, "levelled: the hundred within 30 ft"},
        {85, 109, 4500, "kept after the mode"},
        {5, 109, 4500, "and before it"},
    };
    // Selections are exact: 290 deg, and 4493 ft rounded to the hundred 4500 because it lies
    // within 30 ft of it.
    for (const auto& c : cases) EXPECT_EQ(at(flight, c.token, c.t), c.expected) << c.what;
    // Token 120 is never written without a vertical speed mode.
    EXPECT_EQ(flight.value_at(120, 45), std::nullopt) << "no vertical speed mode: nothing selected";
}

// The GPS: its distance, the cross-track from the CDI at the full scale the
// geometry shows, and GPS as the source only while it has a waypoint.
TEST(Derived, GpsDistanceCrossTrackAndSource) {
    // 2.5 nm from the waypoint, bearing 6 deg right of the course: 0.261 nm
    // of cross-track, course to the right; the CDI at 0.26 of full scale,
    // so the full scale reads 1 nm, and the cross-track is the CDI's 0.26 nm.
    // The third row has lost its waypoint.
    const Recording gps =
        read_recording(g1000_columns_log(" HSIS,   CRS, WptDst, WptBrg,  HCDI",
                                         {" GPS, 100.0,    2.5,  106.0,  0.26", " GPS, 100.0,    2.4,  106.0,  0.26",
                                          " GPS, 100.0,       ,       ,      ", " GPS, 100.0,       ,       ,      "}),
                       "gps.csv");
    // WptDst in metres: 2.5 x 1852.
    EXPECT_NEAR(at(gps, 835, 0), 2.5 * 1852, 1e-9);
    // The CDI's 0.26 of a 1 nm full scale, in metres.
    EXPECT_NEAR(at(gps, 837, 0), 0.26 * 1852, 1e-6) << "+ course to the right, m";
    EXPECT_EQ(at(gps, 848, 0), 1);
    // Once its waypoint is gone, the GPS is no longer the HSI's source.
    EXPECT_EQ(at(gps, 848, 3), 0) << "no waypoint: NAV, so the HSI shows its dashes";
    // A jump to a new waypoint does not blend through distances never flown.
    const Recording sequenced =
        read_recording(g1000_columns_log(" HSIS, WptDst", {" GPS,    3.0", " GPS,   12.0"}), "sequenced.csv");
    // Halfway through a jump from 3 to 12 nm, the first distance is held instead of 7.5 nm.
    EXPECT_NEAR(at(sequenced, 835, 0.5), 3 * 1852, 1e-6);
}

// Radio height near the recorded ground; above the radio altimeter's range
// (SBY) elsewhere.
TEST(Derived, RadioHeightNearTheGroundOnly) {
    std::vector<std::string> rows;
    for (int second = 0; second < 400; ++second) {
        // Zero until 10 s, then 10 ft/s: 600 ft/min.
        const double climb = std::clamp(second - 10.0, 0.0, 1e9) * 10;  // off the ground at 10 s, 600 ft/min
        char row[64];
        // IAS 20 on the ground and 100 in the air; AltMSL from 300 ft; VSpd 0, then 600.
        std::snprintf(row, sizeof row, "%5.1f, %7.1f, %6.1f", second < 10 ? 20.0 : 100.0, 300 + climb,
                      second < 10 ? 0.0 : 600.0);
        rows.push_back(row);
    }
    // AltMSL, not AltInd: the radio height is taken from this column.
    const Recording flight = read_recording(g1000_columns_log("  IAS,  AltMSL,   VSpd", rows), "climb.csv");
    // The value shown above the range (SBY): 2500 ft in metres.
    const double sby_m = 2500 * 0.3048;
    // On the ground the radio height is 0.
    EXPECT_EQ(at(flight, 614, 5), 0) << "on the ground";
    // At 60 s the aircraft has climbed 50 x 10 = 500 ft since leaving the ground.
    EXPECT_NEAR(at(flight, 614, 60), 500 * 0.3048, 1e-9) << "500 ft above the ground it left";
    // At 300 s, 2900 ft above the ground it left, it reads the out-of-range value.
    EXPECT_EQ(at(flight, 614, 300), sby_m) << "far from any recorded ground: unknown";
}

// The simulator's log: ground speed and track from the positions, the wind
// from them and the air's velocity, the gear lever where the legs go.
TEST(Derived, SimulatorGroundVelocityWindAndGearLever) {
    // Due east at 100 kt true into 20 kt of wind from the east: 80 kt over
    // the ground; the headings true and magnetic 10 deg apart.
    std::string text =
        "Time,ABSOLUTE_TIME,Indicated_Altitude,Airspeed_Indicated,Airspeed_True,Plane_Heading_Degrees_True,"
        "Plane_Heading_Degrees_Magnetic,Plane_Latitude,Plane_Longitude,Gear_Left_Position\r\n";
    // 80 kt in m/s over the radius of the parallel at 34 deg (Earth radius x cos 34) gives radians
    // of longitude per second, turned into degrees.
    const double east_deg_per_s =
        80 * 1852.0 / 3600 / (6371000 * std::cos(34 * std::numbers::pi / 180)) * 180 / std::numbers::pi;
    // 601 rows, 0.1 s apart: a minute of flight.
    for (int i = 0; i <= 600; ++i) {
        const double t = i * 0.1;
        // Gear down until 20 s, retracting linearly until 25 s, then up.
        const double gear = t < 20 ? 1 : t < 25 ? 1 - (t - 20) / 5 : 0;
        char row[256];
        // The true heading is 90 and the magnetic 80, 10 deg apart. The latitude stays 34.0 while
        // the longitude moves east.
        std::snprintf(row, sizeof row, "%.1f,63726135141,1000,100,100,90,80,34.0,%.9f,%.3f\r\n", t,
                      -118 + east_deg_per_s * t, gear);
        text += row;
    }
    const Recording sim = read_recording(text, "wind.csv");
    // Token 832 in m/s; the ground speed must come out at 80 kt.
    EXPECT_NEAR(at(sim, 832, 30) / 0.514444, 80, 0.2);
    // The track token is in radians, on the magnetic heading's reference: 90 true less 10 is 80.
    EXPECT_NEAR(at(sim, 836, 30) * 180 / std::numbers::pi, 80, 0.2) << "magnetic, as the heading";
    // 100 kt true less 80 kt over the ground: 20 kt of wind.
    EXPECT_NEAR(at(sim, 343, 30), 20, 0.3);
    // The wind's direction, also magnetic: from the east.
    EXPECT_NEAR(at(sim, 344, 30), 80, 0.5) << "from the east, magnetic";
    EXPECT_EQ(at(sim, 331, 10), 16384) << "down";
    // At 22 s the legs are moving up, so the lever reads up (0) rather than a blend.
    EXPECT_EQ(at(sim, 331, 22), 0) << "going up";
    // Token 63 holds kt x 128: 150 kt with gear down, 200 kt clean.
    EXPECT_EQ(at(sim, 63, 10), 150 * 128) << "gear-down limit";
    EXPECT_EQ(at(sim, 63, 40), 200 * 128) << "clean";
}

// ---- Playback for a viewer ------------------------------------------------------------

// Ten seconds of flight, 12:00:00 to 12:00:10, the airspeed 100 kt plus one
// knot per second: the airspeed token tells the playback time.
ReplaySource ten_second_flight() {
    // Eleven rows, 0 to 10 s, so the airspeed reads 100 + t and shows where playback stands.
    std::vector<G1000Row> rows;
    for (int second = 0; second <= 10; ++second)
        rows.push_back({.time = "12:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second),
                        .ias = std::to_string(100 + second) + ".00"});
    // The source owns the recording read here.
    return ReplaySource(read_recording(g1000_log(rows), "ten.csv"));
}

// The published token's value; a missing token fails the test and gives NaN.
double published(const ReplaySource& source, int token) {
    for (const host::TokenValue& value : source.tokens())
        if (value.id == token) return value.value;
    ADD_FAILURE() << "token " << token << " not published";
    return NAN;
}

TEST(Playback, StatusShowsTheRecordingAndItsClock) {
    ReplaySource source = ten_second_flight();
    // A new source starts at 0 and playing, at speed 1. Each clock segment is [start, end, seconds
    // of the day at start]: 12:00:00 is 43200.
    EXPECT_EQ(
        source.status_json(),
        R"({"kind":"replay","time":0,"duration":10,"clock":"12:00:00","speed":1,"playing":true,"clock_segments":[[0,10,43200]]})");
    // At speed 1, 2.5 s of frame time moves the playback 2.5 s. The clock shows whole seconds.
    source.advance(2.5);
    EXPECT_EQ(
        source.status_json(),
        R"({"kind":"replay","time":2.5,"duration":10,"clock":"12:00:02","speed":1,"playing":true,"clock_segments":[[0,10,43200]]})");
    // A frame beyond the end clamps the time to 10 and stops playing.
    source.advance(100);
    EXPECT_EQ(
        source.status_json(),
        R"({"kind":"replay","time":10,"duration":10,"clock":"12:00:10","speed":1,"playing":false,"clock_segments":[[0,10,43200]]})")
        << "at the end it holds and reads as stopped";

    // After a clock step the page shows the corrected reading; a log without a clock shows none.
    ReplaySource stepped(read_recording(
        g1000_log({{.time = "12:00:00"}, {.time = "12:00:01"}, {.time = "11:59:59"}, {.time = "12:00:00"}}),
        "step.csv"));
    // 2.5 s falls in the second stretch, 11:59:59 at 2 s, so the clock reads 11:59:59.
    stepped.seek(2.5);
    EXPECT_NE(stepped.status_json().find(R"("clock":"11:59:59")"), std::string::npos) << stepped.status_json();
    // Each stretch of the clock, so a page tells the clock anywhere on its timeline.
    EXPECT_NE(stepped.status_json().find(R"("clock_segments":[[0,1,43200],[2,3,43199]])"), std::string::npos)
        << stepped.status_json();
    // No clock column, so clock is null and there are no segments.
    ReplaySource clockless(
        read_recording("Time,Plane_Altitude,Airspeed_Indicated\r\n0,100,50\r\n2,200,60\r\n", "noclock.csv"));
    EXPECT_EQ(clockless.status_json(),
              R"({"kind":"replay","time":0,"duration":2,"clock":null,"speed":1,"playing":true,"clock_segments":[]})");
}

TEST(Playback, SpeedScalesTheFrameTimeAndPauseHolds) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, double>> commands;
        // The time is frame time x speed, clamped to 0..10. Pause freezes it. Seek sets it before
        // the frames, clamped into the recording. Play at the end starts again from 0.
        double advance;  // seconds of frame time, in two halves
        double expected_time;
    } cases[] = {
        {"1x", {}, 2, 2},
        {"a quarter", {{"speed", 0.25}}, 2, 0.5},
        {"16x", {{"speed", 16}}, 0.5, 8},
        {"16x runs into the end", {{"speed", 16}}, 2, 10},
        {"paused", {{"pause", 0}}, 3, 0},
        {"paused, then playing again", {{"pause", 0}, {"play", 0}}, 3, 3},
        {"a seek, then on from there", {{"seek", 4.5}}, 1, 5.5},
        {"a seek while paused stays there", {{"pause", 0}, {"seek", 7}}, 1, 7},
        {"a seek before the start starts", {{"seek", -5}}, 1, 1},
        {"a seek past the end holds the end", {{"seek", 99}}, 1, 10},
        {"play at the end starts again", {{"seek", 10}, {"play", 0}}, 1, 1},
    };
    for (const auto& c : cases) {
        ReplaySource source = ten_second_flight();
        // Each command must be accepted before the frames run.
        for (const auto& [name, value] : c.commands) EXPECT_TRUE(source.command(name, value)) << c.what << ": " << name;
        // Split in two, so clamping and play state must carry over from one advance to the next.
        source.advance(c.advance / 2);
        source.advance(c.advance / 2);
        EXPECT_DOUBLE_EQ(source.time(), c.expected_time) << c.what;
        // The published airspeed must track the time: 100 + t.
        EXPECT_NEAR(published(source, 61), 100 + c.expected_time, 1e-9) << c.what << ": the airspeed follows";
    }
}

TEST(Playback, RefusedCommandsChangeNothing) {
    const struct {
        const char* name;
        double value;
    } refused[] = {
        {"speed", 0.2}, {"speed", 17},      {"speed", 0},        {"speed", -1}, {"speed", NAN}, {"speed", INFINITY},
        {"seek", NAN},  {"seek", INFINITY}, {"seek", -INFINITY}, {"rewind", 1}, {"", 0},
    };
    for (const auto& c : refused) {
        ReplaySource source = ten_second_flight();
        // Speed 2 and time 3 set first, so a refused command that reset either would change the
        // status.
        ASSERT_TRUE(source.command("speed", 2));
        ASSERT_TRUE(source.command("seek", 3));
        const std::string before = source.status_json();
        // A refused command returns false and leaves the status text unchanged.
        EXPECT_FALSE(source.command(c.name, c.value)) << c.name << " " << c.value;
        EXPECT_EQ(source.status_json(), before) << c.name << " " << c.value;
    }
    // Frame times that are no time do not move it either.
    ReplaySource source = ten_second_flight();
    // Zero, negative, NaN and infinite frame times must each leave the time at 0.
    for (double nothing : {0.0, -1.0, std::nan(""), HUGE_VAL}) source.advance(nothing);
    EXPECT_EQ(source.time(), 0);
}

}  // namespace

// The two real logs played through the real panel (every module of the
// default layout, the real host), one frame a second of the flight: nothing
// lights on the annunciator that the log does not record; Mach, total air
// temperature and the GPS distance agree with values this test computes on
// its own from the log's columns; and no readout shows a zero where its
// column holds a value.
//
// Sections: the logs read by this test itself; the sweep; the checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/script_sources.hpp"
#include "host/panel_host.hpp"
#include "host/script.hpp"
#include "realdata.hpp"
#include "replay/source.hpp"

namespace {

const std::string gauges_dir = CORVANE_GAUGES_DIR;

bool hidden(const host::LoadedModule& module, size_t element) {
    return (module.module->elements()[element]->image_flags & IMAGE_FLAG_HIDDEN) != 0;
}

const corvane_test::RealLogs real_logs =
    corvane_test::real_logs(std::filesystem::path(CORVANE_PANELS_DIR).parent_path());
const std::string g1000_log = real_logs.g1000;
const std::string simulator_log = real_logs.simulator;

// ---- The logs read by this test itself ---------------------------------------

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One row of a log: its fields by column name, and its time on the
// recording's axis (seconds from the first row).
struct LogRow {
    double t;
    std::map<std::string, std::string> fields;

    std::optional<double> number(const std::string& column) const {
        auto it = fields.find(column);
        if (it == fields.end() || it->second.empty()) return std::nullopt;
        try {
            return std::stod(it->second);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    std::string text(const std::string& column) const {
        auto it = fields.find(column);
        return it == fields.end() ? std::string() : it->second;
    }
};

// The rows a second apart: a G1000 log writes one a second (rows without a
// time are power-up rows, a short row is the cut-off end), so its rows run
// 0, 1, 2 ... on the recording's axis; a simulator log's first row at or
// after each whole second of its Time.
std::vector<LogRow> rows_a_second_apart(const std::string& path, bool g1000) {
    std::ifstream file(path);
    std::string line;
    std::vector<std::string> header;
    std::vector<LogRow> rows;
    double first_time = NAN, next_second = 0;
    while (std::getline(file, line)) {
        if (trimmed(line).empty() || trimmed(line)[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, ',');) fields.push_back(trimmed(field));
        if (header.empty()) {
            header = fields;
            continue;
        }
        if (fields.size() != header.size()) continue;
        LogRow row{0, {}};
        for (size_t i = 0; i < fields.size(); ++i) row.fields[header[i]] = fields[i];
        if (g1000) {
            if (row.text("Lcl Time").empty()) continue;
            row.t = static_cast<double>(rows.size());
        } else {
            const double time = std::stod(row.text("Time"));
            if (std::isnan(first_time)) first_time = time;
            if (time - first_time < next_second) continue;
            row.t = time - first_time;
            next_second = std::floor(row.t) + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Air data of the log's own columns: Mach from its true airspeed and the
// outside air temperature (the standard atmosphere's at the altitude where
// the log has none), and the total air temperature from both.
double speed_of_sound_kt(double oat_c) { return std::sqrt(1.4 * 287.05 * (oat_c + 273.15)) / 0.514444; }
double standard_oat_c(double altitude_ft) { return 15 - 0.0019812 * altitude_ft; }

// ---- The sweep ---------------------------------------------------------------

// The default panel with the recording attached, moved to each row's time.
struct ReplayedPanel {
    host::PanelHost host{gauges_dir};
    std::ostringstream out, err;
    host::ScriptRunner runner{host, corvane_cli::flight_sources(), out, err};

    explicit ReplayedPanel(const std::string& log) {
        std::istringstream script("panel " + std::string(CORVANE_PANELS_DIR) + "/default.cfg\nreplay " + log + "\n");
        if (runner.run(script, "test") != 0) ADD_FAILURE() << err.str();
        source().command("pause", 0);  // each frame shows the moment sought
    }
    corvane::replay::ReplaySource& source() { return dynamic_cast<corvane::replay::ReplaySource&>(*host.source()); }
    void show(double t) {
        source().seek(t);
        host.frame();
    }
    // The text an element shows, or nullopt while it is hidden.
    std::optional<std::string> shown(const std::string& name, size_t element) {
        const host::LoadedModule& loaded = host.get(name);
        if (hidden(loaded, element)) return std::nullopt;
        return loaded.text(element);
    }
};

// ---- The checks ----------------------------------------------------------------

// Annunciator captions (elements 1 to 28), by the first word(s) of their labels.
std::vector<std::string> lit_captions(ReplayedPanel& panel) {
    std::vector<std::string> lit;
    for (size_t element = 1; element <= 28; ++element)
        if (std::optional<std::string> text = panel.shown("Corvane_Annunciator", element)) {
            const std::string label = text->substr(0, text->find("  "));
            lit.push_back(label);
        }
    return lit;
}

// A caption the log's own columns say is lit: the single's engine stopped
// (engine, generator, oil pressure and hydraulic captions, for both engines,
// since the second runs as the first), its oil past the piston's limits
// (240 deg F; 10 and 100 psi), the battery discharging (amp1 below -1 A),
// the bus below 22 V, a tank below the piston's low fuel (7 gal).
bool g1000_records(const std::string& caption, const LogRow& row) {
    const double rpm = row.number("E1 RPM").value_or(0);
    const bool stopped = !(rpm > 0);
    const std::optional<double> oil_t = row.number("E1 OilT"), oil_p = row.number("E1 OilP");
    if (caption == "ENG 1 OFF" || caption == "ENG 2 OFF" || caption == "GEN 1 OFF" || caption == "GEN 2 OFF" ||
        caption == "HYDRAULICS")
        return stopped;
    if (caption == "OIL PRESS 1" || caption == "OIL PRESS 2")
        return stopped || (oil_p && (*oil_p < 10 || *oil_p > 100));
    if (caption == "OIL TEMP 1" || caption == "OIL TEMP 2") return oil_t && *oil_t > 240;
    if (caption == "AMPS") return row.number("amp1").value_or(0) < -1;
    if (caption == "VOLTS") return row.number("volt1").value_or(28) < 22;
    if (caption == "FUEL LOW") return row.number("FQtyL").value_or(99) < 7 || row.number("FQtyR").value_or(99) < 7;
    return false;
}

// A readout that must not read zero while its column holds a value: the
// element, its zero text, and when the log says it is not zero.
struct NonZeroReadout {
    const char* module;
    size_t element;
    const char* zero;
    std::function<bool(const LogRow&)> logged_not_zero;
};

std::function<bool(const LogRow&)> at_least(const char* column, double least) {
    return [column, least](const LogRow& row) { return std::abs(row.number(column).value_or(0)) >= least; };
}
std::function<bool(const LogRow&)> mode_on(const char* column, const char* mode) {
    return [column, mode](const LogRow& row) { return row.text(column) == mode; };
}

struct Sweep {
    std::string log;
    bool g1000;
    std::vector<NonZeroReadout> readouts;
};

// What the replayed panel shows against what this test computes itself.
void sweep(const Sweep& flight) {
    if (!std::filesystem::exists(flight.log)) FAIL() << flight.log << " is missing (the sample flights are in samples/)";
    const std::vector<LogRow> rows = rows_a_second_apart(flight.log, flight.g1000);
    ASSERT_GT(rows.size(), 250u);
    ReplayedPanel panel(flight.log);
    size_t mach_checked = 0, distance_checked = 0, lit_checked = 0, failures = 0;
    for (const LogRow& row : rows) {
        panel.show(row.t);
        SCOPED_TRACE(flight.log + " at " + std::to_string(row.t) + " s " +
                     row.text(flight.g1000 ? "Lcl Time" : "Time"));

        for (const std::string& caption : lit_captions(panel)) {
            EXPECT_TRUE(flight.g1000 && g1000_records(caption, row)) << caption << " is lit";
            ++lit_checked;
        }

        // Mach within 0.01 of the log's true airspeed over its speed of sound
        // (the readout rounds to 0.01 more); the total air temperature
        // within 1.5 deg C (the readout is whole degrees).
        const std::optional<double> tas = row.number(flight.g1000 ? "TAS" : "Airspeed_True");
        const std::optional<double> ias = row.number(flight.g1000 ? "IAS" : "Airspeed_Indicated");
        const std::optional<double> altitude = row.number(flight.g1000 ? "AltInd" : "Indicated_Altitude");
        const double oat = flight.g1000 ? row.number("OAT").value_or(NAN) : standard_oat_c(altitude.value_or(0));
        if (tas && ias && *ias >= 30 && std::isfinite(oat)) {
            const double mach = *tas / speed_of_sound_kt(oat);
            const double tat = (oat + 273.15) * (1 + 0.2 * mach * mach) - 273.15;
            const std::optional<std::string> shown_mach = panel.shown("Corvane_Airspeed_PFD", 4);
            ASSERT_TRUE(shown_mach);
            EXPECT_NEAR(std::stod(*shown_mach), mach, 0.015);
            EXPECT_NEAR(panel.host.token(64) / 20480, mach, 0.01);
            std::optional<std::string> shown_tat = panel.shown("Tq3_G_AOA_Wind", 8);
            if (!shown_tat) shown_tat = panel.shown("Tq3_G_AOA_Wind", 9);
            ASSERT_TRUE(shown_tat);
            EXPECT_NEAR(std::stod(*shown_tat), tat, 1.5);
            ++mach_checked;
        }

        // The GPS distance as the log's WptDst while the HSI takes GPS, to the
        // readout's 0.1 nm; without an active waypoint, the no-signal dashes.
        if (flight.g1000) {
            const std::optional<double> distance = row.number("WptDst");
            if (row.text("HSIS") == "GPS" && distance) {
                const std::optional<std::string> shown = panel.shown("Tq3_HSI", 20);
                ASSERT_TRUE(shown);
                EXPECT_NEAR(std::stod(*shown), *distance, 0.051);
                ++distance_checked;
            } else if (!distance) {
                EXPECT_TRUE(panel.shown("Tq3_HSI", 38)) << "NAV 1 dashes";
                EXPECT_FALSE(panel.shown("Tq3_HSI", 20)) << "no GPS distance";
            }
        }

        for (const NonZeroReadout& readout : flight.readouts) {
            if (!readout.logged_not_zero(row)) continue;
            const std::optional<std::string> shown = panel.shown(readout.module, readout.element);
            EXPECT_TRUE(shown && *shown != readout.zero)
                << readout.module << " element " << readout.element << " shows " << shown.value_or("nothing");
        }
        if (::testing::Test::HasFailure() && ++failures > 20) FAIL() << "stopping 20 seconds after the first failure";
    }
    EXPECT_GT(mach_checked, rows.size() / 2) << "the flight is mostly airborne";
    if (flight.g1000) {
        EXPECT_GT(distance_checked, rows.size() / 2);
        EXPECT_GT(lit_checked, 0u) << "the engine's start and the battery's discharge before it light captions";
    }
}

TEST(ReplayPanel, G1000FlightShowsOnlyWhatTheLogRecords) {
    sweep(
        {g1000_log,
         true,
         {
             {"Corvane_Airspeed_PFD", 3, "000", at_least("IAS", 0.5)},
             {"Corvane_Airspeed_PFD", 4, "0.00", at_least("IAS", 60)},
             {"Corvane_Airspeed_PFD", 6, "000", at_least("GndSpd", 0.5)},
             {"Tq3_Altimeter", 4, "00000", at_least("AltInd", 0.5)},
             {"Tq3_G_AOA_Wind", 2, "000", at_least("WndSpd", 0.5)},
             {"Tq3_G_AOA_Wind", 5, "+00.0", at_least("OAT", 0.05)},
             {"Tq3_HSI", 20, "000.0",
              [](const LogRow& row) { return row.text("HSIS") == "GPS" && row.number("WptDst").value_or(0) >= 0.05; }},
             {"Corvane_Autopilot", 14, "000", mode_on("RollM", "HDG")},
             {"Corvane_Autopilot", 17, "00000", mode_on("PitchM", "ALT")},
             {"Tq3_Altimeter", 6, "00000", mode_on("PitchM", "ALT")},
             {"Corvane_EICAS", 2, "000", at_least("E1 RPM", 1)},
             {"Corvane_EICAS", 3, "000", at_least("E1 RPM", 1)},
             {"Corvane_EICAS", 26, "00000", at_least("E1 FFlow", 0.1)},
             {"Corvane_EICAS", 27, "00000", at_least("E1 FFlow", 0.1)},
             {"Corvane_EICAS", 33, "0000", at_least("FQtyL", 0.5)},
             {"Corvane_EICAS", 35, "0000", at_least("FQtyR", 0.5)},
         }});
}

TEST(ReplayPanel, SimulatorFlightShowsOnlyWhatTheLogRecords) {
    sweep({simulator_log,
           false,
           {
               {"Corvane_Airspeed_PFD", 3, "000", at_least("Airspeed_Indicated", 0.5)},
               {"Corvane_Airspeed_PFD", 4, "0.00", at_least("Airspeed_Indicated", 60)},
               {"Tq3_Altimeter", 4, "00000", at_least("Indicated_Altitude", 0.5)},
               {"Corvane_EICAS", 2, "000", at_least("General_Eng_RPM_1", 1)},
               {"Corvane_EICAS", 3, "000", at_least("General_Eng_RPM_2", 1)},
               {"Corvane_EICAS", 26, "00000", at_least("General_Eng_RPM_1", 1)},
           }});
}

}  // namespace

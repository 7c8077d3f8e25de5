// The FlightGear link against a fake simulator on loopback: a UDP sender of
// real recorded datagrams and a tiny HTTP listener that records the
// property writes it receives. No FlightGear needed, no timed assertions:
// the link's age runs on the frame time the test gives advance().
//
// Sections (the fake simulator is in flightgear_support.hpp): tokens after a known datagram; key events to property
// writes; stale, resumed and restarted streams; malformed datagrams; protocol files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "flightgear/link.hpp"
#include "host/token_ranges.hpp"
#include "tests/flightgear_support.hpp"

namespace {

using namespace fg_test;

// Linear search. A missing id records a non-fatal failure and returns NaN, so any comparison
// against it fails too.
double token(const fg::Link& link, int id) {
    for (const auto& value : link.tokens())
        if (value.id == id) return value.value;
    ADD_FAILURE() << "no token " << id;
    return std::nan("");
}

// Keyed by id, so a map comparison checks every token at once. A repeated id keeps its last value.
std::map<int, double> all_tokens(const fg::Link& link) {
    std::map<int, double> out;
    for (const auto& value : link.tokens()) out[value.id] = value.value;
    return out;
}

// Members are built in declaration order: the recorder first, so its port exists when the link is
// built. They are destroyed in reverse, so the sender and the link go before the recorder.
class FlightGearLink : public ::testing::Test {
protected:
    void send(const std::string& datagram) { sender.send(datagram, link.udp_port()); }
    // Sends one datagram and waits until the link has accepted or dropped it.
    void send_and_pump(const std::string& datagram) {
        send(datagram);
        pump(link, 1);
    }

    HttpRecorder recorder;
    fg::Link link{*fg::find_profile("c172p"), loopback_options(recorder.port())};
    UdpSender sender;
};

// ---- Tokens after a known datagram ---------------------------------------------------

TEST_F(FlightGearLink, PanelIsUnpoweredUntilTheFirstDatagram) {
    // Before any datagram the bus token and its neighbours read 0, an unpowered panel.
    EXPECT_EQ(token(link, 769), 0);
    EXPECT_EQ(token(link, 773), 0);
    EXPECT_FALSE(link.status().receiving);
    EXPECT_FALSE(link.status().stale);
}

TEST_F(FlightGearLink, KnownDatagramSetsTokensInPanelUnits) {
    send_and_pump(sample_lines()[0]);
    // Checked first, since every case below would fail if the datagram had been dropped.
    ASSERT_EQ(link.status().accepted, 1u);
    struct Case {
        int token;
        double value;
        const char* what;
    };
    // Degrees to radians, for the trim case.
    const double deg = 3.14159265358979323846 / 180;
    // Worked conversions. 29.97 inHg x 33.8639 is about 1014.9 mb. 2357 rpm / 27 is 87.3, the
    // percentage of 2700, since 2700 / 100 = 27. 71.2 psi x 144 is 10252.8 lb/ft². 104.11 kt /
    // 1.943844 is about 53.56 m/s. 44702 s is 12 h (43200 s) plus 1502 s, which is 25 min and 2 s.
    const Case cases[] = {
        {61, 102.48, "indicated airspeed, kt"},
        {74, 2537.0, "indicated altitude, ft"},
        {76, 29.97, "altimeter setting, inHg"},
        {75, 29.97 * 33.8639, "altimeter setting, mb"},
        {556, 0.54, "vertical speed, ft/s"},
        {78, -2.00, "pitch, nose up positive"},
        {80, 0.04, "bank: FlightGear's -0.04 right wing down is 0.04 left wing down"},
        {84, 120.67, "magnetic heading"},
        {832, 104.11 / 1.943844, "ground speed, m/s"},
        {351, 0.996 * 624, "load factor"},
        {626, 2357.0 / 27.0, "rpm as % of 2700"},
        {631, 1362 + 459.7, "EGT in the ITT's place, deg R"},
        {561, 104.2 + 459.7, "oil temperature, deg R"},
        {562, 71.2 * 144, "oil pressure, lb/ft2"},
        {638, 54.15, "fuel flow, lb/h"},
        {304, 5.29, "left tank"},
        {791, 10.59 * 6, "total fuel, lb"},
        {332, 16384, "nose gear down"},
        {328, 0.33 * 12288, "flap handle: 10 deg of the c172p's 30 is the panel's 10 deg detent"},
        {907, 0.33 * 30, "flap angle"},
        {783, -0.03 * 10 * deg, "elevator trim, rad"},
        {40, -127, "localizer: course full left"},
        {41, 127, "glide path full below (FlightGear's needle full down)"},
        {44, 1, "glideslope received"},
        {107, 120, "heading bug"},
        {103, 1, "KAP140 engaged"},
        {106, 1, "heading hold"},
        {108, 1, "altitude hold"},
        {769, 1, "bus at 28 V powers the panel"},
        {3, 12, "local hours of 44702 s"},
        {4, 25, "local minutes of 44702 s"},
        {6, 22, "UTC hours"},
        {747, 2026, "year"},
        {331, 16384, "fixed gear: lever held down"},
        {645, 0, "no second engine"},
        {325, 0, "no spoilers"},
        {627, 2357.0 / 27.0, "N2: the one shaft speed"},
        {752, 28, "battery volts from the bus"},
        {350, 14.9 / 256, "TAT / 256 from the OAT"},
        {349, 32767, "alpha -2.17 deg: no stall margin beyond the full 32767"},
        {63, 163 * 128, "VNE, kt x 128"},
        {824, 1, "hydraulic quantity: no fault"},
    };
    // The tolerance absorbs floating-point error in the unit conversions, not differences in the
    // readings.
    for (const Case& c : cases) EXPECT_NEAR(token(link, c.token), c.value, 1e-6) << c.token << ": " << c.what;
    EXPECT_TRUE(link.status().receiving);
}

TEST_F(FlightGearLink, AngleOfAttackIsAStallMarginWithinItsBounds) {
    struct Case {
        const char* alpha;
        double token;
    };
    // The expected margins fit 32767 x (1 - alpha/16), clamped to [-0.2 x 32767, 32767]. At 8 deg
    // that gives 16383.5. At 40 deg it would be -1.5 x 32767, so the lower clamp applies. The
    // sample's -2.17 deg gives the upper clamp.
    const Case cases[] = {{"0.00", 32767}, {"8.00", 32767 / 2.0}, {"16.00", 0}, {"40.00", -0.2 * 32767}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Row i, not row 0, so each datagram is a later sample than the one before and is not
        // dropped as out of order.
        send_and_pump(edited(i, {{"aoa_deg", cases[i].alpha}}));
        EXPECT_NEAR(token(link, 349), cases[i].token, 1e-6) << cases[i].alpha;
    }
}

TEST_F(FlightGearLink, TimeBaseTicksWithThePanelsFramesStaleOrNot) {
    EXPECT_EQ(token(link, 1), 0);
    // Eighteen frames of 1/18 s tick the time base 18 times with no datagram at all.
    for (int frame = 0; frame < 18; ++frame) link.advance(1.0 / 18);
    EXPECT_EQ(token(link, 1), 18) << "one tick a frame of 1/18 s, no datagram needed";
    // 0.5 s is 9 more ticks at 18 per second: 18 + 9 = 27.
    link.advance(0.5);
    EXPECT_EQ(token(link, 1), 27);
}

TEST(FlightGearProfiles, AmphibianReadsItsGearLeverAndEngineOne) {
    const fg::Profile& amphibian = *fg::find_profile("c172p-amphibious");
    fg::Link link(amphibian, loopback_options());
    UdpSender sender;
    // The amphibious profile reads the lever and gear-position columns that the plain c172p holds
    // fixed.
    sender.send(edited(0, {{"gear_down_ctl", "0"}, {"gear0_pos", "0.00"}}), link.udp_port());
    pump(link, 1);
    EXPECT_EQ(token(link, 331), 0) << "gear lever up";
    EXPECT_EQ(token(link, 332), 0) << "nose gear up";
    const auto rpm = std::find_if(amphibian.columns.begin(), amphibian.columns.end(),
                                  [](const fg::Column& c) { return c.name == "rpm"; });
    // The amphibian's rpm comes from engine index 1, not 0.
    EXPECT_EQ(amphibian.node(*rpm), "/engines/engine[1]/rpm");
}

// ---- Key events to property writes ---------------------------------------------------

TEST_F(FlightGearLink, KeyEventsBecomeTheProfilesPropertyWrites) {
    // The sample: bug 120, flaps 0.33, parking brake 0, elevator trim -0.03,
    // KAP140 heading and altitude hold on, pressure 27.33 inHg.
    send_and_pump(sample_lines()[0]);
    struct Case {
        std::uint32_t event;
        std::int32_t value;
        std::vector<RecordedWrite> writes;
    };
    // From the sample's state: the bug goes from 120 to 121. Flap values 4096 and 16384 over the
    // 12288 range give 0.333 and, clamped, 1. Throttle is clamped to 0..1. The parking brake and
    // the two holds flip their current value. The 0x100FF event clears all four KAP140 locks.
    const Case cases[] = {
        {0x10157, 0, {{"/json/autopilot/settings/heading-bug-deg", "{\"value\": 121}"}}},
        {0x100A2, 4096, {{"/json/controls/flight/flaps", "{\"value\": 0.3333333333}"}}},
        {0x100A2, 16384, {{"/json/controls/flight/flaps", "{\"value\": 1}"}}},
        {0x1011C, 20000, {{"/json/controls/engines/current-engine/throttle", "{\"value\": 1}"}}},
        {0x1011C, -4096, {{"/json/controls/engines/current-engine/throttle", "{\"value\": 0}"}}},
        {0x100D8, 0, {{"/json/sim/model/c172p/brake-parking", "{\"value\": 1}"}}},
        {0x1004F, 0, {{"/json/controls/flight/elevator-trim", "{\"value\": -0.005}"}}},
        {0x10106, 0, {{"/json/autopilot/KAP140/locks/hdg-hold", "{\"value\": false}"}}},
        {0x10107, 0, {{"/json/autopilot/KAP140/locks/alt-hold", "{\"value\": false}"}}},
        {0x100FF,
         0,
         {{"/json/autopilot/KAP140/locks/hdg-hold", "{\"value\": false}"},
          {"/json/autopilot/KAP140/locks/alt-hold", "{\"value\": false}"},
          {"/json/autopilot/KAP140/locks/roll-axis", "{\"value\": false}"},
          {"/json/autopilot/KAP140/locks/pitch-axis", "{\"value\": false}"}}},
    };
    // Writes are expected in the order the events were given, so the link must keep its sending
    // order.
    std::vector<RecordedWrite> expected;
    for (const Case& c : cases) {
        link.key_event(c.event, c.value);
        expected.insert(expected.end(), c.writes.begin(), c.writes.end());
    }
    ASSERT_TRUE(link.wait_writes_done(10000));
    EXPECT_EQ(recorder.writes(), expected);
    // Every request was a POST.
    for (const auto& method : recorder.methods()) EXPECT_EQ(method, "POST");
    EXPECT_EQ(link.status().writes_sent, expected.size());
    // Every event in the table is known to this profile.
    EXPECT_EQ(link.unknown_events(), 0u);
}

TEST_F(FlightGearLink, FlyingKeysBecomeControlWrites) {
    struct Case {
        const char* input;
        double value;
        bool known;
        std::vector<RecordedWrite> writes;
    };
    // Pitch and roll are scaled by 0.3, with pitch inverted: +1 gives elevator -0.3. Throttle is
    // clamped at 0. Brake sets both wheels. A NaN value or an input that is not a flying control
    // returns false and sends nothing.
    const Case cases[] = {
        {"pitch", 1, true, {{"/json/controls/flight/elevator", "{\"value\": -0.3}"}}},
        {"pitch", 0, true, {{"/json/controls/flight/elevator", "{\"value\": 0}"}}},
        {"roll", -1, true, {{"/json/controls/flight/aileron", "{\"value\": -0.3}"}}},
        {"throttle", -0.5, true, {{"/json/controls/engines/current-engine/throttle", "{\"value\": 0}"}}},
        {"brake",
         0.5,
         true,
         {{"/json/controls/gear/brake-left", "{\"value\": 0.5}"},
          {"/json/controls/gear/brake-right", "{\"value\": 0.5}"}}},
        {"pitch", std::nan(""), false, {}},
        {"flaps", 1, false, {}},
    };
    std::vector<RecordedWrite> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(link.control(c.input, c.value), c.known) << c.input;
        expected.insert(expected.end(), c.writes.begin(), c.writes.end());
    }
    ASSERT_TRUE(link.wait_writes_done(10000));
    EXPECT_EQ(recorder.writes(), expected);
}

TEST_F(FlightGearLink, ModeButtonsTurnOnWithTheKap140Sequence) {
    // Both holds off in the datagram, so HDG and ALT turn modes on instead of off.
    send_and_pump(edited(0, {{"kap_hdg_hold", "0"}, {"kap_alt_hold", "0"}}));
    link.key_event(0x10106, 0);  // HDG
    link.key_event(0x10107, 0);  // ALT
    ASSERT_TRUE(link.wait_writes_done(10000));
    // Each mode writes its setting and axis lock before its hold lock. The ALT target 27.33 is the
    // sample's pressure reading.
    const std::vector<RecordedWrite> expected{
        {"/json/autopilot/KAP140/settings/target-intercept-angle", "{\"value\": 0}"},
        {"/json/autopilot/KAP140/locks/roll-axis", "{\"value\": true}"},
        {"/json/autopilot/KAP140/locks/roll-mode", "{\"value\": 2}"},
        {"/json/autopilot/KAP140/locks/hdg-hold", "{\"value\": true}"},
        {"/json/autopilot/KAP140/settings/target-alt-pressure", "{\"value\": 27.33}"},
        {"/json/autopilot/KAP140/locks/pitch-axis", "{\"value\": true}"},
        {"/json/autopilot/KAP140/locks/pitch-mode", "{\"value\": 2}"},
        {"/json/autopilot/KAP140/locks/alt-hold", "{\"value\": true}"},
    };
    EXPECT_EQ(recorder.writes(), expected);
}

TEST(FlightGearGear, GearLeverClicksArriveAsGearDownCommands) {
    HttpRecorder recorder;
    fg::Link link(*fg::find_profile("c172p-amphibious"), loopback_options(recorder.port()));
    UdpSender sender;
    sender.send(sample_lines()[0], link.udp_port());  // gear_down_ctl 0: lever up
    // The sample's lever is up.
    pump(link, 1);
    // Two quick clicks before the stream can answer: down, then up again.
    link.key_event(0x10022, 0);
    // The second click is based on the first click's pending down command, not on the stream's
    // still-up lever, so it sends false.
    link.key_event(0x10022, 0);
    ASSERT_TRUE(link.wait_writes_done(10000));
    const std::vector<RecordedWrite> expected{
        {"/json/controls/gear/gear-down-command", "{\"value\": true}"},
        {"/json/controls/gear/gear-down-command", "{\"value\": false}"},
    };
    EXPECT_EQ(recorder.writes(), expected);
}

TEST_F(FlightGearLink, QuickHeadingClicksAddUpBeforeTheStreamAnswers) {
    // 359 puts the bug one click from the wrap.
    send_and_pump(edited(0, {{"ap_hdg_bug_deg", "359.0"}}));
    link.key_event(0x10157, 0);
    // 359 + 1 wraps to 0, and the second click builds on that written 0 to give 1 before any
    // datagram confirms it.
    link.key_event(0x10157, 0);
    link.advance(1.0);  // the memory of the writes lapses: the stream's value counts again
    // With the written value forgotten, the decrement starts from the stream's 359 and gives 358.
    link.key_event(0x10158, 0);
    ASSERT_TRUE(link.wait_writes_done(10000));
    const std::vector<RecordedWrite> expected{
        {"/json/autopilot/settings/heading-bug-deg", "{\"value\": 0}"},
        {"/json/autopilot/settings/heading-bug-deg", "{\"value\": 1}"},
        {"/json/autopilot/settings/heading-bug-deg", "{\"value\": 358}"},
    };
    EXPECT_EQ(recorder.writes(), expected);
}

TEST_F(FlightGearLink, EventsItCannotServeAreCountedNotSent) {
    // Counted as skipped rather than sent: there is no bug value to step from yet.
    link.key_event(0x10157, 0);  // no datagram yet: the bug's value is unknown
    EXPECT_EQ(link.status().writes_skipped, 1u);
    send_and_pump(sample_lines()[0]);
    link.key_event(0x10022, 0);  // the plain c172p has no gear lever
    link.key_event(0x1FFFF, 0);
    // Both the gear event on a profile without gear and the unknown id 0x1FFFF count as unknown.
    EXPECT_EQ(link.unknown_events(), 2u);
    ASSERT_TRUE(link.wait_writes_done(10000));
    EXPECT_TRUE(recorder.writes().empty());
}

TEST(FlightGearWrites, UnreachableSimulatorCountsFailedWrites) {
    int port = 0;
    {
        // The recorder's destructor closes its listener, so nothing is listening on the port
        // afterwards.
        HttpRecorder closed;  // a port that was just free
        port = closed.port();
    }
    fg::Link link(*fg::find_profile("c172p"), loopback_options(port));
    // The write has nowhere to go and is counted as failed, not as sent.
    link.key_event(0x100A2, 0);
    ASSERT_TRUE(link.wait_writes_done(10000));
    EXPECT_EQ(link.status().writes_failed, 1u);
    EXPECT_EQ(link.status().writes_sent, 0u);
}

// ---- Stale, resumed and restarted streams --------------------------------------------

TEST_F(FlightGearLink, StaleDataFreezesTokensAndResumes) {
    send_and_pump(sample_lines()[0]);
    auto frozen = all_tokens(link);
    // 1.5 s is not stale yet.
    link.advance(1.5);
    EXPECT_FALSE(link.status().stale);
    link.advance(1.5);
    const fg::LinkStatus stale = link.status();
    EXPECT_TRUE(stale.stale);
    EXPECT_FALSE(stale.receiving);
    // Ages add frame times: 1.5 + 1.5 = 3.0 s.
    EXPECT_DOUBLE_EQ(stale.age_s, 3.0);
    auto now = all_tokens(link);
    // 3.0 s at 18 ticks a second is 54.
    EXPECT_EQ(now.at(1), 54) << "the time base ticks on with the panel's frames";
    now.erase(1);
    frozen.erase(1);
    EXPECT_EQ(now, frozen) << "every other token freezes, never zero";

    send_and_pump(sample_lines()[40]);
    EXPECT_TRUE(link.status().receiving);
    EXPECT_EQ(link.status().age_s, 0);
    // Field 11 of the stripped line is the column the profile maps to airspeed token 61.
    EXPECT_EQ(token(link, 61), std::stod(split(sample_lines()[40])[11]));
}

TEST_F(FlightGearLink, RestartedSimulatorIsFollowedAfterTheStreamGoesStale) {
    send_and_pump(sample_lines()[30]);
    // A new socket means a new source port. Its datagram's elapsed time of 1.00 is smaller than
    // row 30's.
    UdpSender restarted;  // a new process: a new port, its clock from zero
    const std::string fresh = edited(0, {{"t_elapsed_s", "1.00"}, {"ias_kt", "0.00"}});
    restarted.send(fresh, link.udp_port());
    pump(link, 1);
    // While the first stream is live, the new port is counted as foreign and its zero airspeed is
    // ignored.
    EXPECT_EQ(link.status().foreign, 1u) << "another port while the stream is live";
    EXPECT_NE(token(link, 61), 0);

    // 5 s without data makes the stream stale, after which the new sender is taken on.
    link.advance(5);
    restarted.send(fresh, link.udp_port());
    pump(link, 1);
    EXPECT_TRUE(link.status().receiving);
    EXPECT_EQ(link.status().senders, 2u);
    EXPECT_EQ(token(link, 61), 0);
    send(sample_lines()[31]);  // the old sender is now the foreign one
    pump(link, 1);
    // Once the new sender is followed, the original port is the foreign one.
    EXPECT_EQ(link.status().foreign, 2u);
}

// ---- Malformed datagrams -----------------------------------------------------------

TEST_F(FlightGearLink, MalformedDatagramsAreCountedAndDropped) {
    // Row 10 is the one accepted datagram. Each case must bump exactly its counter and leave every
    // token as row 10 set it.
    send_and_pump(sample_lines()[10]);
    const auto good = all_tokens(link);
    const std::string line = sample_lines()[11];
    const std::string body = line.substr(0, line.size() - 1);
    struct Case {
        const char* what;
        std::string datagram;
        // A pointer to a LinkStatus member, so one loop can check a different counter in each
        // case.
        std::uint64_t fg::LinkStatus::*counter;
    };
    const Case cases[] = {
        {"last column missing", body.substr(0, body.rfind(',')) + "\n", &fg::LinkStatus::short_datagrams},
        {"empty", "", &fg::LinkStatus::short_datagrams},
        {"half a datagram", line.substr(0, line.size() / 2), &fg::LinkStatus::short_datagrams},
        {"one column too many", body + ",1\n", &fg::LinkStatus::long_datagrams},
        {"two lines in one", line + line, &fg::LinkStatus::long_datagrams},
        {"larger than any datagram", std::string(6000, '1'), &fg::LinkStatus::long_datagrams},
        {"letters in the airspeed", edited(11, {{"ias_kt", "1x2.5"}}), &fg::LinkStatus::garbled},
        {"NaN airspeed", edited(11, {{"ias_kt", "nan"}}), &fg::LinkStatus::garbled},
        {"infinite heading", edited(11, {{"hdg_mag_deg", "inf"}}), &fg::LinkStatus::garbled},
        {"overflowing altitude", edited(11, {{"alt_ind_ft", "1e999"}}), &fg::LinkStatus::garbled},
        // Finite, but no reading once scaled: 1e308 kt, psi x 144 beyond a double, a heading of 1e308 degrees.
        {"airspeed of 1e308", edited(11, {{"ias_kt", "1e308"}}), &fg::LinkStatus::out_of_range},
        {"altitude of -1e308", edited(11, {{"alt_ind_ft", "-1e308"}}), &fg::LinkStatus::out_of_range},
        {"pitch of 1e308", edited(11, {{"pitch_deg", "1e308"}}), &fg::LinkStatus::out_of_range},
        {"oil pressure overflowing x 144", edited(11, {{"oil_press_psi", "1e308"}}), &fg::LinkStatus::out_of_range},
        {"heading of 1e308", edited(11, {{"hdg_mag_deg", "1e308"}}), &fg::LinkStatus::out_of_range},
        {"angle of attack overflowing", edited(11, {{"aoa_deg", "1e308"}}), &fg::LinkStatus::out_of_range},
        {"a finite airspeed beyond any aircraft's", edited(11, {{"ias_kt", "5000"}}), &fg::LinkStatus::out_of_range},
        {"no sequence", edited(11, {{"t_elapsed_s", ""}}), &fg::LinkStatus::garbled},
        {"separators only", std::string(101, ',') + "\n", &fg::LinkStatus::garbled},
        {"older than the last", sample_lines()[3], &fg::LinkStatus::out_of_order},
    };
    for (const Case& c : cases) {
        // Read before sending, since counters accumulate over the cases.
        const std::uint64_t before = link.status().*c.counter;
        send_and_pump(c.datagram);
        EXPECT_EQ(link.status().*c.counter, before + 1) << c.what;
        EXPECT_EQ(all_tokens(link), good) << c.what;
    }
    EXPECT_EQ(link.status().accepted, 1u);
}

// Every token a profile drives or holds has its physical range; the held
// values lie within it, and so does every datagram of the recorded sample.
TEST_F(FlightGearLink, EveryTokenHasAPhysicalRangeAndTheSampleKeepsWithinIt) {
    // Every token a profile maps from a column must have a range, and every held token must have
    // one that contains its fixed value.
    for (const fg::Profile& profile : fg::profiles()) {
        for (auto table : profile.tokens)
            for (const fg::TokenMapping& row : table)
                EXPECT_NE(host::token_range(row.token), nullptr) << profile.name << " " << row.column;
        for (auto table : profile.held)
            for (const fg::HeldToken& row : table) {
                const host::TokenRange* range = host::token_range(row.token);
                ASSERT_NE(range, nullptr) << profile.name << " " << row.token;
                EXPECT_TRUE(host::within_range(*range, row.value)) << profile.name << " " << row.token;
            }
    }
    // Rows in sample order, so none is out of order; all must pass the range check.
    for (std::size_t row = 0; row < sample_lines().size(); ++row) send_and_pump(sample_lines()[row]);
    EXPECT_EQ(link.status().out_of_range, 0u);
    for (const host::TokenValue& value : link.tokens())
        EXPECT_TRUE(host::within_range(*host::token_range(value.id), value.value)) << value.id;
}

TEST_F(FlightGearLink, DatagramsFromAnotherHostAreForeign) {
    UdpSender stranger("127.0.0.2");
    stranger.send(sample_lines()[0], link.udp_port());
    pump(link, 1);
    EXPECT_EQ(link.status().foreign, 1u);
    EXPECT_EQ(link.status().accepted, 0u);
    // Nothing accepted, so the bus token keeps the panel unpowered.
    EXPECT_EQ(token(link, 769), 0);
}

TEST_F(FlightGearLink, BarrageOfMutatedDatagramsNeverPoisonsTokens) {
    // Fixed seed: the same 500 mutated datagrams in every run.
    std::mt19937 random(17);  // fixed: the same barrage every run
    const std::string base = sample_lines()[20];
    const std::string junk = ",.-+eE\n\r\t 0123456789nainf\x01\xff";
    for (int round = 0; round < 25; ++round) {
        for (int n = 0; n < 20; ++n) {
            std::string datagram = base;
            // One to eight edits per datagram.
            const int edits = 1 + static_cast<int>(random() % 8);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = random() % datagram.size();
                switch (random() % 3) {
                case 0:
                    datagram[at] = junk[random() % junk.size()];
                    break;
                case 1:
                    // Erases 1 to 20 characters, clipped at the end.
                    datagram.erase(at, 1 + random() % 20);
                    break;
                default:
                    datagram.insert(at, 1, junk[random() % junk.size()]);
                }
                if (datagram.empty()) datagram = ",";
            }
            send(datagram);
        }
        // The 20 datagrams of a round are sent before the link handles any, so they queue on the
        // socket.
        pump(link, 20);
        // Any accepted mutation must still leave finite tokens.
        for (const auto& value : link.tokens()) ASSERT_TRUE(std::isfinite(value.value)) << value.id;
    }
    // 25 rounds of 20: each of the 500 datagrams was either accepted or dropped, none lost.
    EXPECT_EQ(link.status().accepted + link.status().dropped(), 500u);
    // A sound datagram after the barrage is followed exactly.
    link.advance(5);
    // Sent after the stream has gone stale from the 5 s advance.
    send_and_pump(sample_lines()[59]);
    EXPECT_EQ(token(link, 61), std::stod(split(sample_lines()[59])[11]));
    EXPECT_TRUE(link.status().receiving);
}

// ---- The page's status and the endpoint text -----------------------------------------

TEST_F(FlightGearLink, StatusJsonTellsWaitingLiveAndStale) {
    struct Case {
        const char* what;
        std::function<void()> step;
        std::string expected;
    };
    // Counts shared by the live and stale cases: one accepted datagram and one short drop.
    const std::string counts =
        "\"dropped\":1,\"drops\":{\"short\":1,\"long\":0,\"garbled\":0,\"out_of_range\":0,\"out_of_order\":0,"
        "\"foreign\":0},"
        "\"senders\":1,\"writes\":{\"sent\":0,\"failed\":0,\"dropped\":0,\"skipped\":0},\"unknown_events\":0}";
    const std::string head = "{\"kind\":\"flightgear\",\"aircraft\":\"c172p\",";
    const Case cases[] = {
        {"waiting for the first datagram", [] {},
         head + "\"receiving\":false,\"stale\":false,\"age\":0.0,\"datagrams\":0,\"dropped\":0,\"drops\":{\"short\":0,"
                "\"long\":0,\"garbled\":0,\"out_of_range\":0,\"out_of_order\":0,\"foreign\":0},\"senders\":0,"
                "\"writes\":{\"sent\":0,"
                "\"failed\":0,\"dropped\":0,\"skipped\":0},\"unknown_events\":0}"},
        {"live, one short datagram dropped",
         [&] {
             send_and_pump(sample_lines()[0]);
             // Three fields is a short datagram.
             send_and_pump("1,2,3\n");
             // 0.25 s of age shows as 0.2 with one decimal.
             link.advance(0.25);
         },
         head + "\"receiving\":true,\"stale\":false,\"age\":0.2,\"datagrams\":1," + counts},
        {"stale after 2 s, the age in tenths", [&] { link.advance(2.5); },
         head + "\"receiving\":false,\"stale\":true,\"age\":2.8,\"datagrams\":1," + counts},
    };
    // Cases run in order on one link, each step adding to the state left by the one before.
    for (const Case& c : cases) {
        c.step();
        // The stale case adds 2.5 s to 0.25 s: 2.75 shows as 2.8, stale past 2 s.
        EXPECT_EQ(link.status_json(), c.expected) << c.what;
    }
}

TEST(FlightGearEndpoint, TextBecomesHostAndPorts) {
    struct Case {
        const char* text;
        const char* host;
        int udp, http;
    };
    // Empty text gives the defaults. A missing HTTP port is the UDP port plus one (5500 gives
    // 5501), and an explicit 0 is kept.
    const Case good[] = {
        {"", "127.0.0.1", 5500, 5501},
        {"127.0.0.1:5600:5601", "127.0.0.1", 5600, 5601},
        {"localhost:5500", "localhost", 5500, 5501},
        {"192.168.1.20:49000:0", "192.168.1.20", 49000, 0},
    };
    for (const Case& c : good) {
        fg::LinkOptions options;
        fg::parse_endpoint(c.text, options);
        EXPECT_EQ(options.host, c.host) << c.text;
        EXPECT_EQ(options.udp_port, c.udp) << c.text;
        EXPECT_EQ(options.http_port, c.http) << c.text;
    }
    // Rejected: no port, an empty host or port, port 0 or above 65535, non-digits, a sign, a
    // negative HTTP port, too many parts, overflow, and a host name other than localhost.
    for (const char* bad :
         {"127.0.0.1", "127.0.0.1:", ":5500", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:55x0", "127.0.0.1:5500:-1",
          "127.0.0.1:5500:5501:1", "fg.example:5500", "127.0.0.1:+5500", "127.0.0.1:99999999999999999999"}) {
        fg::LinkOptions options;
        EXPECT_THROW(fg::parse_endpoint(bad, options), std::invalid_argument) << bad;
    }
}

// ---- Protocol files -------------------------------------------------------------------

TEST(FlightGearProtocol, ShippedFilesMatchTheProfiles) {
    for (const fg::Profile& profile : fg::profiles()) {
        std::ifstream file(std::string(CORVANE_SOURCE_DIR "/flightgear/Protocol/") + std::string(profile.protocol) +
                           ".xml");
        ASSERT_TRUE(file) << profile.protocol;
        std::stringstream text;
        text << file.rdbuf();
        // The shipped file must equal the generated XML byte for byte.
        EXPECT_EQ(text.str(), fg::protocol_xml(profile)) << "regenerate with corvane-fg --write-protocol flightgear";
        // XML forbids "--" inside a comment; FlightGear refuses such a file.
        const std::string xml = fg::protocol_xml(profile);
        // Each comment is searched from just past its opener, and the next search starts after it.
        for (auto open = xml.find("<!--"); open != std::string::npos; open = xml.find("<!--", open + 4)) {
            const auto close = xml.find("-->", open + 4);
            ASSERT_NE(close, std::string::npos);
            // The comment's body, between "<!--" and "-->", must not contain "--".
            EXPECT_EQ(xml.substr(open + 4, close - open - 4).find("--"), std::string::npos) << profile.protocol;
        }
    }
    // The sample's columns are the c172p's, in order.
    std::ifstream sample(CORVANE_SOURCE_DIR "/flightgear/samples/c172p-generic-sample.csv");
    std::string header;
    std::getline(sample, header);
    const auto names = split(header);
    const fg::Profile& c172p = *fg::find_profile("c172p");
    // One more header name than profile columns: the receive-time column comes first.
    ASSERT_EQ(names.size(), c172p.columns.size() + 1);
    for (std::size_t i = 0; i < c172p.columns.size(); ++i) EXPECT_EQ(names[i + 1], c172p.columns[i].name);
}

}  // namespace

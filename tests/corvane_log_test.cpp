// Recordings of this panel (replay/corvane_log.hpp): what the writer puts
// down reads back bit for bit, held from row to row; a log cut while it was
// written replays up to its last whole row; every bad field is refused with
// its place; the replay source gives the recorded tokens, named variables and
// presses.
//
// Sections: the rig; round trip; cut logs; bad fields; the format among the
// others; the replay source.
#include "replay/corvane_log.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "replay/source.hpp"
#include "tests/temp_dir.hpp"

namespace {

using namespace corvane::replay;

// ---- The rig ------------------------------------------------------------------------

using corvane_test::TempDir;

// Reads the file in binary mode so line ends come back as the writer put them down, with no
// translation on any platform; the tests then search that exact text.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One row as the recorder hands it over.
struct Frame {
    // Seconds from the start of the recording, the value of the row's time column.
    double time;
    // One value for each of the header's tokens, in the header's order.
    std::vector<double> tokens;
    // One entry for each named variable of the header; an empty optional means the variable was
    // not published that frame, and the reader then holds the value before it.
    std::vector<std::optional<std::int32_t>> variables = {};
    // Key events of the frame; their own time field is given as 0 here, and the row's time is what
    // the reader gives back.
    std::vector<RecordedEvent> events = {};
    // Presses of the frame; as the expectations at the end of the second test show, identical
    // presses next to each other come back merged into one with a summed count.
    std::vector<RecordedPress> presses = {};
};

// The panel, the source, the start in UTC, the token ids 61, 74 and 84 and the one named variable;
// the source holds a comma, and it reads back whole because it sits on a comment line, not in a
// CSV field.
const LogHeader header{"panels/default.cfg", "model, scenario tour", "2024-05-01T12:34:56Z", {61, 74, 84}, {"callout"}};

// Writes the frames; returns the text of the file.
std::string write_log(const std::string& path, const std::vector<Frame>& frames, LogHeader head = header) {
    {
        // The inner braces end the writer's life before the file is read, so the text is read only
        // once the writer is done with it.
        LogWriter writer(path, std::move(head));
        for (const Frame& f : frames) writer.write_row(f.time, f.tokens, f.variables, f.events, f.presses);
    }
    // The whole file as text, header lines included, for the tests to search.
    return contents(path);
}

// Compares the exact bit patterns: == would take -0.0 for 0.0 and would never match a NaN, so a
// sign or last-bit change in the text would go unseen.
std::uint64_t bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// ---- Round trip -----------------------------------------------------------------------

TEST(CorvaneLog, ValuesReadBackBitForBitAndHoldFromRowToRow) {
    TempDir folder;
    // A third has no short decimal form, and the smallest subnormal sits at the bottom of the
    // range; with the negative zero they catch any rounding or lost sign on the way through text.
    const double third = 1.0 / 3.0, tiny = std::numeric_limits<double>::denorm_min();
    // One frame at 18 frames a second; the row times are sums of it, not exact decimals either.
    const double step = 1.0 / 18.0;
    // The last row's NaN for t84 is not written, so t84 keeps 719.99999999999989 from rows two and
    // three, and its missing variable keeps the 1 of row three.
    const std::vector<Frame> frames{
        {0, {third, -0.0, 359.99999999999994}, {0}},
        {step, {0.1 + 0.2, -0.0, 719.99999999999989}, {0}},
        {step + step, {tiny, 0.0, 719.99999999999989}, {1}},
        {step + step + step, {third, 0.0, NAN}, {std::nullopt}},  // NaN is not written: it holds
    };
    const std::string text = write_log(folder.file("flight.csv"), frames);
    // rfind from position 0 can only match at position 0, so this is a starts-with test on the
    // four header lines.
    EXPECT_EQ(text.rfind("# Corvane panel recording, format 1\n# panel: panels/default.cfg\n"
                         "# source: model, scenario tour\n# started: 2024-05-01T12:34:56Z\n",
                         0),
              0u)
        << text;
    // The leading line end pins the match to the start of a line.
    EXPECT_NE(text.find("\n# t61: indicated airspeed"), std::string::npos) << "each token column has its role";
    // Column order: time, each token as t<id>, each variable as var:<name>, then events and
    // presses.
    EXPECT_NE(text.find("\ntime,t61,t74,t84,var:callout,events,presses\n"), std::string::npos) << text;

    // The second argument is the name the reader puts into its warnings and errors.
    const Recording recording = read_recording(text, "flight.csv");
    EXPECT_EQ(recording.format, Format::corvane);
    EXPECT_EQ(recording.rows, 4u);
    EXPECT_EQ(recording.panel, "panels/default.cfg");
    EXPECT_EQ(recording.recorded_source, "model, scenario tour");
    EXPECT_TRUE(recording.warnings.empty());
    // Three steps: the first row is at 0 and the last at 3 * step.
    EXPECT_DOUBLE_EQ(recording.duration(), 3 * step);
    for (const Frame& f : frames) {
        for (std::size_t i = 0; i < header.tokens.size(); ++i) {
            const std::optional<double> value = recording.value_at(header.tokens[i], f.time);
            ASSERT_TRUE(value) << "t" << header.tokens[i] << " at " << f.time;
            // A non-finite value was not written, so the value held from the row before is
            // expected.
            const double expected = std::isfinite(f.tokens[i]) ? f.tokens[i] : 719.99999999999989;
            EXPECT_EQ(bits(*value), bits(expected)) << "t" << header.tokens[i] << " at " << f.time;
            // Held, not interpolated, until the next row.
            EXPECT_EQ(bits(*recording.value_at(header.tokens[i], f.time + step / 2)), bits(expected));
        }
    }
    // Row three, at 2 * step, set the variable to 1.
    EXPECT_EQ(recording.variable_at(recording.variables.at(0), 2 * step), 1);
    EXPECT_EQ(recording.variable_at(recording.variables.at(0), 3 * step), 1) << "an unpublished variable holds";
    // No defaults and no invented clock tokens: the recording's tokens only.
    const std::vector<TokenValue> state = recording.state_at(step);
    ASSERT_EQ(state.size(), 3u);
    EXPECT_EQ(state[0].token, 61);
    // Its clock is the wall clock of the start (UTC), run on by the recorded time.
    EXPECT_EQ(recording.clock_at(3 * step), 12 * 3600 + 34 * 60 + 56);
    // The start's wall clock maps back to recording time 0.
    EXPECT_EQ(recording.time_from_text("12:34:56"), 0);
}

TEST(CorvaneLog, EventsPressesAndPausedRows) {
    TempDir folder;
    // The second row repeats the first at the same time and is dropped; the third, also at 0,
    // changes t84 and carries two key events, so it is written.
    const std::vector<Frame> frames{
        {0, {100, 1000, 90}},
        {0, {100, 1000, 90}},                                              // paused, nothing new: not written
        {0, {100, 1000, 91}, {}, {{0, 0x10106, 0}, {0, 0x1011C, -4096}}},  // paused with a click: written
        {0.5,
         {101, 1000, 91},
         {},
         {},
         {{0, PressKind::press, "Corvane_Autopilot", 40, 70, 1},
          {0, PressKind::repeat, "My gauge,2", 1, -2, 1},
          {0, PressKind::repeat, "My gauge,2", 1, -2, 1},
          {0, PressKind::drag, "Corvane_ThrottlePanel", 150, 200, 3}}},
    };
    const std::string text = write_log(folder.file("clicks.csv"), frames);
    // Cells that did not change from the row before (100 and 1000) are left empty; events are
    // lowercase hex ID=VALUE pairs joined by spaces.
    EXPECT_NE(text.find("\n0,,,91,,0x10106=0 0x1011c=-4096,\n"), std::string::npos) << text;
    // Two identical repeats become one entry with *2, a count of 1 is not written, and a module
    // name's space and comma are percent-encoded so they cannot split a field or a press.
    EXPECT_NE(text.find(",press:Corvane_Autopilot:40:70 repeat:My%20gauge%2C2:1:-2*2 "
                        "drag:Corvane_ThrottlePanel:150:200*3\n"),
              std::string::npos)
        << text;
    const Recording recording = read_recording(text, "clicks.csv");
    // Three of the four frames were written.
    EXPECT_EQ(recording.rows, 3u) << "the paused frame that changed nothing wrote no row";
    // Two rows stand at time 0; the later one, with 91, wins.
    EXPECT_EQ(*recording.value_at(84, 0), 91) << "at a time of several rows, the last";
    const std::vector<RecordedEvent> events{{0, 0x10106, 0}, {0, 0x1011C, -4096}};
    EXPECT_EQ(recording.events, events);
    // The presses carry their row's time, 0.5, though they were handed over with 0.
    const std::vector<RecordedPress> presses{{0.5, PressKind::press, "Corvane_Autopilot", 40, 70, 1},
                                             {0.5, PressKind::repeat, "My gauge,2", 1, -2, 2},
                                             {0.5, PressKind::drag, "Corvane_ThrottlePanel", 150, 200, 3}};
    EXPECT_EQ(recording.presses, presses);
}

// A value the readers would refuse (outside its token's physical range) is
// not written: the cell holds, and a comment says so once for the column.
TEST(CorvaneLog, AValueOutsideItsRangeIsNotWrittenAndSaidOnce) {
    TempDir folder;
    LogHeader head = header;
    head.tokens = {61, 75};  // indicated airspeed; altimeter setting, 800 to 1100 mb
    // t75 gets 0 (too low), 1013.25, 5000 (too high) and 1012; t61 stays in range throughout.
    const std::string text = write_log(folder.file("range.csv"),
                                       {{0, {100, 0}}, {1, {101, 1013.25}}, {2, {102, 5000}}, {3, {103, 1012}}}, head);
    // The first value out of range is said in a comment line with its time, column and value.
    EXPECT_NE(text.find("\n# at 0 s: not written, outside the token's range or not a number (the cell holds): "
                        "t75 = 0\n"),
              std::string::npos)
        << text;
    // The second bad value of the same column, 5000 at 2 s, gets no line of its own.
    EXPECT_EQ(text.find("t75 = 5000"), std::string::npos) << "once a column";
    const Recording recording = read_recording(text, "range.csv");
    // The column's first value was refused, so at 0 there is nothing yet to hold.
    EXPECT_FALSE(recording.value_at(75, 0)) << "no value until one in range";
    // The 5000 at 2 s was not written, so the 1013.25 from 1 s holds.
    EXPECT_EQ(recording.value_at(75, 2), 1013.25) << "held";
    EXPECT_EQ(recording.value_at(75, 3), 1012);
    // The refusal touches only its own column.
    EXPECT_EQ(recording.value_at(61, 2), 102);
}

// ---- Cut logs ---------------------------------------------------------------------------

// A recorder killed while it wrote leaves its last row cut anywhere: the log
// replays up to the row before, and says what it dropped.
TEST(CorvaneLog, ALogCutInTheMiddleOfARowReplaysUpToTheRowBefore) {
    TempDir folder;
    std::vector<Frame> frames;
    // Five rows at 0, 0.25, 0.5, 0.75 and 1 s; t61 is 100 + i, so the fourth row has 103.
    for (int i = 0; i < 5; ++i) frames.push_back({i * 0.25, {100.0 + i, 1000.0 + i / 3.0, 90}, {i % 2}});
    const std::string text = write_log(folder.file("whole.csv"), frames);
    // The text ends in a line end, so searching back from the byte before it finds the end of the
    // row before; one past that is where the last row starts.
    const std::size_t last_row = text.rfind('\n', text.size() - 2) + 1;
    // Each cut keeps at least one byte of the last row and drops at least its line end; a cut
    // right at the row's start is the case checked after the loop.
    for (std::size_t cut = last_row + 1; cut < text.size(); ++cut) {
        const Recording recording = read_recording(text.substr(0, cut), "cut.csv");
        EXPECT_EQ(recording.rows, 4u) << "cut at " << cut;
        EXPECT_DOUBLE_EQ(recording.duration(), 0.75);
        EXPECT_EQ(*recording.value_at(61, 0.75), 103);
        ASSERT_EQ(recording.warnings.size(), 1u);
        // Every line ends in a line end, so the count of them in the whole text is the number of
        // the last line, the one that was cut.
        EXPECT_NE(recording.warnings[0].find("cut.csv:" + std::to_string(std::count(text.begin(), text.end(), '\n')) +
                                             ": the last line has no line end"),
                  std::string::npos)
            << recording.warnings[0];
    }
    // Cut just after a row's line end: nothing lost, nothing said.
    const Recording whole_rows = read_recording(text.substr(0, last_row), "rows.csv");
    EXPECT_EQ(whole_rows.rows, 4u);
    EXPECT_TRUE(whole_rows.warnings.empty());
}

// ---- Bad fields -------------------------------------------------------------------------

TEST(CorvaneLog, BadFieldsAreRefusedWithTheirPlace) {
    const std::string head =
        "# Corvane panel recording, format 1\n# source: test\ntime,t61,var:callout,events,presses\n0,100,0,,\n";
    // The row to put in and a part of the message it must give; the first case of each kind spells
    // out the whole message, the rest only its start.
    const struct {
        const char* row;
        const char* says;
    } cases[] = {
        {"x,1,0,,", "log.csv:5: column 1 (time): not a time from 0 to 604800 s (7 days): \"x\""},
        {"-1,1,0,,", "column 1 (time): not a time"},
        {"nan,1,0,,", "column 1 (time): not a time"},
        {"1e9,1,0,,", "column 1 (time): not a time"},
        {"0.5,1,0,,\n0.25,1,0,,", "log.csv:6: column 1 (time): the time goes back (the row before is at 0.5 s)"},
        {"1,nan,0,,", "column 2 (t61): not a finite number: \"nan\""},
        {"1,1e999,0,,", "column 2 (t61): not a finite number"},
        {"1,12kt,0,,", "column 2 (t61): not a finite number"},
        {"1,5000,0,,", "column 2 (t61): out of range: beyond -100 to 1000 (indicated airspeed, kt): \"5000\""},
        {"1,1,1.5,,", "column 3 (var:callout): not a whole number"},
        {"1,1,3000000000,,", "column 3 (var:callout): not a whole number from -2147483648 to 2147483647"},
        {"1,1,0,0x10100,", "column 4 (events): not a key event 0xID=VALUE"},
        {"1,1,0,10100=0,", "column 4 (events): not a key event"},
        {"1,1,0,0x1FFFFFFFF=0,", "column 4 (events): not a key event"},
        {"1,1,0,0x10100=99999999999,", "column 4 (events): not a key event"},
        {"1,1,0,,push:A:1:2", "column 5 (presses): not a press ACTION:MODULE:X:Y"},
        {"1,1,0,,press:A:1", "column 5 (presses): not a press"},
        {"1,1,0,,press::1:2", "column 5 (presses): not a press"},
        {"1,1,0,,press:A%2:1:2", "column 5 (presses): not a press"},
        {"1,1,0,,press:A:1:2*0", "column 5 (presses): not a press"},
        {"1,1,0,,press:A:1:2*100001", "column 5 (presses): not a press"},
        {"1,1,0,,press:A:1:2.5", "column 5 (presses): not a press"},
        {"1,1,0", "log.csv:5: the row has 3 fields, the header 5"},
        {"1,1,0,,,", "log.csv:5: the row has 6 fields, the header 5"},
    };
    for (const auto& c : cases) {
        // A good row at 2 s follows the bad one, so skipping leaves a row to read at the end.
        const std::string text = head + c.row + "\n2,1,0,,\n";
        try {
            read_recording(text, "log.csv");
            // Reached only if the read did not throw.
            ADD_FAILURE() << c.row << " was read";
        } catch (const Error& error) {
            // A match on a part, so the tests pin only the place and the reason.
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.row << ": " << error.what();
        }
        // Asked to, the reader skips the row and counts it.
        ReadOptions skip;
        skip.skip_bad_rows = true;
        // With skipping on, no exception is expected.
        const Recording skipped = read_recording(text, "log.csv", skip);
        // At least one: the row that goes back in time is the second of its pair, so only it is
        // dropped.
        EXPECT_GE(skipped.skipped_rows, 1u) << c.row;
        // The duration runs to the row at 2 s, whose t61 is 1.
        EXPECT_EQ(*skipped.value_at(61, skipped.duration()), 1) << c.row << ": the good rows are kept";
    }
}

TEST(CorvaneLog, BadHeadersAreRefusedWithTheirPlace) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"# Corvane panel recording, format 2\ntime,t61\n0,1\n",
         "log.csv:1: format 2 is newer than this corvane reads (1)"},
        {"# Corvane panel recording, format one\ntime,t61\n0,1\n", "log.csv:1: not a format version"},
        {"# Corvane panel recording, format 1\nt61,time\n0,1\n", "log.csv:2: column 1 is \"t61\", not \"time\""},
        {"# Corvane panel recording, format 1\ntime,t61,speed\n0,1,2\n",
         "log.csv:2: column 3 (speed): not a column of a Corvane recording"},
        {"# Corvane panel recording, format 1\ntime,t61,t61\n0,1,2\n", "column 3 (t61): a second column of that token"},
        {"# Corvane panel recording, format 1\ntime,t0\n0,1\n", "column 2 (t0): not a token id"},
        {"# Corvane panel recording, format 1\ntime,t99999999999\n0,1\n", "column 2 (t99999999999): not a token id"},
        {"# Corvane panel recording, format 1\ntime,var:\n0,1\n", "column 2 (var:): not a variable name"},
        {"# Corvane panel recording, format 1\ntime,events,events\n0,,\n", "column 3 (events): a second events column"},
        {"# Corvane panel recording, format 1\n# started: yesterday\ntime,t61\n0,1\n",
         "log.csv:2: started: not a UTC time YYYY-MM-DDTHH:MM:SSZ"},
        {"# Corvane panel recording, format 1\n# started: 2024-02-30T12:34:56Z\ntime,t61\n0,1\n",
         "log.csv:2: started: not a UTC time YYYY-MM-DDTHH:MM:SSZ: \"2024-02-30T12:34:56Z\""},
        {"# Corvane panel recording, format 1\n# started: 2024-5-1T1:2:3Z\ntime,t61\n0,1\n",
         "log.csv:2: started: not a UTC time"},
        {"# Corvane panel recording, format 1\n# panel: x\n", "log.csv: no column line"},
        {"# Corvane panel recording, format 1\ntime,t61\n", "log.csv: no data rows"},
    };
    for (const auto& c : cases) {
        try {
            read_recording(c.text, "log.csv");
            ADD_FAILURE() << c.text << " was read";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << c.text << ": " << error.what();
        }
    }
    // A file that is no recording of this panel, forced to be read as one.
    ReadOptions forced;
    forced.format = Format::corvane;
    // Forcing the format gives no way round the header checks: the file has no format line.
    EXPECT_THROW(read_recording("Time,Plane_Altitude\n0,1\n", "sim.csv", forced), Error);
}

// ---- The format among the others ----------------------------------------------------------

TEST(CorvaneLog, ToldByItsFirstLineAndNamedCorvane) {
    EXPECT_EQ(detect_format("# Corvane panel recording, format 1\ntime,t61\n0,1\n"), Format::corvane);
    // A leading blank line is allowed, and any version number is taken as this format.
    EXPECT_EQ(detect_format("\n# Corvane panel recording, format 7\n"), Format::corvane) << "any version is ours";
    EXPECT_EQ(format_from_name("corvane"), Format::corvane);
    EXPECT_EQ(format_name(Format::corvane), "corvane");
    // The columns name their tokens by id, so the format needs no table of names.
    EXPECT_TRUE(mapping_table(Format::corvane).empty());
    // With a byte-order mark and CRLF line ends (a file edited elsewhere).
    const Recording edited =
        read_recording("\xEF\xBB\xBF# Corvane panel recording, format 1\r\ntime,t61\r\n0,1\r\n1,2\r\n", "edited.csv");
    EXPECT_EQ(*edited.value_at(61, 1), 2);
}

TEST(CorvaneLog, TheMappingReportSaysEveryTokenComesFromTheLog) {
    // Three token columns, t61, t769 and t5000; the second row leaves t769 and t5000 empty, so
    // they hold.
    const Recording recording = read_recording(
        "# Corvane panel recording, format 1\n# source: model, scenario tour\n"
        "time,t61,t769,t5000,var:callout,events,presses\n0,100,1,7,0,,\n1,101,,,1,0x10106=0,press:A:1:2\n",
        "log.csv");
    // One line for each token column, and every one comes from the log.
    const std::vector<MappingLine> lines = mapping_report(Format::corvane, &recording);
    ASSERT_EQ(lines.size(), 3u);
    for (const MappingLine& line : lines) EXPECT_EQ(line.origin, MappingLine::Origin::log) << line.token;
    const std::string report = format_mapping_report(Format::corvane, &recording);
    // The id stands right-aligned four wide, then the origin, the column and, where one is known,
    // the token's role.
    EXPECT_TRUE(std::regex_search(report, std::regex("\n  61  log +column t61, indicated airspeed"))) << report;
    // Token 5000 has no known role, so its line ends after the column name.
    EXPECT_TRUE(std::regex_search(report, std::regex("\n5000  log +column t5000\n"))) << report;
    EXPECT_NE(report.find("named variables from the log, written to the modules each frame: callout"),
              std::string::npos)
        << report;
    // One press is in the log, the press:A:1:2 of its second row.
    EXPECT_NE(report.find("presses replayed on the modules' hot spots: 1"), std::string::npos) << report;
    // No token is filled in from defaults.
    EXPECT_EQ(report.find("default"), std::string::npos) << report;
}

// ---- The replay source ------------------------------------------------------------------

TEST(CorvaneLog, TheReplayGivesTheRecordedTokensVariablesAndPressesOnce) {
    TempDir folder;
    const double step = 1.0 / 18.0;
    std::vector<Frame> frames;
    double time = 0;
    for (int i = 0; i < 40; ++i) {
        // Every token changes each frame; fmod keeps the third within 0 to 360, and the variable
        // turns from 0 to 1 at frame 20.
        Frame frame{time, {100 + i * 0.1, 1000 - i / 7.0, std::fmod(i * 13.7, 360)}, {i >= 20 ? 1 : 0}};
        // The press's own time is 0 because the row's time is what counts.
        if (i == 10 || i == 30) frame.presses.push_back({0, PressKind::press, "corvane_utils", 470, 75, 1});
        frames.push_back(frame);
        // The same running sum the source's advances make below, so each frame lands on its own
        // row's time exactly.
        time += step;
    }
    const std::string path = folder.file("replayed.csv");
    write_log(path, frames);
    ReplaySource source(read_recording_file(path));
    std::vector<std::size_t> pressed;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // No advance before the first frame: the source starts at the first row.
        if (i > 0) source.advance(step);  // the host's frames, summed as the recorder summed them
        ASSERT_EQ(source.tokens().size(), 3u);
        for (std::size_t t = 0; t < 3; ++t)
            EXPECT_EQ(bits(source.tokens()[t].value), bits(frames[i].tokens[t])) << "frame " << i << " token " << t;
        ASSERT_EQ(source.named_values().size(), 1u);
        EXPECT_EQ(source.named_values()[0].name, "callout");
        EXPECT_EQ(source.named_values()[0].value, i >= 20 ? 1 : 0);
        // take_presses hands the presses over and empties its list, so each press is seen at one
        // frame only.
        if (!source.take_presses().empty()) pressed.push_back(i);
    }
    EXPECT_EQ(pressed, (std::vector<std::size_t>{10, 30})) << "each press once, at its own frame";
    // A seek jumps over the presses before it; those at its time and after come again.
    source.seek(frames[30].time);
    // Seeking to frame 30's time gives its press once more.
    const std::vector<host::PanelPress> again = source.take_presses();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].module, "corvane_utils");
    EXPECT_EQ(again[0].kind, host::PanelPress::Kind::press);
    source.seek(frames[31].time);
    // Frame 30's press lies before the seek's time, so it is skipped.
    EXPECT_TRUE(source.take_presses().empty());
}

}  // namespace

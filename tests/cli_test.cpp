// The corvane program as a user runs it: `describe` prints each module's
// declaration and `script` drives modules and dumps them, as JSON lines; a
// script error stops the run with status 2 and "SOURCE:LINE: message".
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_corvane.hpp"
#include "support.hpp"

// POSIX headers need not declare environ, so a program that reads the process environment declares
// it itself.
extern char** environ;

namespace {
using namespace corvane_test;
using json = nlohmann::json;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Where `actual` departs from `expected`, or "": objects need the expected
// keys (more may follow), arrays the same length, values equal.
std::string mismatch(const json& actual, const json& expected, const std::string& where = "$") {
    // Expected objects are matched key by key, and keys present only in `actual` are ignored. For
    // example, actual {"a":1,"b":2} against expected {"a":1} gives "".
    if (expected.is_object()) {
        if (!actual.is_object()) return where + " is " + actual.dump() + ", not an object";
        for (const auto& [key, value] : expected.items()) {
            if (!actual.contains(key)) return where + "." + key + " is missing";
            // The first difference found ends the search. Its path grows one key per level, as in
            // "$.sound.loaded".
            if (std::string found = mismatch(actual[key], value, where + "." + key); !found.empty()) return found;
        }
        return "";
    }
    // Arrays, unlike objects, must match in length, so actual [1,2,3] against expected [1,2] gives
    // "$ is [1,2,3], not [1,2]" before any element is compared.
    if (expected.is_array()) {
        if (!actual.is_array() || actual.size() != expected.size())
            return where + " is " + actual.dump() + ", not " + expected.dump();
        for (size_t i = 0; i < expected.size(); ++i)
            if (std::string found = mismatch(actual[i], expected[i], where + "[" + std::to_string(i) + "]");
                !found.empty())
                return found;
        return "";
    }
    // Leaves use nlohmann's equality, which compares integers and floats by value, so 90 matches
    // 90.0. A dumped "nan" string matches only the string "nan".
    return actual == expected ? "" : where + " is " + actual.dump() + ", not " + expected.dump();
}

// ---- describe ----------------------------------------------------------------------

json bezel_description(const char* name, const char* bitmap, int width, int height) {
    // A bezel has one static bitmap at the origin and no tokens. Its tooltip is null, and its
    // mouse list holds only the parent markers and the end marker.
    return {{"module", name},
            {"gauge", name},
            {"version", 800},
            {"size_mm", 100},
            {"size", {width, height}},
            {"area", {0, 0, width, height}},
            {"tooltip", nullptr},
            {"tokens", json::array()},
            {"elements", {{{"i", 0}, {"kind", "static"}, {"resource", bitmap}, {"pos", {0, 0}}, {"pivot", {0, 0}}}}},
            {"mouse", json::parse(R"([{"kind":"parent"},{"kind":"end_parent"},{"kind":"end"}])")}};
}

// Elements 4 and 10 to 13 list no "resource" key. Since mismatch ignores extra keys, whatever the
// program prints there passes.
const json fixture_description = json::parse(R"({
  "module": "Fixture", "gauge": "Fixture", "version": 800, "size_mm": 100, "size": [200, 200],
  "area": [0, 0, 200, 200], "tooltip": "Fixture",
  "tokens": [769, 10, 11, 12, 14, 18, 19, 20, 17],
  "elements": [
    {"i": 0, "kind": "static", "resource": "0x100", "pos": [0, 0], "pivot": [0, 0]},
    {"i": 1, "kind": "needle", "resource": "0x200", "pos": [100, 100], "pivot": [5, 5],
     "table": [[100, 20, 0], [99, 20, 359]]},
    {"i": 2, "kind": "needle", "resource": "0x200", "pos": [100, 100], "pivot": [5, 5],
     "table": [[60, 100, 0], [100, 60, 50], [140, 100, 100]]},
    {"i": 3, "kind": "string", "resource": null, "pos": [10, 150], "pivot": [0, 0], "box": [60, 20],
     "color": "#00FF00", "font": "Quartz", "weight": 400},
    {"i": 4, "kind": "string", "pos": [80, 150], "box": [40, 20], "color": "#FFFFFF", "font": "Glass Gauge",
     "weight": 500},
    {"i": 5, "kind": "icon", "resource": "0x300", "pos": [10, 40], "states": 3, "token": 13},
    {"i": 6, "kind": "icon", "resource": "0x310", "pos": [40, 40], "states": 2, "token": 0},
    {"i": 7, "kind": "slider", "resource": "0x400", "pos": [150, 150], "scale": [2, -3], "tokens": [15, 16]},
    {"i": 8, "kind": "moving", "resource": "0x500", "pos": [10, 100], "range_y": [100, 0]},
    {"i": 9, "kind": "sprite", "resource": "0x600", "pos": [150, 40], "pivot": [20, 20], "scale": [0, 1.5, -1]},
    {"i": 10, "kind": "string", "pos": [10, 175], "box": [60, 20], "color": "#00FF00", "font": "Quartz",
     "weight": 400},
    {"i": 11, "kind": "string", "pos": [80, 175], "box": [40, 20], "color": "#FFFFFF", "font": "Glass Gauge",
     "weight": 500},
    {"i": 12, "kind": "string", "pos": [130, 175], "box": [30, 20], "color": "#FFFFFF", "font": "Glass Gauge",
     "weight": 500},
    {"i": 13, "kind": "string", "pos": [160, 175], "box": [40, 20], "color": "#FFB000", "font": "Glass Gauge",
     "weight": 100}
  ],
  "mouse": [
    {"kind": "parent"},
    {"kind": "tooltip", "text": "Fixture"},
    {"kind": "hotspot", "box": [10, 10, 30, 20], "cursor": 5, "flags": "0x20000000"},
    {"kind": "hotspot", "box": [50, 10, 30, 20], "cursor": 1, "flags": "0x20200000"},
    {"kind": "hotspot", "box": [120, 10, 20, 80], "cursor": 0, "flags": "0x800000"},
    {"kind": "hotspot", "box": [10, 10, 140, 100], "cursor": 5, "flags": "0x20000000"},
    {"kind": "end_parent"},
    {"kind": "end"}
  ]
})");

TEST(CliDescribe, PrintsEachModulesDeclarationAsOneJsonLine) {
    // Two modules are named bare and one is given as a path. The lines must come back in argument
    // order.
    Outcome run = corvane({"describe", "Tq3_Background", "Corvane_DummyS", fixture_path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto lines = run.lines();
    // Asserting the count first keeps the indexing below within the array.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(mismatch(lines[0], bezel_description("Tq3_Background", "0x1400", 736, 770)), "");
    EXPECT_EQ(mismatch(lines[1], bezel_description("Corvane_DummyS", "0x100", 342, 345)), "");
    EXPECT_EQ(mismatch(lines[2], fixture_description), "");
}

TEST(CliDescribe, FindsModulesByNameInTheFolderGiven) {
    // --modules names the folder in which a bare module name such as "Fixture" is looked up.
    Outcome run = corvane({"--modules", fixture_dir, "describe", "Fixture"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(mismatch(lines[0], fixture_description), "");
}

TEST(CliDescribe, ReportsAModuleThatFailsToLoadAndDescribesTheOthers) {
    // The faulty module sits between two good ones. It prints no line, and the good ones still
    // come out in their original order.
    Outcome run = corvane({"describe", "Tq3_Background", fault_dir + "/fault_wrong_id.gau", "Corvane_DummyS"});
    EXPECT_EQ(run.status, 2);
    // Only the start of the message is checked here. The script case further down also checks the
    // "(expected ...)" part.
    EXPECT_THAT(run.err, HasSubstr("module fault_wrong_id: wrong module id 0x14"));
    auto lines = run.lines();
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0]["module"], "Tq3_Background");
    EXPECT_EQ(lines[1]["module"], "Corvane_DummyS");
}

// ---- script ---------------------------------------------------------------------------

TEST(CliScript, RunsTheScriptAndDumpsTheModules) {
    // The nan, inf and -inf values show that non-finite token values are accepted. A `#` after a
    // command starts a comment.
    const std::string script = "load " + fixture_path() + " " + fault_dir + "/c_gauge.gau\n" +
                               "set 769 1\n"
                               "set 12 5\n"
                               "set 13 1\n"
                               "set 10 nan\n"
                               "set 11 inf\n"
                               "set 15 -inf\n"
                               "set 17 -inf   # below the end of the range\n"
                               "frame 2\n"
                               "click Fixture 55 15 2\n"
                               "drag Fixture 125 40\n"
                               "click c_gauge 5 5\n"
                               "dump Fixture\n"
                               "dump c_gauge\n"
                               "dump Fixture\n"
                               "kill Fixture\n"
                               "dump Fixture\n";
    // "-" makes the script come from standard input, which is the second argument of corvane().
    Outcome run = corvane({"script", "-"}, script);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto lines = run.lines();
    // Four dumps give four lines. `load`, `set`, `frame`, `click`, `drag` and `kill` print
    // nothing.
    ASSERT_EQ(lines.size(), 4u) << run.out;

    const json fixture = lines[0];
    // These are the events raised by the click and drag on Fixture before its first dump, in the
    // order they were raised.
    EXPECT_EQ(mismatch(fixture, json::parse(R"({
      "module": "Fixture",
      "events": [{"id": "0x10102", "value": 536870912}, {"id": "0x10102", "value": 2097152},
                 {"id": "0x10102", "value": 2097152}, {"id": "0x10103", "value": 30}],
      "vars": {"fixture_var": 0},
      "sound": {"loaded": true, "terminate_calls": 0}
    })")),
              "");
    // The named indices (FullTurnNeedle, Slider, ...) are positions in this 14-element array,
    // matching the "i" values of fixture_description.
    const json& elements = fixture["elements"];
    ASSERT_EQ(elements.size(), 14u);
    struct Expected {
        size_t element;
        json fields;
    };
    // JSON has no non-finite numbers, so they are dumped as the strings "nan", "inf" and "-inf".
    // For example, token 10 set to nan leaves the full-turn needle at angle 0.
    const Expected expected[] = {
        {FullTurnNeedle, {{"kind", "needle"}, {"value", "nan"}, {"angle", 0}}},
        {ThreeNeedle, {{"kind", "needle"}, {"value", "inf"}}},
        {PoweredReadout, {{"kind", "string"}, {"hidden", false}, {"lit", true}, {"text", "   5.0"}}},
        {SourceIcon, {{"kind", "icon"}, {"state", 1}, {"bitmap", "0x301"}}},
        {Slider, {{"kind", "slider"}, {"x", "-inf"}, {"y", 0}, {"offset", {"-inf", 0}}}},
        {Moving, {{"kind", "moving"}, {"x", 0}, {"y", "-inf"}, {"offset", 60}}},
        {Counter, {{"kind", "string"}, {"text", "C 7"}}},
    };
    // Only the listed fields are checked. The streamed index tells which element failed.
    for (const Expected& e : expected)
        EXPECT_EQ(mismatch(elements[e.element], e.fields), "") << "element " << e.element;
    // The angle is computed in floating point, so it is checked with a tolerance rather than by
    // mismatch's exact equality.
    EXPECT_NEAR(elements[ThreeNeedle]["angle"].get<double>(), 90, 1e-9);

    EXPECT_EQ(mismatch(lines[1], json::parse(R"({"module": "c_gauge", "events": [{"id": "0x100ab", "value": -5}]})")),
              "");
    // Fixture's events were already printed in the first dump, so this one must show none: a dump
    // drains the queue.
    EXPECT_EQ(mismatch(lines[2], json::parse(R"({"module": "Fixture", "events": []})")), "") << "events taken twice";
    // After `kill`, the dump still has a line, but its variables are gone, its sound is unloaded
    // and terminate was called once.
    EXPECT_EQ(mismatch(lines[3], json::parse(R"({"module": "Fixture", "vars": {},
                                              "sound": {"loaded": false, "terminate_calls": 1}})")),
              "");
}

// `name` becomes the test's suffix, `line` is the script's fifth line, and `message` is what must
// follow "FILE:5: ".
struct ScriptErrorCase {
    const char* name;
    std::string line;
    std::string message;
};
// GoogleTest finds PrintTo by argument-dependent lookup and uses it to show a failing parameter,
// here just its script line.
void PrintTo(const ScriptErrorCase& c, std::ostream* out) { *out << c.line; }

// Lines 1 to 4 run and dump once; line 5 fails; line 6 never runs.
std::string script_failing_at_line_five(const std::string& bad_line) {
    // The comment line and the trailing "# two frames" still count as lines, which keeps the bad
    // line at number 5.
    return "load " + fixture_path() + "\n# a comment\nframe 2 # two frames\ndump Fixture\n" + bad_line +
           "\ndump Fixture\n";
}

class CliScriptErrorTest : public ::testing::TestWithParam<ScriptErrorCase> {};

TEST_P(CliScriptErrorTest, StopsWithStatusTwoAndNamesTheLine) {
    const ScriptErrorCase& c = GetParam();
    TempDir folder;
    // Writing the script to a file makes its path the source name in the message.
    const std::string file = folder.write("failing.script", script_failing_at_line_five(c.line));
    Outcome run = corvane({"script", file});
    EXPECT_EQ(run.status, 2);
    // The error must be the whole of standard error: one line, ending in a newline.
    EXPECT_EQ(run.err, file + ":5: " + c.message + "\n");
    auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u) << "the dump before the error is kept, the one after it never runs";
    EXPECT_EQ(lines[0]["module"], "Fixture");
}

// Real values must be complete decimals (no hex, no bare exponent). Token ids and frame counts
// must be whole decimals.
const ScriptErrorCase script_error_cases[] = {
    {"UnknownCommand", "bogus 1", "unknown command 'bogus'"},
    {"TrailingLetter", "set 12 12x", "'12x' is not a decimal number"},
    {"HexadecimalReal", "set 12 0x10", "'0x10' is not a decimal number"},
    {"EmptyExponent", "set 12 1e", "'1e' is not a decimal number"},
    {"HexadecimalToken", "set 0x10 1", "'0x10' is not a whole number"},
    {"FractionalCount", "frame 1.5", "'1.5' is not a whole number"},
    {"UnknownModule", "click Nope 1 2", "unknown module 'Nope' (not loaded)"},
    {"ModuleFailsToLoad", "load " + fault_dir + "/fault_wrong_id.gau",
     "module fault_wrong_id: wrong module id 0x14 (expected 0x13)"},
};

// GoogleTest names each instance from `name`, so every entry needs a distinct name made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(CliScript, CliScriptErrorTest, ::testing::ValuesIn(script_error_cases),
                         [](const ::testing::TestParamInfo<ScriptErrorCase>& param) {
                             return std::string(param.param.name);
                         });

TEST(CliScript, ErrorsOnStandardInputAreNamedAfterIt) {
    // Read from standard input, the script's source is named "<stdin>".
    Outcome run = corvane({"script", "-"}, script_failing_at_line_five("load Missing"));
    EXPECT_EQ(run.status, 2);
    // StartsWith is used because the folder that was searched follows the message.
    EXPECT_THAT(run.err, StartsWith("<stdin>:5: module Missing: no module file at "));
    EXPECT_EQ(run.lines().size(), 1u);
}

TEST(CliScript, RefusesAScriptFileItCannotRead) {
    TempDir folder;
    // Only `write` fills a file, and this path is never written.
    const std::string file = folder.file("absent.script");
    Outcome run = corvane({"script", file});
    EXPECT_EQ(run.status, 2);
    // The message must name the path, and standard output stays empty because nothing ran.
    EXPECT_THAT(run.err, HasSubstr(file));
    EXPECT_EQ(run.out, "");
}

// ---- numeric options -------------------------------------------------------------------

// Every numeric option says what it takes when a value is not that: out of
// range, beyond its type (70000 for a port), NaN, a fraction where it
// counts, or no number.
TEST(CliOptions, NumericOptionsNameTheirRange) {
    // The values cover out of range, beyond the type (70000, 20 digits), NaN and inf, a fraction
    // or exponent where a whole number is needed, signed zero, and text.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"serve", "--port", "70000"}, "--port: must be a whole number from 0 to 65535, not '70000'"},
        {{"serve", "--port", "-1"}, "--port: must be a whole number from 0 to 65535, not '-1'"},
        {{"serve", "--port", "80.5"}, "--port: must be a whole number from 0 to 65535, not '80.5'"},
        {{"serve", "--fps", "nan"}, "--fps: must be a number from 1 to 120, not 'nan'"},
        {{"serve", "--still-at", "abc"}, "--still-at: must be a number from 0 to 10800, not 'abc'"},
        {{"serve", "--max-viewers", "99999999999999999999"},
         "--max-viewers: must be a whole number from 1 to 4096, not '99999999999999999999'"},
        {{"serve", "--max-connections", "0"}, "--max-connections: must be a whole number from 1 to 65536, not '0'"},
        {{"serve", "--idle", "1e9"}, "--idle: must be a whole number from 1 to 86400, not '1e9'"},
        {{"serve", "--max-request-bytes", "1"},
         "--max-request-bytes: must be a whole number from 1024 to 16777216, not '1'"},
        {{"serve", "--max-header-fields", "x"}, "--max-header-fields: must be a whole number from 4 to 1024, not 'x'"},
        {{"serve", "--max-message-bytes", "-0"},
         "--max-message-bytes: must be a whole number from 256 to 1048576, not '-0'"},
        {{"replay", "log.csv", "--speed", "inf"}, "--speed: must be a number from 0.01 to 1000, not 'inf'"},
        {{"replay", "log.csv", "--fps", "1e3"}, "--fps: must be a whole number from 1 to 120, not '1e3'"},
    };
    for (const auto& c : cases) {
        // Each case is a separate run that must fail with status 2 before printing anything.
        const Outcome run = corvane(c.arguments);
        EXPECT_EQ(run.status, 2) << c.message;
        // The error must be the first line of standard error. Whatever follows is not checked.
        EXPECT_THAT(run.err, StartsWith(std::string(c.message) + "\n")) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// ---- scenarios -----------------------------------------------------------------------

// A valid scenario too slow to fly starts where the model can fly, warns on
// standard error and runs on; a scenario that gives a statement twice is
// refused with both lines.
TEST(CliScenario, SlowStartIsRaisedWithAWarningAndDuplicateKeysAreRefused) {
    TempDir folder;
    // The scenario gives only an altitude, so the airspeed starts at 0 kt and triggers the warning
    // on the altitude line.
    const std::string slow = folder.write("slow.scn", "# no airspeed given\naltitude 5000\n");
    // `tokens 61 78` prints one line holding those two token values after the two-step advance.
    Outcome run = corvane({"script", "-"}, "sim " + slow + "\nadvance 2\ntokens 61 78\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // A warning goes to standard error with the scenario's own file and line, and the status stays
    // 0.
    EXPECT_EQ(run.err, "warning: " + slow +
                           ":2: 0 kt at 5000 ft is too slow to fly level there with flaps 0 (at least 83 kt); it "
                           "starts at 88 kt, clear of the stall warning\n");
    auto lines = run.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0]["tokens"]["61"].get<double>(), 80);
    // The pitch and bank check catches a start that the raised airspeed alone would not reveal.
    EXPECT_LT(std::abs(lines[0]["tokens"]["78"].get<double>()), 15) << "an attitude, not 1e10 degrees";

    const std::string twice = folder.write("twice.scn", "airspeed 120\naltitude 3000\n\nairspeed 140\n");
    run = corvane({"script", "-"}, "sim " + twice + "\n");
    EXPECT_EQ(run.status, 2);
    // The location nests: first the script line that ran `sim`, then the scenario line repeating
    // the key, with the line of its first use.
    EXPECT_EQ(run.err, "<stdin>:1: " + twice + ":4: 'airspeed' is given twice (first on line 1)\n");
}

}  // namespace

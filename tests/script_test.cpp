// The script's numbers: reals for token values, whole numbers for ids,
// counts and points; and the sources a script attaches, which come from the
// program that runs it.
#include "host/script.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Each text must parse to exactly the expected double; "-0" passes because -0.0 compares equal to
// 0. A ScriptError is recorded as a failure with its message instead of escaping the loop, so
// every case is still checked.
TEST(ScriptNumbers, ReadsDecimalRealsAndTheNamesOfTheSpecialValues) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"12.5", 12.5}, {"-3", -3},    {"+2", 2},      {"1e3", 1000},    {"1E-3", 0.001},
        {".5", 0.5},    {"5.", 5},     {"-0", 0},      {"1e308", 1e308}, {"1e-310", 1e-310},  // subnormal
        {"inf", inf},   {"+inf", inf}, {"-inf", -inf},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(host::parse_real(c.text), c.value) << c.text;
        } catch (const host::ScriptError& error) {
            ADD_FAILURE() << c.text << " refused: " << error.what();
        }
    }
    // NaN never compares equal to itself, so it is checked with isnan rather than in the table.
    EXPECT_TRUE(std::isnan(host::parse_real("nan")));
}

TEST(ScriptNumbers, RefusesEverythingElseAsAReal) {
    // Only the lowercase names inf and nan are accepted, and hex forms are refused. A value that
    // overflows a double, such as 1e309, is refused, while 1e-310 above reads as a subnormal.
    for (const char* text : {"12x", "0x10", "1e", "", ".", "-", "e5", "1,5", "1..2", "--1", "1e3e3", "1e309", "-1e309",
                             "infinity", "NaN", "0x1p3"})
        EXPECT_THROW(host::parse_real(text), host::ScriptError) << "'" << text << "'";
}

// The accepted range is exactly int32: 2147483647 and -2147483648 read, and one beyond either end
// is refused, as are a decimal point, an exponent and hex.
TEST(ScriptNumbers, ReadsDecimalWholeNumbersWithin32Bits) {
    struct Case {
        const char* text;
        int32_t value;
    };
    for (const Case& c : {Case{"0", 0}, Case{"-5", -5}, Case{"+7", 7}, Case{"2147483647", 2147483647},
                          Case{"-2147483648", std::numeric_limits<int32_t>::min()}})
        EXPECT_EQ(host::parse_integer(c.text), c.value) << c.text;
    for (const char* text : {"2147483648", "-2147483649", "1.5", "0x10", "12x", "", "1e3", "nan"})
        EXPECT_THROW(host::parse_integer(text), host::ScriptError) << "'" << text << "'";
}

// ---- Sources ---------------------------------------------------------------------

// A source a test hands the script in place of the aircraft model: it drives
// token 61 and takes no pilot input.
class AirspeedSource final : public host::Source {
public:
    // The source ignores time and key input, so tokens() always reports token 61 at 145.5 and the
    // script's output is predictable.
    void advance(double) override {}
    void key_event(std::uint32_t, std::int32_t) override {}
    std::span<const host::TokenValue> tokens() const override { return values_; }

private:
    host::TokenValue values_[1] = {{61, 145.5}};
};

struct SourcesRun {
    // Each SourcesRun gives one script run its own host and output streams.
    host::PanelHost host{"/nonexistent"};
    std::ostringstream out, err;
    int run(host::ScriptSources sources, const std::string& script) {
        host::ScriptRunner runner(host, std::move(sources), out, err);
        // The scenarios folder is fixed so a test can check that the runner hands it to the
        // scenario source.
        runner.set_scenarios_dir("/the/scenarios");
        std::istringstream in(script);
        // The name "test" is the prefix of every error line, as in "test:4:".
        return runner.run(in, "test");
    }
};

TEST(ScriptSources, TheScriptAttachesWhatItsProgramMakes) {
    std::string asked_name, asked_dir, sought;
    host::ScriptSources sources;
    sources.scenario = [&](const std::string& name, const std::string& dir) -> std::unique_ptr<host::Source> {
        asked_name = name;
        asked_dir = dir;
        return std::make_unique<AirspeedSource>();
    };
    sources.seek = [&](host::Source&, const std::string& time) {
        sought = time;
        return true;
    };
    sources.control_names = {"pitch", "roll"};
    SourcesRun run;
    EXPECT_EQ(run.run(sources, "sim approach\nseek 13:05:00\ntokens 61\ncontrol flaps 1\n"), 2);
    EXPECT_EQ(asked_name, "approach");
    EXPECT_EQ(asked_dir, "/the/scenarios");
    EXPECT_EQ(sought, "13:05:00");
    EXPECT_EQ(run.out.str(), "{\"tokens\":{\"61\":145.5}}\n");
    // The message lists the allowed control names in the order they were given.
    EXPECT_EQ(run.err.str(), "test:4: unknown control 'flaps' (pitch, roll)\n");
}

TEST(ScriptSources, RefusalsNameTheLineAndWhy) {
    // None at all; the model alone (a program that cannot seek); the model,
    // a recording that cannot be read and a seek that finds no recording
    // attached, or is given a time that is none.
    const host::ScriptSources none;
    host::ScriptSources model_only;
    model_only.scenario = [](const std::string&, const std::string&) -> std::unique_ptr<host::Source> {
        return std::make_unique<AirspeedSource>();
    };
    // The copy keeps the same scenario source and adds a recording source and a seek.
    host::ScriptSources steerable = model_only;
    steerable.recording = [](const std::string& log) -> std::unique_ptr<host::Source> {
        // The exception's text becomes the error message after the line prefix.
        throw std::runtime_error("cannot read " + log);
    };
    // Returning false gives the same message as having no seek at all, and a thrown error's text
    // is reported as it stands.
    steerable.seek = [](host::Source&, const std::string& time) -> bool {
        if (time == "later") throw std::runtime_error("'later' is no time of the recording");
        return false;
    };
    struct Case {
        const host::ScriptSources& sources;
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {none, "sim cruise\n", "test:1: sim: this program has no aircraft model\n"},
        {none, "replay flight.csv\n", "test:1: replay: this program plays no recorded flights\n"},
        {model_only, "sim cruise\nseek 10\n", "test:2: seek needs a recording (replay LOG first)\n"},
        {steerable, "replay flight.csv\n", "test:1: cannot read flight.csv\n"},
        {steerable, "seek 10\n", "test:1: seek needs a recording (replay LOG first)\n"},
        {steerable, "sim cruise\nseek 10\n", "test:2: seek needs a recording (replay LOG first)\n"},
        {steerable, "sim cruise\nseek later\n", "test:2: 'later' is no time of the recording\n"},
    };
    // Each case gets a fresh run, so no case sees errors or output left by another.
    for (const Case& c : cases) {
        SourcesRun run;
        EXPECT_EQ(run.run(c.sources, c.script), 2) << c.script;
        EXPECT_EQ(run.err.str(), c.error) << c.script;
    }
}

}  // namespace

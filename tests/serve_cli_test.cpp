// `corvane serve` as a user runs it: it prints the URL, serves the page and the
// state on loopback, and stops cleanly on SIGTERM and SIGINT; a bad option, layout,
// scenario or address stops it with status 2 before it serves anything.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <thread>

#include "replay/replay.hpp"
#include "run_corvane.hpp"

namespace corvane_test {
namespace {

TEST(ServeCommand, UsageAndInputErrorsStopItWithStatusTwo) {
    TempDir folder;
    const std::string broken = folder.write("broken.cfg", "[Window00]\nsize_mm=0,0\n");
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"serve", "--port", "0", "--fps", "0"}, "--fps"},
        {{"serve", "--port", "0", "--fps", "nan"}, "--fps"},
        {{"serve", "--port", "0", "--scale", "1"}, "--scale"},  // gone: each page draws at its own size
        {{"serve", "--port", "70000"}, "--port"},
        {{"serve", "--port", "0", "--max-viewers", "0"}, "--max-viewers"},
        {{"serve", "--light", "dusk", "--port", "0"}, "dusk"},
        {{"serve", "--scenario", "nowhere", "--port", "0"}, "nowhere"},
        {{"serve", "--panel", broken, "--port", "0"}, "broken.cfg"},
        {{"serve", "--panel", folder.file("missing.cfg"), "--port", "0"}, "missing.cfg"},
        {{"serve", "--bind", "not-an-address", "--port", "0"}, "not-an-address"},
        {{"serve", "--bind", "192.0.2.1", "--port", "0"}, "cannot listen"},  // not this machine's
    };
    for (const auto& c : cases) {
        const Outcome run = corvane(c.arguments);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Serving"), std::string::npos) << c.says;
    }
}

// corvane serve as a child process, its output into files in `folder`.
struct ServeChild {
    pid_t pid = 0;
    std::string out, err;

    ServeChild(const TempDir& folder, std::vector<std::string> arguments)
        : out(folder.file("stdout")), err(folder.file("stderr")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words{corvane_binary, "serve", "--port", "0"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, corvane_binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // What it printed once `done` holds of it (or after 30 s).
    std::string wait_for(const std::function<bool(const std::string&)>& done) const {
        std::string printed;
        for (int i = 0; i < 3000 && !done(printed = read_file(out)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return printed;
    }
    // Sends the signal; the exit status, or 128 + the signal that ended it.
    int stop(int signal) {
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~ServeChild() {
        if (pid != 0) stop(SIGKILL);
    }
};

// Starts corvane serve on a free loopback port, waits (bounded) for its URL lines,
// then sends `stop` and waits for it to end.
TEST(ServeCommand, PrintsTheUrlThenStopsCleanlyOnTermAndInt) {
    for (int stop : {SIGTERM, SIGINT}) {
        TempDir folder;
        ServeChild serve(folder, {"--fps", "10"});
        ASSERT_NE(serve.pid, 0);
        const std::string printed =
            serve.wait_for([](const std::string& out) { return std::count(out.begin(), out.end(), '\n') >= 2; });
        EXPECT_EQ(printed.rfind("Serving the panel at http://127.0.0.1:", 0), 0u) << printed << read_file(serve.err);
        EXPECT_NE(printed.find("window 1 (Pedestal) at http://127.0.0.1:"), std::string::npos) << printed;
        EXPECT_EQ(serve.stop(stop), 0) << read_file(serve.err);
        EXPECT_NE(read_file(serve.out).find("Stopped."), std::string::npos);
    }
}

// The rows of a recording as they stand on the disk (its lines that start
// with a digit).
std::size_t rows_in(const std::string& path) {
    const std::string text = read_file(path);
    std::size_t rows = 0;
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
        rows += at + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[at + 1])) != 0;
    return rows;
}

// A recording killed with the server (SIGKILL: nothing closes it) replays up
// to its last whole row; stopped with SIGTERM or Ctrl-C (SIGINT), it is
// closed and says so.
TEST(ServeCommand, ARecordingSurvivesTheServerKilledAndClosesOnTermAndInt) {
    for (int signal : {SIGKILL, SIGTERM, SIGINT}) {
        TempDir folder;
        const std::string log = folder.file("flight.csv");
        ServeChild serve(folder, {"--fps", "20", "--scenario", "tour", "--record", log});
        ASSERT_NE(serve.pid, 0);
        const std::string printed = serve.wait_for(
            [](const std::string& out) { return out.find("Recording the flight to") != std::string::npos; });
        ASSERT_NE(printed.find("Recording the flight to " + log + "\n"), std::string::npos)
            << printed << read_file(serve.err);
        // Bounded: 30 s for the panel to write 40 rows (two seconds of flight at 20 frames a second).
        for (int i = 0; i < 3000 && rows_in(log) < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(rows_in(log), 40u);
        const int status = serve.stop(signal);
        if (signal == SIGKILL) {
            EXPECT_EQ(status, 128 + SIGKILL);
        } else {
            EXPECT_EQ(status, 0) << read_file(serve.err);
            EXPECT_NE(read_file(serve.out).find(" rows) to " + log + "\n"), std::string::npos) << read_file(serve.out);
        }
        const corvane::replay::Recording recording = corvane::replay::read_recording_file(log);
        EXPECT_GE(recording.rows, 40u);
        EXPECT_GT(recording.duration(), 1.5);
        EXPECT_EQ(recording.recorded_source, "model, scenario tour");
        const Outcome replay = corvane({"script", "-"}, "replay " + log + "\nadvance 100\ntokens 61\n");
        EXPECT_EQ(replay.status, 0) << replay.err;
        ASSERT_EQ(replay.lines().size(), 1u);
        EXPECT_EQ(replay.lines()[0]["tokens"]["61"], *recording.value_at(61, recording.duration()))
            << "the replay ends on the last whole row";
    }
}

TEST(ServeCommand, RecordingRefusalsStopItWithStatusTwo) {
    TempDir folder;
    const struct {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"serve", "--port", "0", "--record", folder.file("no/such/folder.csv")}, "folder.csv: cannot create"},
        {{"serve", "--port", "0", "--recordings", folder.file("nowhere")}, "--recordings: "},
        {{"serve", "--port", "0", "--still-at", "5", "--record", folder.file("still.csv")}, "--record"},
    };
    for (const auto& c : cases) {
        const Outcome run = corvane(c.arguments);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Serving"), std::string::npos) << c.says;
    }
}

}  // namespace
}  // namespace corvane_test

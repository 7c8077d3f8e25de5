// `corvane serve` as a user runs it: it prints the URL, serves the page and the
// state on loopback, and stops cleanly on SIGTERM and SIGINT; a bad option, layout,
// scenario or address stops it with status 2 before it serves anything.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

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

// Starts corvane serve on a free loopback port, waits (bounded) for its URL line,
// then sends `stop` and waits for it to end.
TEST(ServeCommand, PrintsTheUrlThenStopsCleanlyOnTermAndInt) {
    for (int stop : {SIGTERM, SIGINT}) {
        TempDir folder;
        const std::string out = folder.file("stdout"), err = folder.file("stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words{corvane_binary, "serve", "--port", "0", "--fps", "10"};
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, corvane_binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        std::string printed;
        for (int i = 0; i < 3000 && printed.find('\n') == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            printed = read_file(out);
        }
        EXPECT_EQ(printed.rfind("Serving the panel at http://127.0.0.1:", 0), 0u) << printed << read_file(err);
        EXPECT_NE(printed.find("window 1 (Pedestal) at http://127.0.0.1:"), std::string::npos) << printed;
        kill(pid, stop);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(err);
        EXPECT_NE(read_file(out).find("Stopped."), std::string::npos);
    }
}

}  // namespace
}  // namespace corvane_test

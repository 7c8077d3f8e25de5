// `corvane serve` as a user runs it: it prints the URL, serves the page and the
// state on loopback, and stops cleanly on SIGTERM and SIGINT; a bad option, layout,
// scenario or address stops it with status 2 before it serves anything.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>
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
        {{"serve", "--code", "a b", "--port", "0"}, "--code"},
        {{"serve", "--code", "abc", "--port", "0"}, "--code"},
        // A folder of sounds given must hold every one.
        {{"serve", "--sounds", folder.path().string(), "--port", "0"}, "ten.wav: not found"},
        {{"serve", "--sounds", folder.file("none"), "--port", "0"}, "minimums.wav: not found"},
    };
    for (const auto& c : cases) {
        const Outcome run = corvane(c.arguments);
        EXPECT_EQ(run.status, 2) << c.says << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Serving"), std::string::npos) << c.says;
    }
}

// corvane serve running with its output in files; stopped by a signal.
struct Serving {
    TempDir folder;
    std::string out = folder.file("stdout"), err = folder.file("stderr");
    pid_t pid = 0;

    explicit Serving(std::vector<std::string> words) {
        words.insert(words.begin(), corvane_binary);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, corvane_binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    // What it printed once `until` appears (bounded wait).
    std::string printed(const std::string& until) const {
        std::string text;
        for (int i = 0; i < 3000 && text.find(until) == std::string::npos; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            text = read_file(out);
        }
        return text;
    }
    // Stops it with `signal`; its exit status, or -1 when a signal ended it.
    int stop(int signal) {
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Serving() {
        if (pid) stop(SIGKILL);
    }
};

// Starts corvane serve on a free loopback port, waits (bounded) for its URL line,
// then sends `stop` and waits for it to end.
TEST(ServeCommand, PrintsTheUrlThenStopsCleanlyOnTermAndInt) {
    for (int stop : {SIGTERM, SIGINT}) {
        Serving serving({"serve", "--port", "0", "--fps", "10"});
        ASSERT_NE(serving.pid, 0);
        const std::string printed = serving.printed("\n");
        EXPECT_EQ(printed.rfind("Serving the panel at http://127.0.0.1:", 0), 0u) << printed << read_file(serving.err);
        EXPECT_NE(printed.find("window 1 (Pedestal) at http://127.0.0.1:"), std::string::npos) << printed;
        EXPECT_EQ(serving.stop(stop), 0) << read_file(serving.err);
        EXPECT_NE(read_file(serving.out).find("Stopped."), std::string::npos);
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
        Serving serve({"serve", "--port", "0", "--fps", "20", "--scenario", "tour", "--record", log});
        ASSERT_NE(serve.pid, 0);
        const std::string printed = serve.printed("Recording the flight to " + log + "\n");
        ASSERT_NE(printed.find("Recording the flight to " + log + "\n"), std::string::npos)
            << printed << read_file(serve.err);
        // Bounded: 30 s for the panel to write 40 rows (two seconds of flight at 20 frames a second).
        for (int i = 0; i < 3000 && rows_in(log) < 40; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(rows_in(log), 40u);
        const int status = serve.stop(signal);
        if (signal == SIGKILL) {
            EXPECT_EQ(status, -1) << "ended by the signal";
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

// The status line of a GET from `from` to `to`:port.
std::string status_line(const std::string& from, const std::string& to, int port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &address.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, to.c_str(), &address.sin_addr);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: " + to + ":" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
        if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[256];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) answer.assign(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return answer.substr(0, answer.find('\r'));
}

// Bound beyond loopback (here a second loopback address declared another
// machine's), it makes a code, prints the URL with it and its QR code, and
// serves other machines only with it.
TEST(ServeCommand, BeyondLoopbackItPrintsThePairingUrlAndItsQrCode) {
    Serving serving({"serve", "--bind", "127.0.0.2", "--treat-as-remote", "127.0.0.2", "--port", "0", "--fps", "10"});
    ASSERT_NE(serving.pid, 0);
    const std::string printed = serving.printed("/?code=");
    const std::regex url_line(R"(\n  http://127\.0\.0\.2:([0-9]+)/\?code=([a-z2-9]{10})\n)");
    std::smatch url;
    ASSERT_TRUE(std::regex_search(printed, url, url_line)) << printed << read_file(serving.err);
    EXPECT_NE(printed.find("Other machines open the panel with the pairing code " + url[2].str() + " at:"),
              std::string::npos)
        << printed;
    // The QR code: square lines of half blocks (two rows of modules each), at least version 2's 25 modules
    // and the margins.
    const std::string qr = serving.printed("\u2580\n");  // the last line: the bottom margin's row alone
    std::vector<std::string> lines;
    for (std::size_t at = qr.find("\u2588"); at != std::string::npos && at < qr.size();) {
        const auto end = qr.find('\n', at);
        if (end == std::string::npos) break;
        lines.push_back(qr.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(lines.size(), 14u) << qr;
    auto characters = [](const std::string& line) {  // UTF-8: a block is three bytes, a blank one
        return std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
    };
    const auto side = static_cast<std::size_t>(characters(lines.front()));
    for (const auto& line : lines) EXPECT_EQ(static_cast<std::size_t>(characters(line)), side) << qr;
    EXPECT_EQ(side, 2 * lines.size() - side % 2) << "a square of modules";
    const int port = std::stoi(url[1]);
    EXPECT_EQ(status_line("127.0.0.2", "127.0.0.2", port, "/api/windows"), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(status_line("127.0.0.2", "127.0.0.2", port, "/api/windows?code=" + url[2].str()), "HTTP/1.1 200 OK");
    EXPECT_EQ(serving.stop(SIGTERM), 0) << read_file(serving.err);
}

}  // namespace
}  // namespace corvane_test

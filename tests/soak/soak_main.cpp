// corvane_soak: soaks every module in a folder (or the ones named), each in a
// child process of its own so that a crash counts as a fault and the others
// still run, then prints the frames run and the faults found.
//
//   corvane_soak [--modules DIR] [--frames N] [--seed S] [MODULE...]
//
// N frames in all (default 10000), shared evenly between the modules. Exit
// status 0 when no module faulted, 1 when one did, 2 for a usage error.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "soak.hpp"

namespace {
// Accepts only a whole decimal count: empty text, trailing characters, values past the 64-bit
// range and a leading minus are refused, and `value` keeps its old contents on failure. The minus
// check matters because strtoull would read "-1" as the largest value.
bool parse_count(const char* text, uint64_t& value) {
    char* end = nullptr;
    // strtoull sets ERANGE on overflow but never clears errno, so it is reset first.
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (!*text || *end || errno == ERANGE || text[0] == '-') return false;
    value = parsed;
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::string folder = CORVANE_GAUGES_DIR;
    uint64_t frames = 10000, seed = 1;
    std::vector<std::string> modules;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        // An option given as the last word has no value; it then falls through to the "--" branch
        // and gets the usage error.
        bool has_value = i + 1 < argc;
        if (word == "--modules" && has_value) {
            folder = argv[++i];
        } else if (word == "--frames" && has_value) {
            if (!parse_count(argv[++i], frames)) return std::fprintf(stderr, "corvane_soak: bad --frames\n"), 2;
        } else if (word == "--seed" && has_value) {
            if (!parse_count(argv[++i], seed)) return std::fprintf(stderr, "corvane_soak: bad --seed\n"), 2;
        } else if (word.rfind("--", 0) == 0) {
            std::fprintf(stderr, "usage: corvane_soak [--modules DIR] [--frames N] [--seed S] [MODULE...]\n");
            return 2;
        } else {
            modules.push_back(word);
        }
    }
    // With no module names given, every module found in the folder is soaked.
    if (modules.empty()) modules = soak::discover_modules(folder);
    if (modules.empty()) return std::fprintf(stderr, "corvane_soak: no modules in %s\n", folder.c_str()), 2;

    const auto start = std::chrono::steady_clock::now();
    uint64_t total_frames = 0, total_faults = 0;
    for (size_t m = 0; m < modules.size(); ++m) {
        const std::string& module = modules[m];
        // The first `frames % count` modules each get one extra frame. For example, 10 frames over
        // 3 modules gives 4, 3 and 3.
        uint64_t share = frames / modules.size() + (m < frames % modules.size() ? 1 : 0);
        // Gives each module its own seed from the one seed, and this seed is printed with any
        // death.
        uint64_t module_seed = seed * 1000003 + m;
        int channel[2];
        if (pipe(channel) != 0) return std::perror("pipe"), 1;
        // Flushes before the fork so output still buffered is not written twice, once by each
        // process.
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            close(channel[0]);
            soak::Report report = soak::run(folder, module, module_seed, share);
            for (const std::string& fault : report.faults) std::fprintf(stderr, "  fault: %s\n", fault.c_str());
            std::fflush(nullptr);
            uint64_t counts[2] = {report.frames, report.fault_count};
            // The child sends its frame and fault counts through the pipe. It leaves through
            // _exit, with status 3 if the write fell short.
            if (write(channel[1], counts, sizeof counts) != sizeof counts) _exit(3);
            _exit(0);
        }
        // The parent must close its write end; otherwise the read below would never see end of
        // file when the child dies without writing.
        close(channel[1]);
        uint64_t counts[2] = {0, 0};
        // A crashed child leaves a short or empty read, so `reported` stays false.
        bool reported = read(channel[0], counts, sizeof counts) == sizeof counts;
        close(channel[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A signal, a nonzero exit or a missing report adds one fault on top of whatever the child
        // counted.
        bool died = !(WIFEXITED(status) && WEXITSTATUS(status) == 0) || !reported;
        if (died) {
            counts[1] += 1;
            if (WIFSIGNALED(status))
                std::fprintf(stderr, "  fault: %s (seed %llu) died: signal %s\n", module.c_str(),
                             static_cast<unsigned long long>(module_seed), sigabbrev_np(WTERMSIG(status)));
            else
                std::fprintf(stderr, "  fault: %s (seed %llu) died: exit status %d\n", module.c_str(),
                             static_cast<unsigned long long>(module_seed), WEXITSTATUS(status));
        }
        std::printf("%-24s %10llu frames %4llu faults\n", module.c_str(), static_cast<unsigned long long>(counts[0]),
                    static_cast<unsigned long long>(counts[1]));
        std::fflush(stdout);
        total_frames += counts[0];
        total_faults += counts[1];
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak: %llu frames over %zu modules, %llu faults, %.1f s (seed %llu)\n",
                static_cast<unsigned long long>(total_frames), modules.size(),
                static_cast<unsigned long long>(total_faults), seconds, static_cast<unsigned long long>(seed));
    // Exits with 1 if any module faulted, counting deaths.
    return total_faults == 0 ? 0 : 1;
}

// Runs the corvane program as a user does, with its output captured.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support.hpp"

extern char** environ;

namespace corvane_test {

// Outcome holds what one run left behind: how the child ended and all the text it wrote to
// standard output and standard error.
struct Outcome {
    // A child killed by a signal gets 128 plus the signal number, the way a shell reports it; for
    // example, SIGKILL (9) gives 137.
    int status = -1;  // exit status, or 128 + signal
    std::string out, err;

    // Standard output is read as one JSON document per line, and empty lines are skipped; a line
    // that is not valid JSON makes nlohmann::json::parse throw.
    std::vector<nlohmann::json> lines() const {
        std::vector<nlohmann::json> parsed;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) parsed.push_back(nlohmann::json::parse(line));
        return parsed;
    }
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs corvane with `arguments`, `input` on its standard input.
inline Outcome corvane(const std::vector<std::string>& arguments, const std::string& input = "") {
    TempDir folder;
    // The three streams go through files in the temporary folder rather than through pipes, so the
    // child can write any amount without blocking while the parent waits for it.
    const std::string in = folder.write("stdin", input), out = folder.file("stdout"), err = folder.file("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The binary path comes first as argv[0], then the caller's arguments; the null pointer pushed
    // after them ends the array as posix_spawn requires.
    std::vector<std::string> words{corvane_binary};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into words, so words must stay alive until posix_spawn returns.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Outcome run;
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, corvane_binary.c_str(), &actions, nullptr, argv.data(), environ);
    // The actions are destroyed before the failure check, so they are released whether or not the
    // spawn succeeded.
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot run " + corvane_binary);
    int status = 0;
    // The parent blocks until the child ends; only then are the output files complete enough to
    // read.
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

}  // namespace corvane_test

// The two real logs of the repository's samples/, for the tests that play
// them; CORVANE_REALDATA names another folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace corvane_test {

inline std::filesystem::path realdata_folder(const std::filesystem::path& repository) {
    if (const char* named = std::getenv("CORVANE_REALDATA")) return named;
    return repository / "samples";
}

// The G1000 flight of an SR22T and the simulator log of a twin.
struct RealLogs {
    std::string g1000, simulator;
};
inline RealLogs real_logs(const std::filesystem::path& repository) {
    const std::filesystem::path folder = realdata_folder(repository);
    return {(folder / "g1000_sr22t_LFQA-LFAQ_2022-04-17.csv").string(),
            (folder / "fsx_twin_takeoff_fslogger.csv").string()};
}

}  // namespace corvane_test

// The soak: one module driven for many frames by a seeded random mix of what
// a panel can do to it, through the real host and renderer. Every token the
// module reads gets random, boundary, NaN, infinite and huge values; presses,
// holds and drags land on its hot spots and outside them; its named
// variables are written; it is killed and reloaded; it is rendered at random
// scales and lighting. A fault is anything the host reports or any broken
// invariant of what it shows; crashes and undefined behaviour are the
// sanitizers' to catch.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace soak {

struct Report {
    uint64_t frames = 0;
    std::vector<std::string> faults;  // the first few, each with the seed and frame
    uint64_t fault_count = 0;
};

// The modules (*.gau) in a folder, by module name, sorted.
std::vector<std::string> discover_modules(const std::filesystem::path& folder);

// Soaks `module` from `folder` for `frames` frames with `seed`.
Report run(const std::string& folder, const std::string& module, uint64_t seed, uint64_t frames);

}  // namespace soak

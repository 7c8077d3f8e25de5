// A temporary folder for a test, removed with everything in it when the test
// is done; for the tests that need no host too.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvane_test {

// A folder that lives as long as the object; declare it before any host that
// loads modules from it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Copies `from` into the folder as `name` (a file of its own, not a link).
    std::string copy(const std::string& from, const std::string& name) const {
        std::filesystem::copy_file(from, path_ / name);
        return file(name);
    }
    std::string write(const std::string& name, const std::string& contents) const {
        std::ofstream(path_ / name, std::ios::binary) << contents;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

}  // namespace corvane_test

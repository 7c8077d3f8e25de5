// Reading a module file as the loader sees it: a named section's bytes, the
// symbols its dynamic symbol table defines, the libraries it needs.
//
// The reader trusts nothing in the file: the magic is checked before the rest
// is read, the file's size is bounded, and every offset and size is checked
// against the file without overflow. A refusal says what is wrong and where
// (which header, at which byte offset).
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host {

struct ElfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Limits on module files, generous for real modules.
inline constexpr uint64_t max_module_file_bytes = 256ull << 20;  // 256 MiB

class ElfFile {
public:
    // Throws ElfError with the reason when `path` is not a readable 64-bit
    // little-endian x86-64 ELF shared library of at most
    // max_module_file_bytes.
    explicit ElfFile(const std::string& path);
    // The same checks on bytes already in memory.
    static ElfFile from_bytes(std::vector<unsigned char> bytes);

    // The section's bytes; nullopt when there is no section of that name.
    // Throws ElfError when the section exists but lies outside the file.
    std::optional<std::vector<unsigned char>> section(const std::string& name) const;
    // Global symbols the file defines (exports) in its dynamic symbol table.
    std::vector<std::string> exported_symbols() const;
    // DT_NEEDED entries.
    std::vector<std::string> needed_libraries() const;

private:
    ElfFile() = default;
    void check_headers() const;
    std::vector<unsigned char> bytes_;
};

}  // namespace host

// Writes damaged module files, one per way a file can be wrong, for the
// loader's refusal tests:
//
//   make_malformed GOOD.gau NO_EXPORTS.gau OUT_DIR
//
// GOOD is a small valid module with a resource section; NO_EXPORTS a shared
// library that exports neither Linkage nor ImportTable. Each damage is a few
// bytes changed in a copy of GOOD (or a file made from nothing); the table
// below names each file and what was done to it.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

template <class T>
T get(const Bytes& bytes, uint64_t offset) {
    if (offset + sizeof(T) > bytes.size()) throw std::runtime_error("the good module is not as expected");
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

template <class T>
void put(Bytes& bytes, uint64_t offset, const T& value) {
    if (offset + sizeof(T) > bytes.size()) throw std::runtime_error("the good module is not as expected");
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

void put_big_endian(Bytes& bytes, uint64_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + static_cast<uint64_t>(i)) = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Where the section named `name` has its header.
uint64_t section_header_offset(const Bytes& elf, const std::string& name) {
    auto ehdr = get<Elf64_Ehdr>(elf, 0);
    auto names = get<Elf64_Shdr>(elf, ehdr.e_shoff + uint64_t{ehdr.e_shstrndx} * sizeof(Elf64_Shdr));
    for (uint64_t i = 0; i < ehdr.e_shnum; ++i) {
        uint64_t at = ehdr.e_shoff + i * sizeof(Elf64_Shdr);
        auto header = get<Elf64_Shdr>(elf, at);
        const char* text = reinterpret_cast<const char*>(elf.data() + names.sh_offset + header.sh_name);
        if (name == text) return at;
    }
    throw std::runtime_error("the good module has no " + name + " section");
}

// The file offset of the first bitmap's table entry and of its PNG.
struct FirstBitmap {
    uint64_t entry, png;
};
FirstBitmap first_bitmap(const Bytes& elf) {
    auto section = get<Elf64_Shdr>(elf, section_header_offset(elf, ".corvane_resources"));
    uint64_t entry = section.sh_offset + 12;  // magic, version, count
    return {entry, section.sh_offset + get<uint32_t>(elf, entry + 12)};
}

struct Damage {
    const char* file;
    std::function<void(const Bytes& good, const fs::path& out)> make;
};

void changed(const Bytes& good, const fs::path& out, const std::function<void(Bytes&)>& change) {
    Bytes copy = good;
    change(copy);
    write_file(out, copy);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_malformed GOOD.gau NO_EXPORTS.gau OUT_DIR\n");
        return 2;
    }
    try {
        const Bytes good = read_file(argv[1]), no_exports = read_file(argv[2]);
        const fs::path dir = argv[3];
        fs::create_directories(dir);
        const Damage damages[] = {
            {"truncated.gau",
             [](const Bytes& g, const fs::path& out) {
                 write_file(out, Bytes(g.begin(), g.begin() + static_cast<std::ptrdiff_t>(g.size() / 2)));
             }},
            {"bad_elf_header.gau",
             [](const Bytes& g, const fs::path& out) {
                 changed(g, out, [](Bytes& b) { put<uint16_t>(b, offsetof(Elf64_Ehdr, e_phentsize), 7); });
             }},
            {"bad_program_headers.gau",
             [](const Bytes& g, const fs::path& out) {
                 changed(g, out, [](Bytes& b) {
                     auto ehdr = get<Elf64_Ehdr>(b, 0);
                     for (uint64_t i = 0; i < ehdr.e_phnum; ++i) {
                         uint64_t at = ehdr.e_phoff + i * sizeof(Elf64_Phdr);
                         if (get<Elf64_Phdr>(b, at).p_type != PT_LOAD) continue;
                         put<uint64_t>(b, at + offsetof(Elf64_Phdr, p_offset), UINT64_MAX - 0xFFF);
                         return;
                     }
                 });
             }},
            {"wrapped_section_offset.gau",
             [](const Bytes& g, const fs::path& out) {
                 changed(g, out, [](Bytes& b) {
                     put<uint64_t>(b, section_header_offset(b, ".corvane_resources") + offsetof(Elf64_Shdr, sh_offset),
                                   UINT64_MAX - 15);
                 });
             }},
            {"bad_dynamic.gau",
             [](const Bytes& g, const fs::path& out) {
                 // The loader reads the symbol and string tables at addresses
                 // the dynamic section gives: point them far outside the file.
                 changed(g, out, [](Bytes& b) {
                     auto dynamic = get<Elf64_Shdr>(b, section_header_offset(b, ".dynamic"));
                     for (uint64_t at = dynamic.sh_offset;
                          at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
                         auto entry = get<Elf64_Dyn>(b, at);
                         if (entry.d_tag == DT_SYMTAB || entry.d_tag == DT_STRTAB || entry.d_tag == DT_GNU_HASH ||
                             entry.d_tag == DT_HASH || entry.d_tag == DT_RELA)
                             put<uint64_t>(b, at + offsetof(Elf64_Dyn, d_un), 0x7FFF00000000ull);
                     }
                 });
             }},
            {"corrupt_png.gau",
             [](const Bytes& g, const fs::path& out) {
                 changed(g, out, [](Bytes& b) {
                     uint64_t png = first_bitmap(b).png;
                     for (uint64_t i = 33; i < 33 + 24; ++i) b.at(png + i) ^= 0x5A;  // the image data after IHDR
                 });
             }},
            {"bitmap_bomb.gau",
             [](const Bytes& g, const fs::path& out) {
                 // A bitmap that says it is 40000 x 40000, in its table entry
                 // and in its PNG header: 1.6 GB once decoded.
                 changed(g, out, [](Bytes& b) {
                     FirstBitmap first = first_bitmap(b);
                     put<uint32_t>(b, first.entry + 4, 40000);
                     put<uint32_t>(b, first.entry + 8, 40000);
                     put_big_endian(b, first.png + 16, 40000);
                     put_big_endian(b, first.png + 20, 40000);
                 });
             }},
            {"no_exports.gau", [&no_exports](const Bytes&, const fs::path& out) { write_file(out, no_exports); }},
            {"other_machine.gau",
             [](const Bytes& g, const fs::path& out) {
                 changed(g, out, [](Bytes& b) { put<uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), EM_AARCH64); });
             }},
            {"text_file.gau",
             [](const Bytes&, const fs::path& out) {
                 const std::string text = "This is not a gauge module.\n";
                 write_file(out, Bytes(text.begin(), text.end()));
             }},
            {"directory.gau", [](const Bytes&, const fs::path& out) { fs::create_directories(out); }},
            {"huge_sparse.gau",
             [](const Bytes& g, const fs::path& out) {
                 // The good module's bytes, then a hole up to 1 GiB: no disk
                 // space used, but far more than a module may be.
                 write_file(out, g);
                 if (truncate(out.c_str(), 1ll << 30) != 0) throw std::runtime_error("cannot extend " + out.string());
             }},
        };
        for (const Damage& damage : damages) {
            fs::path out = dir / damage.file;
            std::error_code ignored;
            fs::remove_all(out, ignored);
            damage.make(good, out);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_malformed: %s\n", error.what());
        return 1;
    }
    return 0;
}

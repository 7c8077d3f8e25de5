// Sections: bounded reads, the file and its headers, sections, symbols.
#include "host/elf_file.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

// ---- Bounded reads -----------------------------------------------------------

namespace {
std::string describe_size(uint64_t bytes) {
    char text[48];
    if (bytes >= (1ull << 30))
        std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / static_cast<double>(1ull << 30));
    else if (bytes >= (1ull << 20))
        std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / static_cast<double>(1ull << 20));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

// True when [offset, offset + size) lies inside a file of `file_size` bytes;
// never overflows.
bool inside(uint64_t offset, uint64_t size, uint64_t file_size) {
    // The first test keeps file_size - offset from wrapping below zero. With a 100-byte file,
    // offset 90 and size 20 fail because 20 > 10, while offset 100 with size 0 passes as an empty
    // range at the end.
    return offset <= file_size && size <= file_size - offset;
}

// Copies a T out of the buffer at `offset` after a bounds check. The throw names `what` and the
// file size, so a cut file reports which header ran past the end.
template <class T>
T read_at(const std::vector<unsigned char>& bytes, uint64_t offset, const std::string& what) {
    if (!inside(offset, sizeof(T), bytes.size()))
        throw ElfError("truncated: " + what + " at byte offset " + std::to_string(offset) +
                       " lies past the end of the " + std::to_string(bytes.size()) + "-byte file");
    // memcpy into a local, rather than a cast pointer, reads the header whatever the alignment of
    // `offset` in the buffer.
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

Elf64_Ehdr elf_header(const std::vector<unsigned char>& bytes) {
    return read_at<Elf64_Ehdr>(bytes, 0, "the ELF header");
}

// Every section header is parsed afresh from the bytes on each call, and the result is a copy that
// callers may index freely.
std::vector<Elf64_Shdr> read_sections(const std::vector<unsigned char>& bytes) {
    Elf64_Ehdr ehdr = elf_header(bytes);
    std::vector<Elf64_Shdr> headers;
    // A file with no section headers yields an empty list, so the callers below find no tables and
    // return nothing.
    if (ehdr.e_shnum == 0) return headers;
    if (ehdr.e_shentsize != sizeof(Elf64_Shdr))
        throw ElfError("bad ELF header: section header size " + std::to_string(ehdr.e_shentsize) + " (expected " +
                       std::to_string(sizeof(Elf64_Shdr)) + ")");
    // Each header goes through read_at, so a table that runs past the end throws and names the
    // first index that does not fit.
    for (uint64_t i = 0; i < ehdr.e_shnum; ++i)
        headers.push_back(
            read_at<Elf64_Shdr>(bytes, ehdr.e_shoff + i * sizeof(Elf64_Shdr), "section header " + std::to_string(i)));
    return headers;
}

// Returns the first header of the type, as a pointer into `headers`, which must outlive its use.
const Elf64_Shdr* find_type(const std::vector<Elf64_Shdr>& headers, uint32_t type) {
    for (const auto& header : headers)
        if (header.sh_type == type) return &header;
    return nullptr;
}

// Both the table and the index are checked before any byte is touched. A string with no terminator
// ends at the table's end rather than running on into the rest of the file.
std::string string_at(const std::vector<unsigned char>& bytes, const Elf64_Shdr& table, uint64_t index,
                      const char* table_name) {
    if (!inside(table.sh_offset, table.sh_size, bytes.size()))
        throw ElfError(std::string("the ") + table_name + " string table lies outside the file (offset " +
                       std::to_string(table.sh_offset) + ", size " + std::to_string(table.sh_size) + ")");
    if (index >= table.sh_size)
        throw ElfError(std::string("bad string index ") + std::to_string(index) + " in the " + table_name +
                       " string table of " + std::to_string(table.sh_size) + " bytes");
    const char* begin = reinterpret_cast<const char*>(bytes.data() + table.sh_offset + index);
    // strnlen's bound is the bytes left in the table. For a 16-byte table and index 10, at most 6
    // characters are taken.
    return std::string(begin, strnlen(begin, table.sh_size - index));
}

// The entries of a table section, each checked to lie in the file.
template <class Entry>
uint64_t entry_count(const std::vector<unsigned char>& bytes, const Elf64_Shdr& table, const char* name) {
    if (!inside(table.sh_offset, table.sh_size, bytes.size()))
        throw ElfError(std::string("the ") + name + " section lies outside the file (offset " +
                       std::to_string(table.sh_offset) + ", size " + std::to_string(table.sh_size) + ", file " +
                       std::to_string(bytes.size()) + " bytes)");
    // A trailing partial entry is dropped: a 50-byte table of 24-byte entries counts 2.
    return table.sh_size / sizeof(Entry);
}
}  // namespace

// ---- The file and its headers --------------------------------------------------

ElfFile::ElfFile(const std::string& path) {
    // O_CLOEXEC keeps the descriptor out of any child process started while the file is open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ElfError(std::string("cannot open the file: ") + std::strerror(errno));
    // Closes the descriptor on every exit path, including each throw below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw ElfError(std::string("cannot read the file: ") + std::strerror(errno));
    // The directory case is tested first to give it its own message; sockets, devices and pipes
    // fall to the next test.
    if (S_ISDIR(info.st_mode)) throw ElfError("it is a directory, not a module file");
    if (!S_ISREG(info.st_mode)) throw ElfError("it is not a regular file");

    // The magic first: a large file that is not a module is never read whole.
    unsigned char magic[SELFMAG] = {};
    // Checking the magic with a short pread means the size check and the full read below happen
    // only for ELF files.
    ssize_t got = ::pread(fd, magic, SELFMAG, 0);
    if (got != SELFMAG || std::memcmp(magic, ELFMAG, SELFMAG) != 0)
        throw ElfError("not a shared library (no ELF header)");
    // The size comes from fstat. If the file shrinks before it is read, the read loop throws
    // instead of leaving zeros.
    auto size = static_cast<uint64_t>(info.st_size);
    if (size > max_module_file_bytes)
        throw ElfError("the file is " + describe_size(size) + "; a module file is at most " +
                       describe_size(max_module_file_bytes));
    bytes_.resize(size);
    // pread may return fewer bytes than asked, so the loop resumes from `done` until the whole
    // size is in.
    for (uint64_t done = 0; done < size;) {
        ssize_t part = ::pread(fd, bytes_.data() + done, size - done, static_cast<off_t>(done));
        // A read interrupted by a signal is retried at the same offset.
        if (part < 0 && errno == EINTR) continue;
        // A return of 0 before `done` reaches the size means the file ended early.
        if (part <= 0) throw ElfError("cannot read the file at byte offset " + std::to_string(done));
        done += static_cast<uint64_t>(part);
    }
    // Header checks run only once the bytes are complete, so every offset is judged against the
    // real length.
    check_headers();
}

// For bytes already in memory: the size limit applies as for a file, but the regular-file and
// directory tests have nothing to test.
ElfFile ElfFile::from_bytes(std::vector<unsigned char> bytes) {
    if (bytes.size() > max_module_file_bytes)
        throw ElfError("the file is " + describe_size(bytes.size()) + "; a module file is at most " +
                       describe_size(max_module_file_bytes));
    ElfFile file;
    file.bytes_ = std::move(bytes);
    file.check_headers();
    return file;
}

// The identity, the machine, and every program and section header within the
// file, so the system loader is not handed offsets that point elsewhere.
void ElfFile::check_headers() const {
    // The magic is tested again here because from_bytes reaches this function without the
    // constructor's pread check.
    if (bytes_.size() < SELFMAG || std::memcmp(bytes_.data(), ELFMAG, SELFMAG) != 0)
        throw ElfError("not a shared library (no ELF header)");
    // This gives a clearer message than the one read_at would throw for the same short buffer.
    if (bytes_.size() < sizeof(Elf64_Ehdr))
        throw ElfError("truncated: the " + std::to_string(bytes_.size()) +
                       "-byte file is shorter than an ELF header (" + std::to_string(sizeof(Elf64_Ehdr)) + " bytes)");
    // Class and byte order come before any multi-byte field, since the fields below are read as
    // 64-bit little-endian values.
    if (bytes_[EI_CLASS] != ELFCLASS64 || bytes_[EI_DATA] != ELFDATA2LSB)
        throw ElfError("not a 64-bit little-endian shared library");
    Elf64_Ehdr ehdr = elf_header(bytes_);
    if (ehdr.e_machine != EM_X86_64)
        throw ElfError("built for another machine (ELF machine " + std::to_string(ehdr.e_machine) +
                       "), not for x86-64");
    if (ehdr.e_type != ET_DYN) throw ElfError("not a shared library (ELF type " + std::to_string(ehdr.e_type) + ")");
    // The name-table index is only meaningful when there are sections; section() repeats the test
    // against the parsed list.
    if (ehdr.e_shnum != 0 && ehdr.e_shstrndx >= ehdr.e_shnum)
        throw ElfError("bad ELF header: section name table index " + std::to_string(ehdr.e_shstrndx) + " of " +
                       std::to_string(ehdr.e_shnum) + " sections");
    // The result is discarded; the call only throws when a header lies outside the file.
    read_sections(bytes_);  // the section headers sit at the end: a cut file shows here first
    if (ehdr.e_phnum == 0) throw ElfError("bad program headers: the file has none");
    if (ehdr.e_phentsize != sizeof(Elf64_Phdr))
        throw ElfError("bad ELF header: program header size " + std::to_string(ehdr.e_phentsize) + " (expected " +
                       std::to_string(sizeof(Elf64_Phdr)) + ")");
    for (uint64_t i = 0; i < ehdr.e_phnum; ++i) {
        const std::string what = "program header " + std::to_string(i);
        auto phdr = read_at<Elf64_Phdr>(bytes_, ehdr.e_phoff + i * sizeof(Elf64_Phdr), what);
        // Only segments the loader maps or reads for dynamic linking are range-checked; notes and
        // other kinds pass unchecked.
        if (phdr.p_type != PT_LOAD && phdr.p_type != PT_DYNAMIC) continue;
        if (!inside(phdr.p_offset, phdr.p_filesz, bytes_.size()))
            throw ElfError("bad program headers: " + what + " maps bytes " + std::to_string(phdr.p_offset) + " + " +
                           std::to_string(phdr.p_filesz) + ", outside the " + std::to_string(bytes_.size()) +
                           "-byte file");
        // A segment cannot carry more file bytes than it occupies in memory.
        if (phdr.p_filesz > phdr.p_memsz)
            throw ElfError("bad program headers: " + what + " holds more file bytes than memory bytes");
    }
}

// ---- Sections and symbols ------------------------------------------------------

std::optional<std::vector<unsigned char>> ElfFile::section(const std::string& name) const {
    // Each lookup re-reads the headers; nothing is cached between calls.
    Elf64_Ehdr ehdr = elf_header(bytes_);
    std::vector<Elf64_Shdr> sections = read_sections(bytes_);
    // Returns nothing when there is no section-name table, which includes a file with no sections
    // at all.
    if (ehdr.e_shstrndx >= sections.size()) return std::nullopt;
    const Elf64_Shdr& names = sections[ehdr.e_shstrndx];
    for (size_t i = 0; i < sections.size(); ++i) {
        const Elf64_Shdr& header = sections[i];
        // Names are compared exactly, and the first section whose name matches is the one used.
        if (string_at(bytes_, names, header.sh_name, "section name") != name) continue;
        // A matching section with no file bytes, such as one of type SHT_NOBITS, is an error
        // rather than an empty result.
        if (header.sh_type == SHT_NOBITS) throw ElfError("its " + name + " section holds no bytes in the file");
        if (!inside(header.sh_offset, header.sh_size, bytes_.size()))
            throw ElfError("its " + name + " section (section " + std::to_string(i) +
                           ") lies outside the file: offset " + std::to_string(header.sh_offset) + ", size " +
                           std::to_string(header.sh_size) + ", file " + std::to_string(bytes_.size()) + " bytes");
        // The returned vector is a copy of the section's bytes, independent of this object.
        auto begin = bytes_.begin() + static_cast<std::ptrdiff_t>(header.sh_offset);
        return std::vector<unsigned char>(begin, begin + static_cast<std::ptrdiff_t>(header.sh_size));
    }
    return std::nullopt;
}

// Only the first SHT_DYNSYM section is read, and its sh_link names the string table for the symbol
// names.
std::vector<std::string> ElfFile::exported_symbols() const {
    std::vector<Elf64_Shdr> sections = read_sections(bytes_);
    std::vector<std::string> names;
    const Elf64_Shdr* dynsym = find_type(sections, SHT_DYNSYM);
    // With no dynamic symbol table, or a link past the last section, the list is empty rather than
    // an error.
    if (!dynsym || dynsym->sh_link >= sections.size()) return names;
    const Elf64_Shdr& strings = sections[dynsym->sh_link];
    uint64_t count = entry_count<Elf64_Sym>(bytes_, *dynsym, "dynamic symbol");
    for (uint64_t i = 0; i < count; ++i) {
        auto symbol = read_at<Elf64_Sym>(bytes_, dynsym->sh_offset + i * sizeof(Elf64_Sym),
                                         "dynamic symbol " + std::to_string(i));
        int binding = ELF64_ST_BIND(symbol.st_info);
        // Undefined symbols are references to other libraries, so they are skipped, as is the null
        // symbol at index 0. Local symbols are skipped too, so only defined global and weak names
        // remain, in table order, duplicates kept.
        if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
        names.push_back(string_at(bytes_, strings, symbol.st_name, "dynamic symbol"));
    }
    return names;
}

// Gives the DT_NEEDED names in the order they appear in the dynamic section.
std::vector<std::string> ElfFile::needed_libraries() const {
    std::vector<Elf64_Shdr> sections = read_sections(bytes_);
    std::vector<std::string> needed;
    const Elf64_Shdr* dynamic = find_type(sections, SHT_DYNAMIC);
    if (!dynamic || dynamic->sh_link >= sections.size()) return needed;
    const Elf64_Shdr& strings = sections[dynamic->sh_link];
    uint64_t count = entry_count<Elf64_Dyn>(bytes_, *dynamic, "dynamic");
    for (uint64_t i = 0; i < count; ++i) {
        auto entry = read_at<Elf64_Dyn>(bytes_, dynamic->sh_offset + i * sizeof(Elf64_Dyn),
                                        "dynamic entry " + std::to_string(i));
        // DT_NULL ends the dynamic array; any entries after it are not read.
        if (entry.d_tag == DT_NULL) break;
        // d_val is an offset into the string table that the dynamic section's sh_link names.
        if (entry.d_tag == DT_NEEDED) needed.push_back(string_at(bytes_, strings, entry.d_un.d_val, "dynamic"));
    }
    return needed;
}

}  // namespace host

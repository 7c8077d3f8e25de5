// Inputs made to hurt the host: damaged module files, modules that crash
// while loading, names that are not UTF-8 or too long, extreme drawing
// values, floods of key events and repeats, and command lines with special
// characters. Each must end in a clear refusal or a sound result, never a
// crash, an escaped exception or a false success.
//
// Sections: the module reader on synthetic bytes, damaged module files, the
// load check in a child process, names, drawing values, bounds, the command
// line.
#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "host/elf_file.hpp"
#include "host/json_output.hpp"
#include "host/render.hpp"
#include "host/resource_format.hpp"
#include "host/resources.hpp"
#include "host/script.hpp"
#include "run_corvane.hpp"
#include "support.hpp"

namespace corvane_test {
namespace {
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Bytes = std::vector<unsigned char>;

// ---- The module reader on synthetic bytes -----------------------------------------

// A bare x86-64 shared-library header with one program header right after it.
Bytes elf_header_only() {
    // Header plus one program header: 64 + 56 = 120 bytes, zero-filled, which is the "120-byte
    // file" the expected messages below name.
    Bytes bytes(sizeof(Elf64_Ehdr) + sizeof(Elf64_Phdr), 0);
    Elf64_Ehdr ehdr{};
    std::memcpy(ehdr.e_ident, ELFMAG, SELFMAG);
    ehdr.e_ident[EI_CLASS] = ELFCLASS64;
    ehdr.e_ident[EI_DATA] = ELFDATA2LSB;
    ehdr.e_type = ET_DYN;
    ehdr.e_machine = EM_X86_64;
    // The program header table starts right after the 64-byte ELF header, at the only spot where
    // it fits inside the 120 bytes.
    ehdr.e_phoff = sizeof(Elf64_Ehdr);
    ehdr.e_phnum = 1;
    ehdr.e_phentsize = sizeof(Elf64_Phdr);
    // e_shnum stays 0, so the valid file has no section headers; the entry size is filled in for
    // the cases that add some.
    ehdr.e_shentsize = sizeof(Elf64_Shdr);
    std::memcpy(bytes.data(), &ehdr, sizeof ehdr);
    Elf64_Phdr phdr{};
    phdr.p_type = PT_LOAD;
    // The single load segment has p_offset 0 and covers all 120 bytes, so the undamaged file maps
    // exactly itself.
    phdr.p_filesz = phdr.p_memsz = bytes.size();
    std::memcpy(bytes.data() + sizeof ehdr, &phdr, sizeof phdr);
    return bytes;
}

// Writes the raw bytes of value at offset in host byte order, which matches ELFDATA2LSB on a
// little-endian host; offset plus sizeof(T) must lie inside bytes.
template <class T>
void put(Bytes& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

TEST(ModuleReader, RefusesHeadersThatPointOutsideTheFileWithoutOverflow) {
    // An empty message marks the one case that must be accepted; every other case must throw a
    // message containing its text.
    struct Case {
        const char* name;
        void (*damage)(Bytes&);
        const char* message;
    };
    const Case cases[] = {
        {"valid", [](Bytes&) {}, ""},
        {"cut inside the header", [](Bytes& b) { b.resize(20); }, "shorter than an ELF header"},
        {"32-bit", [](Bytes& b) { b[EI_CLASS] = ELFCLASS32; }, "not a 64-bit little-endian shared library"},
        {"another machine", [](Bytes& b) { put<uint16_t>(b, offsetof(Elf64_Ehdr, e_machine), EM_AARCH64); },
         "built for another machine (ELF machine 183)"},
        {"an executable", [](Bytes& b) { put<uint16_t>(b, offsetof(Elf64_Ehdr, e_type), ET_EXEC); },
         "not a shared library (ELF type 2)"},
        {"section headers that wrap",
         [](Bytes& b) {
             // UINT64_MAX - 8 = 18446744073709551607; adding any table size to it wraps past 2^64,
             // so the check must not compute offset + size naively.
             put<uint64_t>(b, offsetof(Elf64_Ehdr, e_shoff), UINT64_MAX - 8);
             // Two section headers give the reader an entry to place at the wrapped offset.
             put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shnum), 2);
         },
         "truncated: section header 0 at byte offset 18446744073709551607 lies past the end of the 120-byte file"},
        {"a program header that wraps",
         [](Bytes& b) { put<uint64_t>(b, sizeof(Elf64_Ehdr) + offsetof(Elf64_Phdr, p_offset), UINT64_MAX - 8); },
         "bad program headers: program header 0 maps bytes 18446744073709551607 + 120, outside the 120-byte file"},
        {"program headers past the end", [](Bytes& b) { put<uint64_t>(b, offsetof(Elf64_Ehdr, e_phoff), 4096); },
         "truncated: program header 0 at byte offset 4096"},
        {"a name table index past the sections",
         [](Bytes& b) {
             // One section with a name-table index of 5 makes the index out of range (5 of 1).
             put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shnum), 1);
             put<uint16_t>(b, offsetof(Elf64_Ehdr, e_shstrndx), 5);
         },
         "bad ELF header: section name table index 5 of 1 sections"},
    };
    // Each case damages a fresh copy, so one case's damage never leaks into the next.
    for (const Case& c : cases) {
        Bytes bytes = elf_header_only();
        c.damage(bytes);
        try {
            host::ElfFile file = host::ElfFile::from_bytes(bytes);
            // Only the valid case may get here; any other case reaching this line was wrongly
            // accepted.
            EXPECT_STREQ(c.message, "") << c.name << " was accepted";
            // The accepted file has no sections, so the resource section lookup must come back
            // empty.
            EXPECT_FALSE(file.section(".corvane_resources")) << c.name;
        } catch (const host::ElfError& error) {
            // HasSubstr("") matches any text, so the next line is what fails the valid case if it
            // throws.
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
            EXPECT_STRNE(c.message, "") << c.name << ": " << error.what();
        }
    }
}

// A resource section whose `entries` entries are all alike (the fields the
// case sets), then one PNG header claiming width x height, then zeros.
Bytes resource_section(uint32_t count, uint32_t width, uint32_t height, uint32_t offset, uint32_t length,
                       uint32_t entries = 1) {
    Bytes bytes;
    // Little-endian 32-bit word, the byte order of the section's own header and table.
    auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    // Big-endian, as PNG stores the IHDR width and height.
    auto big_word = [&](uint32_t value) {
        for (int i = 3; i >= 0; --i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    // Header: magic, version, claimed count; the expected 73 = 32 + 41 and 92 = 12 + 4 × 20 put
    // the header at 12 bytes.
    for (char c : resource_format::magic) bytes.push_back(static_cast<unsigned char>(c));
    word(resource_format::version);
    word(count);
    // count is what the header claims and entries is how many are written, so "a table past the
    // end" claims 4 while writing 1; ids start at 0x100, the "bitmap 0x100" of the messages.
    for (uint32_t entry = 0; entry < entries; ++entry)
        for (uint32_t value : {0x100u + entry, width, height, offset, length}) word(value);
    // The 8-byte PNG signature, then the IHDR chunk length 13 and its type.
    for (int c :
         std::initializer_list<int>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'})
        bytes.push_back(static_cast<unsigned char>(c));
    big_word(width);
    big_word(height);
    // Zeros for the rest of IHDR and beyond, with no image data, so a header that passes every
    // size check still fails to decode.
    for (int i = 0; i < 17; ++i) bytes.push_back(0);
    return bytes;
}

TEST(ModuleReader, ChecksTheBitmapTableBeforeDecodingAnything) {
    // 32 = 12 header bytes + one 20-byte entry; 41 = 16 signature and chunk bytes + 8 size bytes +
    // 17 zeros.
    const uint32_t png_at = 32, png_length = 41;
    struct Case {
        const char* name;
        Bytes section;
        const char* message;
    };
    const Case cases[] = {
        {"too many bitmaps", resource_section(100000, 4, 4, png_at, png_length),
         "resource section lists 100000 bitmaps; the most is 4096"},
        {"a table past the end", resource_section(4, 4, 4, png_at, png_length),
         "resource section is truncated: a table of 4 entries needs 92 bytes, the section has 73"},
        {"an offset that wraps", resource_section(1, 4, 4, 0xFFFFFFF0u, 0x20),
         "lies past the end of the resource section"},
        {"a length past the end", resource_section(1, 4, 4, png_at, 1000), "lies past the end of the resource section"},
        {"not a PNG", resource_section(1, 4, 4, 0, png_length), "bitmap 0x100 is not a PNG"},
        {"a bomb", resource_section(1, 40000, 40000, png_at, png_length),
         "bitmap 0x100 is 40000 x 40000 pixels; each side must be 1 to 32768"},
        {"an empty bitmap", resource_section(1, 0, 5, png_at, png_length), "is 0 x 5 pixels"},
        {"damaged image data", resource_section(1, 4, 4, png_at, png_length),
         "bitmap 0x100 is not a readable PNG (damaged or truncated image data)"},
    };
    for (const Case& c : cases) {
        try {
            host::Resources resources(c.section);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
        }
    }
    // Two bitmaps, each allowed, together too many pixels: both entries
    // point at the one PNG header.
    const Bytes two = resource_section(2, 8192, 8192, 52, png_length, 2);
    try {
        host::Resources resources(two);
        ADD_FAILURE() << "too many pixels were accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), HasSubstr("hold more than 67108864 pixels together"));
    }
}

// ---- Damaged module files ---------------------------------------------------------

struct DamagedCase {
    const char* file;     // in the malformed folder (made at build time)
    const char* message;  // after "module NAME: "
};

// The same files serve the direct-load test and the describe test, each message following "module
// NAME: ".
const DamagedCase damaged_cases[] = {
    {"truncated", "truncated: section header 0 at byte offset"},
    {"bad_elf_header", "bad ELF header: program header size 7 (expected 56)"},
    {"bad_program_headers", "bad program headers: program header 0 maps bytes 18446744073709547520"},
    {"wrapped_section_offset", "its .corvane_resources section (section "},
    {"bad_dynamic", "crashed while loading"},
    {"corrupt_png", "bitmap 0x100 is not a readable PNG (damaged or truncated image data)"},
    {"bitmap_bomb", "bitmap 0x100 is 40000 x 40000 pixels; each side must be 1 to 32768"},
    {"no_exports", "it does not export Linkage"},
    {"other_machine", "built for another machine (ELF machine 183), not for x86-64"},
    {"text_file", "not a shared library (no ELF header)"},
    {"directory", "it is a directory, not a module file"},
    {"huge_sparse", "the file is 1.0 GiB; a module file is at most 256.0 MiB"},
};

// Makes gtest print only the file name for a failing parameter.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.file; }

class DamagedModuleTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedModuleTest, IsRefusedWhileTheOthersLoadAndRun) {
    const DamagedCase& c = GetParam();
    host::PanelHost host(fixture_dir);
    try {
        // The damaged module and Fixture are loaded in one call: the refusal must still leave
        // Fixture loaded, which the assertion below checks.
        host.load({malformed_dir + "/" + c.file + ".gau", "Fixture"});
        ADD_FAILURE() << "the damaged module was accepted";
    } catch (const host::LoadError& error) {
        EXPECT_THAT(error.what(), StartsWith("module " + std::string(c.file) + ": "));
        EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
    ASSERT_EQ(host.modules().size(), 1u);
    host::LoadedModule& fixture = host.get("Fixture");
    // Token 12 = 42 with token 769 = 1 makes the readout show 42.0 right-aligned in six
    // characters, proving Fixture still runs its frames.
    host.set_token(12, 42);
    host.set_token(769, 1);
    host.frame();
    EXPECT_EQ(fixture.text(PoweredReadout), "  42.0");
}

// Names each instance after its file, as PrintTo does for messages.
INSTANTIATE_TEST_SUITE_P(Files, DamagedModuleTest, ::testing::ValuesIn(damaged_cases),
                         [](const auto& test_case) { return std::string(test_case.param.file); });

TEST(DamagedModules, AreReportedByDescribeWhichGoesOnWithTheRest) {
    std::vector<std::string> arguments{"--modules", fixture_dir, "describe"};
    // Every damaged file goes into one describe run, with Fixture last.
    for (const DamagedCase& c : damaged_cases) arguments.push_back(malformed_dir + "/" + c.file + ".gau");
    arguments.push_back("Fixture");
    Outcome run = corvane(arguments);
    // Status 2 even though Fixture was described: any refusal marks the whole run.
    EXPECT_EQ(run.status, 2);
    for (const DamagedCase& c : damaged_cases)
        EXPECT_THAT(run.err, HasSubstr("corvane describe: module " + std::string(c.file) + ": " + c.message));
    auto lines = run.lines();
    // Stdout holds one JSON line, Fixture's; the refusals go to stderr only.
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(lines[0]["module"], "Fixture");
}

// ---- The load check in a child process ---------------------------------------------

TEST(LoadCheck, RefusesAModuleThatCrashesWhileLoadingAndKeepsTheHost) {
    // Two modules that crash at different stages of loading.
    const char* const crashing[] = {"fault_crash_on_open", "fault_crash_on_install"};
    for (const char* name : crashing) {
        // A fresh host per module, so the second check does not see the first one's leftovers.
        host::PanelHost host(fixture_dir);
        try {
            host.load({fault_dir + "/" + name + ".gau", "Fixture"});
            ADD_FAILURE() << name << " was accepted";
        } catch (const host::LoadError& error) {
            // Under the sanitizers the child reports the crash and exits.
            std::string expected = std::string("module ") + name + ": crashed while loading: ";
            // Under sanitizers the child exits with its own report instead of dying by a signal,
            // so only the shared prefix is checked there.
            if (!sanitized) expected += "signal SIGSEGV";
            EXPECT_THAT(error.what(), StartsWith(expected));
        }
        // After the child crashed the host still holds just Fixture and can draw a frame.
        ASSERT_EQ(host.modules().size(), 1u) << name;
        host.frame();
    }
}

TEST(LoadCheck, PassesTheRefusalOfACheckFromTheChild) {
    host::PanelHost host(fault_dir);
    // The inner catch checks the exact text and rethrows, so EXPECT_THROW still sees a LoadError;
    // if load returns, EXPECT_THROW fails.
    EXPECT_THROW(
        {
            try {
                host.load({"fault_chain_loop"});
            } catch (const host::LoadError& error) {
                EXPECT_STREQ(error.what(),
                             "module fault_chain_loop: broken element chain at element 2: it loops back "
                             "to an earlier element");
                throw;
            }
        },
        host::LoadError);
}

// ---- Names ------------------------------------------------------------------------

TEST(Names, AModuleFileNameThatIsNotUtf8IsEscapedInJson) {
    TempDir folder;
    // 0xFF can never appear in UTF-8, so the module name taken from the file name must be escaped.
    const std::string path = folder.copy(fixture_path(), "Fix\xFFture.gau");
    folder.copy(sound_library_path(), "GaugeSound.so");
    Outcome described = corvane({"describe", path});
    ASSERT_EQ(described.status, 0) << described.err;
    // The raw byte shows as the four characters \xFF in the JSON string; describe and script dump
    // must agree.
    EXPECT_EQ(described.lines().at(0)["module"], "Fix\\xFFture");
    Outcome dumped = corvane({"script"}, "load " + path + "\ndump\n");
    ASSERT_EQ(dumped.status, 0) << dumped.err;
    EXPECT_EQ(dumped.lines().at(0)["module"], "Fix\\xFFture");
}

TEST(Names, PathsThatTheFileSystemRefusesGetAMessage) {
    TempDir folder;
    const std::string loop = folder.file("loop.gau");
    // A symlink to itself makes opening it fail with ELOOP, the "Too many levels of symbolic
    // links" text.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {loop, "module loop: cannot reach " + loop + ": Too many levels of symbolic links"},
        {folder.file(std::string(300, 'n') + ".gau"), "module " + std::string(300, 'n') + ": cannot reach"},
    };
    for (const Case& c : cases) {
        Outcome run = corvane({"describe", c.path});
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

TEST(Names, APanelLineMayNameItsGaugeByPath) {
    TempDir folder;
    const std::string layout = folder.write(
        "panel.cfg", "[Window00]\nsize_mm=300,300\ngauge00=" + gauges_dir + "/Corvane_DummyS.gau, 0, 0, 100, 100\n");
    Outcome run = corvane({"render", "--panel", layout, "-o", folder.file("panel.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder.file("panel.png")));
}

// ---- Drawing values ---------------------------------------------------------------

TEST(DrawingValues, ExtremeElementValuesLeaveThatElementUndrawnAndTheRestDrawn) {
    struct Case {
        const char* name;
        int32_t token;
        double value;
        double scale;
    };
    const Case cases[] = {
        {"sprite turned 1e308 degrees", 19, 1e308, 1}, {"sprite turned -inf", 19, -HUGE_VAL, 1},
        {"sprite shifted 1e300", 18, 1e300, 1},        {"slider 2e9 px away at scale 2", 15, 1e9, 2},
        {"slider at -1e300", 16, -1e300, 1},
    };
    // The readout drawn after the sprite and the slider, as pixels.
    auto readout_after = [](int32_t token, double value, double scale) {
        // A new host for each call, so a case and its baseline share no state.
        host::PanelHost host(fixture_dir);
        host::LoadedModule& fixture = *host.load({"Fixture"}).front();
        // Token 20 = 1234 gives the readout a fixed value to compare.
        host.set_token(20, 1234);
        host.set_token(token, value);
        host.frame();
        static const host::FontMap fonts;
        host::Renderer renderer(fonts);
        host::Surface surface = renderer.render_gauge(fixture, {host::Lighting::Day, scale});
        EXPECT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
        cairo_surface_flush(surface.get());
        const unsigned char* data = cairo_image_surface_get_data(surface.get());
        int stride = cairo_image_surface_get_stride(surface.get());
        std::string pixels;
        // Rows 175 to 195 and columns 10 to 70, scaled, 4 bytes a pixel; at scale 2 that is rows
        // 350 to 389, starting 80 bytes in, 480 bytes a row.
        for (int y = static_cast<int>(175 * scale); y < static_cast<int>(195 * scale); ++y)
            pixels.append(reinterpret_cast<const char*>(data + y * stride + static_cast<int>(10 * scale) * 4),
                          static_cast<size_t>(60 * scale) * 4);
        return pixels;
    };
    for (const Case& c : cases) {
        std::string drawn;
        ASSERT_NO_THROW(drawn = readout_after(c.token, c.value, c.scale)) << c.name;
        // The readout must match a render with the value 0, so the extreme value changes nothing
        // drawn after it.
        EXPECT_EQ(drawn, readout_after(c.token, 0, c.scale)) << c.name << ": the readout after it is not drawn";
        // Guards against both renders being blank, which would make the equality pass trivially.
        EXPECT_NE(drawn.find_first_not_of('\0'), std::string::npos) << c.name << ": the readout is empty";
    }
}

TEST(DrawingValues, RenderSizesAreCheckedBeforeAnythingIsAllocated) {
    struct Case {
        const char* layout_size;
        const char* scale;
        const char* message;
    };
    // 16384 × 1.99 rounds up to 32605; 32605² × 4 bytes is about 4055 MiB. At scale 2 the side
    // 32768 fails first, though its memory would also exceed the limit.
    const Case cases[] = {
        {"16384,16384", "1.99", "would be 32605 x 32605 pixels (4055 MiB); the most is 256 MiB"},
        {"16384,16384", "2", "would be 32768 x 32768 pixels; each side must be 1 to 32767"},
        {"100,100", "1e-300", "scale must be from 0.01 to 8, not 1e-300"},
        {"100,100", "nan", "scale must be from 0.01 to 8, not nan"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        const std::string layout = folder.write("big.cfg", std::string("[Window00]\nsize_mm=") + c.layout_size + "\n");
        // The render command and the script's render must refuse alike.
        for (bool from_script : {false, true}) {
            Outcome run = from_script
                              ? corvane({"script"}, "panel " + layout + "\nrender " + folder.file("x.png") +
                                                        " --scale " + c.scale + "\n")
                              : corvane({"render", "--panel", layout, "-o", folder.file("x.png"), "--scale", c.scale});
            EXPECT_EQ(run.status, 2) << c.scale;
            EXPECT_THAT(run.err, HasSubstr(c.message));
            // A refused render must not leave an output file behind.
            EXPECT_FALSE(fs::exists(folder.file("x.png")));
        }
    }
}

// ---- Bounds -----------------------------------------------------------------------

TEST(Bounds, KeyEventsAreKeptUpToALimitAndTheRestCounted) {
    host::PanelHost host(fault_dir);
    host::LoadedModule& gauge = *host.load({"c_gauge"}).front();
    const size_t kept = host::LoadedModule::max_events_kept;
    // 904 clicks beyond the limit must be counted, not kept.
    for (size_t i = 0; i < kept + 904; ++i) host.click(gauge, 10, 10, 0);
    EXPECT_EQ(gauge.events_dropped, 904u);
    host::Json first = host::dump(host, gauge);
    EXPECT_EQ(first["events"].size(), kept);
    EXPECT_EQ(first["events_dropped"], 904);
    // The first dump emptied the list and reset the count, so the second sees only this click and
    // no drops.
    host.click(gauge, 10, 10, 0);
    host::Json second = host::dump(host, gauge);
    EXPECT_EQ(second["events"].size(), 1u);
    EXPECT_EQ(second["events_dropped"], 0);
}

TEST(Bounds, CommandsRefuseCountsBeyondTheirMaxima) {
    struct Case {
        std::string line, message;
    };
    const Case cases[] = {
        {"frame 100001", "frame count must be 0 to 100000"},
        {"frame -1", "frame count must be 0 to 100000"},
        {"click c_gauge 1 1 100001", "repeats must be 0 to 100000"},
        {"click c_gauge 1 1 3000000", "repeats must be 0 to 100000"},
        {"# " + std::string(host::max_script_line_bytes, 'x'), "the line is longer than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        Outcome run = corvane({"--modules", fault_dir, "script"}, "load c_gauge\n" + c.line + "\n");
        EXPECT_EQ(run.status, 2) << c.line;
        EXPECT_EQ(run.err, "<stdin>:2: " + c.message + "\n");
    }
}

TEST(Bounds, ALoadErrorNamesAFewModulesAndCountsTheRest) {
    std::string names;
    // 20000 names, each missing.
    for (int i = 0; i < 20000; ++i) names += " Missing" + std::to_string(i);
    Outcome run = corvane({"script"}, "load" + names + "\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, StartsWith("<stdin>:1: module Missing0: no module file at "));
    EXPECT_THAT(run.err, HasSubstr("; module Missing2: no module file at "));
    // The message names the first three modules, Missing0 to Missing2, and counts the other 20000
    // - 3 = 19997, keeping stderr under 2000 bytes.
    EXPECT_THAT(run.err, HasSubstr("; and 19997 more modules were refused\n"));
    EXPECT_LT(run.err.size(), 2000u);
}

// ---- The command line -------------------------------------------------------------

TEST(CommandLine, PassesPathsAsTheyAre) {
    TempDir folder;
    const std::string layout =
        folder.write("my panel.cfg", "[Window00]\nsize_mm=100,100\ngauge00=Corvane_DummyS, 0, 0, 50, 50\n");
    // A '#', a space and a leading "--" in output names must reach the file system unchanged.
    const char* const outputs[] = {"a#b.png", "with space.png", "--scale.png"};
    for (const char* output : outputs) {
        Outcome run = corvane({"render", "--panel", layout, "-o", folder.file(output)});
        EXPECT_EQ(run.status, 0) << output << ": " << run.err;
        EXPECT_TRUE(fs::exists(folder.file(output))) << output;
    }
    // If '#' were taken as a comment, "a#b.png" would be cut to "a".
    EXPECT_FALSE(fs::exists(folder.file("a")));
}

TEST(CommandLine, EveryUsageAndInputErrorHasStatusTwoAndAClearMessage) {
    TempDir folder;
    const std::string script = folder.write("s.script", "\xEF\xBB\xBF# a byte-order mark first\nset 1 1e309\n");
    // The split literal keeps "bad" out of the \x7F escape, since b, a and d are hex digits that
    // would extend it.
    const std::string odd = folder.write("odd.script",
                                         "\x01\x7F"
                                         "bad\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // part of standard error
    };
    const Case cases[] = {
        {{"--no-such-option", "script"}, "--no-such-option"},
        {{"render"}, "--output is required"},
        {{"frobnicate"}, "A subcommand is required"},
        {{"script", "a", "b"}, "The following argument was not expected: b"},
        {{"render", "-o", "x.png", "--light", "dusk", "--module", "Corvane_DummyS"}, "lighting must be day or night"},
        {{"render", "-o", "x.png", "--scale", "big", "--module", "Corvane_DummyS"}, "'big' is not a decimal number"},
        {{"script", folder.path().string()}, folder.path().string() + ": is a directory, not a script"},
        {{"script", script}, script + ":2: '1e309' is out of range"},
        {{"script", odd}, odd + ":1: unknown command '\\x01\\x7Fbad'"},
        {{"render", "--panel", folder.path().string(), "-o", "x.png"}, "is a directory, not a panel layout"},
        {{"render", "-o", "x.png"}, "nothing to render: give --panel or --module, or a script that loads one module"},
    };
    for (const Case& c : cases) {
        Outcome run = corvane(c.arguments);
        // Usage errors and input errors alike must exit with 2.
        EXPECT_EQ(run.status, 2) << c.arguments[0] << ": " << run.err;
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

TEST(CommandLine, RenderingOneModuleWithoutAScriptLoadsIt) {
    TempDir folder;
    Outcome run = corvane({"render", "--module", "Corvane_DummyS", "-o", folder.file("dummy.png")});
    EXPECT_EQ(run.status, 0) << run.err;
    // Stdout is exactly one line naming the module and the output path.
    EXPECT_EQ(run.out, "rendered Corvane_DummyS to " + folder.file("dummy.png") + "\n");
}

}  // namespace
}  // namespace corvane_test

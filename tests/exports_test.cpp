// What every module file offers the loader: exactly the two records, and no
// load-time tie to GaugeSound (bound at run time) or to another module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "host/elf_file.hpp"
#include "support.hpp"

namespace {
using namespace corvane_test;

// Gathers every .gau file in gauges_dir, sorts them by path so the runs and their failure output
// keep one order, then appends the fixture's path last.
std::vector<std::string> module_files() {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(gauges_dir))
        if (entry.path().extension() == ".gau") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    files.push_back(fixture_path());
    return files;
}

TEST(ModuleExports, EveryModuleExportsLinkageAndImportTableOnly) {
    const auto files = module_files();
    // Requiring two known modules makes an empty or wrong gauges_dir fail here, instead of passing
    // a loop that checked nothing.
    ASSERT_THAT(files, ::testing::Contains(gauges_dir + "/Tq3_Background.gau"));
    ASSERT_THAT(files, ::testing::Contains(gauges_dir + "/Corvane_DummyS.gau"));
    for (const std::string& file : files) {
        host::ElfFile elf(file);
        // UnorderedElementsAre demands exactly these two exported names in any order, so any extra
        // export fails.
        EXPECT_THAT(elf.exported_symbols(), ::testing::UnorderedElementsAre("Linkage", "ImportTable")) << file;
        // No needed library may name GaugeSound or end in .gau, so loading one module never ties
        // it at load time to the sound library or to a sibling module.
        for (const std::string& needed : elf.needed_libraries()) {
            EXPECT_THAT(needed, ::testing::Not(::testing::HasSubstr("GaugeSound"))) << file;
            EXPECT_THAT(needed, ::testing::Not(::testing::EndsWith(".gau"))) << file;
        }
    }
}

// The mouse list as the platform reads it, byte by byte: 56-byte entries
// (44 on a 32-bit target) whose pointer at byte 40 (36) is a hot spot's
// callback or, in the tooltip entry, the tooltip text; no other field
// carries the text.
TEST(ModuleExports, EveryMouseListHasThePlatformsLayoutWithTheTooltipInTheCallbacksPlace) {
    // These compile-time checks tie MOUSERECT to the platform's entry size and pointer offset, so
    // stepping by sizeof(MOUSERECT) walks the platform's layout.
    static_assert(sizeof(MOUSERECT) == (sizeof(void*) == 8 ? 56 : 44));
    constexpr size_t action_offset = sizeof(void*) == 8 ? 40 : 36;
    static_assert(offsetof(MOUSERECT, action) == action_offset);

    // A nullptr value means the list must hold no tooltip text. A module left out of this map
    // fails the ASSERT below.
    const std::map<std::string, const char*> tooltips{
        {"Corvane_EICAS", "EICAS"},
        {"Corvane_MiniEICAS", "EICAS"},
        {"Tq3_HSI", "HSI"},
        {"Tq3_Altimeter", "Altimeter"},
        {"Corvane_Autopilot", "Autopilot"},
        {"Corvane_ThrottlePanel", "Throttle Panel"},
        {"Corvane_Airspeed_PFD", "Airspeed"},
        {"Corvane_BckupAltimeter", "Backup Altimeter"},
        {"Corvane_Clock", "Clock"},
        {"Corvane_BckupAirspeed", "Backup Airspeed"},
        {"Corvane_BckupAttitude", "Backup Attitiude"},
        {"Corvane_Annunciator", nullptr},
        {"Tq3_Attitude", nullptr},
        {"corvane_utils", nullptr},
        {"Tq3_G_AOA_Wind", nullptr},
        {"Tq3_Background", nullptr},
        {"Corvane_DummyS", nullptr},
        {"Fixture", "Fixture"},
    };
    for (const std::string& file : module_files()) {
        // A fresh host for each file loads each module alone, so no state carries over to the next
        // file.
        host::PanelHost host(gauges_dir);
        host::LoadedModule& module = *host.load({file}).front();
        const auto expected = tooltips.find(module.name());
        ASSERT_NE(expected, tooltips.end()) << "no tooltip is known for " << module.name();

        // Entries are read as raw bytes with memcpy, so the check follows byte offsets rather than
        // member names and makes no misaligned reads.
        const auto* bytes = reinterpret_cast<const unsigned char*>(module.module->header().mouse_rect);
        const char* tooltip = nullptr;
        // The walk has no bound and stops only at a MOUSE_RECT_EOL entry, whose pointer is checked
        // as null before the break.
        for (size_t at = 0;; at += sizeof(MOUSERECT)) {
            int32_t kind;
            std::memcpy(&kind, bytes + at, sizeof kind);
            const void* action;
            std::memcpy(&action, bytes + at + action_offset, sizeof action);
            // If several tooltip entries exist, the last one wins. Child entries must carry a
            // callback, and every other kind must leave the slot null.
            if (kind == MOUSE_RECT_TOOLTIP) {
                tooltip = static_cast<const char*>(action);
            } else if (kind == MOUSE_RECT_CHILD) {
                EXPECT_NE(action, nullptr) << module.name() << ": a hot spot without callback";
            } else {
                EXPECT_EQ(action, nullptr) << module.name() << ": entry of kind " << kind;
            }
            if (kind == MOUSE_RECT_EOL) break;
        }
        if (expected->second) {
            EXPECT_STREQ(tooltip, expected->second) << module.name();
        } else {
            EXPECT_EQ(tooltip, nullptr) << module.name();
        }
    }
}

}  // namespace

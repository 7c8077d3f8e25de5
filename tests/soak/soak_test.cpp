// A short seeded soak of every module found in the gauges folder when the
// tests are listed, so a module is covered the day it lands. Long runs:
// scripts/soak.sh --frames N.
#include "soak.hpp"

#include <gtest/gtest.h>

namespace {

class SoakTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SoakTest, RunsWithoutAFault) {
    const uint64_t frames = 1000;
    soak::Report report = soak::run(CORVANE_GAUGES_DIR, GetParam(), 20261212, frames);
    EXPECT_EQ(report.frames, frames);
    EXPECT_EQ(report.fault_count, 0u);
    for (const std::string& fault : report.faults) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Modules, SoakTest, ::testing::ValuesIn(soak::discover_modules(CORVANE_GAUGES_DIR)),
                         [](const auto& test_case) { return test_case.param; });

TEST(SoakModules, AreFoundInTheGaugesFolder) { EXPECT_FALSE(soak::discover_modules(CORVANE_GAUGES_DIR).empty()); }

}  // namespace

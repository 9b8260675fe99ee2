// The one fixture of every test program: a listener that restores the
// engine's process-wide settings and flags before each test starts, so that
// no test sees what an earlier one left behind. Tables, caches and open
// files are not settings: they keep what the tests allocated.
#include "tests/helpers/engine_state.h"

#include <gtest/gtest.h>

#include "frontend/startup.h"

namespace {

struct EngineStateFixture : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { restore_engine_state(); }
};

[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EngineStateFixture);
    return true;
}();

} // namespace

void restore_engine_state()
{
    restore_startup_settings();
}

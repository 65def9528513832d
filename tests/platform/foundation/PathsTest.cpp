#include "platform/foundation/Paths.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace vantri {
namespace {

// Observers stay for the life of the process, so the case runs in a child of its own.
TEST(Paths, HomeOverrideObserversRunOnceTheFoldersHaveMoved) {
    test::ScratchFolder home;
    const std::string seen = test::runInChild([&home] {
        std::string log;
        addHomeOverrideObserver([&log] { log += "first " + stateFolder().string() + "\n"; });
        addHomeOverrideObserver([&log] { log += "second " + configFolder().string() + "\n"; });
        setHomeOverride(home.path());
        return log;
    });
    EXPECT_EQ(seen, "first " + (home.path() / ".local/state/vantri").string() + "\nsecond " +
                        (home.path() / ".config/vantri").string() + "\n");
}

} // namespace
} // namespace vantri

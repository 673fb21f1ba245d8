#pragma once
// Checks that no chromedriver or Chromium started by this test program is still running.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "browser/process_group.h"

namespace velkarin::test {

// Process groups this program started that still have live processes, leaving out `keep`.
inline std::vector<pid_t> LiveBrowserGroups(const std::vector<pid_t>& keep = {}) {
    std::vector<pid_t> live;
    for (pid_t g : StartedProcessGroups()) {
        if (std::find(keep.begin(), keep.end(), g) != keep.end()) continue;
        if (LiveProcessesInGroup(g) > 0) live.push_back(g);
    }
    return live;
}

// A fixture whose every test must leave no browser process behind, passing or failing.
class NoBrowserLeftTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(LiveBrowserGroups().empty()) << "a chromedriver or Chromium process was left running";
    }
};

}  // namespace velkarin::test

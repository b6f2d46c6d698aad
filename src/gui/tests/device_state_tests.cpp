/*
 * Checks that a key query is answered by the reads a test installs, and by the keyboard once their
 * function or the reads themselves are removed.
 */
#include "gui/device_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(DeviceState, KeysHeldAreAnsweredByTheTestsReadsOrTheKeyboard) {
  std::vector<uint32_t> asked;
  GUI::eDeviceReads reads;
  reads.keyDown = [&](uint32_t scanCode) {
    asked.push_back(scanCode);
    return scanCode == 0x2D;
  };
  GUI::SetDeviceReadsForTests(&reads);
  EXPECT_TRUE(GUI::IsKeyDown(0x2D));
  EXPECT_FALSE(GUI::IsKeyDown(0x15));
  EXPECT_EQ(asked, (std::vector<uint32_t>{0x2D, 0x15}));
  // Without an answer of its own, the keyboard's state: nothing is held.
  reads.keyDown = nullptr;
  EXPECT_FALSE(GUI::IsKeyDown(0x2D));
  // The reads are a local, so they are uninstalled before it ends.
  GUI::SetDeviceReadsForTests(nullptr);
  EXPECT_FALSE(GUI::IsKeyDown(0x2D));
}

}  // namespace

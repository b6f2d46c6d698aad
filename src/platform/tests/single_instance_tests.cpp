/*
 * Checks that a named guard in a folder has one owner at a time and that a second guard can read
 * the word the owner wrote. Ownership must end with Close or with the owner's process, and the
 * next owner must not see the old word. The guard tests each use a temporary folder, so they can
 * share the name "Guard". The display test changes a setting that outlives any object and
 * therefore puts it back to 0.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/display.h"
#include "platform/posix_files.h"
#include "platform/single_instance.h"
#include "testsupport/temp_folder.h"

namespace {

using Platform::eSingleInstance;
using eState = eSingleInstance::eState;

// For the name "Guard" and user id 1000 this gives "Guard-1000.lock". It must match the path Open
// uses, or the symlink test would plant its link where Open never looks.
std::string LockPath(const TestSupport::eTempFolder& folder, const char* name) {
  return folder / (std::string(name) + "-" + std::to_string(::geteuid()) + ".lock");
}

TEST(SingleInstance, TheFirstOwnsAndTheSecondSeesTheOwnersWindow) {
  TestSupport::eTempFolder folder;
  eSingleInstance first;
  ASSERT_EQ(first.Open("Guard", folder.Path()), eState::Owner);
  ASSERT_NE(first.Block(), nullptr);
  for (size_t i = 0; i < eSingleInstance::kBlockSize; ++i) ASSERT_EQ(first.Block()[i], 0) << i;
  first.WriteWord(0x1234);

  // Both guards live in one process, so the lock has to tell two openings apart, not just two
  // processes.
  eSingleInstance second;
  EXPECT_EQ(second.Open("Guard", folder.Path()), eState::OtherOwner);
  EXPECT_EQ(second.ReadWord(), 0x1234u);
  // Another name is another guard.
  eSingleInstance other;
  EXPECT_EQ(other.Open("Other", folder.Path()), eState::Owner);

  first.Close();
  EXPECT_EQ(first.GetState(), eState::Closed);
  // The next owner starts with a zeroed block.
  EXPECT_EQ(second.Open("Guard", folder.Path()), eState::Owner);
  EXPECT_EQ(second.ReadWord(), 0u);
}

TEST(SingleInstance, AnOwnerThatDiedNeverBlocksTheNextStart) {
  TestSupport::eTempFolder folder;
  const pid_t child = ::fork();
  if (child == 0) {
    eSingleInstance guard;
    const bool owner = guard.Open("Guard", folder.Path()) == eState::Owner;
    guard.WriteWord(99);
    ::_exit(owner ? 0 : 1);  // no clean-up: the lock dies with the process
  }
  int status = 0;
  // Waiting first makes sure the child is gone before the parent tries, and exit status 0 proves
  // that it really was the owner.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  eSingleInstance guard;
  EXPECT_EQ(guard.Open("Guard", folder.Path()), eState::Owner);
  EXPECT_EQ(guard.ReadWord(), 0u);
}

TEST(SingleInstance, AFileThatIsNotTheUsersOwnIsNeverOpened) {
  TestSupport::eTempFolder folder;
  const std::string target = folder.Write("elsewhere", "keep me");
  // The link stands exactly where the lock file belongs. Following it would put the block into the
  // target, so the target's text is compared afterwards.
  ASSERT_EQ(::symlink(target.c_str(), LockPath(folder, "Guard").c_str()), 0);
  eSingleInstance guard;
  EXPECT_EQ(guard.Open("Guard", folder.Path()), eState::Unavailable);
  EXPECT_EQ(guard.Block(), nullptr);
  EXPECT_EQ(TestSupport::ReadFile(target), "keep me");
  EXPECT_NE(guard.GetError(), "");
  // Without a usable folder the guard is unavailable as well, and says why.
  EXPECT_EQ(guard.Open("Guard", folder / "missing"), eState::Unavailable);
  EXPECT_EQ(guard.GetError(), "No such file or directory");
  // The link is still there, so the good folder fails again; once it is removed the same object
  // can become owner.
  EXPECT_EQ(guard.Open("Guard", folder.Path()), eState::Unavailable);
  ASSERT_EQ(::unlink(LockPath(folder, "Guard").c_str()), 0);
  EXPECT_EQ(guard.Open("Guard", folder.Path()), eState::Owner);
  EXPECT_EQ(guard.GetError(), "");
}

TEST(Display, HeadlessTheDepthIs32UnlessATestSaysOtherwise) {
  EXPECT_EQ(Platform::GetDisplayBitsPerPixel(), 32);
  Platform::SetDisplayDepthOverride(4);
  EXPECT_EQ(Platform::GetDisplayBitsPerPixel(), 4);
  Platform::SetDisplayDepthOverride(0);
  EXPECT_EQ(Platform::GetDisplayBitsPerPixel(), 32);
}

}  // namespace

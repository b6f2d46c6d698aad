#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "io/file_system.h"
#include "io/resource_name.h"
#include "platform/file_system.h"
#include "platform/user_folder.h"
#include "testsupport/temp_folder.h"

namespace {

TEST(CreateDirectories, CreatesEveryMissingFolderAlongThePath) {
  TestSupport::eTempFolder folder;
  struct eCase {
    std::string path;
    bool created;
  };
  const std::string base = folder.Path();
  TestSupport::WriteFile(base + "/file", "not a folder");
  const eCase cases[] = {
      {"", true},
      {base + "/a/b/c/", true},
      {base + "/a/b/c", true},  // exists now
      {base + "/a/x//y", true},
      {base + "/file/sub/", false},
      {base + "/file", false},
  };
  for (const eCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IO::CreateDirectories(c.path), c.created);
  }
  EXPECT_TRUE(Platform::DirectoryExists(base + "/a/b"));
  EXPECT_TRUE(Platform::DirectoryExists(base + "/a/b/c"));
  EXPECT_TRUE(Platform::DirectoryExists(base + "/a/x/y"));
}

TEST(UserRoot, IsThePlatformUserFolderAndExistsOnDisk) {
  if (!std::getenv("KESTRAND_DOCUMENTS_DIR")) GTEST_SKIP() << "runs only with a test documents folder";
  const std::string root = eResourceName::GetUserRoot();
  EXPECT_EQ(root, Platform::GetUserFolder());
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.back(), '/');
  EXPECT_TRUE(Platform::DirectoryExists(root));
  // Asked again after the folder went away, it is made again.
  TestSupport::RemoveTree(root);
  EXPECT_EQ(eResourceName::GetUserRoot(), root);
  EXPECT_TRUE(Platform::DirectoryExists(root));
}

}  // namespace

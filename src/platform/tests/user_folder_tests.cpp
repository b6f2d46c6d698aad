/*
 * Checks which environment variable decides the documents folder, by layering scoped settings in
 * one test.
 */
#include <gtest/gtest.h>

#include "platform/user_folder.h"
#include "testsupport/scoped_environment.h"

namespace {

TEST(UserFolder, OverrideWinsAndLosesItsTrailingSlash) {
  const TestSupport::eScopedEnvironment documents("KESTRAND_DOCUMENTS_DIR", "/tmp/somewhere/");
  EXPECT_EQ(Platform::GetDocumentsFolder(), "/tmp/somewhere");
  // The first setting is still in scope, so it has to be masked before XDG_DOCUMENTS_DIR can take
  // effect; HOME gets its turn the same way.
  const TestSupport::eScopedEnvironment noOverride("KESTRAND_DOCUMENTS_DIR", nullptr);
  const TestSupport::eScopedEnvironment xdg("XDG_DOCUMENTS_DIR", "/x/docs");
  EXPECT_EQ(Platform::GetDocumentsFolder(), "/x/docs");
  const TestSupport::eScopedEnvironment noXdg("XDG_DOCUMENTS_DIR", nullptr);
  const TestSupport::eScopedEnvironment home("HOME", "/home/u");
  EXPECT_EQ(Platform::GetDocumentsFolder(), "/home/u/Documents");
  EXPECT_EQ(Platform::GetUserFolder(), "/home/u/Documents/my games/kestrand/");
}

}  // namespace

// A game folder the test builds in a temporary folder, which is the working
// folder while the test runs, so that names relative to the game ("//...",
// MountResources("")) land in it; the repository starts and ends empty.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "io/repository.h"
#include "platform/posix_files.h"
#include "testsupport/temp_folder.h"

namespace IoTests {

// Makes a folder the working folder and puts the previous one back when it
// goes.
class eWorkingFolder {
 public:
  eWorkingFolder() = default;
  ~eWorkingFolder() {
    if (!saved_.empty() && !Platform::SetCurrentDirectory(saved_)) ADD_FAILURE() << "can't go back to " << saved_;
  }
  eWorkingFolder(const eWorkingFolder&) = delete;
  eWorkingFolder& operator=(const eWorkingFolder&) = delete;

  // False when the folder cannot be entered.
  bool Enter(const std::string& folder) {
    if (saved_.empty()) saved_ = Platform::GetCurrentDirectory();
    return Platform::SetCurrentDirectory(folder);
  }

 private:
  std::string saved_;
};

class GameFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    IO::Repository::Clear();
    ASSERT_TRUE(workingFolder_.Enter(folder_.Path()));
  }
  void TearDown() override { IO::Repository::Clear(); }

  // Game data files of the folder, named below "resource/".
  std::string Write(const std::string& name, const std::string& content) const {
    return folder_.Write("resource/" + name, content);
  }
  std::string Read(const std::string& name) const { return folder_.Read("resource/" + name); }
  void Remove(const std::string& name) const {
    EXPECT_TRUE(Platform::DeleteFile(folder_ / ("resource/" + name))) << name;
  }
  bool Exists(const std::string& name) const { return Platform::FileExists(folder_ / ("resource/" + name)); }
  bool FolderExists(const std::string& name) const { return Platform::DirectoryExists(folder_ / ("resource/" + name)); }

  TestSupport::eTempFolder folder_;
  // Declared after the folder, so the previous working folder is back before
  // the folder is removed.
  eWorkingFolder workingFolder_;
};

}  // namespace IoTests

// A fresh log for one test: the user folder points into a temporary folder
// and the log file is closed, so the next line starts a new file there just
// as the first line of a run does. Everything is put back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "core/console.h"
#include "core/log_message.h"
#include "testsupport/temp_folder.h"

namespace CoreTests {

class eFreshLog {
 public:
  eFreshLog() {
    if (const char* documents = std::getenv("KESTRAND_DOCUMENTS_DIR")) savedDocuments_ = documents;
    setenv("KESTRAND_DOCUMENTS_DIR", folder_.Path().c_str(), 1);
    Core::ResetLogForTests();
    conFile_ = Core::FindVariable("con_file");
    savedConFile_ = conFile_->GetInt();
    conFile_->SetInt(1);
  }
  ~eFreshLog() {
    conFile_->SetInt(savedConFile_);
    Core::ResetLogForTests();
    if (savedDocuments_) {
      setenv("KESTRAND_DOCUMENTS_DIR", savedDocuments_->c_str(), 1);
    } else {
      unsetenv("KESTRAND_DOCUMENTS_DIR");
    }
  }
  eFreshLog(const eFreshLog&) = delete;
  eFreshLog& operator=(const eFreshLog&) = delete;

  const TestSupport::eTempFolder& Folder() const { return folder_; }
  std::string LogPath() const { return folder_.Path() + "/my games/kestrand/log/kestrand.log"; }
  std::string Content() const { return TestSupport::ReadFile(LogPath()); }

 private:
  TestSupport::eTempFolder folder_;
  std::optional<std::string> savedDocuments_;
  Core::eConsoleVariable* conFile_ = nullptr;
  int savedConFile_ = 1;
};

}  // namespace CoreTests

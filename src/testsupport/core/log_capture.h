// What tests read of the log: a fresh log file for one test, and the lines
// the console shows while a capture lives.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/core_services.h"
#include "core/log_message.h"
#include "testsupport/temp_folder.h"

namespace CoreTests {

// A fresh log for one test: the user folder points into a temporary folder
// and the log file is closed, so the next line starts a new file there just
// as the first line of a run does. Everything is put back afterwards.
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

// Collects the lines the console shows while it lives, with the named
// console switches ("con_warnings", "con_debugs", ...) on; the switches are
// put back and the console unbound when it goes. The lines are kept in one
// store that each capture empties first.
class eConsoleLines {
 public:
  explicit eConsoleLines(std::initializer_list<const char*> switches) {
    Store().clear();
    Core::GuiCalls().printToConsole.Bind([](int, const std::string& line) { Store().push_back(line); });
    for (const char* name : switches) {
      Core::eConsoleVariable* variable = Core::FindVariable(name);
      saved_.emplace_back(variable, variable->GetInt());
      variable->SetInt(1);
    }
  }
  ~eConsoleLines() {
    Core::GuiCalls().printToConsole.Unbind();
    for (const auto& [variable, value] : saved_) variable->SetInt(value);
  }
  eConsoleLines(const eConsoleLines&) = delete;
  eConsoleLines& operator=(const eConsoleLines&) = delete;

  const std::vector<std::string>& Lines() const { return Store(); }
  // The lines without the clock time each carries ("[00:00:01] "), for
  // comparing the lines of two runs that may fall into different seconds.
  std::vector<std::string> LinesWithoutClock() const {
    std::vector<std::string> lines = Store();
    for (std::string& line : lines) {
      const size_t open = line.find('[');
      if (open != std::string::npos && line.size() >= open + 11 && line[open + 3] == ':' && line[open + 6] == ':' &&
          line[open + 9] == ']' && line[open + 10] == ' ') {
        line.erase(open, 11);
      }
    }
    return lines;
  }
  // How many lines hold the text.
  size_t Count(const std::string& text) const {
    size_t count = 0;
    for (const std::string& line : Store()) count += line.find(text) != std::string::npos;
    return count;
  }

 private:
  static std::vector<std::string>& Store() {
    static std::vector<std::string> lines;
    return lines;
  }
  std::vector<std::pair<Core::eConsoleVariable*, int>> saved_;
};

// The warning lines written while it lives.
class eWarnings : public eConsoleLines {
 public:
  eWarnings() : eConsoleLines({"con_warnings"}) {}
};

}  // namespace CoreTests

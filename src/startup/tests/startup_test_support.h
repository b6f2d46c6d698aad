// What the start-up tests share: a game folder in a temporary folder that is
// the working folder while a test runs, a fresh log, the journal of service
// calls, and a clean slate afterwards (services unbound, mods, repository and
// key tree emptied, the command line and the working folder restored).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "io/key_tree.h"
#include "io/repository.h"
#include "platform/process.h"
#include "startup/command_line.h"
#include "startup/core_init.h"
#include "startup/mod.h"
#include "startup/services.h"
#include "testsupport/core/log_capture.h"
#include "testsupport/core/state_guards.h"
#include "testsupport/io/game_folder.h"

namespace StartupTests {

inline void UnbindAllServices() {
  for (Core::eServiceGroup* group : Core::ReportedGroups()) {
    for (const Core::eServiceBase* service : group->Services()) {
      const_cast<Core::eServiceBase*>(service)->Unbind();
    }
  }
  Startup::Menus().ownsExitRequest = false;
}

// How often the piece occurs in the text.
inline int CountOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

class eGameFolderTest : public IoTests::GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    folder_.Write("resource/set/registry.reg", "{registry {editor {text_path \"/interface/text/\"}}}\n");
    Platform::SetCommandLine("kestrand");
    Core::SetJournal([this](const std::string& entry) { journal_.push_back(entry); });
  }

  void TearDown() override {
    Core::SetJournal({});
    UnbindAllServices();
    Mod::SaveOptions({});
    Mod::ClearMods();
    IO::Shutdown();
    eRegistry::GetRoot().Clear();
    Core::ResetStartupState();
    Core::ResetViewerPaths();
    Platform::SetCommandLine("");
    GameFolderTest::TearDown();
  }

  // The journal entries from the first one equal to `from` on (all of them
  // when `from` is empty).
  std::vector<std::string> JournalFrom(const std::string& from = {}) const {
    auto it = journal_.begin();
    if (!from.empty()) it = std::find(journal_.begin(), journal_.end(), from);
    return {it, journal_.end()};
  }

  // The start-up's threads move the game time and set the quant step, and it
  // seeds the interface generator: all are put back after the test.
  CoreTests::eQuantControlState savedQuantControl_;
  CoreTests::eRandomState savedGenerators_;
  CoreTests::eFreshLog log_;
  std::vector<std::string> journal_;
};

}  // namespace StartupTests

// What the tests of the commands' work share: the mission logic's test
// commands (test_log and the others) made by name besides the registered
// ones, commands read from their mission-file text and run in a context, and
// a recorder of the events the commands send.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "mission/command_context.h"
#include "mission/commands/commands.h"
#include "mission/commands/tests/command_test_support.h"
#include "mission/tests/mission_test_commands.h"
#include "mission/threads/thread_executer.h"
#include "platform/char_table.h"

namespace CommandTests {

// While it lives, "test_log", "test_event", "test_var" and "test_task" are
// made as the mission logic's tests make them, every other name by the
// registry; the log starts empty and no thread runs before or after.
class eTestCommandSeam {
 public:
  eTestCommandSeam() {
    MissionTests::CommandLog().clear();
    Helper::Thread::Manager().Clear();
    Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t mode) -> Helper::eCommand* {
      const std::string wanted = Platform::ToLowerCopy(name ? name : "");
      Helper::eCommand* command = nullptr;
      if (wanted == "test_log") command = new MissionTests::eTestLog;
      if (wanted == "test_event") command = new MissionTests::eTestEvent;
      if (wanted == "test_var") command = new MissionTests::eTestVar;
      if (wanted == "test_task") command = new MissionTests::eTestTask;
      if (!command) return Helper::CreateRegisteredCommand(name, mode);
      command->SetFlags((static_cast<uint32_t>(mode) & 3) << Helper::eCommand::kPlacementShift);
      return command;
    });
  }
  ~eTestCommandSeam() {
    Helper::Thread::Manager().Clear();
    Helper::MissionCommandCalls().createCommand.Bind(&Helper::CreateRegisteredCommand);
  }
  eTestCommandSeam(const eTestCommandSeam&) = delete;
  eTestCommandSeam& operator=(const eTestCommandSeam&) = delete;
};

// Commands read from their text and kept for the test's life (a thread may
// stand in their blocks).
class eCommandRunner {
 public:
  // The command of the text, read for the placement mode.
  Helper::eRegisteredCommand& Command(const std::string& text, int32_t mode = 0) {
    blocks_.push_back(ReadBlock(text, mode));
    return CommandAt(*blocks_.back(), 0);
  }
  // Reads the command and runs it once in the context.
  Helper::eRegisteredCommand& Run(const std::string& text, const Helper::eCommandContext& context = {},
                                  int32_t mode = 0) {
    Helper::eRegisteredCommand& command = Command(text, mode);
    command.Process(context);
    return command;
  }

 private:
  std::vector<std::unique_ptr<Helper::Thread::eBlock>> blocks_;
};

// The events of the ids sent while it lives: the id, the first parameter
// and the data word.
class eSentEvents : public eEventable {
 public:
  struct eSent {
    int id = 0;
    intptr_t param = 0;
    intptr_t data = 0;
  };
  explicit eSentEvents(std::initializer_list<int> ids) {
    for (int id : ids) Subscribe(id);
  }
  void HandleEvent(eEvent& event) override {
    sent.push_back({event.id, event.param, event.data});
    if (onEvent) onEvent(event);
  }
  size_t Count(int id) const {
    size_t count = 0;
    for (const eSent& one : sent) count += one.id == id;
    return count;
  }

  std::vector<eSent> sent;
  std::function<void(eEvent&)> onEvent;
};

}  // namespace CommandTests

// Mission commands for the tests: the command layer is above the mission
// library, so the tests register their own through the command seam.
//   test_log     records the game time, the value and the context it ran in;
//   test_entity  the same, as a command that acts on game entities;
//   test_actor   the same, as a command that acts on actors;
//   test_thread  holds a block of its own and starts it as a thread;
//   test_event   sets a mission event ("id") to the value;
//   test_var     adds the value to an integer variable ("var");
//   test_task    puts a task ("name") into the state the value gives.
// The last three log themselves as test_log does, with their name.
// The fixture also sets the mission outcome and steps quanta.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/service.h"
#include "dda/handlers.h"
#include "io/sdl_reader.h"
#include "mission/command_context.h"
#include "mission/mission_command.h"
#include "mission/objects/events.h"
#include "mission/objects/tasks.h"
#include "mission/objects/vars.h"
#include "mission/threads/thread_executer.h"
#include "mission/threads/thread_statement.h"
#include "platform/char_table.h"
#include "testsupport/io/text_data.h"

namespace MissionTests {

struct eLogged {
  int32_t time = 0;
  int32_t value = 0;
  Helper::eCommandContext context;
  std::string command = "test_log";
};

inline std::vector<eLogged>& CommandLog() {
  static std::vector<eLogged> log;
  return log;
}

class eTestLog : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "test_log"; }
  void DDA_Handle() override { DDA::Parameter<int>("value", &value_); }
  void Process(const Helper::eCommandContext& context) override {
    CommandLog().push_back({Core::GetTime(), value_, context});
  }

 private:
  int value_ = 0;
};

class eTestEntityCommand : public eTestLog {
 public:
  const char* GetClassName() const override { return "test_entity"; }
  int32_t GetKind() const override { return KindGameEntity; }
};

class eTestActorCommand : public eTestLog {
 public:
  const char* GetClassName() const override { return "test_actor"; }
  int32_t GetKind() const override { return KindActor; }
};

// The mission-state commands: a name and a value, logged as they run.
class eTestStateCommand : public Helper::eCommand {
 public:
  void DDA_Handle() override {
    DDA::Parameter<std::string>(NameProperty(), &name_);
    DDA::Parameter<int>("value", &value_);
  }
  void Process(const Helper::eCommandContext& context) override {
    Apply();
    CommandLog().push_back({Core::GetTime(), value_, context, GetClassName()});
  }

 protected:
  virtual const char* NameProperty() const = 0;
  virtual void Apply() = 0;
  std::string name_;
  int value_ = 0;
};

class eTestEvent : public eTestStateCommand {
 public:
  const char* GetClassName() const override { return "test_event"; }

 private:
  const char* NameProperty() const override { return "id"; }
  void Apply() override { Helper::Events().Set(Helper::eEventId(std::string_view(name_)), value_, 0.0f); }
};

class eTestVar : public eTestStateCommand {
 public:
  const char* GetClassName() const override { return "test_var"; }

 private:
  const char* NameProperty() const override { return "var"; }
  void Apply() override {
    if (Helper::eVarInt* var = Helper::Vars().FindVar(name_)) var->SetValue(var->GetValue() + value_);
  }
};

class eTestTask : public eTestStateCommand {
 public:
  const char* GetClassName() const override { return "test_task"; }

 private:
  const char* NameProperty() const override { return "name"; }
  void Apply() override {
    const int index = Helper::Tasks().FindByName(name_.c_str());
    if (index < 0) return;
    Helper::eTask& task = *Helper::Tasks()[static_cast<size_t>(index)];
    task.state = value_;
    task.Notify();
  }
};

class eTestThread : public Helper::eCommand {
 public:
  const char* GetClassName() const override { return "test_thread"; }
  void DDA_Handle() override { block_.DDA_Handle(); }
  Helper::Thread::eBlock* GetCode() override { return &block_; }
  void Process(const Helper::eCommandContext& context) override {
    Helper::eCommandContext started = context;
    started.code = &block_;
    Helper::Thread::Start(started);
  }
  void SetMode(int32_t mode) { block_.SetCommandMode(mode); }

 private:
  Helper::Thread::eBlock block_;
};

// Binds the command seam while it lives; the log starts empty, game time at
// 0, and no thread runs before or after.
class eTestCommands {
 public:
  eTestCommands()
      : savedCreate_(Helper::MissionCommandCalls().createCommand.Current()),
        savedOutcome_(Helper::MissionCommandCalls().getOutcome.Current()),
        savedNames_(Helper::MissionCommandCalls().commandNames.Current()) {
    CommandLog().clear();
    Core::GetQuantControl().ResetTime();
    Helper::Thread::Manager().Clear();
    Helper::MissionCommandCalls().createCommand.Bind([](const char* name, int32_t mode) -> Helper::eCommand* {
      const std::string wanted = Platform::ToLowerCopy(name ? name : "");
      Helper::eCommand* command = nullptr;
      if (wanted == "test_log") command = new eTestLog;
      if (wanted == "test_entity") command = new eTestEntityCommand;
      if (wanted == "test_actor") command = new eTestActorCommand;
      if (wanted == "test_event") command = new eTestEvent;
      if (wanted == "test_var") command = new eTestVar;
      if (wanted == "test_task") command = new eTestTask;
      if (wanted == "test_thread") {
        auto* thread = new eTestThread;
        thread->SetMode(mode & 3);
        command = thread;
      }
      if (command) command->SetFlags((static_cast<uint32_t>(mode) & 3) << Helper::eCommand::kPlacementShift);
      return command;
    });
    Helper::MissionCommandCalls().getOutcome.Bind([this] { return outcome; });
    Helper::MissionCommandCalls().commandNames.Bind([] { return Names(); });
  }
  // The test commands' names, in the order the editor is offered them.
  static std::vector<std::string> Names() {
    return {"test_log", "test_entity", "test_actor", "test_thread", "test_event", "test_var", "test_task"};
  }
  ~eTestCommands() {
    Helper::Thread::Manager().Clear();
    // What the binary's libraries bound comes back (the commands' own
    // creation, where they are linked), so that a later test loads real
    // commands.
    Helper::MissionCommandCalls().createCommand.Restore(savedCreate_);
    Helper::MissionCommandCalls().getOutcome.Restore(savedOutcome_);
    Helper::MissionCommandCalls().commandNames.Restore(savedNames_);
    Core::GetQuantControl().ResetTime();
  }
  eTestCommands(const eTestCommands&) = delete;
  eTestCommands& operator=(const eTestCommands&) = delete;

  int32_t outcome = 0;

 private:
  using eCalls = Helper::eMissionCommandCalls;
  const decltype(eCalls::createCommand)::eFunction* savedCreate_;
  const decltype(eCalls::getOutcome)::eFunction* savedOutcome_;
  const decltype(eCalls::commandNames)::eFunction* savedNames_;
};

// One quant of that many milliseconds, with the game generator current (the
// threads step on its event 1023).
inline void RunQuant(int32_t ms) {
  eQuantControl& control = Core::GetQuantControl();
  control.SetQuantStep(ms);
  control.PushState(1);
  control.NextQuant();
  control.PopState();
}

// The times at which test_log ran.
inline std::vector<int32_t> LoggedTimes() {
  std::vector<int32_t> times;
  for (const eLogged& logged : CommandLog()) times.push_back(logged.time);
  return times;
}

// A program read from the text of its items.
inline std::unique_ptr<Helper::Thread::eBlock> ReadProgram(const std::string& text, int32_t mode = 0) {
  auto block = std::make_unique<Helper::Thread::eBlock>();
  block->SetCommandMode(mode);
  IoTests::eTextReader reader(text);
  DDA::Unpack(*block, *reader);
  return block;
}

// A program's text as its owner writes it.
inline std::string WrittenProgram(Helper::Thread::eBlock& block) {
  return IoTests::Written([&](eSDLWriter& writer) { DDA::Pack(block, writer); });
}

}  // namespace MissionTests

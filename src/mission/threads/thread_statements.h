// The statement kinds that need no condition: "loop", "delay", "select",
// and the wrapper that runs a mission command as a statement (the
// conditional kinds are in thread_conditionals.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/random_parameter.h"
#include "dda/server.h"
#include "mission/mission_command.h"
#include "mission/selection/selector.h"
#include "mission/threads/thread_statement.h"

namespace Helper::Thread {

// Runs its body count times, one pass per quant; 0 or less skips it.
class eStatementLoop : public eBlock {
 public:
  eStatementLoop() : eBlock("loop") {}

  // The count as the unnamed value, then the items; in a thread's state,
  // "count", the passes left.
  void DDA_Handle() override;
  bool IsSelectionOwner() const override { return true; }
  bool Execute() override;
  eStatement* Next(eStatement* child) override;

  int32_t GetCount() const { return count_; }
  void SetCount(int32_t count) { count_ = count; }

 private:
  int32_t count_ = 0;
};

// Waits a time drawn from its centre and spread, in seconds of game time.
class eStatementDelay : public eStatement {
 public:
  eStatementDelay() : eStatement("delay") {}

  // "time"; in a thread's state, "delay", the time left while it runs.
  void DDA_Handle() override;
  void GetDescription(std::string& text) const override;
  bool Execute() override;

  const eRandomParameter& GetTime() const { return time_; }
  void SetTime(const eRandomParameter& time) { time_ = time; }

 private:
  eRandomParameter time_;
};

// Makes its selector the one later commands and terms of the thread see.
class eStatementSelect : public eStatement {
 public:
  eStatementSelect();
  // Threads that took its selector go on without a selection.
  ~eStatementSelect() override;

  // The selector's own properties.
  void DDA_Handle() override;
  bool IsSelectionOwner() const override { return true; }
  void Search(eSearch& search) override;
  bool Execute() override;

  eSelector& GetSelector() { return selector_; }

 private:
  eSelector selector_;
};

// A mission command as a statement; it never waits.
class eCommandWrapper : public eStatement {
 public:
  explicit eCommandWrapper(std::unique_ptr<eCommand> command);

  const char* GetClassName() const override { return command_->GetClassName(); }
  // The command's own properties.
  void DDA_Handle() override;
  void GetDescription(std::string& text) const override { command_->GetDescription(text); }
  void Search(eSearch& search) override { command_->Search(search); }
  void PrefetchHeld() const override { __builtin_prefetch(command_.get()); }
  bool Execute() override;

  eCommand& GetCommand() const { return *command_; }

 private:
  std::unique_ptr<eCommand> command_;
};

}  // namespace Helper::Thread

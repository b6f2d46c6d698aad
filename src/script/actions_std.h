// The built-in actions of the event-script language, entered in the
// process-wide registry at program start:
//
//   {log value}                  nothing; the value is never evaluated
//   {con value}                  the value's text as a line of the debug log
//   {set "name" value}           a tagged flag (0 clears, other ints set) or,
//   {set "$name" [value]}        for "$name", a variable of the host
//   {delay time ["name"] actions...}       runs the actions after the time
//   {delay_ex time ["name"] actions...}    the same, keeping the context
//   {delay_effect time "name"}   runs the named effect after the time
//   {kill_delay "name"}          cancels the pending delay and effect of the name
//   {call event values...}       runs the host's handler of the event with arguments
//   {inherited}                  runs the layers below the running handler
//   {dda "path" [value]}         sets a property of the context's object
//   {if [not] [value] actions... [elif [not] [value] actions...]... [else actions...]}
//
// A time is a centre and a spread in seconds, both optional (0); a spread
// other than 0 draws the delay from [centre - spread, centre + spread].
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/random_parameter.h"
#include "core/tag.h"
#include "script/action.h"
#include "script/evaluator.h"

namespace Script {

class eEvent;

// Draws a delay in seconds: the centre when the spread is 0 (the random
// generator is left alone), else centre + spread x a signed unit draw of the
// current random generator.
float DrawSeconds(const eRandomParameter& time);
// An optional centre and an optional spread.
eRandomParameter ReadTime(eSDLReader& reader);

class eAction_Log : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override {}

 private:
  std::unique_ptr<eEvaluator> value_;
};

class eCon : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  std::unique_ptr<eEvaluator> value_;
  std::string text_;
};

class eAction_Set : public eAction {
 public:
  // A flag needs a value and an empty name is refused: both are reported
  // while the file loads.
  void Load(eSDLReader& reader) override;
  void Run() override;

  int GetFlagIndex() const { return flagIndex_; }

 private:
  int flagIndex_ = -1;  // -1: a variable
  std::string name_;
  std::unique_ptr<eEvaluator> value_;
};

class eAction_Delay : public eActionComplex {
 public:
  explicit eAction_Delay(bool keepContext = false) : keepContext_(keepContext) {}
  void Load(eSDLReader& reader) override;
  void Run() override;
  // Runs the action list.
  void Fire() override;

  const eTag& GetName() const { return name_; }
  const eRandomParameter& GetTime() const { return time_; }

 private:
  eTag name_;
  eRandomParameter time_;
  bool keepContext_;
};

class eAction_DelayEx : public eAction_Delay {
 public:
  eAction_DelayEx() : eAction_Delay(true) {}
};

class eAction_DelayEffect : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  eTag name_;
  eRandomParameter time_;
};

class eAction_KillDelay : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  eTag name_;
};

class eAction_Call : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  eEvaluatorList arguments_;
  eEvent* event_ = nullptr;  // interned, owned by the core
};

class eAction_Inherited : public eAction {
 public:
  void Run() override;
};

class eAction_DDA : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  void Run() override;

 private:
  std::unique_ptr<eEvaluator> value_;
  std::string path_;
};

struct eIfBranch {
  std::unique_ptr<eEvaluator> condition;  // null: the constant decides
  uint8_t constant = 0;
  uint8_t negate = 0;
  eActionComplex actions;
};

class eAction_If : public eAction {
 public:
  void Load(eSDLReader& reader) override;
  // Runs the first branch whose truth value differs from its negate flag. A
  // condition must yield a bool; with type checks off another type is false.
  void Run() override;

 private:
  std::vector<std::unique_ptr<eIfBranch>> branches_;
};

}  // namespace Script

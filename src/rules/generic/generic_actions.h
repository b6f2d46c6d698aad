// The generic words: what any entity's rules may do, whatever it is.
//
//   log "text"                  keeps a note in the data, shows nothing
//   con "text"                  one line on the log's debug channel
//   set "flag" [0]              sets (or with 0 clears) a named flag
//   rtfunc "path" ["params"]    a retired word: a warning, nothing else
//   delay [c [s]] ["name"] {..} runs the actions later on a fresh context
//   delay_ex ...                the same, keeping a copy of this context
//   delay_effect [c [s]] "name" raises the effect later
//   kill_delay "name"           cancels a pending delay or effect
//   call <event>                runs the entity's handler of the event now
//   inherited                   runs the handler one row up
//   spawn "desc" ["bone" [x|y|z]] options {..}   spawn_action.h
//   delete                      removes the entity (an item's world form
//                               drops its item first)
//   link_sound, start_sound, play_sound, stop_sound   sound_actions.h
//   with_effector {..}          the actions with entity and effector swapped
//
// Delays are in seconds, "c s" drawn as c + s * r with r in [-1, 1) from the
// game's generator (no draw when s is 0). Everything per entity lives in the
// entity's interaction state (interaction/entity_handler.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/random_parameter.h"
#include "core/tag.h"
#include "interaction/action.h"

namespace Interaction {

class eEvent;

class eAction_Log : public eAction {
 public:
  void Execute(eInfo&) override {}
  void Parse(eSDLReader& reader) override;

 protected:
  std::string text_;
};

class eCon : public eAction_Log {
 public:
  void Execute(eInfo& info) override;
};

class eAction_SetFlag : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  int GetFlagIndex() const { return flag_; }
  bool GetValue() const { return value_; }

 private:
  int flag_ = -1;
  bool value_ = true;
};

class eAction_RTFunc : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  std::vector<std::string> path_;
  bool endsWithSlash_ = false;
  std::string parameters_;
};

class eAction_Delay : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
  void ExecuteDelayed(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

  const eRandomParameter& GetDelay() const { return delay_; }
  const eTag& GetName() const { return name_; }

 protected:
  bool keepContext_ = false;

 private:
  eTag name_;
  eRandomParameter delay_;
};

class eAction_DelayEx : public eAction_Delay {
 public:
  eAction_DelayEx() { keepContext_ = true; }
};

class eAction_DelayEffect : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag name_;
  eRandomParameter delay_;
};

class eAction_KillDelay : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  eTag name_;
};

class eAction_Call : public eAction {
 public:
  void Execute(eInfo& info) override;
  void Parse(eSDLReader& reader) override;

 private:
  const eEvent* pattern_ = nullptr;
};

class eAction_Inherited : public eAction {
 public:
  void Execute(eInfo& info) override;
};

class eAction_Delete : public eAction {
 public:
  void Execute(eInfo& info) override;
};

class eAction_WithEffector : public eComplexAction {
 public:
  void Execute(eInfo& info) override;
};

// The delay of "c s" (spread 0: the centre, without a draw).
float DrawDelay(const eRandomParameter& delay);
// Reads up to two numbers: centre, then spread (each 0 when absent).
eRandomParameter ParseDelay(eSDLReader& reader);

}  // namespace Interaction

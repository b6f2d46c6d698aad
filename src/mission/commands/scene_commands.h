// The commands that drive the mission logic and the scene rather than
// single units: "event" (raise or clear a mission event), "trigger" (switch
// a trigger), "set_i" (integer arithmetic on mission variables), "spawn",
// "environment" (switch the environment preset), "set_clip" (the camera
// clipper), "con" (a console line), "call" (a named mission function),
// "thread" (an inline statement block run as a thread), "waypoint" (steer
// actors or squads along waypoint routes) and "autosave".
//
// Quant step.
#pragma once

#include <cstdint>
#include <string>

#include "core/random_parameter.h"
#include "core/tag.h"
#include "mission/commands/command_base.h"
#include "mission/remapable_id.h"
#include "mission/terms/var_reference.h"
#include "mission/threads/thread_statement.h"
#include "mission/waypoints/waypoint_selector.h"

namespace Helper {

// A draw from the random value: the centre, moved by the spread times one
// signed draw of the current generator when the spread is not 0.
float DrawRandomParameter(const eRandomParameter& value);

class eCmd_event : public eRegisteredCommand {
 public:
  static const char* const kModes[];  // "reset", "set", "toggle"

  const char* GetClassName() const override { return "event"; }
  // Mode 0 sets 0, 1 sets 1, 2 clears at once and sets 1; after the
  // delay drawn when it has a spread.
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eRemapableId event;
  eRandomParameter delay;
  int32_t mode = 1;
};

class eCmd_trigger : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "trigger"; }
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  eRemapableId name;
  bool on = false;
};

class eCmd_set_i : public eRegisteredCommand {
 public:
  static const char* const kOperations[];  // "=", "+", "-", "*", "/"

  const char* GetClassName() const override { return "set_i"; }
  // Only a variable ("name$") changes, by the operand's value.
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // Both references as variables.
  void Search(eSearch& search) override;

  eVarReference var;
  int32_t op = 0;
  eVarReference value;
};

class eCmd_spawn : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "spawn"; }
  // At a random point of the waypoint's circle, not when the point is out
  // of the camera's view with "in_camera".
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  std::string entity;
  eRemapableId waypoint;
  bool inCamera = false;
};

class eCmd_environment : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "environment"; }
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  std::string name;
};

class eCmd_set_clip : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "set_clip"; }
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;

  eTag name;
};

class eCmd_con : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "con"; }
  // One line on the message channel.
  void Process(const eCommandContext& context) override;
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  void Search(eSearch& search) override;

  std::string text;
};

class eCmd_call : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "call"; }
  // The function's code as a thread of the caller's context; with
  // "specified" the thread selects through this command's selector.
  void Process(const eCommandContext& context) override;
  // "function", then the group "context" with "specified" and, while it
  // is on, the group "selector".
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // Actors, with the default source of the placement; "current" offered.
  void Init() override;

  eRemapableId function;
  bool specified = false;
  eSelector selector;
};

class eCmd_thread : public eRegisteredCommand {
 public:
  const char* GetClassName() const override { return "thread"; }
  void Process(const eCommandContext& context) override;
  // The block's statements.
  void DDA_Handle() override;
  bool IsEmpty() const override { return block.Size() == 0; }
  // The block takes the placement mode.
  void Init() override;
  Thread::eBlock* GetCode() override { return &block; }
  // The block's statements' references.
  void Search(eSearch& search) override;

  Thread::eBlock block;
};

class eCmd_waypoint : public eRegisteredCommand {
 public:
  enum eAction : int32_t { ActionStart = 0, ActionSuspend = 1, ActionResume = 2 };
  enum eDirection : int32_t { DirectionKeep = -1, DirectionForward = 0, DirectionBackward = 1 };
  static const char* const kActions[];  // "start", "suspend", "resume"

  const char* GetClassName() const override { return "waypoint"; }
  void Process(const eCommandContext& context) override;
  // The group "who", then the group "action" with "type" and what the
  // action needs.
  void DDA_Handle() override;
  void BuildText(eTextBuilder& text) const override;
  // The waypoint selector's references, then the waypoint.
  void Search(eSearch& search) override;
  // In a waypoint's block "use_current" is on and is the default.
  void Init() override;

  eWaypointSelector who;
  int32_t type = ActionStart;
  eDirection direction = DirectionKeep;
  eRemapableId waypoint;
  bool clone = false;
  int32_t approach = 0;
};

class eCmd_autosave : public eRegisteredCommand {
 public:
  static constexpr int kEventAutosave = 1039;

  const char* GetClassName() const override { return "autosave"; }
  // Event 1039: an autosave is due.
  void Process(const eCommandContext& context) override;
};

}  // namespace Helper

template <>
struct DDA::eEnumTraits<Helper::eCmd_waypoint::eDirection> {
  static const DDA::eEnumeration& Get();
};

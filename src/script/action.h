// Actions: the statements of the event-script language. A binding holds a
// list of them and runs them in order when its event is executed. A kind's
// creator only allocates the action; Load then reads everything written
// after the kind name, up to the end of the action's block. Run finds its
// state through the current context (context.h).
#pragma once

#include <memory>
#include <vector>

class eSDLReader;

namespace Script {

class eAction {
 public:
  virtual ~eAction() = default;
  // Performs the action in the current context.
  virtual void Run() = 0;
  // Runs a delayed action list when its delay falls due; nothing in the base.
  virtual void Fire();
  // Reads the action's arguments; nothing in the base.
  virtual void Load(eSDLReader& reader);
};

using eActionList = std::vector<std::unique_ptr<eAction>>;

// A list of actions, run in order: the action list of every binding, the
// base of the delay actions and the branches of "if".
class eActionComplex : public eAction {
 public:
  // Reads action blocks while a block start follows.
  void Load(eSDLReader& reader) override;
  void Run() override;

  const eActionList& GetActions() const { return actions_; }

 private:
  eActionList actions_;
};

}  // namespace Script

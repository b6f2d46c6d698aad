// The mission commands as the mission logic sees them. The commands
// themselves (their registry, their properties and what they do) belong to
// the mission-command layer above this library; the thread statements hold
// and run them through the abstract eCommand, and create them by name
// through eMissionCommandCalls, which that layer binds. Unbound, no command
// exists (a program naming one fails to load as an unknown statement) and
// the mission never ends.
//
// Quant step only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/service.h"
#include "dda/server.h"
#include "mission/command_context.h"
#include "mission/search.h"

namespace Helper {

namespace Thread {
class eBlock;
}

class eCommand : public DDA::eServer {
 public:
  // What the command acts on (GetKind).
  enum eKind : int32_t { KindOther = 0, KindGameEntity = 1, KindActor = 2, KindSquad = 4 };
  // Flag-word bits: 1-2 the placement the command was created for (the
  // creation mode: 1 a waypoint's command block, 2 a named function or the
  // current selection); 0x10 a game-entity or actor command that lives in a
  // thread statement.
  static constexpr uint32_t kPlacementShift = 1;
  static constexpr uint32_t kPlacementMask = 3u << kPlacementShift;
  static constexpr uint32_t kInThreadStatement = 0x10;

  const char* GetServerName() const override { return GetClassName(); }

  virtual const char* GetName() const { return GetClassName(); }
  // The editor's one-line text; the base leaves it as it is.
  virtual void GetDescription(std::string& text) const { (void)text; }
  // The registered name.
  virtual const char* GetClassName() const = 0;
  // Runs the command once; commands never make a thread wait.
  virtual void Process(const eCommandContext& context) = 0;
  // Reports the names the command refers to; the base reports its kind name
  // as a command visit (when the visitor takes kind names).
  virtual void Search(eSearch& search) {
    if (search.Takes(eSearch::TakesKinds)) search.VisitCommand(GetClassName());
  }
  virtual int32_t GetKind() const { return KindOther; }
  // The program of a command that has one of its own (the "thread" command
  // starts its block as a thread), or null.
  virtual Thread::eBlock* GetCode() { return nullptr; }

  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }

 private:
  uint32_t flags_ = 0;
};

// The mission outcome recorded by the "gameover" command: 0 while the
// mission runs, 1 won, 2 lost. Triggers stop switching and threads stop
// stepping once it is 2.
inline constexpr int32_t kOutcomeLost = 2;

struct eMissionCommandCalls : Core::eServiceGroup {
  eMissionCommandCalls();

  // The command registered under the name (compared without regard to
  // case), created for the mode (placement bits set, after-creation hook
  // run); null when no command has that name. The caller owns it.
  Core::tService<eCommand*(const char* name, int32_t mode)> createCommand{*this, "Helper::CreateCommand",
                                                                          "no mission commands exist"};
  Core::tService<int32_t()> getOutcome{*this, "Helper::eCmd_gameover::GetOutcome", "the mission never ends"};
  // The registered names in registry order, for the editor's pickers.
  Core::tService<std::vector<std::string>()> commandNames{*this, "Helper::CommandNames", "no mission commands exist"};
};
eMissionCommandCalls& MissionCommandCalls();

// The command of that name for the mode, or null.
std::unique_ptr<eCommand> CreateCommand(const char* name, int32_t mode);
// The recorded mission outcome.
int32_t GetMissionOutcome();

}  // namespace Helper

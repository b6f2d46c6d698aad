// A profile's game progress (game_progress.set): the training level and
// one result per mission played, named by the mission.
#pragma once

#include <cstdint>
#include <string>

#include "dda/named_vector.h"
#include "dda/server.h"
#include "user/options_server.h"

namespace User {

// The plain values of a result, kept apart from the served class so that SetMissionResult can
// assign them as a whole without touching the name.
struct eMissionResult {
  bool passed = false;
  bool completed = false;
  // Seconds since 1970.
  int32_t time = 0;
  std::string outro;
  std::string stat;
};

class eMissionResult_ : public DDA::eServer, public eMissionResult {
 public:
  const char* GetServerName() const override { return "mission result"; }
  void DDA_Handle() override;

  const std::string& GetName() const { return itemName; }
  // A null text gives an empty name, because a std::string must not be assigned from a null
  // pointer.
  void SetName(const char* text) { itemName = text ? text : ""; }

  std::string itemName;
};

class eMissionResults : public DDA::eNamedVector<eMissionResult_> {
 public:
  eMissionResults() = default;
  // Empties the list while this class is still whole, before the base destructor runs.
  ~eMissionResults() override { Clear(); }
  const char* GetServerName() const override { return "mission results"; }
};

class eGameProgress : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "game progress"; }
  void DDA_Handle() override;

  // RaiseTrainingLevel only moves this up, while a served request can set it either way.
  int32_t trainingLevel = 0;
  eMissionResults missions;
};

}  // namespace User

// The mission's triggers: one program-wide reflected vector, in the order
// the triggers were created or read, saved as the "triggers" block of the
// helper block. Items are named by their interned lower-case names; a
// disabled trigger's block carries the vector's "#" mark.
//
// It runs the triggers once per quant while the mission runs
// (Scene::MissionCalls().updateTriggers), deletes them all when the scene has
// been torn down (event 1010) and starts the mission on the second of the
// two play-start events (1055 with argument 1): entities tagged "hidden" are
// hidden, and every trigger's condition starts its terms. A saved game that
// is resumed does none of that again.
//
// Quant step.
#pragma once

#include <cstdint>

#include "core/tag.h"
#include "dda/templated_vector.h"
#include "mission/helpers.h"
#include "mission/objects/trigger.h"

namespace Helper {

class eSearch;

class eTriggers : public DDA::eVector<eTrigger>, public eHelpers {
 public:
  eTriggers();
  ~eTriggers() override;

  void GetItemName(DDA::eValueBuffer& name, DDA::eServer* item) override;
  bool SetItemName(DDA::eServer* item, const char* name) override;
  void SetItemEnabled(DDA::eServer* item, bool enabled) override;
  bool IsItemEnabled(DDA::eServer* item) override;

  // The first trigger whose name is that interned name; null when none.
  eTrigger* Find(const eTag& name);

  // Every trigger's Update, in vector order, while the mission runs.
  void Update();
  // 1010: every trigger deleted; 1055 with its argument set: MissionStart.
  void HandleEvent(eEvent& event) override;
  // Under quant-control state 1: hides the entities tagged "hidden" that are
  // not hidden yet, then starts every trigger's condition, in vector order.
  // A saved game's mission, loaded while it was underway, has started
  // already: its conditions only resume.
  void MissionStart();
  // Every trigger's search visit, in vector order.
  void Search(eSearch& search);

  // 1 while the editor's mission-state view lists the triggers (each shows
  // only its state switch); 0 otherwise.
  int32_t GetPropertyMode() const { return propertyMode_; }
  void SetPropertyMode(int32_t mode) { propertyMode_ = mode; }

 private:
  int32_t propertyMode_ = 0;
};
eTriggers& Triggers();

}  // namespace Helper

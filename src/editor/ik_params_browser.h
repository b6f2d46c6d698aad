// "selection_ik_params_browser": the range limits of the single-parameter
// inverse-kinematics bones (flag 0x400 or 0x800) of the entities the
// editor's tools act on, as "limits" texts of two numbers (empty: no
// limits), with a "Reset to default" button that takes the limits of each
// entity's description back after a confirmation.
//
// The entity list is fixed when the box is made: entities with such bones
// that are no actor, or an actor whose description is tagged "cannon".
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dda/server.h"
#include "gui/dda/server_box.h"
#include "platform/counted_ref.h"

class eBone;
class eEntity;

namespace SceneEditor {

class eIKParams : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "IK Params"; }
  // Per kept entity a group, per IK bone a group holding "limits".
  void DDA_Handle() override;

  // The selected entities that have IK bones and are no actor or a cannon.
  void CollectEntities();
  // Every kept entity's IK bones take the limits of the bone of the same
  // name in the description's prototype, or none where that bone has none
  // (a bone without a counterpart keeps its own).
  void ResetToDefaults();

  // The bones the box lists for the entity, depth first.
  static void CollectIkBones(eEntity& entity, std::vector<eBone*>& out);
  // "min max", or "" without limits.
  static std::string ReadLimits(const eBone& bone);
  // Two numbers set the limits in ascending order; anything less lifts them.
  static void WriteLimits(eBone& bone, const std::string& text);

  const std::vector<tRef<eEntity>>& GetEntities() const { return entities_; }

 private:
  std::vector<tRef<eEntity>> entities_;
  std::vector<eBone*> bones_;
};

// The box with "Reset to default" (named "reset") at the left of the ok
// button's row: it asks first, then resets and stays disabled.
class eSelectionParamsBrowser : public GUI::eDDAServerBox {
 public:
  static constexpr int32_t kCommandReset = 20;
  static constexpr int32_t kCommandResetConfirmed = 21;
  static constexpr const char* kQuestion = "Are you sure to reset all settings to defaults?";

  void Create() override;
  void OnNotify(eNotifyInfo& info) override;

  // --- Added operation ---------------------------------------------------------------------
  // Nothing here; the IK browser resets its limits.
  virtual void ResetToDefaults() {}

  eDialog* GetResetButton() const { return reset_; }

 private:
  eDialog* reset_ = nullptr;
};

class eSelectionIKParamsBrowser : public eSelectionParamsBrowser {
 public:
  static constexpr const char* kName = "selection_ik_params_browser";

  void Create() override;
  void ResetToDefaults() override;

  eIKParams params;
};

}  // namespace SceneEditor

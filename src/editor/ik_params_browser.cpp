/*
 * Lets the user edit the joint limits of the selected entities as text, and put them back to those
 * of their prototypes. CollectEntities takes the selection once, when the box is created, and
 * DDA_Handle then offers one group per entity with one group per joint inside it. Text passes
 * through ReadLimits and WriteLimits, while a confirmed reset copies the limits from the
 * prototype's skeleton. The member bones_ is only a scratch list, refilled for each entity, so
 * nothing may rely on its content between calls.
 */
#include "editor/ik_params_browser.h"

#include <algorithm>
#include <cstdlib>

#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/string_helpers.h"
#include "core/tag.h"
#include "dda/handlers.h"
#include "editor/editor_selection.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "gui/dda/dda_editor.h"
#include "gui/dialog_factory.h"
#include "gui/widgets/standard_boxes.h"

namespace SceneEditor {

namespace {

const GUI::eDialogRegistrar g_ikParamsBrowser(eSelectionIKParamsBrowser::kName, []() -> eDialog* {
  auto* box = new eSelectionIKParamsBrowser();
  box->SetName(eSelectionIKParamsBrowser::kName);
  return box;
});

// Null for a missing bone, for one with neither flag set and for one of another type. Collecting,
// reading, writing and resetting all use this one test, so they agree on what counts as an
// editable joint.
eSingleParameterIkBone* AsIkBone(eBone* bone) {
  if (!bone || !(bone->GetFlags() & (eBone::FlagLimitsGiven | eBone::FlagSpeedGiven))) return nullptr;
  return dynamic_cast<eSingleParameterIkBone*>(bone);
}

// Up to two numbers of the text; how many were read.
int ParseNumbers(const std::string& text, float (&out)[2]) {
  const char* cursor = text.c_str();
  int count = 0;
  while (count < 2) {
    char* end = nullptr;
    const float value = std::strtof(cursor, &end);
    // strtof leaves the end at the start when it finds no number. It skips leading blanks but no
    // other separator, so "10 20" gives two numbers and "10, 20" only one.
    if (end == cursor) break;
    out[count++] = value;
    cursor = end;
  }
  return count;
}

// Whether the entity is an actor that is not a cannon (kept out of the
// list: the actors aim their own joints).
bool IsNonCannonActor(const eEntity& entity) {
  if (!(entity.GetKind() & eEntity::KindActor)) return false;
  static const eTag cannon("cannon");
  // The tag is looked for on the prototype, not on the entity. An actor whose prototype is missing
  // or is no eGameEntity counts as no cannon and stays out of the list.
  const auto* prototype = dynamic_cast<const eGameEntity*>(Entity::Raw::GetPrototype(entity.GetDescName()));
  return !(prototype && prototype->GetTags().Contains(cannon));
}

}  // namespace

void eIKParams::CollectIkBones(eEntity& entity, std::vector<eBone*>& out) {
  // Cleared before the skeleton is checked, so an entity without one yields an empty list rather
  // than the previous entity's bones.
  out.clear();
  eBone* root = entity.GetSkeleton();
  if (!root) return;
  std::vector<eBone*> all;
  root->CollectIkBones(all);
  for (eBone* bone : all) {
    if (AsIkBone(bone)) out.push_back(bone);
  }
}

std::string eIKParams::ReadLimits(const eBone& bone) {
  // The cast only serves AsIkBone, which takes a mutable bone; nothing is changed here. Empty text
  // means that the joint has no limits in force, and WriteLimits reads it the same way.
  auto* joint = AsIkBone(const_cast<eBone*>(&bone));
  if (!joint || !bone.HasFlag(eBone::FlagLimited)) return std::string();
  const eRangeLimits limits = joint->GetLimits();
  return Core::Vec2ToString(Vec2(limits.lower, limits.upper));
}

void eIKParams::WriteLimits(eBone& bone, const std::string& text) {
  eSingleParameterIkBone* joint = AsIkBone(&bone);
  if (!joint) return;
  float numbers[2] = {0, 0};
  // Fewer than two numbers lift the limit, so clearing the text or typing just "45" frees the
  // joint. Two numbers may come in either order: "45 -30" gives lower -30 and upper 45.
  if (ParseNumbers(text, numbers) < 2) {
    bone.SetFlag(eBone::FlagLimited, false);
    return;
  }
  joint->SetLimits(eRangeLimits{std::min(numbers[0], numbers[1]), std::max(numbers[0], numbers[1])});
}

void eIKParams::CollectEntities() {
  entities_.clear();
  std::vector<eEntity*> selected;
  GetEditorSelection(selected);
  for (eEntity* entity : selected) {
    CollectIkBones(*entity, bones_);
    if (bones_.empty() || IsNonCannonActor(*entity)) continue;
    entities_.emplace_back(entity);
  }
  bones_.clear();
}

void eIKParams::DDA_Handle() {
  for (const tRef<eEntity>& entity : entities_) {
    // A group that was not opened is skipped without EndGroup; only a BeginGroup that returned
    // true is paired with one.
    if (!DDA::BeginGroup(Entity::GetDebugName(entity.Get()).c_str())) continue;
    CollectIkBones(*entity, bones_);
    for (eBone* bone : bones_) {
      if (!DDA::BeginGroup(bone->GetName().c_str())) continue;
      std::string limits = ReadLimits(*bone);
      // The text is a temporary copy, so the joint changes only when the parameter reports an
      // edit.
      if (DDA::Parameter<std::string>("limits", &limits)) WriteLimits(*bone, limits);
      DDA::EndGroup();
    }
    DDA::EndGroup();
  }
}

void eIKParams::ResetToDefaults() {
  for (const tRef<eEntity>& entity : entities_) {
    eEntity* prototype = Entity::Raw::GetPrototype(entity->GetDescName());
    eBone* prototypeRoot = prototype ? prototype->GetSkeleton() : nullptr;
    CollectIkBones(*entity, bones_);
    for (eBone* bone : bones_) {
      // Joints are matched by name. One that the prototype lacks, or has as another sort of bone,
      // keeps its present limits, as do all joints of an entity without a prototype.
      eBone* original = prototypeRoot ? prototypeRoot->FindBone(eTag(bone->GetName().c_str())) : nullptr;
      eSingleParameterIkBone* source = AsIkBone(original);
      if (!source) continue;
      // A description joint without limits lifts them here too: its
      // unset range is no limit to copy.
      if (source->HasFlag(eBone::FlagLimited)) {
        // The cast can't give null here, since CollectIkBones kept only bones that pass AsIkBone.
        AsIkBone(bone)->SetLimits(source->GetLimits());
      } else {
        bone->SetFlag(eBone::FlagLimited, false);
      }
    }
  }
  bones_.clear();
}

// --- The boxes -------------------------------------------------------------------------------

void eSelectionParamsBrowser::Create() {
  // The base class goes first, so that its ok button can be found below. Without such a button,
  // the reset button keeps the height AddButton gave it.
  eDDAServerBox::Create();
  tPoint2<int> position(0, 0);
  reset_ = AddButton("Reset to default", kCommandReset, position);
  reset_->SetName("reset");
  // On the ok button's row, at the client area's left edge.
  const eDialog* ok = FindByPath("ok");
  const int32_t bottom = ok ? ok->GetLocation().y : reset_->GetLocation().y;
  reset_->SetLocation(tPoint2<int>(GetClientRect().left, bottom));
}

void eSelectionParamsBrowser::OnNotify(eNotifyInfo& info) {
  if (info.command == kCommandReset) {
    // The reset runs only after a yes, which comes back to this method as kCommandResetConfirmed.
    GUI::ShowConfirm(kQuestion)->MapNotify(this, kYes, kCommandResetConfirmed);
    return;
  }
  if (info.command == kCommandResetConfirmed) {
    ResetToDefaults();
    if (reset_) reset_->SetEnabled(false);
    return;
  }
  eDDAServerBox::OnNotify(info);
}

void eSelectionIKParamsBrowser::Create() {
  // The entities must be collected before SetServer hands the parameters over, because DDA_Handle
  // walks that list.
  params.CollectEntities();
  eSelectionParamsBrowser::Create();
  SetServer(&params);
}

void eSelectionIKParamsBrowser::ResetToDefaults() {
  params.ResetToDefaults();
  SetServer(&params);
}

}  // namespace SceneEditor

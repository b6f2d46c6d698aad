// The game entity's reflected properties and functions: what the editors'
// property windows, the mission commands that set properties by path and
// the option files read and write, and what the editor can call on it.
#include <algorithm>
#include <string>
#include <vector>

#include "bone/animation_system.h"
#include "dda/function.h"
#include "dda/handlers.h"
#include "dda/value_list.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_functions.h"
#include "entity/services.h"

namespace {

const char* const kImpregnabilityChoices[] = {"disabled", "harmless", "full", nullptr};

const DDA::eParamHints& ShownOnlyHints() {
  static const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, false);
  return hints;
}

const DDA::eParamHints& ImpregnabilityHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    made.SetEditor(DDA::eParamHints::EditorCombo)
        .SetListMode(DDA::eParamHints::ListIndex)
        .SetStringTable(kImpregnabilityChoices)
        .SetFlag(DDA::eParamHints::FlagBound, true)
        .SetFlag(DDA::eParamHints::FlagFreeText, false);
    return made;
  }();
  return hints;
}

const DDA::eParamHints& TagsHints() {
  static const DDA::eParamHints hints = [] {
    DDA::eParamHints made;
    DDA::MakeBrowserHints(made, "tags_browser");
    return made;
  }();
  return hints;
}

// The names of the animations of the entity's model, in the set's order;
// nothing without an entity (a stored function object lists none).
void ListAnimationNames(DDA::eBrowseItems& list, intptr_t argument, int) {
  const auto* entity = reinterpret_cast<const eGameEntity*>(argument);
  if (!entity) return;
  const Bone::eAnimations* animations = entity->GetAnimationSystem().GetAnimations();
  if (!animations) return;
  for (const std::unique_ptr<Bone::eAnimation>& animation : *animations) {
    list.Add(animation->GetName().GetText().c_str());
  }
}

DDA::eParamHints AnimationNameHints(const eGameEntity* entity) {
  DDA::eParamHints hints;
  hints.SetListCallback(&ListAnimationNames, reinterpret_cast<intptr_t>(entity));
  return hints;
}

void PlayAnimation(eGameEntity& entity, const std::string& name, float speed) {
  entity.GetAnimationSystem().Animate(eTag(name), Bone::ANM_START, speed, 0);
}

void StopAnimation(eGameEntity& entity, const std::string& name) { entity.GetAnimationSystem().Stop(eTag(name)); }

// Clones the entity to the nearest free place around it; nothing when none
// is found.
void CloneNearby(eGameEntity& entity) {
  Vec3 place = entity.GetPosition();
  if (Entity::FindFreePlace(entity, place, 0.0f)) Entity::Clone(entity, place);
}

DDA::tFunctionRegistration<eFunctionAniPlay> g_aniPlayFunction("AniPlay");
DDA::tFunctionRegistration<eFunctionAniStop> g_aniStopFunction("AniStop");
DDA::tFunctionRegistration<eFunctionClone> g_cloneFunction("Clone");

}  // namespace

void eFunctionAniPlay::DeclareArguments() {
  static const DDA::eParamHints hints = AnimationNameHints(nullptr);
  DDA::Parameter<std::string>("name", &name, &hints);
  DDA::Parameter<float>("speed", &speed);
}

void eFunctionAniStop::DeclareArguments() {
  static const DDA::eParamHints hints = AnimationNameHints(nullptr);
  DDA::Parameter<std::string>("name", &name, &hints);
}

void eGameEntity::DDA_Handle() {
  eEntity::DDA_Handle();

  // Own and carried mass; a write goes nowhere.
  float mass = GetMass();
  DDA::Parameter<float>("mass", &mass, &ShownOnlyHints());

  bool discovered = HasFlag(FlagDiscovered);
  if (DDA::Parameter<bool>("discovered", &discovered)) SetFlag(FlagDiscovered, discovered);

  // A value outside the list (an unknown name reads as -1) must not reach
  // the two bits as 3, which no rule knows.
  int impregnability = GetImpregnability();
  if (DDA::Parameter<int>("impregnability", &impregnability, &ImpregnabilityHints())) {
    SetImpregnability(
        std::clamp(impregnability, static_cast<int>(ImpregnabilityDisabled), static_cast<int>(ImpregnabilityFull)));
  }

  // Through SetTags, so that the tagged list and the modifier files follow.
  std::vector<eStringKey> tags(tags_.begin(), tags_.end());
  if (DDA::Parameter<std::vector<eStringKey>>("tags", &tags, &TagsHints())) {
    eTags list;
    for (const eStringKey& tag : tags) list.Add(tag);
    SetTags(list);
  }

  bool able = HasFlag(FlagSimulationAble);
  if (DDA::Parameter<bool>("simulation_able", &able)) SetFlag(FlagSimulationAble, able);

  extenders_->DeclareProperties();

  if (handler_ && DDA::BeginGroup("interaction")) {
    Entity::InteractionCalls().declareProperties(handler_);
    DDA::EndGroup();
  }

  switch (DDA::DeclareFunction("AniPlay", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      std::string name;
      float speed = 1.0f;
      const DDA::eParamHints hints = AnimationNameHints(this);
      DDA::Parameter<std::string>("name", &name, &hints);
      DDA::Parameter<float>("speed", &speed);
      if (DDA::EndFunction()) PlayAnimation(*this, name, speed);
      break;
    }
    case DDA::FunctionExecute: {
      const auto* function = DDA::FunctionObject<eFunctionAniPlay>();
      PlayAnimation(*this, function->name, function->speed);
      break;
    }
    default:
      break;
  }
  switch (DDA::DeclareFunction("AniStop", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall: {
      std::string name;
      const DDA::eParamHints hints = AnimationNameHints(this);
      DDA::Parameter<std::string>("name", &name, &hints);
      if (DDA::EndFunction()) StopAnimation(*this, name);
      break;
    }
    case DDA::FunctionExecute:
      StopAnimation(*this, DDA::FunctionObject<eFunctionAniStop>()->name);
      break;
    default:
      break;
  }
  switch (DDA::DeclareFunction("Clone", nullptr)) {
    case DDA::FunctionDescribe:
    case DDA::FunctionCall:
      if (DDA::EndFunction()) CloneNearby(*this);
      break;
    case DDA::FunctionExecute:
      CloneNearby(*this);
      break;
    default:
      break;
  }
}

// The skeleton and view words that act at once: bones, views, animations,
// inverse kinematics, the model, the meshes' switches and the texture
// modifier. The words that go on over later quanta (scale, tex_morph,
// tear) have files of their own.
#include "rules/skeleton/skeleton_words.h"

#include <vector>

#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/parametric_bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/string_helpers.h"
#include "entity/entity_api.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "rules/skeleton/skeleton_word_reading.h"
#include "view/mesh/multi_mesh.h"
#include "view/poly_view.h"

namespace Interaction {

namespace {

// Null both for a context without a game entity and for an entity without a skeleton, so callers
// test once for either.
eSkeleton* SkeletonOf(const eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  return entity ? entity->GetSkeleton() : nullptr;
}

// The meshes of the model's poly views, bone by bone, depth first.
std::vector<eMultiMesh*> PolyMeshes(eSkeleton& skeleton) {
  std::vector<eView*> views;
  skeleton.CollectAllViews(views);
  std::vector<eMultiMesh*> meshes;
  for (eView* view : views) {
    // The kind test is what makes the static_cast below valid. Poly views without a mesh are left
    // out too, so the result holds no null pointers and callers need not test for them.
    if (view->GetKind() != eView::KindPoly) continue;
    if (eMultiMesh* mesh = static_cast<ePolyView*>(view)->GetMesh()) meshes.push_back(mesh);
  }
  return meshes;
}

// Whether the bone is the ancestor or the bone itself.
bool IsWithin(const eBone* bone, const eBone* ancestor) {
  // Climbs from the bone through its parents to the root. With a hand under an arm under a root,
  // the hand is within the arm, but the root is not. A null bone skips the loop and gives false.
  for (; bone; bone = bone->GetParent()) {
    if (bone == ancestor) return true;
  }
  return false;
}

const tActionRegistrar<eAction_ProcessView> g_view("view");
const tActionRegistrar<eAction_ProcessBone> g_boneAction("bone");
const tActionRegistrar<eAction_AddView> g_addView("add_view");
const tActionRegistrar<eAction_AniStop> g_aniStop("ani_stop");
const tActionRegistrar<eAction_AniPlay> g_aniPlay("ani_play");
const tActionRegistrar<eAction_AniWind> g_aniWind("ani_wind");
const tActionRegistrar<eIKEnable> g_ikEnable("ik_enable");
const tActionRegistrar<eAction_SetSkeleton> g_setSkeleton("set_skeleton");
const tActionRegistrar<eAction_DependOnWind> g_dependOnWind("depend_on_wind");
const tActionRegistrar<eAction_UpdateShadow> g_updateShadow("update_shadow");
const tActionRegistrar<eAction_TexMod> g_texModAction("tex_mod");
const tActionRegistrar<eAction_UseBlendTex> g_useBlendTex("use_blend_tex");
const tActionRegistrar<eAction_UseLocalLight> g_useLocalLight("use_local_light");

}  // namespace

// --- view ----------------------------------------------------------------------------------------

void eAction_ProcessView::Parse(eSDLReader& reader) {
  // The numbers go to Entity::ProcessView unchanged, so they must agree with the operation codes
  // it expects. The view's name follows the word and is required.
  const std::string word = reader.GetIdent(true);
  if (word == "show") {
    operation = 3;
  } else if (word == "hide") {
    operation = 4;
  } else if (word == "start") {
    operation = 0;
  } else if (word == "stop") {
    operation = 1;
  } else if (word == "pause") {
    operation = 2;
  } else {
    ERROR_REPORT("unexpected token");
  }
  view = SkeletonReading::ReadName(reader);
}

void eAction_ProcessView::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) Entity::ProcessView(*entity, operation, view, eTag());
}

// --- bone ----------------------------------------------------------------------------------------

void eAction_ProcessBone::Parse(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  if (word == "show") {
    operation = Show;
  } else if (word == "hide") {
    operation = Hide;
  } else if (word == "cut") {
    operation = Cut;
  } else {
    ERROR_REPORT("unexpected token");
  }
  // The name is optional: an empty one makes Execute take the bone of the context.
  if (reader.Peek(eSDLToken::String)) bone = SkeletonReading::ReadName(reader);
}

// Show and hide only switch the target's visibility. Cut takes the bone off its parent, then tells
// the entity and renews the context, because both may still rely on the model as it was.
void eAction_ProcessBone::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  eSkeleton* skeleton = SkeletonOf(info);
  if (!entity || !skeleton) return;
  // A name that finds no bone and a context without a bone both end in null, and the word then
  // does nothing.
  eBone* target = bone.IsEmpty() ? info.GetBone() : skeleton->FindBone(bone);
  if (!target) return;
  switch (operation) {
    case Show:
    case Hide:
      target->SetVisibility(operation == Show);
      break;
    case Cut: {
      // The model's root stays: cutting it would leave the entity without
      // a model.
      if (!target->GetParent()) return;
      // The context must not keep a bone that is about to go.
      if (IsWithin(info.GetBone(), target)) info.SetBone(nullptr);
      // Done while the bone still hangs on its parent; after Detach it is no longer part of the
      // model.
      target->UpdateMeshGroups(2);
      // The reference keeps the bone alive to the end of this block, through the event and the new
      // resolve. Were the result dropped, the bone could be destroyed right here if nothing else
      // held it.
      const tRef<eBone> released = target->Detach();
      entity->SendEvent(eEntity::EventRefresh, 0, 0);
      // Must come after the detach, so that what runs next with this context sees the model
      // without the bone.
      info.Resolve(true, true);
      break;
    }
    default:
      break;
  }
}

// --- add_view ------------------------------------------------------------------------------------

void eAction_AddView::Parse(eSDLReader& reader) {
  // The order in the data is description, bone, view. The names are not read through ReadName, so
  // they are not lower-cased here.
  description = reader.GetString();
  bone = eTag(reader.GetString());
  view = eTag(reader.GetString());
}

// The view goes before the bone in this call, the reverse of the order they are read in. Both are
// tags, so the compiler would not notice them swapped.
void eAction_AddView::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) (void)Entity::AttachViewToBone(*entity, description, view, bone);
}

// --- animations ----------------------------------------------------------------------------------

void eAction_AniStop::Parse(eSDLReader& reader) { animation = SkeletonReading::ReadName(reader); }

void eAction_AniStop::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) entity->GetAnimationSystem().Stop(animation);
}

// The name comes first, then an optional speed, then option words in any order. For example "walk"
// 1.5 loop callback gives speed 1.5, the loop flag and the callback mark. The first token that is
// not a word ends the list and is left to the next reader.
void eAction_AniPlay::Parse(eSDLReader& reader) {
  animation = SkeletonReading::ReadName(reader);
  if (reader.Peek(eSDLToken::Number)) speed = reader.GetFloat();
  while (SkeletonReading::PeekWord(reader)) {
    const std::string word = reader.GetIdent(true);
    if (word == "loop") {
      // Options are or-ed in, so they combine, and repeating one changes nothing.
      flags |= FlagLoop;
    } else if (word == "fake") {
      flags |= FlagFake;
    } else if (word == "resume") {
      flags |= FlagResume;
    } else if (word == "callback") {
      // Not one of the flags: Execute turns it into the listener argument, 2 with it and 0
      // without.
      callback = true;
    } else {
      ERROR_REPORT("unexpected token");
    }
  }
}

void eAction_AniPlay::Execute(eInfo& info) {
  // Listener 2 reports the animation's end to the entity.
  if (eGameEntity* entity = GameEntityOf(info))
    (void)entity->GetAnimationSystem().Animate(animation, flags, speed, callback ? 2 : 0);
}

// Exactly one of begin and end is read, so the flag is assigned rather than or-ed as in ani_play.
// Execute passes it on to SetFinalPose as it is.
void eAction_AniWind::Parse(eSDLReader& reader) {
  animation = SkeletonReading::ReadName(reader);
  const std::string word = reader.GetIdent(true);
  if (word == "begin") {
    flags = 512;
  } else if (word == "end") {
    flags = 1024;
  } else {
    ERROR_REPORT("unexpected token");
  }
}

void eAction_AniWind::Execute(eInfo& info) {
  if (eGameEntity* entity = GameEntityOf(info)) (void)entity->GetAnimationSystem().SetFinalPose(animation, flags);
}

// --- ik_enable -----------------------------------------------------------------------------------

void eIKEnable::Parse(eSDLReader& reader) {
  bone = SkeletonReading::ReadName(reader);
  on = reader.GetBool();
}

// The cast gives null for a bone that was not found as well as for one that is not parametric, so
// the one test covers both and such a name changes nothing.
void eIKEnable::Execute(eInfo& info) {
  eSkeleton* skeleton = SkeletonOf(info);
  if (!skeleton) return;
  // Only joints have a mode: mode 0 follows the solutions, 3 holds still.
  if (auto* joint = dynamic_cast<eParametricBone*>(skeleton->FindBone(bone))) joint->SetIkMode(on ? 0 : 3);
}

// --- set_skeleton --------------------------------------------------------------------------------

void eAction_SetSkeleton::Parse(eSDLReader& reader) {
  // Kept as plain text and not as a tag, because Execute builds a resource name from it.
  skeleton = reader.GetString();
  // The mode is optional: without a word, synchronise keeps the value it had.
  if (!SkeletonReading::PeekWord(reader)) return;
  const std::string word = reader.GetIdent(true);
  if (word == "sync") {
    synchronise = true;
  } else if (word == "nosync") {
    synchronise = false;
  } else {
    ERROR_REPORT("invalid parameter");
  }
}

// The text is appended to the entity's description name, so one word can serve many entities:
// "tank" with "_broken" asks for "tank_broken".
void eAction_SetSkeleton::Execute(eInfo& info) {
  eGameEntity* entity = GameEntityOf(info);
  if (!entity) return;
  // A missing description is the entity API's warning; the model stays.
  (void)Entity::SetSkeleton(*entity, eResourceName(entity->GetDescName() + skeleton).str(), synchronise);
  // Runs whether or not the model changed, as the result above is dropped. After a change the
  // context could otherwise still refer to the old model.
  info.Resolve(true, true);
}

// --- mesh switches -------------------------------------------------------------------------------

void eAction_MeshSwitch::Parse(eSDLReader& reader) { on = reader.GetBool(); }

// SetWind is called only on meshes whose wind flag differs from the wanted state. With on true and
// the flag already set, the test compares true with true and skips the mesh.
void eAction_DependOnWind::Execute(eInfo& info) {
  eSkeleton* skeleton = SkeletonOf(info);
  if (!skeleton) return;
  for (eMultiMesh* mesh : PolyMeshes(*skeleton)) {
    if (((mesh->meshFlags & eMultiMesh::FlagWind) != 0) != on) mesh->SetWind(on);
  }
}

// Switching off ends here, before any mesh is collected.
void eAction_UseBlendTex::Execute(eInfo& info) {
  eSkeleton* skeleton = SkeletonOf(info);
  if (!skeleton || !on) return;
  // The meshes blend through their materials; what cannot blend says so.
  for (eMultiMesh* mesh : PolyMeshes(*skeleton)) mesh->WarnBlendTex();
}

void eAction_UseLocalLight::Execute(eInfo& info) {
  eSkeleton* skeleton = SkeletonOf(info);
  if (!skeleton) return;
  // The bit is written directly, and the mesh's other flags keep their values. Writing the same
  // state twice has no further effect, so there is no comparison first as there is for the wind.
  for (eMultiMesh* mesh : PolyMeshes(*skeleton)) {
    if (on) {
      mesh->meshFlags |= eMultiMesh::FlagMaterialBit17;
    } else {
      mesh->meshFlags &= ~eMultiMesh::FlagMaterialBit17;
    }
  }
}

void eAction_UpdateShadow::Execute(eInfo& info) {
  // The boxes, the shadow's among them, are made again in the next round.
  if (eSkeleton* skeleton = SkeletonOf(info)) skeleton->MarkBonesChanged();
}

// --- tex_mod -------------------------------------------------------------------------------------

void eAction_TexMod::Parse(eSDLReader& reader) {
  // The token's kind decides: a quoted "reset" is the name of a modifier, and only the bare word
  // resets.
  if (reader.Peek(eSDLToken::String)) {
    name = SkeletonReading::ReadName(reader);
    return;
  }
  // The peek comes first, so GetIdent is called only when a word is there. An unknown word has
  // been consumed by the time the error is reported.
  if (SkeletonReading::PeekWord(reader) && reader.GetIdent(true) == "reset") {
    reset = true;
    return;
  }
  ERROR_REPORT("Argument for texmod must be string or option 'reset'");
}

// One parse sets either the reset mark or the name; if the mark is set, the name is not looked at.
void eAction_TexMod::Execute(eInfo& info) {
  eSkeleton* skeleton = SkeletonOf(info);
  if (!skeleton) return;
  if (reset) {
    skeleton->RefreshTexMods(2);
  } else {
    skeleton->SetTexMod(name, false);
  }
}

}  // namespace Interaction

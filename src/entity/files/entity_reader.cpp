// The entity keys of descriptions and scene files:
//
//   {entity "crate"
//       {Skeleton "/model/crate.bone"} {Constrain ground}
//       {Position 10 20} {xform {zl 45} {scale 1.5}} {Color 0xFF808080}
//       {Bone "lid" {Color 0xFFFF0000}}
//   }
//
// Derived classes read their own keys first and hand the rest here; what
// this level does not know goes to the resource reader ("Extension", else
// "unexpected token").
#include <cmath>
#include <string>

#include "bone/skeleton.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/rgba_color.h"
#include "core/service.h"
#include "core/string_helpers.h"
#include "entity/drawing/lod_control.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/files/descriptions.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"
#include "math/math_constants.h"
#include "math/rotation_scale.h"

namespace {

// Each keyword below is handed this head by reference and adds itself while the program's static
// objects are built, so the list is complete before any entity is read. eEntity::Write pushes the
// same list and opens its blocks by the same ids: changing a spelling here changes both what is
// read and what is written.
eSDLKeyword* g_entityKeywords = nullptr;
const eSDLKeyword g_entityManager(g_entityKeywords, "Manager", eEntity::kEntityManager);
const eSDLKeyword g_entitySkeleton(g_entityKeywords, "Skeleton", eEntity::kEntitySkeleton);
const eSDLKeyword g_entitySkeletonSrc(g_entityKeywords, "SkeletonSrc", eEntity::kEntitySkeletonSrc);
const eSDLKeyword g_entityBone(g_entityKeywords, "Bone", eEntity::kEntityBone);
const eSDLKeyword g_entityTexMod(g_entityKeywords, "TexMod", eEntity::kEntityTexMod);
const eSDLKeyword g_entitySpriteView(g_entityKeywords, "SpriteView", eEntity::kEntitySpriteView);
const eSDLKeyword g_entityLightView(g_entityKeywords, "LightView", eEntity::kEntityLightView);
const eSDLKeyword g_entityParticleView(g_entityKeywords, "ParticleView", eEntity::kEntityParticleView);
const eSDLKeyword g_entityDecalView(g_entityKeywords, "DecalView", eEntity::kEntityDecalView);
const eSDLKeyword g_entityConstrain(g_entityKeywords, "Constrain", eEntity::kEntityConstrain);
// The five constraint words stand as values inside {Constrain ...}, not as keys of their own.
// Their ids must run without a gap from kEntityNone to kEntitySurface, in the order of the
// constraint modes, because Read gets the mode by subtracting kEntityNone and Write gets the word
// by adding it back.
const eSDLKeyword g_entityNone(g_entityKeywords, "none", eEntity::kEntityNone);
const eSDLKeyword g_entityGround(g_entityKeywords, "ground", eEntity::kEntityGround);
const eSDLKeyword g_entityZero(g_entityKeywords, "zero", eEntity::kEntityZero);
const eSDLKeyword g_entityWater(g_entityKeywords, "water", eEntity::kEntityWater);
const eSDLKeyword g_entitySurface(g_entityKeywords, "surface", eEntity::kEntitySurface);
const eSDLKeyword g_entityPosition(g_entityKeywords, "Position", eEntity::kEntityPosition);
const eSDLKeyword g_entityOrientation(g_entityKeywords, "Orientation", eEntity::kEntityOrientation);
const eSDLKeyword g_entityTurn(g_entityKeywords, "Turn", eEntity::kEntityTurn);
const eSDLKeyword g_entityNoCastShadows(g_entityKeywords, "NoCastShadows", eEntity::kEntityNoCastShadows);
const eSDLKeyword g_entityNoGetShadows(g_entityKeywords, "NoGetShadows", eEntity::kEntityNoGetShadows);
const eSDLKeyword g_entitySpawnedInFog(g_entityKeywords, "SpawnedInFog", eEntity::kEntitySpawnedInFog);
const eSDLKeyword g_entityUseDecal(g_entityKeywords, "UseDecal", eEntity::kEntityUseDecal);
const eSDLKeyword g_entityDecalOrder(g_entityKeywords, "DecalOrder", eEntity::kEntityDecalOrder);
const eSDLKeyword g_entityUseShadow(g_entityKeywords, "UseShadow", eEntity::kEntityUseShadow);
const eSDLKeyword g_entityOpacity(g_entityKeywords, "Opacity", eEntity::kEntityOpacity);
const eSDLKeyword g_entityStoreAble(g_entityKeywords, "StoreAble", eEntity::kEntityStoreAble);
const eSDLKeyword g_entityFogable(g_entityKeywords, "Fogable", eEntity::kEntityFogable);
const eSDLKeyword g_entityTexMods(g_entityKeywords, "TexMods", eEntity::kEntityTexMods);
// The keys of "xform" share this one list with the entity's own keys, so ReadXform needs no list
// of its own. Of them "scale" is also accepted directly in the entity's block.
const eSDLKeyword g_entityXform(g_entityKeywords, "xform", eEntity::kEntityXform);
const eSDLKeyword g_entityZl(g_entityKeywords, "zl", eEntity::kEntityZl);
const eSDLKeyword g_entityZw(g_entityKeywords, "zw", eEntity::kEntityZw);
const eSDLKeyword g_entityY(g_entityKeywords, "y", eEntity::kEntityY);
const eSDLKeyword g_entityScale(g_entityKeywords, "scale", eEntity::kEntityScale);
const eSDLKeyword g_entityForceQuantable(g_entityKeywords, "ForceQuantable", eEntity::kEntityForceQuantable);
const eSDLKeyword g_entityNoGroupMesh(g_entityKeywords, "NoGroupMesh", eEntity::kEntityNoGroupMesh);
const eSDLKeyword g_entityColor(g_entityKeywords, "Color", eEntity::kEntityColor);
const eSDLKeyword g_entityZClipVisibility(g_entityKeywords, "ZClipVisibility", eEntity::kEntityZClipVisibility);
const eSDLKeyword g_entityLodClass(g_entityKeywords, "LODClass", eEntity::kEntityLodClass);

constexpr float kDegreesToRadians = MATH_PI / 180.0f;

// The views' switch that lets a mesh join the mesh groups whatever its data
// says (registered by the views).
bool IgnoresNoGroupMesh() {
  // Looked up at the first call and kept. A variable not registered by then stays null for the
  // rest of the run, and the files' NoGroupMesh is obeyed.
  static Core::eConsoleVariable* variable = Core::FindVariable("r_ignoreNoGroupMesh");
  return variable && variable->GetBool();
}

// Brings a name from a file to the form used for the lookup, which matches names exactly:
// "Tank\Heavy" becomes "tank/heavy". Just the letters A to Z are lowered, so other bytes pass
// unchanged whatever the locale.
std::string NormaliseDescriptionName(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return name;
}

}  // namespace

const eSDLKeyword* eEntity::GetKeywords() { return g_entityKeywords; }

// Called with PhaseBegin, then for the keys of the block, one key per call, then with PhaseEnd.
// The base class goes first at both ends: its part of the header stands before the id, and
// FinishRead must find the resource's own reading done.
void eEntity::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    eResource::Read(phase, reader);
    // Scene files give the id; descriptions carry none.
    if (!HasState(StatePrototype) && reader.Peek(eSDLToken::Int)) id_ = static_cast<uint16_t>(reader.GetInt());
    return;
  }
  if (phase == PhaseEnd) {
    eResource::Read(phase, reader);
    FinishRead();
    return;
  }
  // From here each way out must pop this list again, or the reader would go on matching the words
  // of other blocks against the entity's keys. The cases below therefore leave with break and not
  // with return.
  reader.PushKeywordList(g_entityKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The list goes before the base class is asked, so that it reads the token with its own words.
    // Peek has not consumed the token, so nothing is lost on the way.
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kEntityManager:
      // The mask keeps the layer within 0 to 3 whatever the file holds: 5 becomes 1.
      SetLayer(reader.GetInt() & 3);
      break;
    case kEntitySkeleton: {
      // A string names a separate file, and anything else is the skeleton's definition written in
      // place, the form eEntity::Write produces. Just the separate file is closed here; the outer
      // reader still has the rest of the entity to give.
      eSkeleton& skeleton = GetOrCreateSkeleton();
      if (reader.Peek(eSDLToken::String)) {
        eSDLReader file(eResourceName(reader.GetString()), "bone");
        skeleton.Load(file);
        file.Close();
      } else {
        skeleton.Load(reader);
      }
      break;
    }
    case kEntitySkeletonSrc:
      TakeSkeletonOf(NormaliseDescriptionName(reader.GetString()));
      break;
    case kEntityBone:
      ReadBoneKey(reader);
      break;
    case kEntityTexMod:
      GetOrCreateSkeleton().ReadTexMod(reader);
      break;
    case kEntityTexMods:
      GetOrCreateSkeleton().ReadAliases(reader);
      break;
    case kEntitySpriteView:
    case kEntityLightView:
    case kEntityParticleView:
    case kEntityDecalView: {
      // The four view words share this path, and the keyword's id is not passed on: the kind of
      // view is settled by eView::Create. The local reference keeps the view alive until the
      // skeleton has it.
      const tRef<eView> view = eView::Create(reader);
      GetOrCreateSkeleton().AttachView(view.Get(), 0, true);
      break;
    }
    case kEntityConstrain: {
      const int32_t mode = reader.Peek(eSDLToken::Keyword) ? reader.GetKeywordId() : 0;
      if (mode < kEntityNone || mode > kEntitySurface) ERROR_REPORT("unknown constrain mode");
      SetConstraint(mode - kEntityNone);
      break;
    }
    case kEntityPosition:
      // Two numbers place the entity and leave world_.T.z as it was. A third is taken as a height
      // and marks it exact, so {Position 10 20 0} is not the same as {Position 10 20}. Write
      // leaves the height out when it is within a hundredth of the one the constraint would give.
      state_ |= StatePositionGiven;
      world_.T.x = reader.GetFloat();
      world_.T.y = reader.GetFloat();
      if (reader.Peek(eSDLToken::Number)) {
        world_.T.z = reader.GetFloat();
        state_ |= StateExactHeight;
      }
      break;
    case kEntityOrientation:
      ReadMatrix(reader, world_);
      state_ |= StateOrientationGiven;
      break;
    case kEntityTurn:
      // The file gives degrees. Unlike "Orientation", this key does not set StateOrientationGiven.
      Mat3::RotationZ(world_, reader.GetFloat() * kDegreesToRadians);
      break;
    case kEntityNoCastShadows:
      // The key's presence is the whole message: no value is read, so a file can switch this on
      // but not off again. "NoGetShadows" and "SpawnedInFog" work the same way, while "UseDecal"
      // and "UseShadow" read a value and can go both ways.
      GetOrCreateSkeleton().SetSkeletonFlag(eSkeleton::NoCastShadows, true);
      break;
    case kEntityNoGetShadows:
      GetOrCreateSkeleton().SetSkeletonFlag(eSkeleton::NoGetShadows, true);
      break;
    case kEntitySpawnedInFog:
      state_ |= StateSpawnedInFog;
      break;
    case kEntityUseDecal:
      GetOrCreateSkeleton().SetSkeletonFlag(eSkeleton::DecalOn, reader.GetBool());
      break;
    case kEntityDecalOrder:
      GetOrCreateSkeleton().SetOrderValue(reader.GetInt());
      break;
    case kEntityUseShadow:
      GetOrCreateSkeleton().SetSkeletonFlag(eSkeleton::ShadowOn, reader.GetBool());
      break;
    case kEntityOpacity: {
      // The file holds 0 to 1, the field 0 to 255, with the fraction cut off: 0.5 gives 127.5 and
      // is kept as 127. Converting a float outside the target's range is undefined in C++, hence
      // the clamp, and clamp lets a NaN through, hence the separate test that makes it 0.
      const float value = reader.GetFloat() * 255.0f;
      opacity_ = static_cast<uint8_t>(std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 255.0f));
      break;
    }
    case kEntityStoreAble:
      SetState(StateStoreable, reader.GetBool());
      break;
    case kEntityFogable: {
      // These modes are plain identifiers and not keywords of the list, so they are compared as
      // text. Write puts out "always" and "never" alone and leaves the automatic mode unsaid.
      const std::string mode = reader.GetIdent(true);
      if (mode == "auto") {
        SetFogMode(FogAuto);
      } else if (mode == "always") {
        SetFogMode(FogAlways);
      } else if (mode == "never") {
        SetFogMode(FogNever);
      } else {
        ERROR_REPORT("Unknown fogable mode");
      }
      break;
    }
    case kEntityXform:
      ReadXform(reader);
      break;
    case kEntityScale:
      SetScale(reader.GetFloat());
      break;
    case kEntityForceQuantable:
      SetState(StateForceQuantable, reader.GetBool());
      break;
    case kEntityNoGroupMesh: {
      // The value is read before the console switch is asked. Skipping the read would leave the
      // token in the stream, where the end of the block is expected.
      const bool on = reader.GetBool();
      if (!IgnoresNoGroupMesh()) SetState(StateNoGroupMesh, on);
      break;
    }
    case kEntityColor: {
      eRGBAColor colour;
      reader.ReadColor(colour);
      colour_ = colour.GetValue();
      break;
    }
    case kEntityZClipVisibility:
      SetState(StateZNearFade, reader.GetBool());
      break;
    case kEntityLodClass:
      GetOrCreateSkeleton().SetLODClass(View::LODControl::Find(reader.GetString()));
      break;
    default:
      // The constraint words and the keys of "xform" stand alone.
      ERROR_REPORT("unexpected token");
  }
  reader.PopKeywordList();
}

// Runs on the keyword list that Read has pushed and must not be called without it. The loop takes
// {key value} blocks in whatever order they come, the last of a repeated key winning, and stops at
// the first token that opens no block, which leaves the closing brace of "xform" to the caller.
void eEntity::ReadXform(eSDLReader& reader) {
  RotationScale angles;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kEntityZl:
        angles.angle1 = reader.GetFloat() * kDegreesToRadians;
        break;
      case kEntityY:
        angles.angle2 = reader.GetFloat() * kDegreesToRadians;
        // The turn "y" tilts the entity, so it marks the orientation as given. "zl" and "zw" are
        // both turns about z and leave the flag alone, as "Turn" does.
        state_ |= StateOrientationGiven;
        break;
      case kEntityZw:
        angles.angle3 = reader.GetFloat() * kDegreesToRadians;
        break;
      case kEntityScale:
        SetScale(reader.GetFloat());
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  // The angles are applied together after the loop because a rotation depends on the order of its
  // turns, and the file may list them in another one. {zl 45} alone arrives here as angle1 of
  // about 0.785 radians, with the other two at their initial values.
  world_.SetRotationScale(angles);
}

// The key changes a bone of the skeleton loaded so far, so it has to follow "Skeleton" or
// "SkeletonSrc" in the file. The lines below use skeleton_ without another test and rely on
// ERROR_REPORT not coming back. A bone that is missing is milder: it costs a warning and this one
// block, and the entity reads on.
void eEntity::ReadBoneKey(eSDLReader& reader) {
  if (!skeleton_) ERROR_REPORT("Bone modifiers must be placed after skeleton load");
  const std::string name = reader.GetString();
  eBone* bone = skeleton_->FindBone(eTag(name));
  if (!bone) {
    char line[512];
    Core::Sprintf(line, sizeof line, "Bone %s not found in %s", name.c_str(), Entity::GetDebugName(this).c_str());
    ERROR_WARNING(line);
    reader.SkipBlock(true);  // the rest of the block is for a bone that is not there
    return;
  }
  bone->Load(reader);
}

// Gives the entity an instance of another description's skeleton, not the prototype's own, which
// the description table keeps for its other users. Asking for the prototype may load that
// description's file in the middle of reading this one. When there is no prototype, or it has no
// skeleton, the entity keeps what it had.
void eEntity::TakeSkeletonOf(const std::string& description) {
  const eEntity* prototype = Entity::Raw::GetPrototype(description);
  if (!prototype || !prototype->skeleton_) {
    ERROR_WARNING_FMT(eFormat("SetSkeleton() failed: entity '%1%'") << description);
    return;
  }
  tRef<eResource> instance = prototype->skeleton_->Instance(eResource::CopyFlag);
  tRef<eSkeleton> skeleton(static_cast<eSkeleton*>(instance.Get()));
  // The new skeleton takes over the old one's local matrix, which has to be copied before
  // ReplaceSkeleton lets the old one go.
  if (skeleton_) skeleton->SetLocalMatrix(skeleton_->GetLocalMatrix());
  ReplaceSkeleton(std::move(skeleton), description);
}

// Creates the skeleton if no key did, so an entity has one after PhaseEnd even when its file names
// none.
void eEntity::FinishRead() { GetOrCreateSkeleton().FinishOwnerRead(false); }

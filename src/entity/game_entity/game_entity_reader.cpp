// The game-entity keys of descriptions and scene files, above the entity
// keys (entity_reader.cpp):
//
//   {game_entity "crate"
//       {Skeleton "/model/crate.bone"}
//       {Mass 2.5} {Props "wood" "small"} {ObstacleId "building"}
//       {Obstacle "door" {Box2 {Origin -1 -1} {Destination 1 1}} {Rotate}}
//       {Area "interior_hall" {Sphere3 {Center 0 0 2} {Radius 8}} {Tag "hall"}}
//       {Extender "light" ...}
//   }
//
// Zone blocks ("Body", "Obstacle", "Area") take an optional name and
// sub-blocks: masks ("Proper", "Permit", each a list of "Body", "Sensible",
// "Particle", "Obstacle" within what the kind allows), tags, the motion
// ("Static", "Move", "Rotate") and, in any other block, the zone's shape.
// The sub-block keywords standing alone at the top level are read and
// change nothing. "Placer" and "Boarder" blocks belong to the entity's
// placer and boarder (placer.cpp, boarder.cpp).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/service.h"
#include "core/string_helpers.h"
#include "core/unit_constants.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_colliders.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/placement/boarder.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "geometry/bounding_area.h"
#include "geometry/bounding_object_loading.h"
#include "geometry/bounding_volume.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"

namespace {

// Fills a game entity from the keyword blocks of descriptions and scene files. The constructors
// below link their words into g_gameKeywords; eGameEntity::Read pushes that list, takes one
// keyword and either stores its value or hands the reader to a helper such as ReadZone, ReadVolume
// or ReadExtender. The begin and end phases, and input that opens with no keyword, go to
// eEntity::Read. Some values land in the entity, some in its description record generic_, and
// starting velocities wait in a list under the entity's id. A helper must consume just its own
// block, since reading goes on where it stopped.
eSDLKeyword* g_gameKeywords = nullptr;
// One list serves all levels, so the same word can open a block at the top and name a mask bit
// inside Proper or Permit, as "Body" and "Obstacle" do.
const eSDLKeyword g_gameBody(g_gameKeywords, "Body", eGameEntity::kGameBody);
const eSDLKeyword g_gameObstacle(g_gameKeywords, "Obstacle", eGameEntity::kGameObstacle);
const eSDLKeyword g_gameSensible(g_gameKeywords, "Sensible", eGameEntity::kGameSensible);
const eSDLKeyword g_gameArea(g_gameKeywords, "Area", eGameEntity::kGameArea);
const eSDLKeyword g_gameAreaDisable(g_gameKeywords, "AreaDisable", eGameEntity::kGameAreaDisable);
const eSDLKeyword g_gameDisableObstacles(g_gameKeywords, "DisableObstacles", eGameEntity::kGameDisableObstacles);
const eSDLKeyword g_gameProper(g_gameKeywords, "Proper", eGameEntity::kGameProper);
const eSDLKeyword g_gamePermit(g_gameKeywords, "Permit", eGameEntity::kGamePermit);
const eSDLKeyword g_gameTag(g_gameKeywords, "Tag", eGameEntity::kGameTag);
const eSDLKeyword g_gameTags(g_gameKeywords, "Tags", eGameEntity::kGameTags);
const eSDLKeyword g_gameParticle(g_gameKeywords, "Particle", eGameEntity::kGameParticle);
const eSDLKeyword g_gameStatic(g_gameKeywords, "Static", eGameEntity::kGameStatic);
const eSDLKeyword g_gameMove(g_gameKeywords, "Move", eGameEntity::kGameMove);
const eSDLKeyword g_gameRotate(g_gameKeywords, "Rotate", eGameEntity::kGameRotate);
const eSDLKeyword g_gameMass(g_gameKeywords, "Mass", eGameEntity::kGameMass);
const eSDLKeyword g_gameSimulation(g_gameKeywords, "Simulation", eGameEntity::kGameSimulation);
const eSDLKeyword g_gameSimulatorId(g_gameKeywords, "SimulatorId", eGameEntity::kGameSimulatorId);
const eSDLKeyword g_gameVelocity(g_gameKeywords, "Velocity", eGameEntity::kGameVelocity);
const eSDLKeyword g_gameAble(g_gameKeywords, "Able", eGameEntity::kGameAble);
const eSDLKeyword g_gameDisableLinked(g_gameKeywords, "DisableLinked", eGameEntity::kGameDisableLinked);
const eSDLKeyword g_gameState(g_gameKeywords, "State", eGameEntity::kGameState);
const eSDLKeyword g_gameObstacleId(g_gameKeywords, "ObstacleId", eGameEntity::kGameObstacleId);
const eSDLKeyword g_gameCollider(g_gameKeywords, "Collider", eGameEntity::kGameCollider);
const eSDLKeyword g_gameProps(g_gameKeywords, "Props", eGameEntity::kGameProps);
const eSDLKeyword g_gamePillarFallen(g_gameKeywords, "PillarFallen", eGameEntity::kGamePillarFallen);
const eSDLKeyword g_gameVolume(g_gameKeywords, "Volume", eGameEntity::kGameVolume);
const eSDLKeyword g_gameArmor(g_gameKeywords, "Armor", eGameEntity::kGameArmor);
const eSDLKeyword g_gamePlacer(g_gameKeywords, "Placer", eGameEntity::kGamePlacer);
const eSDLKeyword g_gameBoarder(g_gameKeywords, "Boarder", eGameEntity::kGameBoarder);
const eSDLKeyword g_gameExtender(g_gameKeywords, "Extender", eGameEntity::kGameExtender);
const eSDLKeyword g_gameInteraction(g_gameKeywords, "Interaction", eGameEntity::kGameInteraction);
const eSDLKeyword g_gameExplosive(g_gameKeywords, "Explosive", eGameEntity::kGameExplosive);
const eSDLKeyword g_gameImpregnability(g_gameKeywords, "Impregnability", eGameEntity::kGameImpregnability);
const eSDLKeyword g_gameHearingBias(g_gameKeywords, "HearingBias", eGameEntity::kGameHearingBias);
const eSDLKeyword g_gameDefaultMaterial(g_gameKeywords, "DefaultMaterial", eGameEntity::kGameDefaultMaterial);
const eSDLKeyword g_gameDiscovered(g_gameKeywords, "Discovered", eGameEntity::kGameDiscovered);
const eSDLKeyword g_gameExamined(g_gameKeywords, "Examined", eGameEntity::kGameExamined);
const eSDLKeyword g_gameBoneCheck(g_gameKeywords, "BoneCheck", eGameEntity::kGameBoneCheck);
const eSDLKeyword g_gameSplash(g_gameKeywords, "Splash", eGameEntity::kGameSplash);
const eSDLKeyword g_gameIdle(g_gameKeywords, "Idle", eGameEntity::kGameIdle);

const char* const kImpregnabilityNames[] = {"disabled", "harmless", "full"};

// The zone name prefix that makes an interior zone.
constexpr char kInteriorPrefix[] = "interior";
constexpr size_t kInteriorLength = sizeof kInteriorPrefix - 1;

// The mask words: one bit each.
uint32_t MaskBit(const eSDLToken& token) {
  if (token.kind != eSDLToken::Keyword) return 0;
  switch (token.intValue) {
    case eGameEntity::kGameBody:
      return eGameEntityZone::MaskBody;
    case eGameEntity::kGameSensible:
      return eGameEntityZone::MaskSensible;
    case eGameEntity::kGameParticle:
      return eGameEntityZone::MaskParticle;
    case eGameEntity::kGameObstacle:
      return eGameEntityZone::MaskObstacle;
    default:
      return 0;
  }
}

// A mask block's words up to its end.
uint32_t ReadZoneMask(eSDLReader& reader, uint32_t allowed) {
  // Starts from nothing, so a mask block replaces the zone's default instead of adding to it, and
  // an empty block gives 0. The closing token is just peeked at, because ReadZone consumes it.
  uint32_t mask = 0;
  while (!reader.Peek(eSDLToken::BlockEnd)) {
    const uint32_t bit = MaskBit(reader.Next());
    if (bit == 0) ERROR_REPORT("unexpected token");
    // Which words fit depends on the kind of zone: "Particle" is accepted in a body's Proper but
    // reported in an area's Permit.
    if (!(bit & allowed)) ERROR_REPORT("This area mask is not enabled");
    mask |= bit;
  }
  return mask;
}

// The pieces of a string of blank-separated names, each added once.
void AddTagString(eTags& tags, const std::string& text) {
  // Parsed into a list of its own and then merged, so the tags already in the target stay.
  eTags pieces;
  pieces.FromString(text, ' ');
  for (const eTag& tag : pieces) tags.Add(tag);
}

}  // namespace

const eSDLKeyword* eGameEntity::GetGameKeywords() { return g_gameKeywords; }

void eGameEntity::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    eEntity::Read(phase, reader);
    return;
  }
  if (phase == PhaseEnd) {
    eEntity::Read(phase, reader);
    // The hooks come after the base class has gone through its end phase, and so see its result.
    Entity::eExtender::RunAutoHooks(*this);
    return;
  }
  // Pushed before the test so that the reader can recognise these words, and popped on both ways
  // out; the base class then reads with the lists it had before.
  reader.PushKeywordList(g_gameKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eEntity::Read(phase, reader);
    return;
  }
  // The cases below write through generic_ without testing it, so an entity without a description
  // record gets one first. kAdoptRef takes over the reference the new object starts with instead
  // of adding another.
  if (!generic_) generic_ = tRef<eGeneric>(new eGeneric(), kAdoptRef);
  const int32_t keyword = reader.GetKeywordId();
  switch (keyword) {
    case kGameBody:
    case kGameObstacle:
    case kGameArea:
      ReadZone(reader, keyword);
      break;
    case kGameAreaDisable: {
      eTags tags;
      AddTagString(tags, reader.GetString());
      if (!tags.IsEmpty()) EnableZones(tags, false);
      break;
    }
    case kGameDisableObstacles:
      SetFlag(FlagObstaclesDisabled, reader.GetBool());
      break;
    case kGameTag:
      AddTagString(tags_, reader.GetString());
      break;
    case kGameMass:
      mass_ = reader.GetFloat();
      break;
    case kGameSimulation:
      ReadSimulation(reader);
      break;
    case kGameBoneCheck:
      Core::LoadPeriodDue(&boneCheckDue_, reader);
      break;
    case kGameIdle:
      // Put back at the first quant, after the load has placed the entity.
      savedStillness_.idle = std::max(reader.GetInt(), 0);
      savedStillness_.moves = static_cast<uint16_t>(reader.GetInt());
      savedStillness_.lastMoves = static_cast<int16_t>(reader.GetInt());
      savedStillness_.pending = true;
      break;
    case kGameSimulatorId:
      generic_->simulatorId = eTag(reader.GetString());
      break;
    case kGameObstacleId:
      ReadObstacleId(reader);
      break;
    case kGameCollider:
      // The collider profiles resolve the name; the empty one, or one no
      // profile has, is the default profile.
      generic_->collider = eTag(reader.GetString());
      // An unknown name is kept and just warned about here.
      if (!generic_->collider.IsEmpty() && !eGameEntityColliders::Find(generic_->collider)) {
        ERROR_WARNING_FMT(eFormat("collider profile '%s' not found") << generic_->collider.GetText());
      }
      break;
    case kGameProps:
      generic_->props.Load(reader, false);
      break;
    case kGamePillarFallen:
      SetFlag(FlagPillarFallen, reader.GetBool());
      break;
    case kGameVolume:
      ReadVolume(reader);
      break;
    case kGameArmor:
      if (!armour_) armour_ = std::make_unique<eGameEntityArmor>();
      armour_->Read(reader);
      break;
    case kGamePlacer:
      CreatePlacer().Load(reader);
      break;
    case kGameBoarder:
      CreateBoarder().Load(reader);
      break;
    case kGameExtender:
      (void)ReadExtender(reader, eTag::Empty());
      break;
    case kGameInteraction:
      if (Interaction::eEntityHandler* handler = CreateInteractionHandler()) {
        Entity::InteractionCalls().readHandler(handler, reader);
      } else {
        // Without a handler the block must still be consumed, or the next read would begin inside
        // it.
        reader.SkipBlock(true);
      }
      break;
    case kGameExplosive:
      flags_ |= FlagExplosive;
      break;
    case kGameImpregnability: {
      const std::string name = reader.GetIdent(true);
      // Stays -1 for an unknown name, which is warned about and leaves the entity's present
      // setting alone; "full" gives 2.
      int32_t value = -1;
      for (int32_t i = 0; i < 3; ++i) {
        if (name == kImpregnabilityNames[i]) value = i;
      }
      if (value < 0) {
        ERROR_WARNING_FMT(eFormat("Unknown impregnability \"%1%\" in %2%") << name << Entity::GetDebugName(this));
      } else {
        SetImpregnability(value);
      }
      break;
    }
    case kGameHearingBias:
      // The sign is dropped before metres become world units, so -3 is stored as 3 metres.
      generic_->hearingBias = std::fabs(reader.GetFloat()) * Core::UnitsPerMetre;
      break;
    case kGameDiscovered:
      SetFlag(FlagDiscovered, reader.GetBool());
      break;
    case kGameExamined:
      SetFlag(FlagExamined, reader.GetBool());
      break;
    default:
      // The words of zone and simulation blocks standing alone: read, and
      // nothing changes.
      break;
  }
  reader.PopKeywordList();
}

// Either sets the material of the volume set or reads one named volume. A second block with the
// same name is read into the volume already there, so a later block can amend an earlier one.
void eGameEntity::ReadVolume(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::Keyword, kGameDefaultMaterial)) {
    (void)reader.GetKeywordId();
    const std::string name = reader.GetString();
    std::shared_ptr<eGameEntityMaterial> material = Entity::FindMaterialRef(eTag(name));
    if (!material) ERROR_RAISE(eFormat("Unknown material : %1%") << name);
    volumes_.SetMaterial(std::move(material));
    return;
  }
  std::string name = reader.GetString();
  // Names are folded to lower case, so "Door" and "door" are one volume. The cast matters because
  // tolower is undefined for negative char values other than EOF.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const eTag tag(name);
  Entity::eVolume* volume = volumes_.Find(tag);
  if (!volume) {
    auto made = std::make_unique<Entity::eVolume>(tag);
    OnVolumeAdded(made.get());
    volume = volumes_.Add(std::move(made));
  }
  volume->Read(reader);
  const Mat34& local = volume->GetGeneric().local;
  // A check behind a debug switch, which changes nothing in the volume. A row stretched by 1.01
  // has a squared length of 1.0201, off by more than 0.001, and warns.
  if (Entity::dbg_volumeMatrixLoad.GetInt() != 0) {
    const Vec3* rows[3] = {&local.R0, &local.R1, &local.R2};
    bool orthonormal = true;
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(rows[i]->LengthSquared() - 1.0f) > 0.001f) orthonormal = false;
      // The wrap gives the row pairs 0-1, 1-2 and 2-0, so all three are compared.
      if (std::fabs(DotProduct(*rows[i], *rows[(i + 1) % 3])) >= 0.001f) orthonormal = false;
    }
    if (!orthonormal) {
      char line[512];
      Core::Sprintf(line, sizeof line, "Not orthonormal matrix for volume \"%s\" in %s", name.c_str(),
                    Entity::GetDebugName(this).c_str());
      ERROR_WARNING(line);
    }
  }
  Mat34 inverse;
  // The inverse is thrown away; the call is here to find out whether the matrix has one.
  if (!InvertMat34(inverse, local)) ERROR_REPORT("Not invertable volume matrix");
}

// Body settings go into the member bodyZone_, while an Obstacle or Area builds a new zone that
// joins areas_ in the last step. The sub-block loop is common to all three and collects masks,
// motion and shape in locals first.
void eGameEntity::ReadZone(eSDLReader& reader, int32_t keyword) {
  const bool body = keyword == kGameBody;
  std::unique_ptr<eGameEntityZone> made;
  eGameEntityZone* zone = &bodyZone_;
  uint32_t proper = 0;
  uint32_t permit = 0;
  uint32_t properAllowed = 0;
  uint32_t permitAllowed = 0;
  if (body) {
    bodyZone_.SetFlag(eGameEntityZone::FlagBody, true);
    bodyZone_.SetFlag(eGameEntityZone::FlagEnabled, false);
    // A body starts from the masks it has, so a block without Proper or Permit leaves them as they
    // were.
    proper = bodyZone_.GetHandle().GetCategory();
    permit = bodyZone_.GetHandle().GetMask();
    properAllowed = eGameEntityZone::MaskBody | eGameEntityZone::MaskSensible | eGameEntityZone::MaskParticle;
    permitAllowed = eGameEntityZone::MaskBody;
  } else {
    made = std::make_unique<eGameEntityZone>();
    zone = made.get();
    if (keyword == kGameObstacle) {
      proper = properAllowed = eGameEntityZone::MaskObstacle;
    } else {
      // An area may name no Proper words, and without a Permit it permits nothing unless its name
      // makes it an interior.
      permitAllowed = eGameEntityZone::MaskBody | eGameEntityZone::MaskSensible;
    }
  }
  bool permitGiven = false;
  bool interior = false;
  if (reader.Peek(eSDLToken::String)) {
    const eTag name(reader.GetString());
    if (!name.IsEmpty()) {
      zone->SetName(name);
      zone->Tags().Add(name);
      // Tests the start of the name: "interior_hall" and "interior" match, "hall_interior" does
      // not.
      interior = name.GetText().compare(0, kInteriorLength, kInteriorPrefix) == 0;
    }
  }
  int32_t motion = eGameEntityZone::MotionMove;
  std::unique_ptr<eBoundingObject> shape;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const eSDLToken& word = reader.Next();
    // Words outside the list, such as the shape names Box2 and Sphere3, get 0 and so reach the
    // default case.
    const int32_t id = word.kind == eSDLToken::Keyword ? word.intValue : 0;
    switch (id) {
      case kGameProper:
        proper = ReadZoneMask(reader, properAllowed);
        break;
      case kGamePermit:
        permit = ReadZoneMask(reader, permitAllowed);
        permitGiven = true;
        break;
      case kGameTag:
        AddTagString(zone->Tags(), reader.GetString());
        break;
      case kGameTags:
        zone->Tags().Load(reader, false);
        break;
      case kGameStatic:
        motion = eGameEntityZone::MotionStatic;
        break;
      case kGameMove:
        motion = eGameEntityZone::MotionMove;
        break;
      case kGameRotate:
        motion = eGameEntityZone::MotionRotate;
        break;
      default:
        // The zone's shape; a body's is its word alone, which nothing reads.
        if (keyword == kGameObstacle) {
          shape = LoadBoundingArea(reader);
        } else if (keyword == kGameArea) {
          shape = LoadBoundingObject(reader);
        }
        break;
    }
    reader.ExpectBlockEnd();
  }
  if (interior) {
    zone->SetFlag(eGameEntityZone::FlagInterior, true);
    // Decided by permitGiven and not by the value of permit, so that an empty Permit block keeps
    // an interior at 0 instead of bringing this default back.
    if (!permitGiven) permit = eGameEntityZone::MaskSensible;
  }
  if (body) {
    bodyZone_.SetMasks(proper, permit);
    // The body zone is a member and must stand in the list once, however many Body blocks are
    // read.
    if (std::find(areas_.begin(), areas_.end(), &bodyZone_) == areas_.end()) areas_.push_back(&bodyZone_);
    return;
  }
  zone->SetKind(keyword == kGameObstacle ? eGameEntityZone::KindObstacle : eGameEntityZone::KindArea)
      .SetCopyFlags(true, true)
      .SetDetector(keyword == kGameArea)
      .SetMotion(motion)
      .SetBoundingChecked(std::move(shape))
      .SetMasks(proper, permit)
      .Attach(this);
  // The list takes a bare pointer, so made gives the zone up here. bodyZone_ can stand in the same
  // list but is part of the entity itself, and must not be deleted with the others.
  areas_.push_back(made.release());
}

void eGameEntity::ReadSimulation(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    switch (reader.ExpectBlockKeyword()) {
      case kGameVelocity: {
        Entity::ePendingVelocity pending;
        // Kept under the id because the simulator need not exist yet while loading. The six
        // numbers are the velocity, then the angular velocity.
        pending.id = GetId();
        pending.velocity.x = reader.GetFloat();
        pending.velocity.y = reader.GetFloat();
        pending.velocity.z = reader.GetFloat();
        pending.angular.x = reader.GetFloat();
        pending.angular.y = reader.GetFloat();
        pending.angular.z = reader.GetFloat();
        Entity::PendingVelocities().push_back(pending);
        break;
      }
      case kGameAble:
        SetFlag(FlagSimulationAble, reader.GetBool());
        break;
      case kGameDisableLinked:
        SetFlag(FlagDisableLinked, reader.GetBool());
        break;
      case kGameState:
        SetFlag(FlagStartOnLoad, reader.GetBool());
        break;
      case kGameSplash: {
        // Goes with the velocities to the simulator the load starts.
        int32_t due = 0;
        Core::LoadPeriodDue(&due, reader);
        auto& pending = Entity::PendingVelocities();
        // A Splash right after this entity's Velocity finds that record last in the list and joins
        // it; an entity with Splash alone gets a record of its own, whose velocities keep their
        // defaults.
        if (pending.empty() || pending.back().id != GetId()) {
          pending.push_back(Entity::ePendingVelocity{});
          pending.back().id = GetId();
        }
        pending.back().splashDue = due;
        break;
      }
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eGameEntity::ReadObstacleId(eSDLReader& reader) {
  const uint8_t id = Entity::PathfindingCalls().findObstacleKind(reader.GetString());
  eTag name;
  // The second string is optional: "building" alone sets the unnamed entry, "building" followed by
  // "door" sets the entry for "door".
  if (reader.Peek(eSDLToken::String)) name = eTag(reader.GetString());
  for (eGeneric::eObstacleId& entry : generic_->obstacleIds) {
    // The list keeps one entry per name, so a repeated name changes its id instead of adding a
    // second.
    if (entry.name == name) {
      entry.id = id;
      return;
    }
  }
  generic_->obstacleIds.push_back({name, id});
}

// Reads one extender block and returns its name even when nothing was attached, so the result does
// not tell success. The cases are tried in order: a prototype, then an extender already attached,
// and last a new one.
eTag eGameEntity::ReadExtender(eSDLReader& reader, const eTag& kind) {
  // An empty kind means that the name is still in the reader; a caller that has already taken it
  // passes it in.
  const eTag name = kind.IsEmpty() ? eTag(reader.GetString()) : kind;
  if (HasState(StatePrototype)) {
    GetOrCreateExtender(name)->Load(reader);
    return name;
  }
  if (Entity::eExtender* attached = extenders_->Find(name)) {
    // Read into the one already there, so a later block changes that extender and no second one of
    // the name is attached.
    attached->Load(reader);
    return name;
  }
  tRef<Entity::eExtender> extender = Entity::eExtender::Create(name);
  if (!extender) {
    ERROR_WARNING_FMT(eFormat("Extender \"%1%\" not found") << name.GetText());
    reader.SkipBlock(true);
    return name;
  }
  // A fixed extender is expected to be found by the lookup above, so reaching this point means the
  // entity lacks it. It is let go unattached, and its block is skipped so that reading can go on.
  if (extender->IsFixed()) {
    extender.Reset();
    ERROR_WARNING_FMT(eFormat("Fixed extender \"%1%\" missed in raw entity \"%2%\"")
                      << name.GetText() << GetDescName());
    reader.SkipBlock(true);
    return name;
  }
  if (extender->GetOwner() != this) {
    extender->SetOwner(this);
    extender->OnAttach();
  }
  // A shared empty list may serve other entities as well, so this one needs a list of its own
  // before Add, or the extender would show up on them too.
  if (extenders_->IsSharedEmpty()) extenders_ = new Entity::eExtenders;
  extenders_->Add(extender.Get(), true);
  extender->Load(reader);
  return name;
}

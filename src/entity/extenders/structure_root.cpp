/*
 * Runs a structure as a whole: it reads its places, puts parts into them and keeps checking the
 * parts after a crush. ReadPlace and Attach add places to the owner's placer, and AttachBone makes
 * an entity a part before it is put into its place. A crushed part calls UpdateBlast and then
 * OnCrushed, which makes the root quantable, and OnQuant repeats the checks until the last crush
 * is old enough. The place records refer to places by index, so the placer's order must stay in
 * step with them. The editor's properties go through the same path, ending in AttachBone.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "dda/value_list.h"
#include "entity/entity_names.h"
#include "entity/extenders/structure.h"
#include "entity/files/descriptions.h"
#include "entity/game_entity/game_entity.h"
#include "entity/land/land_extender.h"
#include "entity/placement/placer.h"
#include "entity/services.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "script/tagged_flags.h"

namespace Entity {

namespace {

enum : int32_t { kStructurePlace = 1, kStructureCheck, kStructureBlast, kStructureCrush, kStructureActive };

eSDLKeyword* g_structureRootKeywords = nullptr;
const eSDLKeyword g_structurePlace(g_structureRootKeywords, "place", kStructurePlace);
const eSDLKeyword g_structureCheck(g_structureRootKeywords, "check", kStructureCheck);
const eSDLKeyword g_structureBlast(g_structureRootKeywords, "blast", kStructureBlast);
const eSDLKeyword g_structureCrush(g_structureRootKeywords, "crush", kStructureCrush);
const eSDLKeyword g_structureActive(g_structureRootKeywords, "active", kStructureActive);

// The scene writer's save option that adds the instance state.

constexpr uint16_t kNoOccupantId = 0xFFFF;

const eTag& StructureKind() {
  static const eTag kind("structure");
  return kind;
}

std::string StructurePlaceName(const std::string& name) {
  eResourceName normalised(name);
  normalised.Normalize();
  return normalised.str();
}

eGameEntity* StructureEntity(eEntity* entity) {
  // The kind bit is tested before the static cast, so null and entities that are no game entities
  // both give null.
  return entity && (entity->GetKind() & eEntity::KindGameEntity) ? static_cast<eGameEntity*>(entity) : nullptr;
}

// The place's occupant, else the scene's entity of its occupant id.
eGameEntity* StructureOccupantOrNamed(const ePlacer::ePlace& place) {
  // The occupant link comes first; the id serves a place whose entity exists in the scene but has
  // not been taken into it.
  if (eGameEntity* occupant = place.GetOccupant()) return occupant;
  if (place.occupantId == kNoOccupantId) return nullptr;
  return StructureEntity(SceneCalls().findEntity(place.occupantId));
}

// The record's place; null for a record that names none (read without an
// owner).
const ePlacer::ePlace* RecordPlace(const eGameEntity& owner, const eStructureRoot::ePlaceRecord& record) {
  const ePlacer& placer = owner.GetPlacer();
  return placer.IsValidPlace(record.place) ? &placer.GetPlaces()[static_cast<size_t>(record.place)] : nullptr;
}

void AddStructureBoneSpread(eBone& bone, const Vec3& centre, float& radius) {
  // Only x and y count, so a tall tower gets no larger radius for its height. A bone at (3, 4, 50)
  // from a centre at the origin gives 5, and the largest value of the subtree remains.
  const Vec3& at = bone.GetWorldMatrix().T;
  radius = std::max(radius, std::hypot(at.x - centre.x, at.y - centre.y));
  for (const tRef<eBone>& child : bone.GetChildren()) AddStructureBoneSpread(*child, centre, radius);
}

// The texture modifiers the structure's parts allow, each once: the
// argument is the root.
void ListStructureTexMods(DDA::eBrowseItems& list, intptr_t argument, int) {
  // The argument is a raw pointer cast to an integer, so the root must still exist whenever the
  // list is built.
  const auto* root = reinterpret_cast<const eStructureRoot*>(argument);
  eGameEntity* owner = root ? root->GetOwner() : nullptr;
  if (!owner) return;
  std::vector<eTag> names;
  const ePlacer& placer = owner->GetPlacer();
  for (const ePlacer::ePlace& place : placer.GetPlaces()) {
    eGameEntity* part = place.GetOccupant();
    eSkeleton* skeleton = part && eStructureBone::Find(part) ? part->GetSkeleton() : nullptr;
    if (!skeleton) continue;
    for (const eTag& name : skeleton->GetTexModNames()) {
      // The names stay in the order they are first met, each part adding only those not yet
      // listed.
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  for (const eTag& name : names) list.Add(name.GetText().c_str());
}

// The descriptions a place allows, after the empty name: the argument is
// the place record.
void ListPlaceDescriptions(DDA::eBrowseItems& list, intptr_t argument, int) {
  // The empty entry is how the editor clears a place: ChangePlace takes an empty description as no
  // part.
  list.Add("");
  const auto* record = reinterpret_cast<const eStructureRoot::ePlaceRecord*>(argument);
  if (!record) return;
  for (const std::string& name : record->names) list.Add(name.c_str());
}

DDA::eParamHints StructureListHints(DDA::eListCallback callback, intptr_t argument) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListMode(DDA::eParamHints::ListText)
      .SetListCallback(callback, argument)
      .SetFlag(DDA::eParamHints::FlagApplyAtOnce, true);
  return hints;
}

const eExtenderRegistrar g_structureKind("structure", &MakeExtender<eStructureRoot>);

}  // namespace

// The quant event is not subscribed here: a root costs nothing per quant until OnCrushed, or an
// `active` block read by Load, makes it quantable.
eStructureRoot::eStructureRoot() {
  Subscribe(4, true);
  Subscribe(EventRefresh, true);
  Subscribe(3, true);
  Subscribe(EventLoadEnd, true);
  // Saved for a saved game's sake alone: elsewhere Write writes nothing, and
  // the empty block is dropped.
  Subscribe(2, true);
}

tRef<eResource> eStructureRoot::New() const { return tRef<eResource>(new eStructureRoot(eBare{}), kAdoptRef); }

eResource* eStructureRoot::CopyFrom(const eResource& source, uint32_t flags) {
  eExtender::CopyFrom(source, flags);
  // The records keep their place indices, so they fit the copy's owner only if its placer holds
  // the same places in the same order. The timers are not copied and start at 0.
  if (const auto* other = dynamic_cast<const eStructureRoot*>(&source)) places_ = other->places_;
  return this;
}

eStructureRoot* eStructureRoot::Find(eEntity* entity) {
  const eGameEntity* game = StructureEntity(entity);
  return game ? dynamic_cast<eStructureRoot*>(game->FindExtender(StructureKind())) : nullptr;
}

bool eStructureRoot::HasBones(eEntity* entity) {
  const eStructureRoot* root = Find(entity);
  return root && !root->CollectParts().empty();
}

bool eStructureRoot::HasLandPart(eEntity* entity) {
  if (!Find(entity)) return false;
  // The cast can't give null here, since Find has already found a root on this same entity.
  for (const ePlacer::ePlace& place : StructureEntity(entity)->GetPlacer().GetPlaces()) {
    eEntity* part = StructureOccupantOrNamed(place);
    // A place that is still unfilled is judged by the description it names, so the answer does not
    // depend on its part having been spawned.
    if (!part && !place.entityName.empty()) part = Raw::GetPrototype(place.entityName);
    if (eLandExtender::Find(part)) return true;
  }
  return false;
}

// --- Reading --------------------------------------------------------------------------------

void eStructureRoot::Load(eSDLReader& reader) {
  reader.PushKeywordList(g_structureRootKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kStructurePlace:
        ReadPlace(reader);
        break;
      case kStructureCheck:
        Core::LoadPeriodDue(&checkDue_, reader);
        break;
      case kStructureBlast:
        Core::LoadPeriodDue(&blastDue_, reader);
        break;
      case kStructureCrush:
        // The file holds the age of the crush, not its time. At game time 5000 the value 1500
        // gives 3500, and the root goes idle at 5500. The subtraction is unsigned so that it may
        // wrap: at time 1000 the result is -500, and OnQuant still computes an age of 1500.
        lastCrush_ =
            static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(reader.GetInt()));
        break;
      case kStructureActive:
        SetQuantable(true);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void eStructureRoot::Write(eSDLWriter& writer, const eExtender* reference) {
  eExtender::Write(writer, reference);
  if (!(SceneCalls().getSaveOptions() & Entity::eSceneCalls::kSaveInstanceState)) return;
  const bool active = HasMaskBit(EventQuant);
  // A root that never saw a crush writes nothing at all.
  if (checkDue_ == 0 && blastDue_ == 0 && lastCrush_ == 0 && !active) return;
  writer.PushKeywordList(g_structureRootKeywords);
  // A due time of 0 is left out, which loses nothing because the field of a newly made root starts
  // at 0.
  for (const auto& [keyword, due] : {std::pair{kStructureCheck, &checkDue_}, std::pair{kStructureBlast, &blastDue_}}) {
    if (*due == 0) continue;
    writer.OpenBlock(keyword);
    Core::SavePeriodDue(due, writer);
    writer << eSDLWriter::EndBlock;
  }
  // A crush at game time 0 leaves no mark; the active root still says when.
  if (lastCrush_ != 0 || active) {
    // The inverse of the subtraction in Load: the age at saving is written, so the game time may
    // differ when the file is loaded.
    writer.OpenBlock(kStructureCrush)
        .Stream()
        .WriteInt(static_cast<int32_t>(static_cast<uint32_t>(Core::GetTime()) - static_cast<uint32_t>(lastCrush_)));
    writer << eSDLWriter::EndBlock;
  }
  // Written as a block of its own, because the timers keep their values after the root goes idle
  // and so don't show whether it was still checking.
  if (active) writer.OpenBlock(kStructureActive) << eSDLWriter::EndBlock;
  writer.PopKeywordList();
}

void eStructureRoot::ReadPlace(eSDLReader& reader) {
  const std::string boneName = reader.GetString();
  ePlaceRecord record;
  while (reader.Peek(eSDLToken::String)) record.names.push_back(reader.GetString());
  // A place with only a bone name uses it as the description too: {place "pillar"} allows just
  // "pillar".
  if (record.names.empty()) record.names.push_back(boneName);
  eGameEntity* owner = GetOwner();
  // Without an owner there is no placer to add to. The record keeps place -1, which RecordPlace
  // turns into null, so later loops pass over it.
  if (!owner) {
    places_.push_back(std::move(record));
    return;
  }
  // An entity without places may refer to the shared empty placer, which must not be written to,
  // so the owner gets its own before the first place is added.
  ePlacer& placer = owner->GetPlacer().IsSharedEmpty() ? owner->CreatePlacer() : owner->GetPlacer();
  ePlacer::ePlace place;
  eSkeleton* skeleton = owner->GetSkeleton();
  // A missing bone only warns. The place is still added, without a name, so the records and the
  // placer stay in step and the editor leaves the place out of its properties.
  if (eBone* bone = skeleton ? skeleton->FindBone(eTag(boneName)) : nullptr) {
    place.name = bone->GetTag();
    place.linkBoneName = bone->GetTag();
  } else {
    ERROR_WARNING_FMT(eFormat("Bone \"%1%\" not found in structure") << boneName);
  }
  // The first allowed description fills the place; the others are choices for the editor.
  place.entityName = StructurePlaceName(record.names.front());
  place.flags = ePlacer::FlagAttach | ePlacer::FlagNoCollectWhenSpawn;
  // The index must be stored before the record is moved into the list on the next line.
  record.place = placer.AddPlace(place);
  places_.push_back(std::move(record));
}

// --- Parts ----------------------------------------------------------------------------------

std::vector<eGameEntity*> eStructureRoot::CollectParts() const {
  // The result holds plain pointers without references, so it should not be kept across anything
  // that may remove a part. CheckBones walks the places itself for that reason.
  std::vector<eGameEntity*> parts;
  const eGameEntity* owner = GetOwner();
  if (!owner) return parts;
  for (const ePlacer::ePlace& place : owner->GetPlacer().GetPlaces()) {
    eGameEntity* occupant = place.GetOccupant();
    if (occupant && eStructureBone::Find(occupant)) parts.push_back(occupant);
  }
  return parts;
}

bool eStructureRoot::Link(eGameEntity* part, eGameEntity* structure) {
  eStructureRoot* root = Find(structure);
  if (!part || !root) {
    ERROR_WARNING_FMT(eFormat("Link to structure failed: %1% to %2%") << GetDebugName(part) << GetDebugName(structure));
    return false;
  }
  return root->Attach(part);
}

bool eStructureRoot::Attach(eGameEntity* part) {
  eGameEntity* owner = GetOwner();
  // A structure can't be its own part; this case is refused without a warning.
  if (!owner || !part || part == owner) return false;
  ePlacer& placer = owner->GetPlacer().IsSharedEmpty() ? owner->CreatePlacer() : owner->GetPlacer();
  // Only names of flexible places are gathered, so a declared place never uses up one of the 100
  // numbers.
  std::vector<eTag> taken;
  for (const ePlacer::ePlace& place : placer.GetPlaces()) {
    if (place.Has(ePlacer::FlagFlexible)) taken.push_back(place.name);
  }
  eTag name;
  // The lowest free number is taken: with 0 and 2 in use the new place becomes editor_flexible_1.
  // The loop ends at the first name found, and an empty name afterwards means that all 100 are in
  // use.
  for (int32_t i = 0; i < kMaxFlexible && name.IsEmpty(); ++i) {
    const eTag candidate((eFormat("editor_flexible_%1%") << i).GetText());
    if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) name = candidate;
  }
  if (name.IsEmpty()) {
    // An editor's click or a mission command: refused, the structure stays
    // as it is.
    ERROR_WARNING("Flexible items count is more then 100");
    return false;
  }
  ePlacer::ePlace place;
  place.name = name;
  place.flags = ePlacer::FlagAttach | ePlacer::FlagFlexible | ePlacer::FlagNoCollectWhenSpawn;
  static const eTag handle("attach");
  place.handleBoneName = handle;
  // The place goes into the placer but gets no record in places_, so the editor's list of place
  // properties does not show it.
  const int16_t index = placer.AddPlace(place);
  // Only the index is carried across the refresh; AttachBone looks the place up again.
  owner->SendEvent(eEntity::EventRefresh);
  AttachBone(part, index);
  return true;
}

void eStructureRoot::AttachBone(eGameEntity* part, int32_t index) {
  eGameEntity* owner = GetOwner();
  if (!owner || !part) return;
  static const eTag boneKind("structure_bone");
  auto* bone = dynamic_cast<eStructureBone*>(part->GetOrCreateExtender(boneKind));
  if (!bone) return;
  // Root and handler are set even when the part already sits in its place, since the early return
  // comes later. This is how a refresh connects parts that are already there.
  bone->SetRoot(owner);
  bone->Bind();
  ePlacer& placer = owner->GetPlacer();
  // A refresh finds its parts in their places already.
  const ePlacer::ePlace* place = placer.GetPlace(index);
  // An occupant that is already this part is not taken again.
  if (!place || place->occupant.Get() == part) return;
  (void)placer.TakePlace(part, index);
}

void eStructureRoot::OnCrushed() {
  // CheckBones can crush a further part and so come back here before it returns. That ends because
  // CheckStructure skips parts already marked crushed, and each such return renews the time of the
  // last crush.
  SetQuantable(true);
  lastCrush_ = Core::GetTime();
  CheckBones();
}

void eStructureRoot::CheckBones() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // A crush may change the places (the rules remove a part): each place
  // is taken again by its index, its part held while it is checked.
  const ePlacer& placer = owner->GetPlacer();
  for (size_t i = 0; i < placer.Size(); ++i) {
    const tRef<eGameEntity> part(placer.GetPlaces()[i].GetOccupant());
    if (eStructureBone* bone = eStructureBone::Find(part.Get())) bone->CheckStructure();
  }
}

void eStructureRoot::UpdateBlast(eStructureBone* crushed) {
  eInteractionCalls& rules = InteractionCalls();
  eGameEntity* source = crushed ? crushed->GetOwner() : nullptr;
  bool blastOne = false;
  // With null, blastOne stays false and the loop below clears the flag on every part; the periodic
  // reset in OnQuant uses this.
  if (source) {
    const int32_t flag = eTaggedFlags::FindOrAdd(eTag("blast_one"));
    Interaction::eEntityHandler* handler = source->CreateInteractionHandler();
    blastOne = handler && rules.getTaggedFlag(handler, flag);
  }
  const int32_t disable = eTaggedFlags::FindOrAdd(eTag("blast_disable"));
  for (eGameEntity* part : CollectParts()) {
    // The crushed part itself gets the flag cleared, not merely left alone.
    const bool on = blastOne && part != source;
    // A part without an interaction state has every flag clear already.
    Interaction::eEntityHandler* handler = on ? part->CreateInteractionHandler() : part->GetInteractionHandler();
    if (handler) rules.setTaggedFlag(handler, disable, on);
  }
}

// --- Events ---------------------------------------------------------------------------------

void eStructureRoot::HandleEvent(const eExtenderEvent& event) {
  switch (event.kind) {
    case EventRefresh:
      Refresh();
      break;
    case EventLoadEnd:
      if (eGameEntity* owner = GetOwner()) owner->SetState(eEntity::StateZNearFade, true);
      break;
    case EventQuant:
      OnQuant();
      break;
    default:
      break;
  }
}

void eStructureRoot::Refresh() {
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // The size is the widest horizontal distance of a bone from the owner's position, and it is
  // stored in the owner's generic data, so both a model and that data are needed.
  if (eSkeleton* skeleton = owner->GetSkeleton(); skeleton && owner->GetGeneric()) {
    float radius = 0.0f;
    AddStructureBoneSpread(*skeleton, owner->GetPosition(), radius);
    owner->GetGeneric()->sizeFactor = radius;
  }
  for (const ePlaceRecord& record : places_) {
    const ePlacer::ePlace* place = RecordPlace(*owner, record);
    // The occupant id is used here, not the occupant link, so a part that exists in the scene but
    // is not yet linked to its place is found and attached.
    if (!place || place->occupantId == kNoOccupantId) continue;
    const tRef<eGameEntity> part(StructureEntity(SceneCalls().findEntity(place->occupantId)));
    if (part) AttachBone(part.Get(), record.place);
  }
  // A structure that could simulate is reported and has the ability switched off, so the warning
  // does not come again at the next refresh unless something sets the flag anew.
  if (owner->CanSimulate()) {
    ERROR_WARNING_FMT(eFormat("simulation enabled for structure %1%") << GetDebugName(owner));
    owner->SetFlag(eGameEntity::FlagSimulationAble, false);
  }
}

void eStructureRoot::OnQuant() {
  // A crush found by this check renews lastCrush_ before the last line reads it, so a collapse
  // that spreads from part to part keeps the root active.
  if (Core::CheckPeriod(&checkDue_, kCheckPeriodMs)) CheckBones();
  if (Core::CheckPeriod(&blastDue_, kBlastResetMs)) UpdateBlast(nullptr);
  // With the last crush at 3500 the root stops at the first quant from 5500 on. The parts are then
  // left unchecked until another crush.
  if (Core::GetTime() - lastCrush_ >= kActiveAfterCrushMs) SetQuantable(false);
}

// --- Properties -----------------------------------------------------------------------------

void eStructureRoot::DeclareTexMod() {
  const std::vector<eGameEntity*> parts = CollectParts();
  eTag value;
  bool first = true;
  for (eGameEntity* part : parts) {
    const eSkeleton* skeleton = part->GetSkeleton();
    if (!skeleton) continue;
    // A part is settled when no modifier was applied to it or when its whole model has the same
    // one.
    const bool settled = skeleton->GetAppliedTexMods().empty() || skeleton->IsTexModUniform();
    const eTag mod = skeleton->GetTexMod();
    if (!settled || (!first && mod != value)) {
      value = eTag("???");
      break;
    }
    value = mod;
    first = false;
  }
  const DDA::eParamHints hints = StructureListHints(&ListStructureTexMods, reinterpret_cast<intptr_t>(this));
  if (!DDA::Parameter<eTag>("texmod", &value, &hints)) return;
  for (eGameEntity* part : parts) {
    if (eSkeleton* skeleton = part->GetSkeleton()) skeleton->SetTexMod(value, false);
  }
}

void eStructureRoot::DDA_Handle() {
  DeclareTexMod();
  eGameEntity* owner = GetOwner();
  if (!owner) return;
  // ChangePlace alters the placer but not places_, so this loop and the record pointer handed to
  // the list stay valid. The place pointer is not used after that call.
  for (const ePlaceRecord& record : places_) {
    const ePlacer::ePlace* place = RecordPlace(*owner, record);
    // A place whose bone the model lacks has no name to show it by.
    if (!place || place->name.IsEmpty()) continue;
    const eGameEntity* occupant = place->GetOccupant();
    std::string value = occupant ? occupant->GetDescName() : std::string();
    const DDA::eParamHints hints = StructureListHints(&ListPlaceDescriptions, reinterpret_cast<intptr_t>(&record));
    if (DDA::Parameter<std::string>(place->name.GetText().c_str(), &value, &hints)) ChangePlace(record, value);
  }
}

void eStructureRoot::ChangePlace(const ePlaceRecord& record, const std::string& description) {
  eGameEntity* owner = GetOwner();
  ePlacer& placer = owner->GetPlacer();
  if (!placer.IsValidPlace(record.place)) return;
  // The old occupant goes first, and the place is looked up only afterwards.
  placer.RemoveOccupant(record.place);
  ePlacer::ePlace& place = *placer.GetPlace(record.place);
  // An entity spawned into the place but never taken into it is no longer
  // its occupant either.
  place.occupantId = kNoOccupantId;
  place.entityName = StructurePlaceName(description);
  // An empty description marks the place unlinked, and choosing a description later clears the
  // mark again.
  place.Set(ePlacer::FlagUnlinked, description.empty());
  (void)placer.PopulatePlace(record.place);
  // Looked up again, since filling the place may have changed the placer. No occupant id here
  // means that nothing was spawned, and the place stays empty.
  const ePlacer::ePlace* filled = placer.GetPlace(record.place);
  if (!filled || filled->occupantId == kNoOccupantId) return;
  const tRef<eGameEntity> part(StructureEntity(SceneCalls().findEntity(filled->occupantId)));
  // The new entity gets its structure bone, root and handler here, as any other part does, and is
  // taken into the place if that has not happened yet.
  if (part) AttachBone(part.Get(), record.place);
}

}  // namespace Entity

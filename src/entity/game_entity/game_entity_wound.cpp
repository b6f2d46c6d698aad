/*
 * Turns armour hits into damage marks, which gather a fraction, and wounds, which show single
 * holes, and casts mesh decals for both. AddDamage finds or makes a mark, accumulates on it and,
 * for a non-zero calibre, adds a wound that copies the mark's new fraction. Records store their
 * frame relative to the volume, so positions and decals are worked out through the volume's
 * current world matrix. After Read, Bind must resolve the volume names before Refresh can cast
 * decals. Both lists are capped and lose their oldest record first.
 */
#include "entity/game_entity/game_entity_wound.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "bone/bone.h"
#include "bone/bone_params.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "core/rgba_color.h"
#include "core/string_helpers.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "entity/game_entity/game_entity_armor.h"
#include "entity/game_entity/game_entity_material.h"
#include "entity/game_entity/game_entity_volume.h"
#include "geometry/trace_volume.h"
#include "io/sdl_reader.h"
#include "io/sdl_transform.h"
#include "io/sdl_writer.h"
#include "math/rotation.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "view/decal/mesh_decal_view_pool.h"
#include "view/shape_draw.h"

namespace {

// Radians: a random value of 0.25 becomes a roll of about 1.57, a quarter turn.
constexpr float kWoundFullTurn = 6.2831853f;
// Debug drawing: a hole's line, its length along the hit direction.
constexpr uint32_t kWoundLineColour = 0xFFFF0000;
constexpr float kWoundLineLength = 20.0f;

// The bone parameter that names the actor component a bone belongs to.
const eTag& ComponentIdTag() {
  static const eTag tag("id");
  return tag;
}

bool IsFiniteWoundMatrix(const Mat34& m) {
  for (const Vec3* row : {&m.R0, &m.R1, &m.R2, &m.T}) {
    if (!std::isfinite(row->x) || !std::isfinite(row->y) || !std::isfinite(row->z)) return false;
  }
  return true;
}

// A frame whose rows have collapsed (a volume scaled to nothing) places no
// decal sensibly either.
bool IsValidWoundFrame(const Mat34& m) {
  // Must precede the length test: a NaN compares false with the limit and would pass it.
  if (!IsFiniteWoundMatrix(m)) return false;
  for (const Vec3* row : {&m.R0, &m.R1, &m.R2}) {
    // The limit is on the squared length, so a row shorter than 0.000001 counts as collapsed.
    if (row->x * row->x + row->y * row->y + row->z * row->z < 1e-12f) return false;
  }
  return true;
}

const eGameEntityMaterial* MaterialOfVolume(const Entity::eVolume* volume) {
  // A missing volume or material falls back to the default record, so callers read its fields
  // without a test.
  const eGameEntityMaterial* material = volume ? volume->GetGeneric().GetMaterial() : nullptr;
  return material ? material : Entity::GetDefaultMaterial();
}

bool HasNoWoundDecal(const Entity::eVolume* volume) { return (volume->flags & Entity::eVolume::kNoWoundDecal) != 0; }

// The name bones of a volume's actor component carry in their "id".
const eTag& WoundComponentName(const Entity::eVolume& volume) {
  const eTag& component = volume.GetGeneric().component;
  return component.IsEmpty() ? volume.GetName() : component;
}

void CollectComponentBones(eBone* bone, const std::string& component, std::vector<eBone*>& out) {
  if (const Bone::eParams* params = bone->GetParams()) {
    if (const Core::eCString* id = params->Find(ComponentIdTag())) {
      std::string text = id->Get() ? id->Get() : "";
      // Only the bone's text is lowered here; the caller must pass the component name already in
      // lower case.
      if (Core::ToLower(text) == component) out.push_back(bone);
    }
  }
  // Children are searched even when this bone has no parameters or another id, as a component's
  // bones need not be neighbours.
  for (const tRef<eBone>& child : bone->GetChildren()) CollectComponentBones(child.Get(), component, out);
}

// The fields every record starts with: volume name, roll and fraction (a
// saved fraction outside 0..1 is brought back into it).
void ReadWoundRecordHead(eSDLReader& reader, eGameEntityWound::eDamage& record) {
  std::string name = reader.GetString();
  record.volumeName = eTag(Core::ToLower(name));
  record.roll = reader.GetFloat();
  if (!std::isfinite(record.roll)) record.roll = 0.0f;
  const float fraction = reader.GetFloat();
  // Clamping alone would let a NaN through, so it is tested first. An infinite fraction becomes 0,
  // not 1.
  record.fraction = std::isfinite(fraction) ? std::min(std::max(fraction, 0.0f), 1.0f) : 0.0f;
}

void ReadWoundRecordMatrices(eSDLReader& reader, eGameEntityWound::eDamage& record) {
  // If the block is repeated the last matrix wins; without one the record keeps the matrix it was
  // constructed with.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "matrix") ERROR_REPORT("unexpected token");
    ReadTransform(reader, record.matrix);
    reader.ExpectBlockEnd();
  }
}

void WriteWoundRecord(eSDLWriter& writer, const char* kind, const eGameEntityWound::eDamage& record,
                      const float* calibre) {
  // The order must match the reading side: name, roll, fraction, then the calibre for wounds only,
  // then the matrix block.
  eSDLWriter::eWriteStream& out = writer.Stream();
  out.WriteToken(eSDLToken::BlockStart);
  out.WriteIdent(kind, -1);
  writer.WriteString(record.volumeName.GetText());
  out.WriteFloat(record.roll);
  out.WriteFloat(record.fraction);
  if (calibre) out.WriteFloat(*calibre);
  out.WriteToken(eSDLToken::BlockStart);
  out.WriteIdent("matrix", -1);
  // Twelve plain numbers: exact, so a saved mark reads back to itself.
  for (const Vec3* row : {&record.matrix.R0, &record.matrix.R1, &record.matrix.R2, &record.matrix.T}) {
    out.WriteFloat(row->x);
    out.WriteFloat(row->y);
    out.WriteFloat(row->z);
  }
  writer << eSDLWriter::EndBlock << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

}  // namespace

eGameEntityWound::~eGameEntityWound() {
  // Decals are reached only through the bone and key kept in the record; dropping the records
  // alone would leave them on the bones.
  for (eWound& wound : wounds_) RemoveDecals(wound);
  for (eDamage& mark : damages_) RemoveDecals(mark);
}

// Builds a frame at the hit point around the shot direction and multiplies it by the volume's
// inverse matrix, so the record follows the volume as its bone moves. The hit must have a volume.
// On failure the matrix and roll are already overwritten but the volume is not set, so callers
// throw the record away.
bool eGameEntityWound::MakeFrame(eDamage& record, const eArmorHit& hit, const char* failure) {
  Entity::eVolume* volume = hit.volume;
  Vec3 d = hit.direction;
  const float lengthSq = d.x * d.x + d.y * d.y + d.z * d.z;
  // A direction shorter than 0.00001 can't be normalised reliably; the z axis stands in for it.
  if (lengthSq <= 1e-10f) {
    d = Vec3(0, 0, 1);
  } else {
    d.Scale(1.0f / std::sqrt(lengthSq));
  }
  Vec3 reference;
  // The usual reference is horizontal and perpendicular to the direction: (1, 0, 0) gives (0, -1,
  // 0). For a nearly vertical shot that vector shrinks towards zero, so the x axis is used with
  // the sign of d.z.
  if (std::fabs(d.z) > 0.99f) {
    reference = Vec3(d.z < -0.00001f ? -1.0f : (d.z > 0.00001f ? 1.0f : 0.0f), 0, 0);
  } else {
    reference = Vec3(d.y, -d.x, 0);
  }
  Mat34 frame;
  Geometry::BasisFromAxis(frame, d, reference);
  frame.T = hit.point;
  // The inverse has to belong to the bone's present pose, or the mark would land where the volume
  // used to be.
  volume->Sync();
  MultiplyMat34(record.matrix, frame, volume->inverse);
  record.roll = Core::RandomUnit() * kWoundFullTurn;
  if (!IsValidWoundFrame(record.matrix)) {
    ERROR_WARNING_FMT(eFormat(failure) << Entity::GetDebugName(volume->owner));
    return false;
  }
  record.volume = volume;
  record.volumeName = volume->GetName();
  return true;
}

Vec3 eGameEntityWound::GetPosition(const eDamage& record) const {
  // The volume must be set; the callers test it. Syncing first makes the answer follow a bone that
  // moved since the hit.
  record.volume->Sync();
  Vec3 position;
  return TransformPoint(position, record.matrix.T, record.volume->world);
}

eGameEntityWound::eDamage* eGameEntityWound::FindDamage(const eArmorHit& hit, bool whole) {
  // Most armour has no mark at all: every hit asks.
  if (!hit.volume || damages_.empty()) return nullptr;
  // In whole mode distance doesn't matter, so a volume gathers its damage on one mark.
  if (whole) {
    for (eDamage& mark : damages_) {
      if (mark.volume == hit.volume) return &mark;
    }
    return nullptr;
  }
  // The radius comes from the volume being hit, not from those holding the marks.
  const float radius = MaterialOfVolume(hit.volume)->damageRadius;
  eDamage* best = nullptr;
  for (eDamage& mark : damages_) {
    if (!mark.volume) continue;
    // A hit on a component joins only marks of that component; a hit on a volume without one may
    // join a mark on another volume within reach.
    if (hit.volume->component && mark.volume->component != hit.volume->component) continue;
    Vec3 offset;
    GetPosition(mark).Minus(offset, hit.point);
    if (offset.x * offset.x + offset.y * offset.y + offset.z * offset.z > radius * radius) continue;
    // The most damaged mark in reach wins, not the nearest: with radius 0.5, fraction 0.6 at
    // distance 0.4 beats 0.2 at 0.1. On a tie the older mark stays.
    if (!best || mark.fraction > best->fraction) best = &mark;
  }
  return best;
}

// The returned pointer leads into the mark list and holds only until that list next changes.
eGameEntityWound::eDamage* eGameEntityWound::GetDamage(const eArmorHit& hit, bool whole) {
  if (eDamage* found = FindDamage(hit, whole)) return found;
  eDamage mark;
  // The frame is made before the cap is applied, so a failed mark costs no old one.
  if (!MakeFrame(mark, hit, "Wound matrix failed: invalid matrix in %1%")) return nullptr;
  // Past the cap the oldest mark goes, with its decals.
  if (damages_.size() >= kMaxDamageMarks) {
    RemoveDecals(damages_.front());
    damages_.erase(damages_.begin());
  }
  damages_.push_back(std::move(mark));
  return &damages_.back();
}

void eGameEntityWound::AddDamage(const eArmorHit& hit, float fraction, float calibre, bool whole) {
  // A material that defines no wounds leaves no marks either, even if it has damage stages.
  if (!hit.volume || MaterialOfVolume(hit.volume)->wounds.empty()) return;
  eDamage* mark = GetDamage(hit, whole);
  if (!mark) return;
  // Comes before AddWound, which copies the fraction and so picks its stage with this hit
  // included. AddWound changes only the wound list, so the mark stays valid.
  Accumulate(*mark, fraction);
  if (calibre != 0.0f) AddWound(*mark, hit, calibre);
}

void eGameEntityWound::Accumulate(eDamage& mark, float added) {
  if (!mark.volume) return;
  const eGameEntityMaterial* material = MaterialOfVolume(mark.volume);
  // The old stage must be chosen before the fraction changes; comparing the two stages avoids
  // recasting decals on each hit.
  const auto* before = eGameEntityMaterial::ChooseStage(material->damageStages, mark.fraction);
  // The sum stays within 0..1: 0.9 plus 0.3 gives 1. The fraction grows even on volumes that
  // refuse decals.
  mark.fraction = std::min(std::max(mark.fraction + added, 0.0f), 1.0f);
  if (HasNoWoundDecal(mark.volume)) return;
  const auto* after = eGameEntityMaterial::ChooseStage(material->damageStages, mark.fraction);
  if (after != before) RemoveDecals(mark);
  // Testing for no decals, not just for a new stage, is what lets Refresh recast an unchanged
  // stage by adding 0.
  if (mark.decals.empty() && after) {
    CreateDecal(mark, after->sprite.Get(), material->damageRadius * material->damageScale, 0);
  }
}

void eGameEntityWound::AddWound(const eDamage& mark, const eArmorHit& hit, float calibre) {
  if (!hit.volume || HasNoWoundDecal(hit.volume)) return;
  // Leaves room for one more, so the list holds at most kMaxWounds after the append.
  while (wounds_.size() > kMaxWounds - 1) {
    RemoveDecals(wounds_.front());
    wounds_.erase(wounds_.begin());
  }
  eWound wound;
  if (!MakeFrame(wound, hit, "Wound decal failed: invalid matrix in %1%")) return;
  // A copy, so damage gathered later on the mark doesn't change the stage of this hole.
  wound.fraction = mark.fraction;
  wound.calibre = calibre;
  CreateWoundDecals(wound);
  wounds_.push_back(std::move(wound));
}

// Adds decals without removing those present; a caller that recasts must call RemoveDecals first.
void eGameEntityWound::CreateWoundDecals(eWound& record) {
  if (record.calibre == 0.0f || !record.volume) return;
  const eGameEntityMaterial::eWound* definition = MaterialOfVolume(record.volume)->FindWound(record.calibre);
  if (!definition) return;
  const auto* stage = eGameEntityMaterial::ChooseStage(definition->stages, record.fraction);
  if (!stage) return;
  float size = definition->scale;
  // The size grows in proportion to the calibre: a scale of 0.2 defined for calibre 50 becomes 0.3
  // for a hit of 75. A definition of calibre 0 keeps its scale.
  if (definition->calibre != 0.0f) size *= record.calibre / definition->calibre;
  CreateDecal(record, stage->first.Get(), size, 1);
  CreateDecal(record, stage->second.Get(), size, 1);
}

void eGameEntityWound::CreateDecal(eDamage& record, eSprite* sprite, float size, int32_t option) {
  if (!sprite || !record.volume || !record.volume->bone) return;
  const Rect& rect = sprite->GetFrame().rect;
  // The mean of width and height, so a sprite keeps its proportions: a 64 by 32 frame gives 48,
  // and a size of 0.24 then a scale of 0.005. An empty frame uses the size directly.
  const float frameSize = static_cast<float>((rect.right - rect.left) + (rect.bottom - rect.top)) * 0.5f;
  const float scale = frameSize > 0.0f ? size / frameSize : size;
  // Uniform scale, turned about the frame's third axis by the roll.
  const float c = std::cos(record.roll);
  const float s = std::sin(record.roll);
  Mat34 local = Mat34::Identity;
  local.R0 = Vec3(c * scale, s * scale, 0);
  local.R1 = Vec3(-s * scale, c * scale, 0);
  local.R2 = Vec3(0, 0, scale);
  Mat34 inVolume;
  // Scale and roll act in the decal's own frame, then the record's matrix places it in the volume
  // and the volume's matrix in the world. Another order would turn or scale it about a different
  // origin.
  MultiplyMat34(inVolume, local, record.matrix);
  record.volume->Sync();
  Mat34 world;
  MultiplyMat34(world, inVolume, record.volume->world);

  std::vector<eBone*> bones;
  // A volume of a component casts on each bone with that component's id, searched from the root
  // since they may lie outside the volume's own branch. The bones share one world placement; if
  // none matches, no decal is made.
  if (!record.volume->component) {
    bones.push_back(record.volume->bone);
  } else {
    std::string component = WoundComponentName(*record.volume).GetText();
    CollectComponentBones(record.volume->bone->GetRoot(), Core::ToLower(component), bones);
  }
  for (eBone* bone : bones) {
    const uint32_t key = eMeshDecalViewPool::CastOnBone(bone, *sprite, world, option, false);
    // A key of 0 has nothing to remove later, so it is not kept.
    if (key != 0) record.decals.push_back({bone, key});
  }
}

void eGameEntityWound::RemoveDecals(eDamage& record) {
  record.decals.ForEach([](const eDecal& decal) { eMeshDecalViewPool::RemoveOnBone(decal.bone, decal.key); });
  // Emptying the list makes a second call harmless and tells Accumulate that a decal may be cast
  // again.
  record.decals.clear();
}

// Records are matched by name, and one whose name isn't found keeps its data with a null volume,
// so a later call can still attach it. The old volume pointer is only compared, not followed. No
// decals are cast here.
void eGameEntityWound::Bind(eGameEntity* entity) {
  auto bind = [this, entity](eDamage& record) {
    Entity::eVolume* volume = entity ? entity->GetVolumeSet().Find(record.volumeName) : nullptr;
    // Decals made on the old volume's bones are taken off them.
    if (volume != record.volume) RemoveDecals(record);
    record.volume = volume;
  };
  for (eDamage& mark : damages_) bind(mark);
  for (eWound& wound : wounds_) bind(wound);
}

void eGameEntityWound::Refresh(eGameEntity* entity) {
  (void)entity;
  for (eWound& wound : wounds_) {
    RemoveDecals(wound);
    CreateWoundDecals(wound);
  }
  for (eDamage& mark : damages_) {
    // With the decals gone, adding 0 leaves the fraction as it is and casts the present stage
    // anew.
    RemoveDecals(mark);
    Accumulate(mark, 0.0f);
  }
}

void eGameEntityWound::Read(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string word = reader.GetIdent(true);
    if (word == "damage") {
      eDamage mark;
      ReadWoundRecordHead(reader, mark);
      ReadWoundRecordMatrices(reader, mark);
      if (damages_.size() >= kMaxDamageMarks) damages_.erase(damages_.begin());
      damages_.push_back(std::move(mark));
    } else if (word == "wound") {
      eWound wound;
      ReadWoundRecordHead(reader, wound);
      // The calibre stands between the common head and the matrix block, so it must be read at
      // this point.
      wound.calibre = reader.GetFloat();
      ReadWoundRecordMatrices(reader, wound);
      if (wounds_.size() >= kMaxWounds) wounds_.erase(wounds_.begin());
      wounds_.push_back(std::move(wound));
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eGameEntityWound::Write(eSDLWriter& writer) const {
  // Records are written oldest first, so reading them back keeps the order in which the caps drop
  // them.
  for (const eDamage& mark : damages_) WriteWoundRecord(writer, "damage", mark, nullptr);
  for (const eWound& wound : wounds_) WriteWoundRecord(writer, "wound", wound, &wound.calibre);
}

void eGameEntityWound::DebugDraw(Render::eContext& context) const {
  for (const eDamage& mark : damages_) {
    if (!mark.volume) continue;
    Mat34 placement = Mat34::Identity;
    placement.T = GetPosition(mark);
    TraceVolume::DrawSphere(MaterialOfVolume(mark.volume)->damageRadius, placement,
                            Core::DamageColor(mark.fraction).GetValue(), nullptr);
  }
  for (const eWound& wound : wounds_) {
    if (!wound.volume) continue;
    const Vec3 origin = GetPosition(wound);
    Vec3 axis;
    // The third row holds the hit direction in the volume's space. Rotating it by the world matrix
    // may change its length if the volume is scaled, so the length is set afterwards.
    RotateVector(axis, wound.matrix.R2, wound.volume->world);
    axis.SetLength(axis, kWoundLineLength);
    Vec3 end;
    origin.Plus(end, axis);
    Render::DrawLine(context, origin, end, kWoundLineColour, Render::LAYER_DEBUG);
  }
}

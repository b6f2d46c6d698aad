/*
 * Records entity edits as byte strings so that they can be undone and redone. Commit stores the
 * state before the edit, PrepareUndo the state after it, and Undo and Redo rebuild from these by
 * removing and recreating entities or by setting matrices and the selection. Entities are
 * remembered by 16-bit id, since recreating them yields new objects, and ids that no longer
 * resolve are skipped. Each kind supplies its own write and restore steps; a restore must read
 * exactly what its write step produced, because parts follow one another in one string and share
 * the position `at`.
 */
#include "editor/entity_operations.h"

#include <cstring>

#include "core/format.h"
#include "editor/control/scene_control.h"
#include "editor/selection_entity.h"
#include "editor/services.h"
#include "entity/entity.h"
#include "entity/entity_names.h"
#include "entity/game_entity/game_entity.h"
#include "scene/actor_services.h"
#include "scene/editing_layer.h"
#include "scene/id_registries.h"
#include "scene/scene_object.h"

namespace SceneEditor::History {

namespace {

// Twelve floats of 4 bytes: three rotation rows and the translation.
constexpr size_t kPlacementBytes = 48;

// --- Little-endian words --------------------------------------------------------------

void PutInt32(std::string& out, int32_t value) {
  // Lowest byte first: 319 (0x13F) becomes 3F 01 00 00.
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

void PutInt16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

bool GetInt32(const std::string& data, size_t& at, int32_t& value) {
  // When the data is too short, neither `at` nor `value` changes, so the caller can simply stop.
  if (data.size() < at + 4) return false;
  uint32_t bits = 0;
  // Going through uint8_t matters where char is signed: a byte of 0xFF would otherwise extend its
  // sign over the higher bytes.
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(static_cast<uint8_t>(data[at + i])) << (8 * i);
  value = static_cast<int32_t>(bits);
  at += 4;
  return true;
}

bool GetInt16(const std::string& data, size_t& at, uint16_t& value) {
  if (data.size() < at + 2) return false;
  value = static_cast<uint16_t>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8));
  at += 2;
  return true;
}

// The living entities of the ids, in order.
std::vector<eEntity*> Living(const std::vector<uint16_t>& ids) {
  // The result can be shorter than `ids`, so the two must not be matched by index.
  std::vector<eEntity*> entities;
  for (const uint16_t id : ids) {
    if (eEntity* entity = Scene::FindEntity(id)) entities.push_back(entity);
  }
  return entities;
}

void WriteSelectionRecord(std::string& out, const std::vector<eEntity*>& entities) {
  PutInt32(out, static_cast<int32_t>(entities.size()));
  for (eEntity* entity : entities) PutInt16(out, entity->GetId());
}

// Selects the entities not linked into another, after clearing the
// selection.
void SelectFree(const std::vector<eEntity*>& entities) {
  eSelectionEntity* selection = EntitySelection();
  if (!selection) return;
  selection->Clear();
  for (eEntity* entity : entities) {
    if (entity && !entity->IsLinked()) selection->Select(static_cast<eResource*>(entity), true);
  }
}

}  // namespace

// Null when the mode is not registered or its selection is of another type; callers have to check.
eSelectionEntity* EntitySelection() {
  static const eTag name("entity_manager");
  if (!eSceneControl::IsRegistered(name)) return nullptr;
  return dynamic_cast<eSelectionEntity*>(&eSceneControl::Get(name)->GetSelection());
}

// Layout: a 32-bit count, that many 16-bit ids, a 32-bit text length, the text. Two living
// entities with 100 characters of text take 4 + 4 + 4 + 100 = 112 bytes; with none living the
// block is still 8 bytes. The ids cover only the given entities, while the text also holds those
// they carry.
void WriteEntityBlock(std::string& out, const std::vector<uint16_t>& ids) {
  const std::vector<eEntity*> entities = Living(ids);
  PutInt32(out, static_cast<int32_t>(entities.size()));
  for (eEntity* entity : entities) PutInt16(out, entity->GetId());
  // No entities, no text: most operations spawn nothing.
  const std::string text =
      entities.empty() ? std::string() : Services::EntityManagers().serializeEntities(entities, 3, 319);
  PutInt32(out, static_cast<int32_t>(text.size()));
  out += text;
}

void RemoveEntity(eEntity* entity) {
  if (!entity) return;
  Scene::eActorCalls& actors = Scene::ActorCalls();
  Services::eActorServices& marks = Services::Actors();
  std::vector<eEntity*> linked;
  // Collected before the removal, while the links can still be followed. The carried entities only
  // have their actors marked here; Remove is called on the holder alone.
  Services::EntityManagers().collectLinkedEntities(entity, linked);
  for (eEntity* carried : linked) {
    if (eActor* actor = actors.fromEntity(carried)) marks.markDeleted(actor);
  }
  if (eActor* actor = actors.fromEntity(entity)) marks.markDeleted(actor);
  entity->Remove(0);
  // The purge may free the entity, so the caller's pointer must not be used afterwards.
  if (eScene* scene = Scene::GetCurrent()) scene->PurgeRemovedEntities();
}

std::vector<eEntity*> ReadEntityBlock(const std::string& data, size_t& at, bool spawn) {
  std::vector<eEntity*> created;
  int32_t count = 0;
  if (!GetInt32(data, at, count) || count < 0) return created;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    if (!GetInt16(data, at, id)) return created;
    // Each id is looked up just before its removal, as removing a holder can take a later one with
    // it; a null result is accepted. The old entities go before the text is read, so they never
    // stand beside their recreated copies.
    RemoveEntity(Scene::FindEntity(id));
  }
  int32_t length = 0;
  // The negative check must precede the cast, which would turn a negative length into a huge one.
  if (!GetInt32(data, at, length) || length < 0 || data.size() < at + static_cast<size_t>(length)) return created;
  const std::string text = data.substr(at, static_cast<size_t>(length));
  at += static_cast<size_t>(length);
  if (text.empty()) return created;
  const std::vector<tRef<eGameEntity>> entities = Services::EntityManagers().deserializeEntities(text);
  for (const tRef<eGameEntity>& entity : entities) created.push_back(entity.Get());
  // With `spawn` false the caller has to spawn them, as Redo does once its later data is restored.
  if (spawn && !entities.empty()) Scene::SpawnEntities(entities);
  return created;
}

// --- The entity operation ---------------------------------------------------------------

void eEntityOperation::Init(const std::vector<eEntity*>& entities) {
  description.clear();
  // Up to three entities are named in quotes; four give " 4 entities".
  if (entities.size() > 3) {
    description = (eFormat(" %d entities") << static_cast<int32_t>(entities.size())).GetText();
  } else {
    for (eEntity* entity : entities) description += " \"" + Entity::GetDebugName(entity) + "\"";
  }
  const int layer = Scene::GetEditingLayer();
  // The layer being edited now is kept, so that CanApply can refuse the operation while another
  // layer is edited.
  kind = static_cast<int8_t>(layer);
  editorMode = layer == 2 ? 1 : 0;
  subjects_.clear();
  for (eEntity* entity : entities) {
    if (entity) subjects_.push_back(entity->GetId());
  }
}

bool eEntityOperation::CanApply() {
  if (kind == Scene::GetEditingLayer()) return true;
  eEvent event;
  // The event carries the layer and editor mode the operation belongs to, not the current ones.
  event.id = kEventRefused;
  event.param = kind;
  event.data = editorMode;
  eEvent::Send(event);
  return false;
}

// Must run while the scene still has its old state, as WriteBefore reads live entities. Ids passed
// to AddAffected earlier are dropped here, so those calls come after.
void eEntityOperation::Commit() {
  before_.clear();
  before_.reserve(256);
  WriteBefore(before_);
  affected_.clear();
}

void eEntityOperation::PrepareUndo() {
  // The state after the edit is taken once. The entity block is at least 8 bytes even with nothing
  // affected, so a non-empty string reliably means it was taken.
  if (!after_.empty()) return;
  std::string after;
  after.reserve(256);
  WriteEntityBlock(after, affected_);
  WriteAfter(after);
  after_ = std::move(after);
}

void eEntityOperation::Undo() {
  // What the edit created goes first, then the earlier state is rebuilt.
  for (eEntity* entity : Living(affected_)) RemoveEntity(entity);
  size_t at = 0;
  RestoreBefore(before_, at);
}

void eEntityOperation::Redo() {
  size_t at = 0;
  const std::vector<eEntity*> created = ReadEntityBlock(after_, at, false);
  // The list is refilled from the recreated entities, so the next Undo removes these and not the
  // ids of an earlier round.
  affected_.clear();
  std::vector<tRef<eGameEntity>> spawned;
  for (eEntity* entity : created) {
    affected_.push_back(entity->GetId());
    if (auto* game = dynamic_cast<eGameEntity*>(entity)) spawned.emplace_back(game);
  }
  // Continues at `at`, just behind the entity block; the entities from that block are spawned only
  // after this.
  RestoreAfter(after_, at);
  if (!spawned.empty()) Scene::SpawnEntities(spawned);
}

void eEntityOperation::AddAffected(eEntity* entity) {
  if (entity) affected_.push_back(entity->GetId());
}

int64_t eEntityOperation::GetSize() const {
  // Counts reserved capacity, not used length, so Commit's 256 reserved bytes count even when
  // little was written.
  return eOperation::GetSize() + 2 * static_cast<int64_t>(affected_.capacity()) +
         static_cast<int64_t>((subjects_.capacity() * sizeof(uint16_t)) & ~size_t{1}) +
         static_cast<int64_t>(before_.capacity()) + static_cast<int64_t>(after_.capacity()) + 66;
}

// --- The kinds -----------------------------------------------------------------------------

void eOperationSpawn::RestoreBefore(const std::string&, size_t&) {
  // Undoing a spawn needs no stored data: removing the subjects is enough.
  for (eEntity* entity : Living(subjects_)) RemoveEntity(entity);
}

void eOperationSpawn::WriteAfter(std::string& out) { WriteEntityBlock(out, subjects_); }

// Spawns at once, because the result is dropped and Redo spawns only the entities of its own
// block.
void eOperationSpawn::RestoreAfter(const std::string& data, size_t& at) { (void)ReadEntityBlock(data, at, true); }

void eOperationDelete::WriteBefore(std::string& out) { WriteEntityBlock(out, subjects_); }

void eOperationDelete::RestoreBefore(const std::string& data, size_t& at) {
  SelectFree(ReadEntityBlock(data, at, true));
}

void eOperationDelete::RestoreAfter(const std::string&, size_t&) {
  for (eEntity* entity : Living(subjects_)) RemoveEntity(entity);
}

void eOperationProps::WriteBefore(std::string& out) { WriteEntityBlock(out, subjects_); }

// The ids at the head of the block remove the edited entities, and the text brings back their
// earlier versions, which are then selected.
void eOperationProps::RestoreBefore(const std::string& data, size_t& at) {
  SelectFree(ReadEntityBlock(data, at, true));
}

void eOperationPlacement::WriteBefore(std::string& out) {
  out.reserve(out.size() + subjects_.size() * (2 + kPlacementBytes));
  for (const uint16_t id : subjects_) {
    const eEntity* entity = Scene::FindEntity(id);
    // Missing entities leave no record and no count is written; the reader goes on while a full
    // 50-byte record remains.
    if (!entity) continue;
    PutInt16(out, id);
    const Mat34& world = entity->GetWorldMatrix();
    const float values[12] = {world.R0.x, world.R0.y, world.R0.z, world.R1.x, world.R1.y, world.R1.z,
                              world.R2.x, world.R2.y, world.R2.z, world.T.x,  world.T.y,  world.T.z};
    char bytes[kPlacementBytes];
    std::memcpy(bytes, values, kPlacementBytes);
    out.append(bytes, kPlacementBytes);
  }
}

void eOperationPlacement::RestoreBefore(const std::string& data, size_t& at) {
  std::vector<eEntity*> placed;
  uint16_t id = 0;
  while (data.size() >= at + 2 + kPlacementBytes && GetInt16(data, at, id)) {
    float values[12];
    std::memcpy(values, data.data() + at, kPlacementBytes);
    // Moved on before the lookup, so an entity that is gone costs only its own record and the next
    // one is still read from its start.
    at += kPlacementBytes;
    eEntity* entity = Scene::FindEntity(id);
    if (!entity) continue;
    Mat34& world = entity->WorldMatrix();
    world.R0 = Vec3(values[0], values[1], values[2]);
    world.R1 = Vec3(values[3], values[4], values[5]);
    world.R2 = Vec3(values[6], values[7], values[8]);
    world.T = Vec3(values[9], values[10], values[11]);
    // The matrix was written in place, so the entity has to be told of the change.
    entity->OnTransformChanged(3, 0);
    placed.push_back(entity);
  }
  eSelectionEntity* selection = EntitySelection();
  if (!selection) return;
  selection->Clear();
  for (eEntity* entity : placed) selection->Select(static_cast<eResource*>(entity), true);
}

// The subjects are themselves the selection to return to, so the stored bytes are not read.
void eOperationSelection::RestoreBefore(const std::string&, size_t&) {
  eSelectionEntity* selection = EntitySelection();
  if (!selection) return;
  selection->Clear();
  for (eEntity* entity : Living(subjects_)) selection->Select(static_cast<eResource*>(entity), true);
}

void eOperationSelection::WriteAfter(std::string& out) {
  eSelectionEntity* selection = EntitySelection();
  // Without a selection a count of 0 is written, so the record can still be read.
  WriteSelectionRecord(out, selection ? selection->GetEntities() : std::vector<eEntity*>());
}

void eOperationSelection::RestoreAfter(const std::string& data, size_t& at) {
  eSelectionEntity* selection = EntitySelection();
  int32_t count = 0;
  if (!GetInt32(data, at, count) || count < 0) return;
  std::vector<uint16_t> ids;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    // Short data ends the list early, and the ids read so far are still selected.
    if (!GetInt16(data, at, id)) break;
    ids.push_back(id);
  }
  // Checked only after reading, so `at` moves past the record even when there is no selection.
  if (!selection) return;
  selection->Clear();
  for (eEntity* entity : Living(ids)) selection->Select(static_cast<eResource*>(entity), true);
}

}  // namespace SceneEditor::History

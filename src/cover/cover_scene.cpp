/*
 * Keeps one list of cover records for the scene and carries it between the scene file, the running
 * scene and the editor. Loading fills the list, then link resolution spawns the linked entities
 * and derives the geometry of automatic records from them, so reading must come first. The editor
 * takes a rebuilt copy of the list and hands back an edited one, which replaces the stored
 * records. Automatic records are saved as a link plus their own settings, without kind, position
 * or angle. Pointers and references handed out lead into the shared list and do not survive its
 * being refilled or replaced.
 */
#include "cover/cover_scene.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "cover/cover_request.h"
#include "cover/cover_spot.h"
#include "scene/id_registries.h"

namespace Cover {
namespace {

constexpr const char* kBaseSource = "eCoverBase";

// The reader's switch and the writer's blocks use the same ids, so a new property needs an id
// here, a keyword below and a branch on both sides.
enum : int32_t {
  kKeySector = 22,
  kKeyName = 23,
  kKeyAutomatic = 24,
  kKeyOff = 25,
  kKeyType = 26,
  kKeyPosition = 27,
  kKeyOrientation = 28,
  kKeyPriority = 29,
};

// Head of the keyword list, passed to each keyword below; reading and writing push it for the
// length of their work and pop it afterwards.
eSDLKeyword* g_coverKeywords = nullptr;
const eSDLKeyword g_kwSector(g_coverKeywords, "Sector", kKeySector);
const eSDLKeyword g_kwName(g_coverKeywords, "Name", kKeyName);
const eSDLKeyword g_kwAutomatic(g_coverKeywords, "Automatic", kKeyAutomatic);
const eSDLKeyword g_kwOff(g_coverKeywords, "Off", kKeyOff);
const eSDLKeyword g_kwType(g_coverKeywords, "Type", kKeyType);
const eSDLKeyword g_kwPosition(g_coverKeywords, "Position", kKeyPosition);
const eSDLKeyword g_kwOrientation(g_coverKeywords, "Orientation", kKeyOrientation);
const eSDLKeyword g_kwPriority(g_coverKeywords, "Priority", kKeyPriority);

// The vector is created on first use, so callers need no set-up step and all work on the same
// object.
std::vector<eRecord>& SceneCovers() {
  static std::vector<eRecord> covers;
  return covers;
}

// The "no entity" id is answered here and never reaches the scene lookup. Null therefore covers
// both a record with no link and a link whose entity cannot be found.
eGameEntity* EntityOf(const eRecord& record) {
  return record.entity == eRecord::kNoEntity ? nullptr : Scene::FindEntity(record.entity);
}

// The id is narrowed to the signed type that links use. Ids above 32767 turn negative, but links
// are compared with each other in that form, and RebuildSceneCovers casts back: 40000 becomes
// -25536 and then 40000 again.
eLink LinkOf(const eRecord& record) {
  eLink link;
  link.entity = static_cast<int16_t>(record.entity);
  link.offset = Vec2(record.offsetX, record.offsetY);
  return link;
}

// A block's start and its keyword; a word of no keyword is the fatal
// "unexpected token".
int32_t ReadBlockKeyword(eSDLReader& reader) {
  reader.ExpectBlockStart();
  return reader.GetKeywordId();
}

void EndBlock(eSDLWriter& writer) { writer << eSDLWriter::EndBlock << eSDLWriter::NewLine; }

// The edge covers of one entity, appended.
void GatherEntityCovers(const eGameEntity& entity, std::vector<eSpot>& spots) {
  eEntityRequest request(nullptr, &entity);
  if (request.AddEntityCovers()) spots.insert(spots.end(), request.results.begin(), request.results.end());
}

// Replaces the contents instead of appending, and leaves them alone when the request yields
// nothing, so the caller should pass an empty vector.
void GatherMapCovers(std::vector<eSpot>& spots) {
  eMapRequest request;
  if (request.AddAllEntityCovers()) spots = request.results;
}

}  // namespace

// --- Reading and writing ---------------------------------------------------------------------

void ReadSceneCovers(eSDLReader& reader) {
  std::vector<eRecord>& covers = SceneCovers();
  covers.clear();
  reader.PushKeywordList(g_coverKeywords);
  // One pass per cover. The loop stops at the first token that opens no block, leaving the end of
  // the surrounding block to the caller.
  while (reader.Peek(eSDLToken::BlockStart)) {
    if (ReadBlockKeyword(reader) != kKeySector) Error::Report(kBaseSource, __LINE__, "unexpected token");
    eRecord record;
    // Set just by a Name block, so covers without one are not tested against each other.
    bool duplicate = false;
    while (reader.Peek(eSDLToken::BlockStart)) {
      switch (ReadBlockKeyword(reader)) {
        case kKeyName: {
          const std::string name = reader.GetString();
          record.name = name.empty() ? eTag() : eTag(name);
          duplicate = false;
          for (const eRecord& other : covers) {
            if (other.name == record.name) duplicate = true;
          }
          break;
        }
        case kKeyAutomatic: {
          uint16_t id = static_cast<uint16_t>(reader.GetInt());
          // The id is remapped before it is stored, because later lookups use the stored value
          // directly. The two offsets must follow it in the order WriteSceneCovers puts them out.
          Scene::RemapEntityId(id);
          record.entity = id;
          record.offsetX = reader.GetFloat();
          record.offsetY = reader.GetFloat();
          record.flags |= eRecord::kAutomatic;
          break;
        }
        case kKeyOff:
          record.flags |= eRecord::kOff;
          break;
        case kKeyType:
          // An unknown type name is not an error here: GetKindByName turns it into kind 0.
          record.SetKind(GetKindByName(reader.GetString()));
          break;
        case kKeyPosition:
          record.x = reader.GetFloat();
          record.y = reader.GetFloat();
          break;
        case kKeyOrientation:
          record.direction = reader.GetFloat();
          break;
        case kKeyPriority:
          record.priority = static_cast<int16_t>(reader.GetInt());
          break;
        default:
          Error::Report(kBaseSource, __LINE__, "unexpected token");
      }
      reader.ExpectBlockEnd();
    }
    // The decision waits until the whole block has been parsed, which keeps the reader in step
    // with the file. The first cover of a name stays and the later one is dropped.
    if (duplicate) {
      Error::WarningFmt(kBaseSource, __LINE__, eFormat("duplicate cover \"%1%\"") << record.name.GetText());
    } else {
      covers.push_back(std::move(record));
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void WriteSceneCovers(eSDLWriter& writer) {
  writer.PushKeywordList(g_coverKeywords);
  for (const eRecord& record : SceneCovers()) {
    // An automatic record is nothing without its entity, so one whose entity has gone disappears
    // from the file at the next save.
    if (!IsSaved(record)) continue;
    writer.OpenBlock(kKeySector);
    if (record.IsAutomatic()) {
      writer.OpenBlock(kKeyAutomatic);
      writer.Stream().WriteInt(record.entity);
      writer.Stream().WriteFloat(record.offsetX);
      writer.Stream().WriteFloat(record.offsetY);
      EndBlock(writer);
    }
    if (!record.name.IsEmpty()) {
      writer.OpenBlock(kKeyName).WriteString(record.name.GetText());
      EndBlock(writer);
    }
    if (record.IsOff()) {
      writer.OpenBlock(kKeyOff);
      EndBlock(writer);
    }
    if (record.priority != 0) {
      writer.OpenBlock(kKeyPriority);
      writer.Stream().WriteInt(record.priority);
      EndBlock(writer);
    }
    // Geometry is written for manual covers alone. An automatic one gets it back from its entity
    // through RefreshAutomaticCovers, so a stored copy could only go stale.
    if (!record.IsAutomatic()) {
      writer.OpenBlock(kKeyType).WriteString(GetKindName(record.GetKind()));
      EndBlock(writer);
      writer.OpenBlock(kKeyPosition);
      writer.Stream().WriteFloat(record.x);
      writer.Stream().WriteFloat(record.y);
      EndBlock(writer);
      writer.OpenBlock(kKeyOrientation);
      writer.Stream().WriteFloat(record.direction);
      EndBlock(writer);
    }
    EndBlock(writer);
  }
  writer.PopKeywordList();
}

void ClearSceneCovers() { SceneCovers().clear(); }

// --- Set-up ----------------------------------------------------------------------------------

void ResolveSceneLinks() {
  // Spawning runs over the whole list before the refresh, which asks those entities for their
  // covers.
  for (const eRecord& record : SceneCovers()) {
    if (!record.IsAutomatic()) continue;
    if (eGameEntity* entity = EntityOf(record)) {
      entity->Spawn();
    } else {
      // Sixteen characters hold a 32-bit value in hex, at most eight digits and the terminator.
      // Entity 26 shows as 0x1a.
      char id[16];
      std::snprintf(id, sizeof id, "%x", static_cast<unsigned>(record.entity));
      Error::WarningFmt(kBaseSource, __LINE__,
                        eFormat("cover \"%1%\" lost due to link 0x%2%") << record.name.GetText() << id);
    }
  }
  RefreshAutomaticCovers();
}

void RefreshAutomaticCovers() {
  // Spots of all entities seen so far share one vector. Mixing them does no harm, since a link
  // match also compares the entity id.
  std::vector<eSpot> gathered;
  std::vector<uint16_t> gatheredIds;
  for (eRecord& record : SceneCovers()) {
    if (!record.IsAutomatic()) continue;
    const eGameEntity* entity = EntityOf(record);
    if (!entity) continue;
    bool known = false;
    for (uint16_t id : gatheredIds) known = known || id == record.entity;
    if (!known) {
      GatherEntityCovers(*entity, gathered);
      // Noted even if the entity gave no covers, so its other records do not repeat the request.
      gatheredIds.push_back(record.entity);
    }
    const eLink link = LinkOf(record);
    // The first matching spot wins. With no match the record keeps the kind, position and angle it
    // had.
    for (const eSpot& spot : gathered) {
      if (!spot.link.Matches(link)) continue;
      record.SetKind(spot.kind);
      record.x = spot.position.x;
      record.y = spot.position.y;
      record.direction = spot.GetAngle();
      break;
    }
  }
}

// --- The editor ------------------------------------------------------------------------------

void RebuildSceneCovers(std::vector<eRecord>& out) {
  out.clear();
  std::vector<eRecord>& covers = SceneCovers();
  // FindMatchingSceneCover skips marked records, so the marks of an earlier rebuild must go first
  // or their records would find no spot again.
  for (eRecord& record : covers) record.flags = static_cast<uint16_t>(record.flags & ~eRecord::kMatched);
  std::vector<eSpot> spots;
  GatherMapCovers(spots);
  for (const eSpot& spot : spots) {
    if (spot.group == GroupBush) continue;
    eRecord made;
    made.flags = eRecord::kAutomatic;
    made.SetKind(spot.kind);
    made.x = spot.position.x;
    made.y = spot.position.y;
    made.direction = spot.GetAngle();
    made.entity = static_cast<uint16_t>(spot.link.entity);
    made.offsetX = spot.link.offset.x;
    made.offsetY = spot.link.offset.y;
    if (const eRecord* stored = FindMatchingSceneCover(spot)) {
      // The finder returns a const pointer, but the stored records themselves are not const, so
      // the mark can be written through the cast. Marking lets a stored record lend its settings
      // to one spot at most.
      eRecord& matched = const_cast<eRecord&>(*stored);
      matched.flags |= eRecord::kMatched;
      made.SetOff(matched.IsOff());
      made.priority = matched.priority;
      made.name = matched.name;
    }
    out.push_back(std::move(made));
  }
  // What no spot claimed is handled last. An unmatched automatic record keeps its old geometry
  // while its entity exists; otherwise it is left out of the result, though the stored list still
  // holds it until SetSceneCovers.
  for (const eRecord& record : covers) {
    if (!record.IsAutomatic()) {
      out.push_back(record);
    } else if ((record.flags & eRecord::kMatched) == 0) {
      if (EntityOf(record)) {
        out.push_back(record);
      } else {
        Error::WarningFmt(kBaseSource, __LINE__,
                          eFormat("cover \"%1%\" lost due to entity kill") << record.name.GetText());
      }
    }
  }
}

void SetSceneCovers(const std::vector<eRecord>& list) {
  // The new list is built aside and then swapped in, so the argument may even be the reference
  // that GetSceneCovers returned.
  std::vector<eRecord> kept;
  for (const eRecord& record : list) {
    if (record.IsWorthStoring()) kept.push_back(record);
  }
  SceneCovers().swap(kept);
}

const std::vector<eRecord>& GetSceneCovers() { return SceneCovers(); }

const eRecord* FindSceneCover(const eTag& name) {
  for (const eRecord& record : SceneCovers()) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

void CollectSceneCovers(const Vec2& point, float radius, std::vector<eRecord>& out) {
  for (const eRecord& record : SceneCovers()) {
    if (record.IsOff() || record.IsAutomatic()) continue;
    const Vec2 d(record.x - point.x, record.y - point.y);
    // Squared lengths avoid a square root. With radius 20 an offset of (12, 16) gives 400 against
    // 400 and is left out, as the comparison is strict.
    if (d.LengthSquared() < radius * radius) out.push_back(record);
  }
}

// Nearness is measured from the position stored in the record, which for an automatic cover dates
// from its last refresh. On equal distances the earlier record stays.
const eRecord* FindMatchingSceneCover(const eSpot& spot) {
  const eRecord* best = nullptr;
  float bestSquared = 0.0f;
  for (const eRecord& record : SceneCovers()) {
    if ((record.flags & eRecord::kMatched) != 0 || !LinkOf(record).Matches(spot.link)) continue;
    const Vec2 d(record.x - spot.position.x, record.y - spot.position.y);
    const float squared = d.LengthSquared();
    if (!best || squared < bestSquared) {
      best = &record;
      bestSquared = squared;
    }
    // Practically the same place, so no later record could be a meaningfully better match.
    if (squared < 0.00001f) break;
  }
  return best;
}

bool IsSaved(const eRecord& record) { return !record.IsAutomatic() || EntityOf(record) != nullptr; }

void SetOrientation(eRecord& record, const Vec2& direction) {
  // A record's angle runs along the cover line, a quarter turn behind the way it faces, as
  // eSpot::InitFromScene reads it. Facing (0, 1) gives pi/2 - pi/2 = 0. The result is not wrapped
  // and can go down to about -3pi/2.
  record.direction = std::atan2(direction.y, direction.x) - 1.5707963267948966f;
}

}  // namespace Cover

/*
 * Keeps a selection of covers as indices into the working list returned by CoverList, and picks,
 * draws, edits and deletes the records behind them. An entry looks its record up again at each
 * use, because the list is a vector whose elements move when one is erased. Edits to records go
 * with CoversChanged, which marks the mission changed, while changes to the selection itself go
 * with OnChanged. Automatic covers can be selected and drawn, but refuse a new kind, a move or a
 * rotation.
 */
#include "editor/mission/cover_selection.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/eventable.h"
#include "dda/dispatcher.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "editor/history.h"
#include "editor/services.h"
#include "math/mat34.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "scene/terrain/territory.h"
#include "view/shape_area.h"

namespace SceneEditor {

namespace {

constexpr float kPickRadius = 10.0f;

// "???" and the kind names in kind order, null-ended, as the property
// window's lists take them; from the cover database's names.
const char* const* TypeNames() {
  static const char* names[Cover::kKindCount + 2] = {};
  if (names[0] == nullptr) {
    names[0] = "???";
    for (int32_t kind = 0; kind < Cover::kKindCount; ++kind) names[kind + 1] = Services::Covers().kindName(kind);
  }
  return names;
}

}  // namespace

void CoversChanged() { History::MarkChangedOutside(History::kKindMission); }

// Of the edits in this code, DeleteItems posts this event; moves, rotations and property writes
// just mark the mission.
void PostCoversChanged() {
  eEvent event;
  event.id = eSelectionCover::kEventCoversChanged;
  eEvent::Post(event);
}

Vec3 CoverGround(const Cover::eRecord& record) {
  Vec3 at(record.x, record.y, 0.0f);
  // Without a territory there is no height to ask for, so the point stays at z = 0.
  if (Scene::GetCurrentTerritory() != nullptr) at.z = Scene::GetTerrainHeight(at);
  return at;
}

// Measures the distance from each ground point to the segment and compares squares, so no root is
// needed. For a segment from (0, 0, 0) to (100, 0, 0) and a cover at (50, 6, 8), t is 5000 / 10000
// = 0.5, the rest is (0, 6, 8), and 36 + 64 = 100 still counts as a hit. A segment of zero length
// gives t = 0 and tests its start point.
int32_t PickCover(const Vec3& from, const Vec3& to) {
  const Vec3 d(to.x - from.x, to.y - from.y, to.z - from.z);
  const float length2 = d.x * d.x + d.y * d.y + d.z * d.z;
  const std::vector<Cover::eRecord>& list = CoverList();
  for (size_t i = 0; i < list.size(); ++i) {
    const Vec3 c = CoverGround(list[i]);
    const Vec3 w(c.x - from.x, c.y - from.y, c.z - from.z);
    // The nearest point of the segment to the centre.
    float t = length2 > 0.0f ? (w.x * d.x + w.y * d.y + w.z * d.z) / length2 : 0.0f;
    // Unclamped, t would also accept covers near the line's extension; a cover behind the start is
    // measured to the start itself.
    t = std::clamp(t, 0.0f, 1.0f);
    const Vec3 e(w.x - t * d.x, w.y - t * d.y, w.z - t * d.z);
    if (e.x * e.x + e.y * e.y + e.z * e.z <= kPickRadius * kPickRadius) return static_cast<int32_t>(i);
  }
  return -1;
}

// --- eCoverDesc --------------------------------------------------------------------------------

Cover::eRecord* eCoverDesc::GetRecord() const {
  // The pointer returned goes into the vector, so it must not be kept across an insertion or an
  // erase.
  std::vector<Cover::eRecord>& list = CoverList();
  if (index_ < 0 || static_cast<size_t>(index_) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(index_)];
}

void eCoverDesc::DDA_Handle() {
  Cover::eRecord* record = GetRecord();
  if (record == nullptr) return;
  const bool automatic = record->IsAutomatic();

  DDA::eParamHints typeHints;
  typeHints.SetEditor(DDA::eParamHints::EditorCombo);
  typeHints.SetListMode(DDA::eParamHints::ListIndex);
  typeHints.SetStringTable(TypeNames());
  typeHints.SetFlag(DDA::eParamHints::FlagBound, true);
  typeHints.SetFlag(DDA::eParamHints::FlagFreeText, false);
  // The property window shows a group item's value read-only.
  if (automatic) typeHints.SetFlag(DDA::eParamHints::FlagGroupItem, true);
  // Whatever a write changes is the mission's: covers are stored with it.
  const Cover::eRecord before = *record;
  // Kinds are offered as list indices shifted by one: kind 0 shows as entry 1, and choosing entry
  // 0 sets kind -1.
  int type = record->GetKind() + 1;
  // An automatic cover's kind is the database's: a set is ignored.
  if (DDA::Parameter<int>("type", &type, &typeHints) && !automatic) record->SetKind(type - 1);

  const DDA::eParamHints nameHints(DDA::eParamHints::FlagWrite, !record->name.IsEmpty());
  DDA::Parameter<eTag>("name", &record->name, &nameHints);

  bool off = record->IsOff();
  if (DDA::Parameter<bool>("off", &off)) record->SetOff(off);

  const DDA::eParamHints priorityHints(DDA::eParamHints::FlagWrite, record->priority != 0);
  int priority = record->priority;
  if (DDA::Parameter<int>("priority", &priority, &priorityHints)) {
    // Clamped before it is narrowed to 16 bits: 40000 becomes 32767, where a bare cast would wrap
    // to -25536.
    record->priority = static_cast<int16_t>(std::clamp(priority, -32768, 32767));
  }

  if (!automatic) {
    Vec2 position(record->x, record->y);
    if (DDA::Parameter<Vec2>("position", &position)) {
      record->x = position.x;
      record->y = position.y;
    }
  }
  // The record is compared with its copy rather than trusting the return values, so writing back
  // an equal value leaves the mission unmarked.
  if (record->flags != before.flags || !(record->name == before.name) || record->priority != before.priority ||
      record->x != before.x || record->y != before.y) {
    CoversChanged();
  }
}

// --- eSelectionCover ---------------------------------------------------------------------------

int eSelectionCover::Find(int32_t record) const {
  for (size_t i = 0; i < size(); ++i) {
    if ((*this)[i]->GetIndex() == record) return static_cast<int>(i);
  }
  return -1;
}

int32_t eSelectionCover::RecordAt(int index) const {
  if (index < 0 || index >= static_cast<int>(size())) return -1;
  return (*this)[static_cast<size_t>(index)]->GetIndex();
}

// Negative indices are ignored, so PickCover's -1 can be passed on directly, and a record is never
// entered twice.
void eSelectionCover::Add(int32_t record) {
  if (record < 0 || Contains(record)) return;
  push_back(std::make_unique<eCoverDesc>(record));
  OnChanged(false);
}

void eSelectionCover::Toggle(int32_t record) {
  const int at = Find(record);
  if (at < 0) {
    Add(record);
    return;
  }
  erase(begin() + at);
  OnChanged(false);
}

void eSelectionCover::Draw(Render::eContext& context) {
  for (const std::unique_ptr<eCoverDesc>& desc : *this) {
    const Cover::eRecord* record = desc->GetRecord();
    if (record == nullptr) continue;
    const Vec3 at = CoverGround(*record);
    Mat34 world = Mat34::Identity;
    world.T = Vec3(at.x, at.y, at.z + kMarkLift);
    eShapeArea::DrawRect(context, Rect(-kMarkHalf, -kMarkHalf, kMarkHalf, kMarkHalf), kMarkColour, kMarkLayer,
                         world);
  }
}

// Entries go one at a time with a notification after each: three entries give three calls, an
// empty selection none.
void eSelectionCover::Clear() {
  while (!empty()) {
    pop_back();
    OnChanged(false);
  }
}

// Works from the back and corrects the remaining indices after each erase. With entries 5 and 2,
// record 2 goes first, entry 5 becomes 4, and erasing 4 removes what was record 5. OnChanged and
// the event follow once at the end, even for an empty selection.
void eSelectionCover::DeleteItems() {
  std::vector<Cover::eRecord>& list = CoverList();
  if (!empty()) CoversChanged();
  while (!empty()) {
    const int32_t index = back()->GetIndex();
    // The entry leaves before its record does, so the renumbering below meets only entries still
    // waiting.
    pop_back();
    if (index < 0 || static_cast<size_t>(index) >= list.size()) continue;
    Cover::eRecord& record = list[static_cast<size_t>(index)];
    if (record.IsAutomatic()) {
      record.name = eTag();
      record.priority = 0;
      record.SetOff(false);
      continue;
    }
    list.erase(list.begin() + index);
    // The records behind the removed one moved up by one.
    for (const std::unique_ptr<eCoverDesc>& desc : *this) {
      if (desc->GetIndex() > index) desc->SetIndex(desc->GetIndex() - 1);
    }
  }
  OnChanged(false);
  PostCoversChanged();
}

void eSelectionCover::SetPosition(int index, const Vec3& position) {
  if (index < 0 || index >= static_cast<int>(size())) return;
  Cover::eRecord* record = (*this)[static_cast<size_t>(index)]->GetRecord();
  if (record == nullptr || record->IsAutomatic()) return;
  // A move to the same x and y is no edit and must not mark the mission; z is ignored, since
  // height comes from the terrain.
  if (record->x == position.x && record->y == position.y) return;
  record->x = position.x;
  record->y = position.y;
  CoversChanged();
}

Vec3 eSelectionCover::GetPosition(int index) {
  if (index < 0 || index >= static_cast<int>(size())) return Vec3::Zero;
  const Cover::eRecord* record = (*this)[static_cast<size_t>(index)]->GetRecord();
  return record ? Vec3(record->x, record->y, 0.0f) : Vec3::Zero;
}

void eSelectionCover::Rotate(int index, float angle) {
  if (index < 0 || index >= static_cast<int>(size())) return;
  Cover::eRecord* record = (*this)[static_cast<size_t>(index)]->GetRecord();
  if (record == nullptr || record->IsAutomatic() || angle == 0.0f) return;
  record->direction += angle;
  CoversChanged();
}

DDA::eServer* eSelectionCover::GetServer(int index) {
  if (index < 0 || index >= static_cast<int>(size())) return nullptr;
  return (*this)[static_cast<size_t>(index)].get();
}

void eSelectionCover::SelectInBox(const Box3& screenBox) {
  const Mat44& viewProjection = eCamera::Perspective().GetViewProjection();
  const std::vector<Cover::eRecord>& list = CoverList();
  for (size_t i = 0; i < list.size(); ++i) {
    Vec3 p;
    ProjectPoint(p, CoverGround(list[i]), viewProjection);
    // The depth is tested as well as x and y, so a point in front of or beyond the box is left
    // out. Earlier entries stay selected, because matches are added to them.
    if (p.x > screenBox.min.x && p.x < screenBox.max.x && p.y > screenBox.min.y && p.y < screenBox.max.y &&
        p.z > screenBox.min.z && p.z < screenBox.max.z) {
      Add(static_cast<int32_t>(i));
    }
  }
}

}  // namespace SceneEditor

// The cover manager's service groups (editor/services.h) with their
// stand-ins, and the program's working list of covers.
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "editor/mission/cover_record.h"
#include "editor/services.h"
#include "math/mat34.h"
#include "scene/id_registries.h"
#include "scene/terrain/territory.h"
#include "view/shape_area.h"

namespace SceneEditor {

std::vector<Cover::eRecord>& CoverList() {
  static auto* list = new std::vector<Cover::eRecord>;
  return *list;
}

namespace Services {

namespace {

constexpr const char* kKindNames[Cover::kKindCount] = {
    "none",       "look_left", "look_right", "look_2way",  "snipe_cover", "squat_lie",  "hide_stand",
    "hide_squat", "open_lie",  "bush_stand", "bush_squat", "bush_lie",    "terrain_lie"};

// What the stand-in database holds between a hand-back and the next fill.
std::vector<Cover::eRecord>& StoredCovers() {
  static auto* stored = new std::vector<Cover::eRecord>;
  return *stored;
}

// Without a database no spot is generated: the stored manual covers come
// back, and the stored automatic ones while their entity lives.
void FillFromMemory(std::vector<Cover::eRecord>& list) {
  Core::NoteStandIn("Perception, visibility and cover is not built: no automatic covers are generated");
  list.clear();
  for (const Cover::eRecord& stored : StoredCovers()) {
    if (!stored.IsAutomatic()) list.push_back(stored);
  }
  for (const Cover::eRecord& stored : StoredCovers()) {
    if (!stored.IsAutomatic()) continue;
    if (stored.entity == Cover::eRecord::kNoEntity || Scene::FindEntity(stored.entity) == nullptr) {
      ERROR_WARNING_FMT(eFormat("cover \"%s\" lost due to entity kill") << stored.name.GetText());
      continue;
    }
    list.push_back(stored);
    list.back().flags = static_cast<uint16_t>(list.back().flags & ~Cover::eRecord::kMatched);
  }
}

void StoreInMemory(const std::vector<Cover::eRecord>& list) {
  std::vector<Cover::eRecord>& stored = StoredCovers();
  stored.clear();
  for (const Cover::eRecord& record : list) {
    if (record.IsWorthStoring()) stored.push_back(record);
  }
}

// A 30 x 30 ellipse outline 3 units above the ground at the cover, yellow
// while on, grey while off.
void DrawEllipse(Render::eContext& context, const Cover::eRecord& record) {
  constexpr int kHalf = 15;
  constexpr float kLift = 3.0f;
  Vec3 at(record.x, record.y, 0.0f);
  if (Scene::GetCurrentTerritory() != nullptr) at.z = Scene::GetTerrainHeight(at);
  Mat34 world = Mat34::Identity;
  world.T = Vec3(at.x, at.y, at.z + kLift);
  eShapeArea shape;
  shape.onGround = false;
  shape.CreateEllipse(Rect(-kHalf, -kHalf, kHalf, kHalf)).SetColor(record.IsOff() ? 0xFF808080u : 0xFFFFFF00u);
  shape.Draw(context, 4, world);
}

const char* KindNameOf(int32_t kind) { return kind >= 0 && kind < Cover::kKindCount ? kKindNames[kind] : "???"; }

}  // namespace

eCoverServices::eCoverServices()
    : eServiceGroup("Perception, visibility and cover (covers, for the cover manager)"),
      fillEditorList(*this, "Cover::FillEditorList", "no automatic covers; covers kept in memory only",
                     &FillFromMemory),
      storeEditorList(*this, "Cover::StoreEditorList", "covers kept in memory only", &StoreInMemory),
      drawRecord(*this, "Cover::DrawRecord", "covers draw as plain ellipses", &DrawEllipse),
      kindName(*this, "Cover::KindName", nullptr, &KindNameOf) {}

eCoverServices& Covers() {
  static auto* group = new eCoverServices;
  return *group;
}

namespace {
const Core::eReportedGroups g_reportedCoverGroups{&Covers()};
}  // namespace

}  // namespace Services

}  // namespace SceneEditor

// The "camera" term: how much of a zone the scene camera shows, held for a
// time. The share is estimated by sampling random points of the smaller of
// the two shapes (the zone's area, the view's footprint on the ground) and
// counting those the larger one contains; the longer since the last test,
// the more points, within a clamp the precision sets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/game_time.h"
#include "core/log_message.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "entity/spawn.h"
#include "geometry/bounding_area.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "math/mat44.h"
#include "mission/objects/zone.h"
#include "mission/objects/zones.h"
#include "mission/remapable_id_parameter.h"
#include "mission/selection/selection_properties.h"
#include "mission/terms/state_terms.h"
#include "mission/text_builder.h"
#include "render/camera.h"
#include "scene/play_flag.h"
#include "scene/terrain/line_trace.h"
#include "scene/terrain/territory.h"

namespace Helper {

namespace {

// Logs the sampling and marks each sampled point with a small effect.
Core::eConsoleVariable g_dbgCameraTerm("dbg_cameraTerm", 0);

const DDA::eEnumEntry kCameraTermAppearances[] = {{"none", eTerm_camera::AppearanceNone},
                                                  {"invisible", eTerm_camera::Invisible},
                                                  {"partial", eTerm_camera::Partial},
                                                  {"visible", eTerm_camera::Visible},
                                                  {nullptr, 0}};
void ListCameraTermAppearances(DDA::eBrowseItems& list, intptr_t argument, int) {
  DDA::ListEnumeration({kCameraTermAppearances, nullptr}, argument, list);
}

const DDA::eEnumEntry kCameraTermPrecisions[] = {{"default", eTerm_camera::PrecisionDefault},
                                                 {"low", eTerm_camera::PrecisionLow},
                                                 {"medium", eTerm_camera::PrecisionMedium},
                                                 {"high", eTerm_camera::PrecisionHigh},
                                                 {nullptr, 0}};
void ListCameraTermPrecisions(DDA::eBrowseItems& list, intptr_t argument, int) {
  DDA::ListEnumeration({kCameraTermPrecisions, nullptr}, argument, list);
}

void DeclareCameraTermEnum(const char* property, int32_t& value, const DDA::eEnumEntry* entries,
                           DDA::eListCallback list, bool write) {
  DDA::eParamHints hints = DDA::EnumHints(list, value);
  hints.SetFlag(DDA::eParamHints::FlagWrite, write);
  DDA::HandleEnumeration(property, &typeid(int32_t), value, {entries, nullptr}, hints, false);
}

std::string CameraTermNumber(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  return text;
}

std::unique_ptr<eTerm> MakeCameraTerm() { return std::make_unique<eTerm_camera>(); }
const eTermKindRegistrar g_cameraTermKind("camera", &MakeCameraTerm);

}  // namespace

void eTerm_camera::DDA_Handle() {
  eTerm::DDA_Handle();
  const DDA::eParamHints zoneHints = Selection::ZoneNameHints(!zone.IsEmpty());
  DDA::Parameter<eRemapableId>("zone", &zone, &zoneHints);
  DeclareCameraTermEnum("appearance", appearance, kCameraTermAppearances, &ListCameraTermAppearances,
                        appearance != AppearanceNone);
  DDA::eParamHints timeHints;
  timeHints.SetFlag(DDA::eParamHints::FlagWrite, std::fabs(time) >= 0.00001f);
  DDA::Parameter<float>("time", &time, &timeHints);
  if (DDA::BeginGroup("advanced")) {
    DDA::eParamHints boundHints;
    boundHints.SetFlag(DDA::eParamHints::FlagWrite,
                       std::fabs(bound.x - 0.1f) > 0.00001f || std::fabs(bound.y - 0.75f) > 0.00001f);
    DDA::Parameter<Vec2>("bound", &bound, &boundHints);
    DeclareCameraTermEnum("precision", precision, kCameraTermPrecisions, &ListCameraTermPrecisions,
                          precision != PrecisionDefault);
    DDA::EndGroup();
  }
  // What the term has seen is the mission's state, saved with a game: the
  // appearance, the game time it began and the game time of the last
  // sampling (how many points the next one takes depends on it).
  switch (DDA::DeclareBlock("seen", Scene::IsPlayRunning())) {
    case DDA::eOperation::Pack: {
      eSDLWriter& writer = DDA::CurrentOperation()->Writer();
      for (const int32_t value : {current_, changedAt_, updatedAt_}) writer.Stream().WriteInt(value);
      break;
    }
    case DDA::eOperation::Unpack: {
      eSDLReader& reader = DDA::CurrentOperation()->Reader();
      current_ = reader.GetInt();
      changedAt_ = reader.GetInt();
      updatedAt_ = reader.GetInt();
      break;
    }
    default:
      break;
  }
}

void eTerm_camera::Describe(eTextBuilder& builder) {
  if (!zone.IsEmpty()) builder.Word("Z" + zone.GetText());
  if (appearance != AppearanceNone) {
    const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kCameraTermAppearances, appearance);
    builder.Word(std::string(":") + (entry ? entry->name : ""));
  }
  if (time != 0.0f) builder.Word("t" + CameraTermNumber(time));
}

void eTerm_camera::Start() {
  found_ = eZones::Instance().Find(zone);
  zoneSize_ = 0.0f;
  changedAt_ = 0;
  updatedAt_ = 0;
  current_ = 0;
  if (!found_) return;
  zoneSize_ = found_->GetArea().GetArea();
  updatedAt_ = Core::GetTime();
}

void eTerm_camera::Resume() {
  found_ = eZones::Instance().Find(zone);
  zoneSize_ = found_ ? found_->GetArea().GetArea() : 0.0f;
}

float eTerm_camera::PrecisionFactor() const {
  switch (precision) {
    case PrecisionLow:
      return 0.6f;
    case PrecisionMedium:
      return 1.5f;
    case PrecisionHigh:
      return 2.5f;
    default:
      return 1.0f;
  }
}

bool eTerm_camera::Check(const eCommandContext&) {
  // The zone may have gone since the start: look it up again.
  if (!found_ || eZones::Instance().Find(zone) != found_) return false;
  UpdateView(eCamera::Perspective(), PrecisionFactor());
  // Every update leaves an appearance, so one is current once the state has
  // changed at least once; a change at game time 0 still counts.
  const float held = current_ == 0 ? 0.0f : Core::MsToSeconds(Core::GetTime() - changedAt_);
  return current_ == appearance && held >= time;
}

void eTerm_camera::GetFootprint(const eCamera& camera, eBoundingPolygon2& out) {
  static const Vec2 kScreenCorners[4] = {Vec2(-1.0f, 1.0f), Vec2(1.0f, 1.0f), Vec2(1.0f, -1.0f), Vec2(-1.0f, -1.0f)};
  const Mat44& inverse = camera.GetInverseViewProjection();
  Vec2 ground[4];
  std::vector<Scene::eTraceHit> hits;
  for (int i = 0; i < 4; ++i) {
    Vec3 nearPoint;
    Vec3 farPoint;
    ProjectPoint(nearPoint, Vec3(kScreenCorners[i].x, kScreenCorners[i].y, 0.0f), inverse);
    ProjectPoint(farPoint, Vec3(kScreenCorners[i].x, kScreenCorners[i].y, 1.0f), inverse);
    // The ground only: an entity's box hit carries no point of its own, and
    // what the view covers is measured on the map.
    Scene::eLineTrace trace(Scene::eLineTrace::kTestGround, nullptr, 0);
    trace.SetSegment(nearPoint, farPoint);
    hits.clear();
    const Vec3 point = trace.Run(&hits) && !hits.empty() ? hits.front().point : farPoint;
    ground[i] = Vec2(point.x, point.y);
  }
  // The screen's corners run clockwise; the outline is made counter-clockwise.
  out.outline.InitQuad(ground[0], ground[1], ground[2], ground[3]);
  out.radius = 0.0f;
}

float eTerm_camera::UpdateView(const eCamera& camera, float factor) {
  if (!found_) return 0.0f;
  const bool debug = g_dbgCameraTerm.GetInt() != 0;
  eBoundingPolygon2 footprint;
  GetFootprint(camera, footprint);
  const float viewSize = footprint.GetArea();
  if (debug) Core::eLogMessage(Core::eLogMessage::Message) << "cameraSquare = " << CameraTermNumber(viewSize) << "\n";

  const eBoundingArea& zoneArea = found_->GetArea();
  const bool sampleView = zoneSize_ > viewSize;
  const eBoundingArea& sampled = sampleView ? static_cast<const eBoundingArea&>(footprint) : zoneArea;
  const eBoundingArea& tested = sampleView ? zoneArea : static_cast<const eBoundingArea&>(footprint);
  const float sampleSize = sampleView ? viewSize : zoneSize_;

  const int32_t now = Core::GetTime();
  const float elapsed = Core::MsToSeconds(now - updatedAt_);
  updatedAt_ = now;
  const float least = std::trunc(7.0f * factor);
  const float most = std::trunc(21.0f * factor);
  // Clamped before the conversion, so a long pause cannot overflow it.
  const int32_t count =
      static_cast<int32_t>(std::clamp(std::trunc(elapsed * sampleSize * 0.000025f), least, std::max(least, most)));
  if (debug) Core::eLogMessage(Core::eLogMessage::Message) << "points = " << count << "\n";

  const eTerritory* territory = Scene::GetCurrentTerritory();
  int32_t inside = 0;
  for (int32_t i = 0; i < count; ++i) {
    Vec2 at;
    sampled.GetRandomPoint(at);
    Vec3 point(at.x, at.y, 0.0f);
    if (territory) territory->PutOnGround(point, false);
    if (debug) Entity::eSpawn().SetName("ex_bul_sm").SetPosition(point).Spawn();
    if (tested.Contains2(at)) ++inside;
  }
  const float ratio = count > 0 ? static_cast<float>(inside) / static_cast<float>(count) : 0.0f;
  if (debug) Core::eLogMessage(Core::eLogMessage::Message) << "freq = " << CameraTermNumber(ratio) << "\n";

  const int32_t seen = ratio < bound.x ? Invisible : ratio > bound.y ? Visible : Partial;
  if (seen != current_) {
    current_ = seen;
    changedAt_ = now;
  }
  return ratio;
}

}  // namespace Helper

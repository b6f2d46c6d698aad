/*
 * Draws cover markers as flat icons or as posed soldier figures. DrawSceneCover and DrawSpot each
 * fill an eMarker and pass it to DrawMarker, which picks the form. Poses are not animated while
 * drawing: SetupPoses records them once as bone matrices, and DrawFigure copies a record onto the
 * next figure in turn. Sprites, figures and records share one state, which is set up on first use
 * and emptied by Release.
 */
#include "cover/cover_paint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "bone/animation.h"
#include "bone/animation_system.h"
#include "bone/bone.h"
#include "bone/skeleton.h"
#include "core/tag.h"
#include "cover/cover_spot.h"
#include "cover/services.h"
#include "editor/mission/cover_record.h"
#include "entity/entity.h"
#include "entity/files/descriptions.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "math/frustum.h"
#include "math/vec2.h"
#include "pather/profiles.h"
#include "pather/straight_path.h"
#include "pather/unit.h"
#include "platform/clock.h"
#include "platform/counted_ref.h"
#include "render/camera.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/layer_registry.h"
#include "render/sprite/sprite.h"
#include "render/text/text_labels.h"
#include "scene/terrain/territory.h"
#include "view/shape_draw.h"

namespace Cover::Paint {

namespace {

constexpr float kPaintPi = std::numbers::pi_v<float>;
constexpr int32_t kIconLayer = Render::LAYER_ENTITY_ALPHATEST;
constexpr int32_t kLineLayer = Render::LAYER_DEBUG;
constexpr int32_t kLabelLayer = Render::LAYER_INFO;
constexpr uint32_t kLabelAlignment = Render::LabelCentreX | Render::LabelCentreY;
constexpr float kIconLift = 5.0f;
constexpr float kLabelLift = 40.0f;
constexpr float kCrossHalf = 5.0f;
constexpr float kSceneCoverSize = 0.25f;
// The figures' fade: full opacity 0.3 s after game control's stamp.
constexpr float kFadeRate = 3.3333f;
// The draw mode of the figures (the see-through preview drawing).
constexpr uint32_t kFigureDrawMode = 6;
// The look records jump to the final pose of their animation.
constexpr uint32_t kLookFlags = 0x4400;
constexpr uint32_t kIconLoadKind = 145;
constexpr uint32_t kIconLoadFlags = 128;

struct ePaintState {
  // Whether the icons were loaded since the last Release.
  bool loaded = false;
  std::array<tRef<eSprite>, kKindCount> icons;
  std::vector<tRef<eBone>> figures;
  std::vector<eBone*> figureBones;
  int32_t figureIndex = 0;
  std::array<std::vector<Mat34>, kPoseCount> records;
};

// Kept to the end of the program: the sprites and figures go with Release.
ePaintState& State() {
  static auto* state = new ePaintState;
  return *state;
}

// The animations each record is made from, in this order.
struct eRecordAnimations {
  const char* first;
  const char* second;
  bool finalPose;
};

// Indexed by ePose, so a row's place decides its pose: row 3 is PoseLeftLook. The standing pose
// runs two animations at once; a null second name is skipped.
constexpr eRecordAnimations kRecordAnimations[kPoseCount] = {
    {"pose_stand_assault-fire_rifle_up", "pose_stand_assault-fire_rifle_down", false},
    {"pose_squat_assault-fire_rifle", nullptr, false},
    {"pose_lie_gun", nullptr, false},
    {"llook_stealth_gun", nullptr, true},
    {"rlook_stealth_gun", nullptr, true},
    {"pose_snipe_gun", nullptr, false},
};

// The corner looking left is shown leaning right round it, and the reverse.
constexpr ePose kPoseOfKind[kKindCount] = {
    PoseStand,     // none
    PoseRightLook,  // look_left
    PoseLeftLook,   // look_right
    PoseStand,     // look_2way
    PoseSnipe,     // snipe_cover
    PoseSquat,     // squat_lie
    PoseStand,     // hide_stand
    PoseSquat,     // hide_squat
    PoseLie,       // open_lie
    PoseStand,     // bush_stand
    PoseSquat,     // bush_squat
    PoseLie,       // bush_lie
    PoseLie,       // terrain_lie
};

bool IsKind(int32_t kind) { return kind >= 0 && kind < kKindCount; }

Mat34 TurnedAbout(float angle, const Vec3& at) {
  Mat34 world = Mat34::Identity;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  world.R0 = Vec3(c, s, 0.0f);
  world.R1 = Vec3(-s, c, 0.0f);
  world.T = at;
  return world;
}

float GroundHeight(float x, float y) {
  return Scene::GetCurrentTerritory() != nullptr ? Scene::GetTerrainHeight(Vec3(x, y, 0.0f)) : 0.0f;
}

// Each channel, alpha included, times 0.4, truncated.
uint32_t Dimmed(uint32_t argb) {
  // For example, 255 becomes 102, so opaque green 0xFF00FF00 turns into 0x66006600, fainter as
  // well as darker.
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto channel = static_cast<float>((argb >> shift) & 0xFFu);
    out |= static_cast<uint32_t>(channel * 0.4f) << shift;
  }
  return out;
}

// Covers that are not automatic are cyan. Automatic ones are yellow when matched, else red when
// they have a name or a priority, else green; the match is tested first, so it hides a name. An
// off cover keeps its hue, dimmed.
uint32_t SceneCoverColour(const eRecord& record) {
  uint32_t colour = 0xFF00FFFFu;
  if (record.IsAutomatic()) {
    if (record.flags & eRecord::kMatched) {
      colour = 0xFFFFFF00u;
    } else if (!record.name.IsEmpty() || record.priority != 0) {
      colour = 0xFFFF0000u;
    } else {
      colour = 0xFF00FF00u;
    }
  }
  return record.IsOff() ? Dimmed(colour) : colour;
}

// The subtree depth first, each bone before its children.
template <class Visit>
void WalkPreOrder(eBone& bone, Visit&& visit) {
  // Record and ApplyRecord both number the bones by this walk, so matrix n belongs to bone n on
  // copies of the same model.
  visit(bone);
  for (const tRef<eBone>& child : bone.GetChildren()) WalkPreOrder(*child, visit);
}

void Record(eBone& figure, std::vector<Mat34>& out) {
  out.clear();
  WalkPreOrder(figure, [&out](eBone& bone) { out.push_back(bone.GetWorldMatrix()); });
}

void ApplyRecord(eBone& figure, const std::vector<Mat34>& record) {
  size_t next = 0;
  WalkPreOrder(figure, [&](eBone& bone) {
    if (next < record.size()) (void)bone.SetWorldMatrix(record[next++]);
  });
}

uint8_t FigureAlpha() {
  const int64_t stamp = GameControlCalls().fadeStamp();
  // A negative stamp means no fade. Otherwise the stamp is in performance counter ticks: 0.15 s
  // after it the opacity is about 0.5 and the alpha 127, and a stamp still ahead clamps to 0.
  if (stamp < 0) return 255;
  const double seconds = static_cast<double>(Platform::QueryPerformanceCounter() - stamp) /
                         static_cast<double>(Platform::QueryPerformanceFrequency());
  const float opacity = std::clamp(kFadeRate * static_cast<float>(seconds), 0.0f, 1.0f);
  return static_cast<uint8_t>(255.0f * opacity);
}

// Whether a human figure could stand at the point: the pathability of the
// first pather profile, for a unit that humans block; anywhere without one.
bool IsPassable(const Vec3& point) {
  if (Pather::GetProfileCount() == 0) return true;
  Pather::eUnit unit;
  unit.Init(0);
  if (!unit.HasProfile()) return true;
  unit.flags |= Pather::eUnit::HumansBlock;
  return !Pather::IsBlocked(unit, Vec2(point.x, point.y));
}

void DrawIcon(const eMarker& marker, Render::eContext& context) {
  eSprite* sprite = IsKind(marker.kind) ? State().icons[static_cast<size_t>(marker.kind)].Get() : nullptr;
  const Vec3& at = marker.position;
  if (!sprite) {
    const float z = at.z + kIconLift;
    Render::DrawLine(context, Vec3(at.x - kCrossHalf, at.y - kCrossHalf, z), Vec3(at.x + kCrossHalf, at.y + kCrossHalf, z),
                     marker.colour, kIconLayer);
    Render::DrawLine(context, Vec3(at.x - kCrossHalf, at.y + kCrossHalf, z), Vec3(at.x + kCrossHalf, at.y - kCrossHalf, z),
                     marker.colour, kIconLayer);
    return;
  }
  const Mat34 world = TurnedAbout(marker.angle + kPaintPi, Vec3(at.x, at.y, at.z + kIconLift));
  // One sprite serves all markers of its kind, so nothing of the previous marker's size or colour
  // may remain. The rebuild comes before the scaling, which works on the fresh quad; scratch
  // itself is not read.
  sprite->UpdateFrame();
  // The quad rebuilt, then scaled and coloured for this marker.
  sprite->Invalidate();
  eSpriteVertex scratch[4];
  sprite->GetVertices(scratch, nullptr);
  sprite->ApplyBlockParam(7, marker.size);
  sprite->SetColor(marker.colour);
  sprite->Draw(context, kIconLayer, world, nullptr);
}

void DrawFigure(const eMarker& marker, Render::eContext& context) {
  ePaintState& state = State();
  // The first figure marker builds the figures. If the model is missing the list stays empty,
  // nothing is drawn and the next marker tries again.
  if (state.figures.empty()) SetupPoses();
  if (state.figures.empty()) return;
  if (!IsPassable(marker.position)) return;
  // Taking the figures in turn leaves the last eight drawn in their own poses; the ninth marker
  // reuses the figure of the first. A blocked point returns before this and uses none up.
  state.figureIndex = (state.figureIndex + 1) % kFigureCount;
  eBone& figure = *state.figures[static_cast<size_t>(state.figureIndex)];
  const ePose pose = GetKindPose(marker.kind);
  // The record holds the root's matrix too, so the figure is posed first and moved to the marker
  // after; the other way round the record would put the root back where it was recorded.
  ApplyRecord(figure, state.records[static_cast<size_t>(pose)]);
  // These three kinds are turned a quarter turn one way and the rest the other: at angle 0 an
  // open_lie figure gets +pi/2 and a hide_stand one -pi/2, half a turn apart.
  const bool turnedLeft =
      marker.kind == KindOpenLie || marker.kind == KindSquatLie || marker.kind == KindSnipeCover;
  const float turn = turnedLeft ? marker.angle + kPaintPi / 2.0f : marker.angle - kPaintPi / 2.0f;
  (void)figure.SetWorldMatrix(TurnedAbout(turn, marker.position));
  Render::eDrawState& draw = Render::GetDrawState();
  draw.overrideAlpha = FigureAlpha();
  draw.drawFlags = kFigureDrawMode;
  figure.Draw(context);
  // The draw state is shared, so both values are put back to 255 and 0, or later drawing would
  // inherit the fade and the mode.
  draw.overrideAlpha = 255;
  draw.drawFlags = 0;
}

}  // namespace

void Init() {
  Release();
  ePaintState& state = State();
  for (int32_t kind = 0; kind < kKindCount; ++kind) {
    const std::string base = std::string("/interface/scene/cover/") + GetKindName(kind);
    std::string name;
    if (IO::Repository::ImageExists(eResourceName(base + "_e"))) {
      name = base + "_e";
    } else if (IO::Repository::ImageExists(eResourceName(base))) {
      name = base;
    } else {
      continue;
    }
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    sprite->Load(name, kIconLoadKind, kIconLoadFlags);
    sprite->SetFlag(eSprite::FlagBillboard, false);
    state.icons[static_cast<size_t>(kind)] = std::move(sprite);
  }
  // Set even when images are missing, so that DrawSceneCover does not search for them again at
  // each cover.
  state.loaded = true;
}

// An unloaded flag and an empty figure list are what make the next draw set the icons and figures
// up again. Pointers taken from GetFigures must not be used after this.
void Release() {
  ePaintState& state = State();
  for (tRef<eSprite>& icon : state.icons) icon.Reset();
  state.loaded = false;
  state.figures.clear();
  state.figureBones.clear();
  for (std::vector<Mat34>& record : state.records) record.clear();
  state.figureIndex = 0;
}

void UpdateIcons() {
  for (const tRef<eSprite>& icon : State().icons) {
    if (icon) icon->ControlTimers(Sprite::eTimerState::Restart);
  }
}

void DrawSceneCover(Render::eContext& context, const eRecord& record) {
  if (!eCamera::Perspective().GetFrustum().ContainsPoint(Vec3(record.x, record.y, 0.0f))) return;
  // The editor draws covers without the game's interface settings: the
  // icons are loaded by the first cover drawn then.
  if (!State().loaded) Init();
  eMarker marker;
  marker.kind = record.GetKind();
  marker.position = Vec3(record.x, record.y, GroundHeight(record.x, record.y));
  marker.size = kSceneCoverSize;
  marker.angle = record.direction;
  marker.icon = true;
  marker.colour = SceneCoverColour(record);
  DrawMarker(marker, context);
  if (record.name.IsEmpty()) return;
  const Vec3 label(marker.position.x, marker.position.y, marker.position.z + kLabelLift);
  // The next calls name no label, so the record's own label has to be selected before its text is
  // set and drawn.
  Render::SelectTextLabel(&record, 0);
  Render::SetTextLabelText(std::string("<e(shadow)c(00ff00)>") + record.name.GetText());
  Render::DrawTextLabel(context, label, kLabelLayer, kLabelAlignment);
  Render::DrawLine(context, label, marker.position, 0xFF007F00u, kLineLayer);
}

void DrawSpot(Render::eContext& context, const eSpot& spot, float size, uint32_t colour) {
  eMarker marker;
  marker.kind = spot.kind;
  marker.position = Vec3(spot.position.x, spot.position.y, GroundHeight(spot.position.x, spot.position.y));
  marker.size = size;
  // Without a direction the angle is square to the line from a to b: a (0, 0) and b (10, 0) give
  // pi/2. DrawFigure takes pi/2 off again for a standing kind, which leaves the figure at 0, along
  // the line.
  marker.angle = spot.directional ? spot.GetAngle() : std::atan2(spot.b.y - spot.a.y, spot.b.x - spot.a.x) + kPaintPi / 2.0f;
  marker.icon = false;
  marker.colour = colour;
  DrawMarker(marker, context);
}

void DrawMarker(const eMarker& marker, Render::eContext& context) {
  if (marker.icon) {
    DrawIcon(marker, context);
  } else {
    DrawFigure(marker, context);
  }
}

// One figure plays each pose's animations in turn and its bone matrices are stored; the records
// then serve all the figures, being copies of one model. A missing model returns before anything
// is cleared.
void SetupPoses() {
  ePaintState& state = State();
  const eEntity* prototype = Entity::Raw::GetPrototype("human_for_cover");
  eSkeleton* model = prototype ? prototype->GetSkeleton() : nullptr;
  if (!model) return;
  state.figures.clear();
  state.figureBones.clear();
  for (int32_t i = 0; i < kFigureCount; ++i) {
    tRef<eResource> copy = model->Instance(eResource::CopyFlag);
    tRef<eBone> figure(static_cast<eBone*>(copy.Get()));
    figure->BindViews();
    state.figureBones.push_back(figure.Get());
    state.figures.push_back(std::move(figure));
  }
  state.figureIndex = (state.figureIndex + 1) % kFigureCount;
  eBone& figure = *state.figures[static_cast<size_t>(state.figureIndex)];
  Bone::eAnimationSystem& animations = figure.GetAnimationSystem();
  for (int32_t pose = 0; pose < kPoseCount; ++pose) {
    const eRecordAnimations& made = kRecordAnimations[pose];
    for (const char* name : {made.first, made.second}) {
      if (!name) continue;
      const eTag tag(name);
      if (made.finalPose) {
        (void)animations.SetFinalPose(tag, kLookFlags);
      } else {
        (void)animations.Animate(tag, Bone::ANM_START, 1.0f, 0);
      }
    }
    // The animations were only started; this step moves the bones into the pose before Record
    // reads them.
    animations.NextQuant();
    Record(figure, state.records[static_cast<size_t>(pose)]);
    // Stopped so that they do not blend into the next pose recorded on the same figure.
    for (const char* name : {made.first, made.second}) {
      if (name) (void)animations.Stop(eTag(name));
    }
  }
}

bool HasIcon(int32_t kind) { return IsKind(kind) && State().icons[static_cast<size_t>(kind)]; }

const std::vector<eBone*>& GetFigures() { return State().figureBones; }

int32_t GetFigureIndex() { return State().figureIndex; }

std::vector<Mat34>& GetPoseRecord(ePose pose) { return State().records[static_cast<size_t>(pose)]; }

// An unknown kind is shown standing, which keeps the table lookup in range.
ePose GetKindPose(int32_t kind) { return IsKind(kind) ? kPoseOfKind[kind] : PoseStand; }

}  // namespace Cover::Paint

/*
 * Draws one sprite in the scene, either plainly or as a halo that fades with its visibility. Read
 * collects the settings keyword by keyword, and its end phase fills in the orientation and layer
 * that were left open, since these depend on the sprite and flags read before. On each draw, Draw
 * decides whether anything shows, UpdateHalo works out a scale factor if there is halo state, and
 * DrawSprite builds the matrix for the orientation. The fade and the time of the next visibility
 * check live in the halo state between draws, and a copied view starts with fresh halo state.
 */
#include "view/sprite_view.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/game_time.h"
#include "core/random.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "math/rotation.h"
#include "render/camera.h"
#include "render/layer_registry.h"
#include "render/occlusion.h"
#include "render/pass_state.h"
#include "view/mesh/mesh_materials.h"
#include "view/screen_sprites.h"
#include "view/services.h"
#include "view/tex_mod.h"

namespace {

enum : int32_t {
  kSpriteKeySprite = 1,
  kSpriteKeyOffset,
  kSpriteKeyAutoVisible,
  kSpriteKeyOrientation,
  kSpriteKeyUseDirection,
  kSpriteKeyHalo,
  kSpriteKeyNormal,
  kSpriteKeyNormalXY,
  kSpriteKeyNormalXZ,
  kSpriteKeyNormalYZ,
  kSpriteKeyBillboard,
  kSpriteKeyTrace,
  kSpriteKeyNone,
  kSpriteKeyShadow,
  kSpriteKeyAlpha,
  kSpriteKeyLight,
  kSpriteKeyConstantSize,
};

// The keywords below are constructed with this pointer, and Read pushes it as the list to match
// against.
eSDLKeyword* g_spriteViewKeywords = nullptr;
const eSDLKeyword g_spriteViewSprite(g_spriteViewKeywords, "Sprite", kSpriteKeySprite);
const eSDLKeyword g_spriteViewOffset(g_spriteViewKeywords, "Offset", kSpriteKeyOffset);
const eSDLKeyword g_spriteViewAutoVisible(g_spriteViewKeywords, "AutoVisible", kSpriteKeyAutoVisible);
const eSDLKeyword g_spriteViewOrientation(g_spriteViewKeywords, "Orientation", kSpriteKeyOrientation);
const eSDLKeyword g_spriteViewUseDirection(g_spriteViewKeywords, "UseDirection", kSpriteKeyUseDirection);
const eSDLKeyword g_spriteViewHalo(g_spriteViewKeywords, "Halo", kSpriteKeyHalo);
const eSDLKeyword g_spriteViewNormal(g_spriteViewKeywords, "Normal", kSpriteKeyNormal);
const eSDLKeyword g_spriteViewNormalXY(g_spriteViewKeywords, "NormalXY", kSpriteKeyNormalXY);
const eSDLKeyword g_spriteViewNormalXZ(g_spriteViewKeywords, "NormalXZ", kSpriteKeyNormalXZ);
const eSDLKeyword g_spriteViewNormalYZ(g_spriteViewKeywords, "NormalYZ", kSpriteKeyNormalYZ);
const eSDLKeyword g_spriteViewBillboard(g_spriteViewKeywords, "Billboard", kSpriteKeyBillboard);
const eSDLKeyword g_spriteViewTrace(g_spriteViewKeywords, "Trace", kSpriteKeyTrace);
const eSDLKeyword g_spriteViewNone(g_spriteViewKeywords, "None", kSpriteKeyNone);
const eSDLKeyword g_spriteViewShadow(g_spriteViewKeywords, "Shadow", kSpriteKeyShadow);
const eSDLKeyword g_spriteViewAlpha(g_spriteViewKeywords, "Alpha", kSpriteKeyAlpha);
const eSDLKeyword g_spriteViewLight(g_spriteViewKeywords, "Light", kSpriteKeyLight);
const eSDLKeyword g_spriteViewConstantSize(g_spriteViewKeywords, "ConstantSize", kSpriteKeyConstantSize);

// How fast a halo fades in or out: the most its factor moves per frame.
Core::eConsoleVariable r_haloScaleSpeed("r_haloScaleSpeed", 0.3f);

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kTurnTolerance = 0.001f;  // degrees
// Hits this close to the halo (as a fraction of the trace) are its own lamp.
constexpr float kHaloTraceSkip = 0.002f;

tRef<eView> MakeSpriteView() { return tRef<eView>(new eSpriteView(), kAdoptRef); }
const eViewKindRegistrar g_spriteViewKind({"spriteview", &MakeSpriteView});

// Any id that is not an orientation word gives OrientationNone, which Read reports as an error
// after the Orientation keyword.
uint32_t OrientationOfKeyword(int32_t id) {
  switch (id) {
    case kSpriteKeyNormal:
      return eSpriteView::OrientationNormal;
    case kSpriteKeyNormalXY:
      return eSpriteView::OrientationNormalXY;
    case kSpriteKeyNormalXZ:
      return eSpriteView::OrientationNormalXZ;
    case kSpriteKeyNormalYZ:
      return eSpriteView::OrientationNormalYZ;
    case kSpriteKeyBillboard:
      return eSpriteView::OrientationBillboard;
    case kSpriteKeyTrace:
      return eSpriteView::OrientationTrace;
    default:
      return eSpriteView::OrientationNone;
  }
}

// The box through the matrix: the box of its eight mapped corners.
Box3 TransformedBox(const Box3& box, const Mat34& m) {
  // All eight corners are needed: under a rotation, the mapped min and max alone no longer span
  // the box.
  Vec3 corners[8];
  Box3::TransformedCorners(box, corners, m);
  // Starts from a real corner, not from zero, so that a box far from the origin is not stretched
  // to reach it.
  Box3 out(corners[0], corners[0]);
  for (const Vec3& corner : corners) {
    out.min = Vec3(std::min(out.min.x, corner.x), std::min(out.min.y, corner.y), std::min(out.min.z, corner.z));
    out.max = Vec3(std::max(out.max.x, corner.x), std::max(out.max.y, corner.y), std::max(out.max.z, corner.z));
  }
  return out;
}

void SwapRows(Vec3& a, Vec3& b) {
  const Vec3 kept = a;
  a = b;
  b = kept;
}

}  // namespace

eSpriteView::HaloState::~HaloState() {
  if (occlusion) occlusion->Release();
}

eSpriteView::eSpriteView() { SetFlag(FlagKind, true); }

eSpriteView::~eSpriteView() = default;

tRef<eResource> eSpriteView::New() const { return tRef<eResource>(new eSpriteView(), kAdoptRef); }

// Replaces any earlier halo state, so the fade starts over. Where occlusion tests are not
// supported the pointer stays null, and UpdateHalo falls back on tracing lines.
void eSpriteView::MakeHalo(uint8_t flags) {
  halo_ = std::make_unique<HaloState>();
  halo_->flags = flags;
  if (Render::Occlusion::IsSupported()) halo_->occlusion = Render::eOcclusionTest::Create();
}

void eSpriteView::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    eView::Read(phase, reader);
    return;
  }
  if (phase == PhaseEnd) {
    eView::Read(phase, reader);
    // Without a sprite there is no material to choose a layer by and nothing to flag.
    if (!sprite_) return;
    // OrientationNone here means that no keyword chose one.
    if (GetOrientation() == OrientationNone) {
      SetOrientation(HasFlag(FlagGround) ? OrientationNormal : OrientationBillboard);
    }
    // A layer of -1 is still open; a halo has already set its own and keeps it. A sprite without a
    // material counts as not blended.
    if (GetLayer() == -1) {
      Render::eMaterial* material = sprite_->GetMaterial();
      const bool blended = material && material->GetBlend() >= Render::eMaterial::BlendBlend;
      SetLayer(blended ? Render::LAYER_ALPHA : Render::LAYER_ENTITY_ALPHATEST);
    }
    // Has to follow the default above, so that a sprite made a billboard by default gets the flag
    // too.
    if (GetOrientation() == OrientationBillboard) sprite_->SetFlag(eSprite::FlagBillboard, true);
    return;
  }
  reader.PushKeywordList(g_spriteViewKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The list is popped before the base class reads, so that eView matches the token against its
    // own keywords.
    reader.PopKeywordList();
    eView::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kSpriteKeySprite:
      if (sprite_) ERROR_REPORT("Sprite was already defined");
      // The loader's deferred-texture option; the sprite may be lit.
      sprite_ = eSprite::LoadFromSDL(reader, eSprite::FlagLoaderOption | eSprite::FlagModulate);
      break;
    case kSpriteKeyOffset: {
      // x and y are read into locals because the order in which arguments are evaluated is not
      // fixed; z is then the only read left in the call.
      const float x = reader.GetFloat();
      const float y = reader.GetFloat();
      offset_ = Vec3(x, y, reader.GetFloat());
      break;
    }
    case kSpriteKeyAutoVisible:
      SetFlag(FlagAutoVisible, true);
      break;
    case kSpriteKeyOrientation: {
      const uint32_t orientation = OrientationOfKeyword(reader.GetKeywordId());
      if (orientation == OrientationNone) ERROR_REPORT("unexpected token");
      SetOrientation(orientation);
      break;
    }
    case kSpriteKeyUseDirection:
      mode_ |= ModeUseDirection;
      break;
    case kSpriteKeyHalo: {
      uint8_t flags = 0;
      // Each option stands in its own block, so Halo may be followed by none, one or several.
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        const int32_t id = reader.GetKeywordId();
        if (id == kSpriteKeyUseDirection) {
          flags |= HaloState::UseDirection;
        } else if (id == kSpriteKeyConstantSize) {
          flags |= HaloState::ConstantSize;
        } else {
          ERROR_REPORT("unexpected token");
        }
        reader.ExpectBlockEnd();
      }
      MakeHalo(flags);
      // Setting both here keeps the end phase from choosing defaults. The halo factor takes effect
      // only in the billboard case of DrawSprite.
      SetLayer(Render::LAYER_HALO);
      SetOrientation(OrientationBillboard);
      break;
    }
    default:  // an orientation word or a word of older files on its own
      break;
  }
  reader.PopKeywordList();
}

eResource* eSpriteView::CopyFrom(const eResource& source, uint32_t flags) {
  eView::CopyFrom(source, flags);
  const auto* view = dynamic_cast<const eSpriteView*>(&source);
  // A source of another kind passes on only what eView copies.
  if (!view) return this;
  sprite_.Reset();
  if (view->sprite_) {
    tRef<eResource> sprite = view->sprite_->Instance(eResource::CopyFlag);
    sprite_ = tRef<eSprite>(static_cast<eSprite*>(sprite.Get()));
    sprite_->ControlTimers(Sprite::eTimerState::Restart);
  }
  offset_ = view->offset_;
  mode_ = view->mode_;
  halo_.reset();
  // Only the flags are carried over. The occlusion test is released by the state that holds it, so
  // two views must not share one pointer.
  if (view->halo_) MakeHalo(view->halo_->flags);
  return this;
}

void eSpriteView::Restart() {
  if (sprite_ && sprite_->GetMaterial()) sprite_->GetMaterial()->RestoreTextures();
}

uint32_t eSpriteView::SetActive(uint32_t command) {
  const uint32_t result = eView::SetActive(command);
  if (!sprite_) return result;
  if (command & CommandRestartTimers) sprite_->ControlTimers(Sprite::eTimerState::Restart);
  // FlagActive is tested after eView::SetActive has run, so the timers start only if the view
  // really is active. Pause comes last and wins when a command carries both bits.
  if ((command & CommandActivate) && HasFlag(FlagActive)) sprite_->ControlTimers(Sprite::eTimerState::Play);
  if (command & CommandDeactivate) sprite_->ControlTimers(Sprite::eTimerState::Pause);
  return GetFlags();
}

void eSpriteView::ApplyTexMod(eTexModContext& context) {
  if (!sprite_) return;
  Render::eMaterial* material = sprite_->GetMaterial();
  const eBitmap* bitmap = material ? material->GetBitmap(0) : nullptr;
  if (!bitmap) return;
  std::string out;
  // When the context has no replacement for the name, the material and the sprite stay as they
  // are.
  if (!context.Apply(MeshTextureName(*bitmap), out)) return;
  material->SetTexture(0, out);
  sprite_->Refresh();
  context.ApplyBlendForVariant(*material);
  RequestUpdate();
}

bool eSpriteView::AreTimersRunning() const {
  if (!sprite_) return false;
  const Sprite::eTimerState& effect = sprite_->GetEffectTimer();
  const Sprite::eTimerState& frame = sprite_->GetFrameTimer();
  // A timer counts only when it is both enabled and running. With FlagAutoVisible set, the view
  // has no bounds and is not drawn once neither timer does.
  return (effect.IsEnabled() && effect.IsRunning()) || (frame.IsEnabled() && frame.IsRunning());
}

void eSpriteView::Turn(float angle) {
  if (!sprite_) return;
  const float degrees = angle * kDegreesPerRadian;
  // The angle is absolute, in radians: pi/2 becomes 90 degrees. A change within the tolerance is
  // skipped, but only while the cached quad is valid, as a refilled quad needs its turn again.
  if (std::fabs(degrees - turnAngle_) <= kTurnTolerance && sprite_->IsQuadValid()) return;
  turnAngle_ = degrees;
  // The order matters: the old quad is dropped, GetVertices fills a new one, and the turn is then
  // applied to that.
  sprite_->Invalidate();
  eSpriteVertex scratch[4];
  sprite_->GetVertices(scratch, nullptr);  // refills the cached quad
  sprite_->ApplyBlockParam(Sprite::ChannelTurn, degrees);
}

// Needs a sprite, which callers check first. The trace starts at the origin and is as long as the
// frame is wide: width 64 along +x ends at (64, 0, 0). Callers supply the position themselves.
Mat34 eSpriteView::MakeTraceMatrix(const Vec3& direction) const {
  const Rect& rect = sprite_->GetFrame().rect;
  const auto width = static_cast<float>(rect.right - rect.left);
  Mat34 trace = Mat34::Identity;
  sprite_->MakeTraceMatrix(Vec3::Zero, Vec3(direction.x * width, direction.y * width, direction.z * width), trace);
  return trace;
}

int eSpriteView::GetBounds(Box3& box, const Mat34& world) {
  if (!sprite_) return BoundsNone;
  if (HasFlag(FlagAutoVisible) && !AreTimersRunning()) return BoundsNone;
  Box3 local;
  sprite_->GetBounds(local);
  if (GetOrientation() == OrientationTrace) {
    Mat34 trace = MakeTraceMatrix(world.R0);
    trace.T = Vec3(world.T.x + offset_.x, world.T.y + offset_.y, world.T.z + offset_.z);
    box = TransformedBox(local, trace);
  } else {
    box = TransformedBox(local, world);
    // The offset is added after the transform, along world axes, just as DrawSprite adds it to the
    // position; the view's rotation does not turn it.
    box.min = Vec3(box.min.x + offset_.x, box.min.y + offset_.y, box.min.z + offset_.z);
    box.max = Vec3(box.max.x + offset_.x, box.max.y + offset_.y, box.max.z + offset_.z);
  }
  box.min = Vec3(box.min.x - kBoundsMargin, box.min.y - kBoundsMargin, box.min.z - kBoundsMargin);
  box.max = Vec3(box.max.x + kBoundsMargin, box.max.y + kBoundsMargin, box.max.z + kBoundsMargin);
  return BoundsWorld;
}

bool eSpriteView::IsPointVisibleByTrace(const Vec3& point) const {
  const std::vector<float> hits =
      View::SceneCalls().traceLine(point, eCamera::Perspective().GetEye(), kHaloTraceFlags, 0, 0xFFFFFFFFu);
  // The trace starts at the halo, so on a line of 1000 units hits in the first 2 are ignored. No
  // hits at all means visible.
  return std::none_of(hits.begin(), hits.end(), [](float distance) { return distance >= kHaloTraceSkip; });
}

// Moves the fade on by one step and gives the scale for this draw; false means that there is
// nothing to draw. Needs both halo_ and sprite_.
bool eSpriteView::UpdateHalo(const Mat34& world, float& factor) {
  HaloState& halo = *halo_;
  const Vec3 p(world.T.x + offset_.x, world.T.y + offset_.y, world.T.z + offset_.z);
  if (halo.occlusion) {
    halo.target = halo.occlusion->IsSphereOccluded(p, kHaloBoxHalfSize) ? 0.0f : 1.0f;
  } else {
    const int32_t now = Core::GetTime();
    if (halo.nextCheck == 0 || now >= halo.nextCheck) {
      halo.target = IsPointVisibleByTrace(p) ? 1.0f : 0.0f;
      // The first check starts the period at a random phase, so that halos
      // made together do not all trace in the same frame.
      const int32_t wait =
          halo.nextCheck == 0 ? 1 + static_cast<int32_t>(Core::Random() % kHaloCheckPeriod) : kHaloCheckPeriod;
      // Zero stands for "not checked yet", so the stored time is kept at 1 or more.
      halo.nextCheck = std::max(now + wait, 1);
    }
  }
  const float step = r_haloScaleSpeed.GetFloat();
  // At a speed of 0.3 a fade from 0 to 1 passes 0.3, 0.6 and 0.9. The speed must not be negative,
  // since clamp needs its lower bound first.
  halo.factor += std::clamp(halo.target - halo.factor, -step, step);
  // Direction and size change only this copy, so they do not disturb the stored fade.
  factor = halo.factor;

  const eCamera& camera = eCamera::Perspective();
  if (halo.flags & HaloState::UseDirection) {
    Vec3 d(world.T.x - camera.GetEye().x, world.T.y - camera.GetEye().y, world.T.z - camera.GetEye().z);
    const float squared = d.LengthSquared();
    // With the eye on the view there is no direction to normalise; a fixed one avoids dividing by
    // zero.
    if (squared <= 1e-10f) {
      d = Vec3::UnitZ;
    } else {
      const float length = std::sqrt(squared);
      d = Vec3(d.x / length, d.y / length, d.z / length);
    }
    const float facing = d.x * world.R0.x + d.y * world.R0.y + d.z * world.R0.z;
    // R0 parallel to the line of sight keeps the whole factor, 60 degrees off halves it, and a
    // right angle or more gives 0.
    factor *= std::clamp(facing, 0.0f, 1.0f);
  }
  if (std::fabs(factor) < 0.00001f) return false;

  if (halo.flags & HaloState::ConstantSize) {
    const Rect& rect = sprite_->GetFrame().rect;
    const float h = static_cast<float>(rect.right - rect.left) * 0.5f;
    const Mat34& axes = camera.GetScreenAxes();
    // A point half a frame width to the side on the screen; projecting it as well shows how many
    // pixels that half width covers at this distance.
    const Vec3 side(p.x + h * axes.R0.x, p.y + h * axes.R0.y, p.z + h * axes.R0.z);
    const Vec2 viewport = camera.GetViewport();
    const Vec3 centre = ProjectToScreen(p, camera.GetViewProjection(), viewport);
    const Vec3 edge = ProjectToScreen(side, camera.GetViewProjection(), viewport);
    const float distance = std::fabs(edge.x - centre.x);
    // A halo that projects to (almost) nothing is not drawn rather than
    // blown up without bound.
    if (distance < 0.00001f || h <= 0.0f) return false;
    // Scales the half width to as many pixels as it has units: h = 32 seen as 8 pixels gives s =
    // 4.
    const float s = h / distance;
    // m is negative when the centre lies off the left or top edge, and n is positive beyond the
    // right or bottom one. The halo shrinks with the overshoot: h = 32 and a centre 8 pixels
    // outside leave 0.75, and 32 pixels leave nothing.
    const float m = std::min(centre.x, centre.y);
    const float n = std::max(centre.x - viewport.x, centre.y - viewport.y);
    if (m < 0.0f) {
      factor *= (1.0f - std::min(-m / h, 1.0f)) * s;
    } else if (n > 0.0f) {
      factor *= (1.0f - std::min(n / h, 1.0f)) * s;
    } else {
      factor *= s;
    }
  }
  return true;
}

void eSpriteView::Draw(Render::eContext& context, const Mat34& world) {
  if (!sprite_ || !(Render::GetPassMask() & Render::PASS_NORMAL)) return;
  if (HasFlag(FlagAutoVisible) && !AreTimersRunning()) return;
  float factor = 1.0f;
  // UpdateHalo comes last because it advances the fade and may trace a line; skipped passes and
  // hidden views must not do that.
  if (halo_ && !UpdateHalo(world, factor)) return;
  DrawSprite(context, world, factor);
}

void eSpriteView::DrawSprite(Render::eContext& context, const Mat34& world, float factor) {
  Mat34 m = world;
  m.T.x = world.T.x + offset_.x;
  m.T.y = world.T.y + offset_.y;
  float z = world.T.z;
  // A ground view ignores its own height. Ground 10, water level 14 and an offset of 2 give 16 on
  // terrain kinds 3 to 5, and 12 on others.
  if (HasFlag(FlagGround)) {
    const View::eSceneCalls& scene = View::SceneCalls();
    z = scene.getGroundHeight(m.T.x, m.T.y);
    const int32_t kind = scene.getTerrainKind(m.T.x, m.T.y);
    if (kind >= 3 && kind <= 5) z = std::max(z, scene.getWaterLevel());
  }
  m.T.z = z + offset_.z;

  Mat34 vertexTransform;
  const Mat34* local = nullptr;
  switch (GetOrientation()) {
    case OrientationNormal:
      if (HasFlag(FlagGround)) {
        Mat3 basis;
        BuildBasisFromDirection(basis, Vec3::UnitZ, world.R0);
        // The cast replaces only the rotation part of m, so the position worked out above stays;
        // the cases below rely on this too.
        static_cast<Mat3&>(m) = basis;
      }
      break;
    case OrientationBillboard:
      static_cast<Mat3&>(m) = Mat3::Identity;
      if (halo_) {
        // The factor becomes a uniform scale, so a fading halo shrinks.
        m.R0 = Vec3(factor, 0.0f, 0.0f);
        m.R1 = Vec3(0.0f, factor, 0.0f);
        m.R2 = Vec3(0.0f, 0.0f, factor);
      }
      break;
    case OrientationTrace: {
      static_cast<Mat3&>(m) = Mat3::Identity;
      // With an owner, the direction of the trace comes from the owner's matrix, while the
      // position still comes from the world passed in.
      const Mat34 bone = GetOwner() ? View::BoneCalls().getWorldMatrix(GetOwner()) : world;
      vertexTransform = MakeTraceMatrix(bone.R0);
      // The trace goes to the sprite as a separate vertex transform, leaving m with the position
      // alone.
      local = &vertexTransform;
      break;
    }
    case OrientationNormalXZ:
      // Swapping rows makes the sprite's second axis run along the view's R2, which stands the
      // quad in the XZ plane; the next case does the same for YZ.
      SwapRows(m.R1, m.R2);
      break;
    case OrientationNormalYZ:
      SwapRows(m.R0, m.R2);
      break;
    // The remaining orientations keep the view's rotation as it is.
    default:
      break;
  }
  sprite_->Draw(context, GetLayer(), m, local);
}

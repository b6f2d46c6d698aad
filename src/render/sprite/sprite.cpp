/*
 * Shows an image, or one frame of a bitmap animation, as a quad of four vertices. Load,
 * CreateTexture and CopyFrom give the sprite a material, Refresh reads the current frame's
 * rectangle and origin into frame_ and visible_, and FillVertices turns those, with the animator's
 * matrix and colour, into the cached quad_. Changes of frame or animator clear quadValid_, so that
 * the next GetVertices rebuilds the cache before Draw puts it into the shared mesh. Two timers run
 * side by side: frameTimer_ picks the bitmap frame, and effectTimer_ drives the animator, whose
 * random choices start from randomPhase_.
 */
#include "render/sprite/sprite.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "core/service.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "render/camera.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/image/target.h"
#include "render/primitive.h"
#include "render/sprite/sprite_mesh.h"
#include "render/surface.h"
#include "render/water_reflection.h"

namespace {

// The shader request bit of the clip variant (the meshes of an entity that
// reaches outside the camera-clip region ask for it too).
constexpr uint32_t kCameraClipRequest = 0x20;

// Points the program's random generator at a scratch generator seeded with
// the sprite's random phase for as long as it lives.
class eSpriteRandomScope {
 public:
  // The global pointer is swapped, so nested scopes must end in the reverse order of their start,
  // as block scope makes them do. A copy would restore the pointer a second time.
  explicit eSpriteRandomScope(uint32_t seed) : saved_(Core::g_CurrentRandom) {
    scratch_.SetSeed(seed);
    Core::g_CurrentRandom = &scratch_;
  }
  ~eSpriteRandomScope() { Core::g_CurrentRandom = saved_; }
  eSpriteRandomScope(const eSpriteRandomScope&) = delete;
  eSpriteRandomScope& operator=(const eSpriteRandomScope&) = delete;

 private:
  eRandom* saved_;
  eRandom scratch_;
};

Rect Intersect(const Rect& a, const Rect& b) {
  return Rect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom));
}

// The length is tested first because size() - 4 would wrap round for a shorter name. The match is
// case-sensitive.
bool EndsWithMtl(const std::string& name) { return name.size() >= 4 && name.compare(name.size() - 4, 4, ".mtl") == 0; }

}  // namespace

eSprite::~eSprite() = default;

// --- Creation ----------------------------------------------------------------

void eSprite::ForceSpriteMode() {
  if (!material_ || material_->GetVertexMode() == Render::eMaterial::VertexSprite) return;
  material_->SetVertexMode(Render::eMaterial::VertexSprite);
  material_->UpdateModeFlags();
}

void eSprite::Load(const std::string& name, uint32_t kind, uint32_t flags) {
  flags_ = flags & ~FlagLoaderOption;
  material_.Reset();
  // Loader flag 2 defers the texture upload.
  material_ = Render::LoadMaterial(name, kind, (flags & 0x100) ? 2u : 0u);
  ForceSpriteMode();
  currentFrame_ = 0;
  Refresh();
  // A single frame needs no timer, and UpdateFrame wants two or more. A bitmap without the Play
  // flag gets an enabled timer that is not started here; ControlTimers can do that later.
  if (eBitmap* bitmap = material_->texture.GetBitmap(); bitmap && bitmap->GetFrames().size() > 1) {
    frameTimer_.SetEnabled(true);
    if (bitmap->GetFlags() & eBitmap::Play) frameTimer_.Control(Sprite::eTimerState::Play, IsRealTime());
  }
  // A plain image in the interface gets alpha blending when its own mode is BlendTest or lower; a
  // .mtl name keeps the mode its material came with.
  if (!EndsWithMtl(name) && kind == KindInterface && material_->GetBlend() <= Render::eMaterial::BlendTest) {
    material_->SetBlend(Render::eMaterial::BlendBlend);
  }
}

tRef<eSprite> eSprite::LoadFromSDL(eSDLReader& reader, uint32_t flags) {
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  eResourceName name(reader.GetString());
  sprite->Load(name.str(), KindSprite, flags);
  // The effect block after the name is optional. The phase is drawn per sprite, so that two
  // sprites with the same effect do not make the same random choices in step.
  if (reader.Peek(eSDLToken::BlockStart)) {
    tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
    animator->Load(reader);
    sprite->animator_ = std::move(animator);
    sprite->effectTimer_.SetEnabled(true);
    sprite->randomPhase_ = Core::Random();
  }
  return sprite;
}

void eSprite::CreateMaterial(uint32_t flags) {
  flags_ = flags;
  material_.Reset();
  material_ = Render::eMaterial::Create((flags & FlagColourOnly) ? "vertex_color" : "simple");
  ForceSpriteMode();
}

void eSprite::CreateTexture(const tPoint2<int>& size, uint32_t creationKind, uint32_t flags) {
  CreateMaterial(flags);
  // A colour-only sprite has no surface, so its size goes straight into frame_: Refresh returns
  // false without a surface and could not fill it.
  if (flags & FlagColourOnly) {
    frame_.rect = Rect(0, 0, size.x, size.y);
    visible_ = frame_.rect;
    return;
  }
  uint32_t format = (flags & FlagOpaque) ? 8 : (flags & FlagAlpha) ? 2 : 1;
  if (flags & FlagMipmapped) format |= Render::SURFACE_MIPMAPPED;
  material_->SetSurface(tRef<Render::eSurface>(new Render::eSurface(size, creationKind, format), kAdoptRef));
  material_->SetBlend(Render::GetBlendMode(flags & BlendField));
  // A fresh sprite shows frame -1: it reads its frame now.
  if (currentFrame_ != 0) {
    currentFrame_ = 0;
    Refresh();
  }
}

tRef<eSprite> eSprite::CreateBlank() {
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->CreateTexture({1, 1}, 0, FlagColourOnly | FlagAlpha);
  // The colour-only path of CreateTexture returns before it sets a blend mode, so the mode is set
  // here.
  sprite->material_->SetBlend(Render::eMaterial::BlendBlend);
  return sprite;
}

void eSprite::SetMaterial(tRef<Render::eMaterial> material) {
  material_ = std::move(material);
  quadValid_ = false;
}

tRef<eResource> eSprite::New() const { return tRef<eResource>(new eSprite(), kAdoptRef); }

// The source must be an eSprite, since the cast is unchecked. The animator is shared between the
// copies, while the material is instanced where it can be; the quad is not copied but rebuilt at
// the next GetVertices.
eResource* eSprite::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  const auto& other = static_cast<const eSprite&>(source);
  material_.Reset();
  if (other.material_) {
    // Material kinds that make no copies yet are shared.
    const bool copies = other.material_->WantsCopy(eResource::CopyFlag) && other.material_->New();
    tRef<eResource> copy = copies ? other.material_->Instance(eResource::CopyFlag) : tRef<eResource>(other.material_);
    material_ = tRef<Render::eMaterial>(static_cast<Render::eMaterial*>(copy.Get()));
  }
  flags_ = other.flags_;
  visible_ = other.visible_;
  frame_ = other.frame_;
  effectTimer_ = other.effectTimer_;
  frameTimer_ = other.frameTimer_;
  animator_ = other.animator_;
  randomPhase_ = other.randomPhase_;
  currentFrame_ = other.currentFrame_;
  quadValid_ = false;
  // Copies of one effect must not pulse in step.
  if (animator_) randomPhase_ = Core::Random();
  if (eBitmap* bitmap = material_ ? material_->texture.GetBitmap() : nullptr;
      bitmap && (bitmap->GetFlags() & eBitmap::AsyncStart)) {
    const auto r = static_cast<int64_t>(Core::Random());
    // Shifts the start back by a random share of the whole animation: with a duration of 2000 and
    // r = 8388608, half of 2^24, the start is -1000. The product is about 1.7e10, too large for 32
    // bits, hence the 64-bit arithmetic.
    frameTimer_.start = static_cast<int32_t>(-(int64_t{bitmap->GetTotalDuration()} * r / (int64_t{1} << 24)));
  }
  return this;
}

// --- State -------------------------------------------------------------------

Render::eSurface* eSprite::GetSurface() const { return material_ ? material_->texture.GetSurface() : nullptr; }

// Returns false and changes nothing when there is no surface. A frame number outside the bitmap,
// such as the -1 of a fresh sprite, gives the whole surface. visible_ goes back to the full frame
// each time, so a narrower visible area has to be set again after a frame change.
bool eSprite::Refresh() {
  Render::eSurface* surface = GetSurface();
  if (!surface) return false;
  eFrameRecord record;
  eBitmap* bitmap = material_->texture.GetBitmap();
  if (bitmap && currentFrame_ >= 0 && static_cast<size_t>(currentFrame_) < bitmap->GetFrames().size()) {
    const Bitmap::eFrame& frame = bitmap->GetFrames()[static_cast<size_t>(currentFrame_)];
    record.duration = frame.duration;
    record.origin = frame.axis;
    record.rect = frame.rect;
  } else {
    record.rect = Rect(0, 0, surface->GetSize().x, surface->GetSize().y);
  }
  frame_ = record;
  visible_ = frame_.rect;
  Render::eMaterialTexture& holder = material_->texture;
  const uint8_t holderFlags = holder.GetFlags() & ~Render::eMaterialTexture::FlagRealTime;
  holder.SetFlags(static_cast<uint8_t>(holderFlags | (IsRealTime() ? Render::eMaterialTexture::FlagRealTime : 0)));
  quadValid_ = false;
  return true;
}

void eSprite::OnDeviceEvent(int event) {
  if (!material_) return;
  if (event == 0) {
    material_->ReleaseTextures();
    return;
  }
  if (event != 1) return;
  material_->RestoreTextures();
  // Refresh loads the origin stored with the bitmap's frame, which would undo CenterOrigin, so the
  // origin in use is kept and put back.
  const tPoint2<int32_t> origin = frame_.origin;
  Refresh();
  if (!(frame_.origin == origin)) {
    frame_.origin = origin;
    Invalidate();
  }
}

// The colour goes into the cached quad only: the next rebuild in FillVertices sets it to white or
// to the animator's colour.
void eSprite::SetColor(uint32_t argb) {
  for (eSpriteVertex& vertex : quad_) vertex.colour = argb;
}

void eSprite::SetAlpha(uint8_t alpha) {
  for (eSpriteVertex& vertex : quad_) vertex.colour = (vertex.colour & 0x00FFFFFFu) | (uint32_t{alpha} << 24);
}

void eSprite::CenterOrigin() {
  // Half the size in whole pixels, counted from the frame's corner: a width of 5 gives 2.
  frame_.origin = {(frame_.rect.right - frame_.rect.left) / 2, (frame_.rect.bottom - frame_.rect.top) / 2};
  quadValid_ = false;
}

void eSprite::SetAnimator(tRef<Sprite::eFXAnimator> animator) {
  animator_ = std::move(animator);
  quadValid_ = false;
  effectTimer_.SetEnabled(animator_ != nullptr);
  if (animator_) randomPhase_ = Core::Random();
}

void eSprite::ControlTimers(uint8_t command) {
  if (effectTimer_.IsEnabled()) effectTimer_.Control(command, IsRealTime());
  if (frameTimer_.IsEnabled()) frameTimer_.Control(command, IsRealTime());
  // Restart is one bit of the command, so it can come along with others. It draws a new random
  // phase and goes back to the first frame shown, which for a reversed bitmap of 4 frames is
  // number 3.
  if (!(command & Sprite::eTimerState::Restart)) return;
  if (effectTimer_.IsEnabled() && animator_) randomPhase_ = Core::Random();
  eBitmap* bitmap = material_ ? material_->texture.GetBitmap() : nullptr;
  const bool reverse = bitmap && (bitmap->GetFlags() & eBitmap::Reverse);
  const auto frame = static_cast<int16_t>(reverse ? static_cast<int>(bitmap->GetFrames().size()) - 1 : 0);
  if (frame != currentFrame_) {
    currentFrame_ = frame;
    Refresh();
  }
}

void eSprite::UpdateFrame() {
  if (!frameTimer_.IsEnabled() || !frameTimer_.IsRunning()) return;
  eBitmap* bitmap = material_ ? material_->texture.GetBitmap() : nullptr;
  if (!bitmap || bitmap->GetFrames().size() < 2) return;
  // The texture holder keeps the bitmap's animation and names the frame for
  // the sprite's own frame timer.
  Sprite::SetAnimationTime(Sprite::GetTime(IsRealTime()));
  size_t index = 0;
  // A false result pauses the timer, but the index still decides the frame below, so the sprite
  // goes on showing a frame after its animation stops.
  if (!material_->texture.GetAnimationFrame(frameTimer_, index)) {
    frameTimer_.Control(Sprite::eTimerState::Pause, IsRealTime());
  }
  const auto frame = static_cast<int16_t>(index);
  if (frame != currentFrame_) {
    currentFrame_ = frame;
    Refresh();
  }
}

void eSprite::SetCurrentFrame(int16_t frame) {
  if (frame == currentFrame_) return;
  currentFrame_ = frame;
  Refresh();
}

// Channel 7 scales both axes, 8 only x and 9 only y; 11 turns about z by degrees, as 0.0174533 is
// pi / 180. The change acts on the cached corners as they stand, so it adds up over calls and is
// gone after the next rebuild.
void eSprite::ApplyBlockParam(int32_t channel, float value) {
  Mat34 m = Mat34::Identity;
  switch (channel) {
    case 7:
      m.R0.x = value;
      m.R1.y = value;
      break;
    case 8:
      m.R0.x = value;
      break;
    case 9:
      m.R1.y = value;
      break;
    case 11:
      Sprite::RotateZ(m, value * 0.017453292f);
      break;
    default:
      ERROR_RAISE(eFormat("BlockParam for required channel not implemented"));
  }
  for (eSpriteVertex& vertex : quad_) TransformPoint(vertex.position, vertex.position, m);
}

// --- Geometry ----------------------------------------------------------------

Rect eSprite::GetShown(tPoint2<int32_t>& origin) const {
  origin = frame_.origin;
  if (flags_ & FlagWholeSurface) {
    Render::eSurface* surface = GetSurface();
    return surface ? Rect(0, 0, surface->GetSize().x, surface->GetSize().y) : frame_.rect;
  }
  const Rect shown = Intersect(frame_.rect, visible_);
  // The origin is measured from the shown corner, so that cutting edges off does not move the
  // rest. With the frame's left at 0, origin 10 and a visible area from 4, the origin becomes 6
  // and the quad begins at -6, which is 4 to the right of the full frame's -10.
  origin.x += frame_.rect.left - shown.left;
  origin.y += frame_.rect.top - shown.top;
  return shown;
}

tPoint2<int32_t> eSprite::GetTextureSize() const {
  if (Render::eSurface* surface = GetSurface()) return surface->GetActualSize();
  return {frame_.rect.right - frame_.rect.left, frame_.rect.bottom - frame_.rect.top};
}

void eSprite::FillVertices(const Sprite::eTimerState& state, uint32_t seed, eSpriteVertex* out,
                           const Sprite::eTimer* timer) {
  tPoint2<int32_t> origin;
  const Rect shown = GetShown(origin);
  const tPoint2<int32_t> size = GetTextureSize();
  const float w = size.x != 0 ? static_cast<float>(size.x) : 1.0f;
  const float h = size.y != 0 ? static_cast<float>(size.y) : 1.0f;
  const float left = static_cast<float>(-origin.x);
  const float top = static_cast<float>(-origin.y);
  const float right = left + static_cast<float>(shown.right - shown.left);
  const float bottom = top + static_cast<float>(shown.bottom - shown.top);
  float uL = static_cast<float>(shown.left) / w;
  float vT = static_cast<float>(shown.top) / h;
  float uR = static_cast<float>(shown.right) / w;
  float vB = static_cast<float>(shown.bottom) / h;
  if (flags_ & FlagTexelInset) {
    // Half a texel in from each edge keeps filtering from mixing in texels outside the rectangle:
    // for 0 to 32 in a texture 64 wide, u runs from 0.5 / 64 to 31.5 / 64.
    uL += 0.5f / w;
    vT += 0.5f / h;
    uR -= 0.5f / w;
    vB -= 0.5f / h;
  }
  uint32_t colour = 0xFFFFFFFF;
  std::optional<Mat34> transform;
  if (animator_) {
    // The same seed makes the effect's random choices repeat at every evaluation. The scope ends
    // with this block, which gives the program its own generator back.
    const eSpriteRandomScope scope(seed);
    Sprite::SetAnimationTime(Sprite::GetTime(IsRealTime()));
    const bool going = animator_->Evaluate(transform, colour, state, timer ? *timer : animator_->timer);
    if (!going && effectTimer_.IsRunning() && effectTimer_.IsEnabled()) {
      effectTimer_.Control(Sprite::eTimerState::Pause, IsRealTime());
    }
  }
  const Vec3 corners[4] = {{left, top, 0.0f}, {left, bottom, 0.0f}, {right, top, 0.0f}, {right, bottom, 0.0f}};
  const float us[4] = {uL, uL, uR, uR};
  const float vs[4] = {vT, vB, vT, vB};
  for (int i = 0; i < 4; ++i) {
    eSpriteVertex& vertex = out[i];
    vertex.position = corners[i];
    if (transform) TransformPoint(vertex.position, vertex.position, *transform);
    vertex.normal = Vec3(0.0f, 0.0f, 1.0f);
    vertex.colour = colour;
    vertex.u = us[i];
    vertex.v = vs[i];
  }
  // Callers can have other buffers filled, with a timer and seed of their own; only the sprite's
  // own quad counts as its cache.
  if (out == quad_.data()) quadValid_ = true;
}

// An effect that changes with time is evaluated at every call, a constant one only after a change.
// The matrix or the half-pixel shift is applied to the output, so the cache stays in local
// coordinates. The shift lines the quad up with Direct3D 9's pixel centres and is left out when a
// matrix is given.
void eSprite::GetVertices(eSpriteVertex* out, const Mat34* matrix) {
  if (animator_ && !animator_->IsAllConstant()) quadValid_ = false;
  if (!quadValid_) FillVertices(effectTimer_, randomPhase_, quad_.data(), nullptr);
  for (int i = 0; i < 4; ++i) {
    out[i] = quad_[static_cast<size_t>(i)];
    if (matrix) {
      TransformPoint(out[i].position, out[i].position, *matrix);
    } else if (flags_ & FlagHalfPixel) {
      out[i].position.x -= 0.5f;
      out[i].position.y -= 0.5f;
    }
  }
}

void eSprite::GetBounds(Box3& box) {
  eSpriteVertex corners[4];
  // Only the turn of the camera axes is wanted: with the translation cleared, the box stays
  // relative to the sprite's own origin.
  Mat34 axes = eCamera::Perspective().GetScreenAxes();
  axes.T = Vec3::Zero;
  GetVertices(corners, (flags_ & FlagBillboard) ? &axes : nullptr);
  box = Box3(corners[0].position, corners[0].position);
  for (int i = 1; i < 4; ++i) box.Extend(corners[i].position);
}

void eSprite::GetLocalMatrix(Mat34& out) {
  tPoint2<int32_t> origin;
  (void)GetShown(origin);
  out = Mat34::Identity;
  out.T = Vec3(static_cast<float>(-origin.x), static_cast<float>(-origin.y), 0.0f);
  if (!animator_) return;
  Mat34 animation;
  {
    // Uses the seed and timer that GetVertices uses for the quad, so that this matrix agrees with
    // the corners drawn.
    const eSpriteRandomScope scope(randomPhase_);
    Sprite::SetAnimationTime(Sprite::GetTime(IsRealTime()));
    animator_->EvaluateMatrix(animation, effectTimer_, animator_->timer);
  }
  Mat34 composed;
  MultiplyMat34(composed, out, animation);
  out = composed;
}

void eSprite::MakeProjectionMatrix(Mat34& out, float scale) {
  Mat34 local;
  GetLocalMatrix(local);
  Mat34 inverse;
  // An animation that scales an axis to 0 leaves a matrix without an inverse; identity then stands
  // in for it.
  if (!InvertMat34(inverse, local)) inverse = Mat34::Identity;
  tPoint2<int32_t> origin;
  const Rect shown = GetShown(origin);
  const tPoint2<int32_t> size = GetTextureSize();
  const float w = size.x != 0 ? static_cast<float>(size.x) : 1.0f;
  const float h = size.y != 0 ? static_cast<float>(size.y) : 1.0f;
  // p -> (p.x / scale, p.y / scale, p.z) -> inverse local -> + shown corner -> / size.
  Mat34 pre = Mat34::Identity;
  const float s = scale != 0.0f ? 1.0f / scale : 1.0f;
  pre.R0.x = s;
  pre.R1.y = s;
  Mat34 post = Mat34::Identity;
  // Without an animator, and with scale 2, origin 4, a shown rectangle from 0 and a texture 64
  // wide, x = 20 becomes 10, then 14, then 14 / 64 = 0.21875, the u of that pixel.
  post.R0.x = 1.0f / w;
  post.R1.y = 1.0f / h;
  post.T = Vec3(static_cast<float>(shown.left) / w, static_cast<float>(shown.top) / h, 0.0f);
  Mat34 first;
  MultiplyMat34(first, pre, inverse);
  MultiplyMat34(out, first, post);
}

void eSprite::MakeTraceMatrix(const Vec3& from, const Vec3& to, Mat34& out) const {
  Vec3 d(to.x - from.x, to.y - from.y, to.z - from.z);
  const float squared = d.LengthSquared();
  float length = 0.0f;
  if (squared > 1e-10f) {
    length = std::sqrt(squared);
    out.R0 = Vec3(d.x / length, d.y / length, d.z / length);
  } else {
    // Points no more than 0.00001 apart give no usable direction. This one only feeds the cross
    // products, because the length of 0 collapses the x axis further down.
    out.R0 = Vec3(0.0f, 0.0f, 1.0f);
  }
  // R1 stands at right angles to the line and to the camera's forward direction, so the strip
  // turns its flat side to the viewer. R0 is stretched only after both cross products.
  out.R1.SetCross(out.R0, eCamera::Perspective().GetForward());
  out.R1.ScaleToLength(1.0f);
  out.R2.SetCross(out.R0, out.R1);
  out.R2.ScaleToLength(1.0f);
  const int32_t width = frame_.rect.right - frame_.rect.left;
  // An empty frame has nothing to stretch: the quad collapses.
  const float factor = width != 0 ? length / static_cast<float>(width) : 0.0f;
  out.R0 = Vec3(out.R0.x * factor, out.R0.y * factor, out.R0.z * factor);
  out.T = from;
}

// --- Drawing -----------------------------------------------------------------

void eSprite::SetupPrimitive(Render::ePrimitive& primitive, int32_t layer, const Mat34& matrix) const {
  primitive.SetMaterial(material_.Get());
  primitive.layer = layer;
  primitive.world = matrix;
  primitive.flags &= ~Render::ePrimitive::UsesDeclaration;
  primitive.vertexFormat = VertexFormat;
  // A modulated sprite of an entity that reaches outside the player's
  // camera-clip region (the entity's camera-clip flag) takes the clip
  // variant.
  uint32_t request = Render::eMaterial::KeyVertexColour;
  if (flags_ & FlagModulate) {
    material_->flags |= Render::eMaterial::FlagSpriteModulation;
    if (Render::GetDrawState().insideClipRegion) request |= kCameraClipRequest;
  }
  primitive.shaderKey = material_->GetShaderKey(request);
  material_->PreparePrimitive(primitive);
  const uint32_t blend = material_->GetBlend();
  // The lit flag is left out where an animator supplies the colour, for opaque sprites, and for
  // the additive and mod2x blends.
  if (!(animator_ && animator_->HasColour()) && layer < 18 && (flags_ & FlagModulate) && !(flags_ & FlagOpaque) &&
      blend != Render::eMaterial::BlendAdd && blend != Render::eMaterial::BlendMod2x) {
    primitive.flags |= Render::ePrimitive::Lit;
  }
}

void eSprite::Draw(Render::eContext& context, int32_t layer, const Mat34& matrix, const Mat34* vertexMatrix) {
  if (!material_) return;
  // Material files build their textures at the first use, so a sprite
  // loaded from one found no frame to read when it loaded: without this its
  // quad would stay empty and it would never show.
  if ((frame_.rect.right <= frame_.rect.left || frame_.rect.bottom <= frame_.rect.top) && material_->GetSurface(0)) {
    Refresh();
  }
  // Belongs to this method until Submit at the end hands it to the context, so the early return in
  // between has to delete it.
  auto* primitive = new Render::ePrimitive();
  SetupPrimitive(*primitive, layer, matrix);
  // Can change the frame and clear quadValid_, so it has to run before GetVertices.
  UpdateFrame();
  eSpriteMesh* common = Render::GetCommonMesh();
  eSpriteMesh* mesh = nullptr;
  void* room = common ? common->AllocChainedQuads(1, mesh) : nullptr;
  if (!room) {
    delete primitive;  // past the whole chain the quad is dropped (said once)
    return;
  }
  Mat34 axes = eCamera::Perspective().GetScreenAxes();
  axes.T = Vec3::Zero;
  const Mat34* turn = vertexMatrix ? vertexMatrix : (flags_ & FlagBillboard) ? &axes : nullptr;
  GetVertices(static_cast<eSpriteVertex*>(room), turn);
  mesh->SubmitQuads(context, primitive, 1, false);
  // The mirrored copy is taken before the context owns (or drops) the quad.
  Render::WaterReflection::Submit(context, *primitive);
  primitive->Submit(context);
}

void eSprite::Fill(uint32_t value) {
  if (Render::eSurface* surface = GetSurface()) surface->Fill(frame_.rect, value);
}

void eSprite::Blit(eSprite& target, const tPoint2<int>& point) {
  Render::eSurface* source = GetSurface();
  Render::eSurface* destination = target.GetSurface();
  if (!source || !destination) return;
  const uint32_t targetType = destination->GetType();
  if (targetType == Render::SURFACE_TARGET_TEXTURE || targetType == Render::SURFACE_RENDER_TARGET) {
    // The CPU cannot copy into a render target: the GPU draws the image
    // there, from a texture it can sample.
    const uint32_t sourceType = source->GetType();
    // The cast gives null for a target sprite that is no Render::eTarget; then a warning is raised
    // and nothing is drawn.
    auto* renderTarget = dynamic_cast<Render::eTarget*>(&target);
    if (renderTarget && (sourceType == Render::SURFACE_MANAGED || sourceType == Render::SURFACE_DYNAMIC ||
                         sourceType == Render::SURFACE_TARGET_TEXTURE)) {
      DrawToTarget(*renderTarget, point);
    } else {
      ERROR_WARNING("Only a texture can be drawn into a render target, and only into a Render::eTarget");
    }
    return;
  }
  Rect s = Intersect(frame_.rect, visible_);
  Rect d = Intersect(target.frame_.rect, target.visible_);
  // The source's origin lands on `point`, counted from the target's origin, and what was cut from
  // the source's left moves the copy right. With the target's frame and origin at 0, point 50,
  // source origin 10 and 4 columns cut, d.left becomes 50 - 10 + 4 = 44.
  const int32_t dx = target.frame_.origin.x + point.x - frame_.origin.x + (target.frame_.rect.left - d.left) -
                     (frame_.rect.left - s.left);
  const int32_t dy =
      target.frame_.origin.y + point.y - frame_.origin.y + (target.frame_.rect.top - d.top) - (frame_.rect.top - s.top);
  d = Rect(d.left + dx, d.top + dy, d.right + dx, d.bottom + dy);
  // Advance the left and top edges of both while D hangs off the target.
  const int32_t minLeft = std::max(0, target.frame_.rect.left);
  const int32_t minTop = std::max(0, target.frame_.rect.top);
  // Both left edges move together, so each pixel keeps its place: a d.left of -6 becomes 0 and
  // s.left grows by 6.
  if (d.left < minLeft) {
    s.left += minLeft - d.left;
    d.left = minLeft;
  }
  if (d.top < minTop) {
    s.top += minTop - d.top;
    d.top = minTop;
  }
  if (s.left < 0) {
    d.left -= s.left;
    s.left = 0;
  }
  if (s.top < 0) {
    d.top -= s.top;
    s.top = 0;
  }
  // Cut right and bottom against both surfaces.
  const int32_t width = std::min({s.right - s.left, target.frame_.rect.right - d.left, source->GetSize().x - s.left,
                                  destination->GetSize().x - d.left});
  const int32_t height = std::min({s.bottom - s.top, target.frame_.rect.bottom - d.top, source->GetSize().y - s.top,
                                   destination->GetSize().y - d.top});
  if (width <= 0 || height <= 0) return;
  UpdateFrame();
  const Rect sourceRect(s.left, s.top, s.left + width, s.top + height);
  (void)source->CopyRect(destination, sourceRect, {d.left, d.top});
}

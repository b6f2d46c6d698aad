/*
 * Turns a bone's placement, an effect animator and settings read from text into a light record for
 * the renderer, frame by frame. Reading collects the keyword values and converts the attenuation
 * once the block ends; copying shares the animator but draws a new seed. Activation registers the
 * record, and from then on Prepare runs Evaluate, which may start a pulse, switch the light off or
 * fill record_. Glare follows only when the light is in view, because it relies on the colour and
 * squared range that Evaluate has just stored.
 */
#include "view/light_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/error.h"
#include "core/game_time.h"
#include "core/random.h"
#include "geometry/bounding_volume.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "render/camera.h"
#include "view/services.h"

namespace {

// Each id is tied to its word by a keyword object below and handled by a case in ReadKeyword. An
// id without a case would fall to the default there, which says nothing and leaves the keyword's
// value unread.
enum : int32_t {
  kLightType = 1,
  kLightAnimator,
  kLightOffset,
  kLightRadius,
  kLightAttenuation0,
  kLightAttenuation1,
  kLightAttenuation2,
  kLightFalloff,
  kLightPhi,
  kLightTheta,
  kLightPulsePeriod,
  kLightEffectOnGround,
  kLightPriority,
};

// Constant initialisation makes the head null before the keyword objects below are constructed
// with it at start-up, so this initialiser has to stay a constant.
eSDLKeyword* g_lightKeywords = nullptr;
const eSDLKeyword g_lightType(g_lightKeywords, "Type", kLightType);
const eSDLKeyword g_lightAnimator(g_lightKeywords, "Animator", kLightAnimator);
const eSDLKeyword g_lightOffset(g_lightKeywords, "Offset", kLightOffset);
const eSDLKeyword g_lightRadius(g_lightKeywords, "Radius", kLightRadius);
const eSDLKeyword g_lightAttenuation0(g_lightKeywords, "Attenuation0", kLightAttenuation0);
const eSDLKeyword g_lightAttenuation1(g_lightKeywords, "Attenuation1", kLightAttenuation1);
const eSDLKeyword g_lightAttenuation2(g_lightKeywords, "Attenuation2", kLightAttenuation2);
const eSDLKeyword g_lightFalloff(g_lightKeywords, "Falloff", kLightFalloff);
const eSDLKeyword g_lightPhi(g_lightKeywords, "Phi", kLightPhi);
const eSDLKeyword g_lightTheta(g_lightKeywords, "Theta", kLightTheta);
const eSDLKeyword g_lightPulsePeriod(g_lightKeywords, "PulsePeriod", kLightPulsePeriod);
const eSDLKeyword g_lightEffectOnGround(g_lightKeywords, "EffectOnGround", kLightEffectOnGround);
const eSDLKeyword g_lightPriority(g_lightKeywords, "Priority", kLightPriority);

const eViewKindRegistrar g_lightViewKind({"lightview", [] { return tRef<eView>(new eLightView(), kAdoptRef); }, false});

constexpr float kLightDegreesToRadians = 0.017453292f;
constexpr float kLightPi = 3.1415927f;
constexpr float kLightHalfPi = 1.5707964f;

// The animator's values for a light: colour bytes as floats (not yet
// limited), alpha and the scale of the range.
struct eLightChannels {
  // These defaults are what a light without an animator uses: white, alpha 255 and a range equal
  // to its radius.
  float rgb[3] = {255.0f, 255.0f, 255.0f};
  float alpha = 255.0f;
  float scale = 1.0f;
};

// Starts from the base colour, then lets the channels whose bits are set in the mask replace or
// scale it. The red, green and blue channels must be numbered consecutively, since they are
// addressed as ChannelRedLight + i. A base colour of 0xFF8000 starts as 255, 128, 0, and a
// ChannelLight value of 0.5 with no colour channels makes that 127.5, 64, 0.
eLightChannels EvaluateLightChannels(const Sprite::eFXAnimator& animator, float phase) {
  eLightChannels out;
  const int shifts[3] = {16, 8, 0};
  for (int i = 0; i < 3; ++i) out.rgb[i] = static_cast<float>((animator.baseColour >> shifts[i]) & 0xFFu);
  Sprite::eChannelValues values{};
  const uint32_t mask = animator.EvaluateChannels(phase, values);
  auto has = [mask](int32_t channel) { return (mask & (1u << channel)) != 0; };
  for (int i = 0; i < 3; ++i) {
    const int32_t channel = Sprite::ChannelRedLight + i;
    if (has(channel)) out.rgb[i] = values[static_cast<size_t>(channel)];
    // Comes after the replacement above, so it scales an animated colour as well as the base
    // colour.
    if (has(Sprite::ChannelLight)) out.rgb[i] *= values[Sprite::ChannelLight];
  }
  if (has(Sprite::ChannelVisibility)) out.alpha = values[Sprite::ChannelVisibility];
  if (has(Sprite::ChannelScale)) out.scale = values[Sprite::ChannelScale];
  return out;
}

// A colour channel: the animator's value truncated, scaled and truncated
// again, limited to a byte (a bright environment saturates rather than
// wrapping round to dark; a value that is no number is dark).
int32_t LightChannelByte(float value, float k) {
  const float whole = std::trunc(value);
  const float scaled = std::trunc(whole * k);
  // The negated comparison also catches NaN, which fails every ordering test. Limiting before the
  // cast matters because converting an out-of-range float to an integer is undefined. With a value
  // of 127.5 and k 0.5 the steps are 127, 63.5 and 63.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<int32_t>(scaled);
}

Vec3 LightPointAlong(const Vec3& origin, const Vec3& direction, float distance) {
  return Vec3(origin.x + direction.x * distance, origin.y + direction.y * distance, origin.z + direction.z * distance);
}

// Points the program's current random generator at a private one for the
// scope, and back again on every way out.
class eLightRandomScope {
 public:
  // The global pointer refers to a member of this object, so the scope has to be a local that ends
  // before any scope around it; only then do the saved pointers go back in the right order.
  explicit eLightRandomScope(uint32_t seed) : saved_(Core::g_CurrentRandom) {
    private_.SetSeed(seed);
    Core::g_CurrentRandom = &private_;
  }
  ~eLightRandomScope() { Core::g_CurrentRandom = saved_; }
  eLightRandomScope(const eLightRandomScope&) = delete;
  eLightRandomScope& operator=(const eLightRandomScope&) = delete;

 private:
  eRandom private_;
  eRandom* saved_;
};

}  // namespace

// --- Spot cone ------------------------------------------------------------------------

Vec3 SpotCone::Support(const Vec3& direction) const {
  // The clamp keeps acos from returning NaN when rounding pushes the dot product just past 1 or
  // -1. The angle then picks the case: inside the cone the farthest point is on the spherical cap,
  // more than 90 degrees past the edge it is the apex, and in between it is on the rim. For a half
  // angle of 30 degrees the limits are 30 and 120 degrees.
  const float cosine = std::clamp(DotProduct(axis, direction), -1.0f, 1.0f);
  const float angle = std::acos(cosine);
  if (angle < halfAngle) return LightPointAlong(apex, direction, range);
  if (angle > halfAngle + kLightHalfPi) return apex;
  // Taking away the part of the direction that runs along the axis leaves the sideways part; the
  // rim direction is the axis turned by the half angle towards it.
  Vec3 across = LightPointAlong(direction, axis, -DotProduct(axis, direction));
  across.SetLength(across, 1.0f);
  const float c = std::cos(halfAngle);
  const float s = std::sin(halfAngle);
  const Vec3 rim(c * axis.x + s * across.x, c * axis.y + s * across.y, c * axis.z + s * across.z);
  return LightPointAlong(apex, rim, range);
}

// With the apex at the origin, the axis along +X, a half angle of 30 degrees and a range of 200, X
// gives 0 to 200, as the opposite direction picks the apex, and Y gives -100 to 100 from the rim
// (200 * sin 30). The ends are sorted because a negative range, which a negative radius or scale
// can produce, swaps them.
tRange<float> SpotCone::Extent(const Vec3& unitAxis) const {
  const float along = DotProduct(unitAxis, Support(unitAxis));
  const float against = DotProduct(unitAxis, Support(Opposite(unitAxis)));
  return along < against ? tRange<float>(along, against) : tRange<float>(against, along);
}

// --- Light view -----------------------------------------------------------------------

eLightView::eLightView() {
  SetFlag(FlagKind, false);
  record_.owner = this;
  // The record holds its own copies of the priority and the ground effect, so code that changes
  // the members has to write them here too, as Read and CopyFrom do.
  record_.priority = priority_;
  record_.effectOnGround = effectOnGround_;
}

// Defaulted here rather than in the header because destroying bounds_ needs the complete
// eBoundingVolume type, which the header only declares.
eLightView::~eLightView() = default;

tRef<eResource> eLightView::New() const { return tRef<eResource>(new eLightView(), kAdoptRef); }

void eLightView::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBegin) {
    animator_ = tRef<Sprite::eFXAnimator>(new Sprite::eFXAnimator(), kAdoptRef);
    eView::Read(phase, reader);
    return;
  }
  if (phase == PhaseEnd) {
    eView::Read(phase, reader);
    if (attenuation1_ != 0.0f) {
      // The radius divides: without a positive one the file's linear term
      // stays as it is rather than becoming infinite.
      if (radius_ > 0.0f) {
        // Solves a0 + a2 * r * r = total at the radius. With Attenuation0 1, Attenuation1 4 and
        // Radius 200 this gives 3 / 40000 = 0.000075. It waits for the end phase because the three
        // keywords may come in any order.
        attenuation2_ = (attenuation1_ - attenuation0_) / (radius_ * radius_);
        attenuation1_ = 0.0f;
      } else {
        ERROR_WARNING("Attenuation1 needs a positive radius");
      }
    }
    // A template activated as it is lights with what it read.
    record_.priority = priority_;
    record_.effectOnGround = effectOnGround_;
    return;
  }
  // The light's keywords are in force just long enough to recognise one word. Both paths take them
  // off again before anything else reads, so neither the base class nor a nested animator block
  // works with them.
  reader.PushKeywordList(g_lightKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eView::Read(phase, reader);
    return;
  }
  const int32_t keyword = reader.GetKeywordId();
  reader.PopKeywordList();
  ReadKeyword(keyword, reader);
}

void eLightView::ReadKeyword(int32_t keyword, eSDLReader& reader) {
  switch (keyword) {
    case kLightType: {
      const eSDLToken& token = reader.Next();
      std::string word(token.text);
      for (char& c : word) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
      const bool named = token.kind == eSDLToken::Ident || token.kind == eSDLToken::Keyword;
      if (named && word == "point") {
        type_ = TypePoint;
      } else if (named && word == "spot") {
        type_ = TypeSpot;
      } else {
        ERROR_REPORT("Invalid light type");
      }
      break;
    }
    case kLightAnimator:
      if (!animator_) animator_ = tRef<Sprite::eFXAnimator>(new Sprite::eFXAnimator(), kAdoptRef);
      animator_->Load(reader);
      timerFlags_ |= TimerHasAnimator;
      break;
    case kLightOffset: {
      const float x = reader.GetFloat();
      const float y = reader.GetFloat();
      offset_ = Vec3(x, y, reader.GetFloat());
      break;
    }
    case kLightRadius:
      radius_ = reader.GetFloat();
      break;
    case kLightAttenuation0:
      attenuation0_ = reader.GetFloat();
      break;
    case kLightAttenuation1:
      attenuation1_ = reader.GetFloat();
      break;
    case kLightAttenuation2:
      attenuation2_ = reader.GetFloat();
      break;
    case kLightFalloff:
      if (type_ != TypeSpot) ERROR_REPORT("Can't apply parameter falloff for non-spot lights");
      falloff_ = reader.GetFloat();
      break;
    case kLightPhi: {
      if (type_ != TypeSpot) ERROR_REPORT("Can't apply parameter phi for non-spot lights");
      const float phi = reader.GetFloat() * kLightDegreesToRadians;
      if (!(phi > 0.0f && phi <= kLightPi)) ERROR_REPORT("Phi must be greater than 0 and less than 180 degrees");
      phi_ = phi;
      break;
    }
    case kLightTheta:
      if (type_ != TypeSpot) ERROR_REPORT("Can't apply parameter theta for non-spot lights");
      theta_ = reader.GetFloat() * kLightDegreesToRadians;
      break;
    case kLightPulsePeriod:
      // Cleared first because both numbers are optional: one number gives a fixed interval, and
      // none leaves x at 0, which Evaluate takes as no pulsing.
      pulsePeriod_ = Vec2();
      if (reader.Peek(eSDLToken::Number)) pulsePeriod_.x = reader.GetFloat();
      if (reader.Peek(eSDLToken::Number)) pulsePeriod_.y = reader.GetFloat();
      break;
    case kLightEffectOnGround:
      effectOnGround_ = 1;
      break;
    case kLightPriority:
      priority_ = reader.GetInt();
      break;
    default:
      break;
  }
}

eResource* eLightView::CopyFrom(const eResource& source, uint32_t flags) {
  eView::CopyFrom(source, flags);
  const auto* light = dynamic_cast<const eLightView*>(&source);
  if (!light) return this;
  // nextPulse_ and bounds_ are not taken over, so a new copy of a pulsing light still has
  // nextPulse_ at 0 and pulses the first time it gets that far in Evaluate.
  type_ = light->type_;
  priority_ = light->priority_;
  effectOnGround_ = light->effectOnGround_;
  pulsePeriod_ = light->pulsePeriod_;
  radius_ = light->radius_;
  attenuation0_ = light->attenuation0_;
  attenuation1_ = light->attenuation1_;
  attenuation2_ = light->attenuation2_;
  falloff_ = light->falloff_;
  phi_ = light->phi_;
  theta_ = light->theta_;
  timer_ = light->timer_;
  // Takes the two low bits from the source and keeps the rest of this view's own: 0x84 here and
  // 0x02 there give 0x86.
  timerFlags_ = static_cast<uint8_t>((timerFlags_ & ~0x3u) | (light->timerFlags_ & 0x3u));
  animator_ = light->animator_;
  // Each instance draws its own animator randomness.
  seed_ = animator_ ? Core::Random() : light->seed_;
  offset_ = light->offset_;
  record_.effectOnGround = effectOnGround_;
  record_.priority = priority_;
  record_.owner = this;
  return this;
}

uint32_t eLightView::SetActive(uint32_t command) {
  const uint32_t flags = eView::SetActive(command);
  if ((command & CommandRestartTimers) && animator_) timer_.Control(Sprite::eTimerState::Restart, false);
  if (command & CommandActivate) {
    // A night-only light told to switch on by day stays off, and so out of
    // the renderer's list.
    const bool active = (flags & FlagActive) != 0;
    record_.SetRegistered(active);
    if (active && animator_) timer_.Control(Sprite::eTimerState::Play, false);
  }
  // Handled last, so a command with both bits set ends with the record unregistered and the timer
  // paused.
  if (command & CommandDeactivate) {
    record_.SetRegistered(false);
    if (animator_) timer_.Control(Sprite::eTimerState::Pause, false);
  }
  return GetFlags();
}

bool eLightView::Prepare() {
  if (!Evaluate()) return false;
  Glare();
  return true;
}

Mat34 eLightView::GetOwnerWorld() const {
  eBone* owner = GetOwner();
  return owner ? View::BoneCalls().getWorldMatrix(owner) : Mat34::Identity;
}

void eLightView::Pulse() {
  // Drawn from the shared generator, since Evaluate installs the private one only after this
  // returns. Inside that scope each new seed would simply follow from the old one.
  if (animator_) seed_ = Core::Random();
  SetActive(CommandActivate | CommandRestartTimers);
  float interval = pulsePeriod_.x;
  if (pulsePeriod_.y != 0.0f) interval = pulsePeriod_.x + pulsePeriod_.y * Core::RandomSigned();
  // Far-off pulses stay far off instead of wrapping round into the past.
  const int64_t next = static_cast<int64_t>(Core::GetTime()) + Core::SecondsToMs(interval);
  nextPulse_ = static_cast<int32_t>(
      std::clamp<int64_t>(next, std::numeric_limits<int32_t>::min() + 1, std::numeric_limits<int32_t>::max()));
}

bool eLightView::Evaluate() {
  const View::eSceneCalls& scene = View::SceneCalls();
  if (HasFlag(FlagFire)) {
    const Vec3 at = GetOwnerWorld().T;
    const int32_t kind = scene.getTerrainKind(at.x, at.y);
    // A fire up to one unit above the surface already counts as under water: with the level at 10,
    // a height of 10.5 goes out and 11 stays lit.
    if (kind >= 3 && kind <= 5 && scene.getWaterLevel() + 1.0f > at.z) {
      SetActive(CommandDeactivate);
      return false;
    }
  }

  const bool pulsing = pulsePeriod_.x != 0.0f;
  if (pulsing && (nextPulse_ == 0 || Core::GetTime() >= nextPulse_)) Pulse();

  // The animator's random values repeat on every frame of one pulse.
  const eLightRandomScope random(seed_);
  eLightChannels channels;
  if (animator_) {
    float phase = 1.0f;
    const Sprite::eTimer& timing = animator_->timer;
    // With neither a duration nor a spread there is no timer to run, and the animator is evaluated
    // at phase 1.
    if (timing.duration != 0 || timing.spread != 0) {
      Sprite::SetAnimationTime(Sprite::GetTime(false));
      if (!timing.Evaluate(timer_, phase)) {
        // A pulsing light stays registered after its animation ends, because it needs further
        // calls here to notice the next pulse. Any other light leaves the list from inside the
        // renderer's own query.
        if (!pulsing) SetActive(CommandDeactivate);
        return false;
      }
    }
    channels = EvaluateLightChannels(*animator_, phase);
  }

  const float range = channels.scale * radius_;
  const Mat34 world = GetOwnerWorld();
  // The offset is added along the world axes; the bone's rotation turns the direction but not the
  // offset.
  const Vec3 position(world.T.x + offset_.x, world.T.y + offset_.y, world.T.z + offset_.z);
  const Vec3 direction = world.R0;

  // With an intensity of 1 and alpha 255, k is 255 / 512, about 0.498, so a channel of 255 becomes
  // 127.
  const float k = scene.getLightsIntensity() * channels.alpha / 512.0f;
  D3D9::eLight& light = record_.light;
  light = D3D9::eLight{};
  light.type = type_ == TypeSpot ? D3D9::LIGHT_SPOT : D3D9::LIGHT_POINT;
  light.diffuse.r = static_cast<float>(LightChannelByte(channels.rgb[0], k)) / 255.0f;
  light.diffuse.g = static_cast<float>(LightChannelByte(channels.rgb[1], k)) / 255.0f;
  light.diffuse.b = static_cast<float>(LightChannelByte(channels.rgb[2], k)) / 255.0f;
  light.diffuse.a = 1.0f;
  light.position = {position.x, position.y, position.z};
  light.direction = {direction.x, direction.y, direction.z};
  light.range = range;
  light.attenuation0 = attenuation0_;
  light.attenuation1 = attenuation1_;
  light.attenuation2 = attenuation2_;
  if (type_ == TypeSpot) {
    light.falloff = falloff_;
    light.theta = theta_;
    light.phi = phi_;
  }
  record_.rangeSquared = range * range;

  // Has to run before the sphere is read below, as it fits bounds_ to this frame's position and
  // range. The sort key is computed even for a light that is out of view.
  const bool visible = IsVisible(position, direction, range);
  eBoundingSphere3 sphere;
  if (bounds_) bounds_->GetBoundingSphere(sphere);
  const float key = Vec3::DistanceSquared(eCamera::Perspective().GetTarget(), sphere.centre);
  // A light at no number's distance (a file's arithmetic can make one)
  // sorts last rather than breaking the renderer's ordering.
  record_.sortKey = key >= 0.0f ? key : std::numeric_limits<float>::max();
  return visible;
}

bool eLightView::IsVisible(const Vec3& position, const Vec3& direction, float range) {
  const eFrustum& frustum = eCamera::Perspective().GetFrustum();
  if (type_ == TypeSpot) {
    // The volume is kept between frames and replaced only when its kind does not suit the light
    // type, which is also what makes the cast below valid.
    if (!bounds_ || bounds_->GetType() != eBoundingObject::kBox3) bounds_ = std::make_unique<eBoundingBox3>();
    SpotCone cone;
    cone.apex = position;
    // Support takes a cosine from this axis, so any scale in the bone's matrix has to be removed
    // first.
    cone.axis.SetLength(direction, 1.0f);
    cone.range = range;
    cone.halfAngle = phi_ * 0.5f;
    const tRange<float> x = cone.Extent(Vec3::UnitX);
    const tRange<float> y = cone.Extent(Vec3::UnitY);
    const tRange<float> z = cone.Extent(Vec3::UnitZ);
    auto& box = static_cast<eBoundingBox3&>(*bounds_);
    box = Box3(Vec3(x.min, y.min, z.min), Vec3(x.max, y.max, z.max));
    return frustum.IntersectsBox(box);
  }
  if (type_ == TypePoint) {
    if (!bounds_ || bounds_->GetType() != eBoundingObject::kSphere3) bounds_ = std::make_unique<eBoundingSphere3>();
    auto& sphere = static_cast<eBoundingSphere3&>(*bounds_);
    sphere.radius = range;
    sphere.centre = position;
    return frustum.IntersectsSphere(position, range);
  }
  return false;
}

void eLightView::Glare() {
  if (type_ != TypeSpot) return;
  const eCamera& camera = eCamera::Perspective();
  const Mat34 world = GetOwnerWorld();
  const Vec3& eye = camera.GetEye();
  if (!camera.GetFrustum().ContainsPoint(world.T)) return;
  const Vec3 toLight = Difference(world.T, eye);
  if (!(toLight.LengthSquared() < record_.rangeSquared)) return;
  Vec3 unit;
  unit.SetLength(toLight, 1.0f);
  const float f = DotProduct(unit, world.R0);
  // f is -1 when the light points exactly at the eye; the tolerance of 0.01 allows about 8 degrees
  // to either side.
  if (!(std::fabs(f + 1.0f) <= 0.01f)) return;
  // Rises from 0 at f = -0.99 to 4 at f = -1. Head-on, a channel of 0.2 is 51 as a byte and
  // becomes 204, while bytes from 64 upwards saturate at 255.
  const float g = (f + 0.99f) * -400.0f;
  auto dazzle = [g](float channel) {
    const float value = std::round(std::round(channel * 255.0f) * g);
    if (!(value > 0.0f)) return 0u;
    return value >= 255.0f ? 255u : static_cast<uint32_t>(value);
  };
  const D3D9::eColorValue& diffuse = record_.light.diffuse;
  const uint32_t argb =
      (dazzle(diffuse.a) << 24) | (dazzle(diffuse.r) << 16) | (dazzle(diffuse.g) << 8) | dazzle(diffuse.b);
  View::SceneCalls().flashBlind(argb);
}

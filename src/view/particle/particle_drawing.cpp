// The particle manager's frame: every visible particle in view is culled
// against the fog of war, appended to its batch as a point or a quad, and
// the batches are submitted. Particles of the alpha-sorted layer are sorted
// by depth and drawn in depth stripes, each stripe's alpha-blended particles
// before its additive ones, so that light and smoke interleave.
//
// Drawing never touches the simulation's random sequence: a point's colour
// comes from the manager's own draw generator, and an effect animator runs
// on a private generator seeded by the particle; both program generators
// and the current pointer are as they were afterwards.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/console.h"
#include "core/game_time.h"
#include "core/random.h"
#include "math/mat44.h"
#include "render/camera.h"
#include "render/image/bitmap.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/video_settings.h"
#include "render/water_reflection.h"
#include "view/particle/particle_manager.h"
#include "view/services.h"

namespace {

using ParticleSystem::eParticle;

// About the number of depth stripes into which Draw cuts the range of its sorted particles. At 0
// they all fall into one stripe.
Core::eConsoleVariable r_lightBlendStripe("r_lightBlendStripe", 100);

// Points the current generator at a private one while it lives.
class eDrawRandomScope {
 public:
  explicit eDrawRandomScope(eRandom& generator) : saved_(Core::g_CurrentRandom) { Core::g_CurrentRandom = &generator; }
  ~eDrawRandomScope() { Core::g_CurrentRandom = saved_; }
  eDrawRandomScope(const eDrawRandomScope&) = delete;
  eDrawRandomScope& operator=(const eDrawRandomScope&) = delete;

 private:
  // The generator found on entry, put back by the destructor on every way out of the scope.
  eRandom* saved_;
};

// Tests the particle's position and not its size. The extra 0.1 on x and y keeps a particle
// centred just off the screen, say at clip x 1.05, whose quad may still reach into view.
bool InClipVolume(const Vec3& point, const eCamera& camera) {
  Vec3 clip;
  ProjectPoint(clip, point, camera.GetViewProjection());
  return clip.x >= -1.1f && clip.x <= 1.1f && clip.y >= -1.1f && clip.y <= 1.1f && clip.z >= 0.1f && clip.z <= 1.0f;
}

// A negative product or NaN gives 0, and the upper limit is tested before the cast, which would be
// undefined for values that do not fit. 255 at factor 0.5 gives 127.
uint8_t ScaleByte(uint32_t value, float factor) {
  const float scaled = static_cast<float>(value) * factor;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// The frame rectangle and hot spot the sprite shows at the reference time:
// the texture animation's frame then, else the sprite's own frame.
void SpriteFrameAt(const eSprite& sprite, int32_t referenceTime, int32_t now, Rect& rect, tPoint2<int32_t>& hotSpot) {
  rect = sprite.GetFrame().rect;
  hotSpot = sprite.GetFrame().origin;
  const Render::eMaterial* material = sprite.GetMaterial();
  eBitmap* bitmap = material != nullptr ? material->texture.GetBitmap() : nullptr;
  // With fewer than two frames there is nothing to animate, and the sprite's own frame set above
  // stands.
  if (bitmap == nullptr || bitmap->GetFrames().size() < 2) return;
  Sprite::eTimer timer;
  timer.duration = bitmap->GetTotalDuration();
  const uint32_t bits = bitmap->GetFlags();
  // The bitmap's flags are translated one by one because the timer has its own set of constants.
  timer.mode = static_cast<uint8_t>(((bits & eBitmap::Reverse) ? Sprite::eTimer::Reverse : 0) |
                                    ((bits & eBitmap::Loop) ? Sprite::eTimer::Loop : 0) |
                                    ((bits & eBitmap::PingPong) ? Sprite::eTimer::PingPong : 0));
  Sprite::eTimerState state;
  state.start = referenceTime;
  state.flags = Sprite::eTimerState::Running | Sprite::eTimerState::Enabled;
  // The time has to be set before Evaluate, which takes no time argument.
  Sprite::SetAnimationTime(now);
  float phase = 0.0f;
  (void)timer.Evaluate(state, phase);
  const size_t index = bitmap->GetFrameAt(phase);
  // An index past the last frame also leaves the sprite's own frame in place.
  if (index < bitmap->GetFrames().size()) {
    rect = bitmap->GetFrames()[index].rect;
    hotSpot = bitmap->GetFrames()[index].axis;
  }
}

}  // namespace

// Decides whether fog hides the particle, and changes the particle on the way. With a known owner
// the owner's visibility fade decides, so the particle shows and hides with that actor; otherwise
// the fog at the particle's own position does.
bool eParticleManager::IsSeen(eParticle& particle) {
  if (!particle.Has(eParticle::FlagFogable)) return true;
  bool hidden = false;
  const bool owned =
      particle.ownerId != 0 && std::find(owners_.begin(), owners_.end(), particle.ownerId) != owners_.end();
  eActor* owner = owned ? View::SceneCalls().findActor(particle.ownerId) : nullptr;
  if (owner != nullptr) {
    hidden = View::ActorCalls().getVisibilityFade(owner) == 0.0f;
  } else {
    // The owner is no longer listed or no longer found, so its id is dropped and later frames go
    // by position alone. This also keeps a later actor with the same id from being taken for the
    // owner.
    particle.ownerId = 0;
    hidden = View::PerceptionCalls().isPointFogged(particle.position);
  }
  // Once seen, always seen.
  if (!hidden) particle.flags &= ~eParticle::FlagFogable;
  return !hidden;
}

// Writes one particle into the batch, choosing its colour, frame and placement. When Reserve
// refuses, the particle is left out of this frame and its state is untouched, so a point picks its
// colour at its first successful draw.
void eParticleManager::Append(eParticleBatch& batch, eParticle& particle, int32_t now) {
  if (!batch.Reserve()) return;
  if (particle.GetKind() == eParticle::KindPoint) {
    // The colour is chosen once and kept in the particle; a new draw each frame would make the
    // point flicker.
    if (!particle.Has(eParticle::FlagPhaseChosen)) {
      const std::vector<uint32_t>* colours = particle.generator ? &particle.generator->GetColors() : nullptr;
      uint32_t colour = 0xFFFFFFFF;
      if (colours != nullptr && !colours->empty()) {
        const eDrawRandomScope scope(drawRandom_);
        const auto index = static_cast<size_t>(static_cast<float>(colours->size()) * Core::RandomUnit());
        // With 4 colours and a draw of 0.6 the index is 2. The minimum guards the end of the table
        // should the product reach 4.
        colour = (*colours)[std::min(index, colours->size() - 1)];
      }
      particle.colour = colour;
      particle.flags |= eParticle::FlagPhaseChosen;
    }
    batch.AppendPoint(particle.position, particle.colour);
    return;
  }

  eSprite* sprite = SpriteOfParticle(particle);
  // Leaving after a successful Reserve costs no slot, because the count moves only in the append
  // methods.
  if (sprite == nullptr) return;
  // A group member is shown as if it started at this moment, whatever its start time; other
  // particles animate from their own start.
  const int32_t referenceTime = particle.Has(eParticle::FlagGroupMember) ? now : particle.startTime;
  Rect rect;
  tPoint2<int32_t> hot;
  SpriteFrameAt(*sprite, referenceTime, now, rect, hot);

  uint32_t colour = 0xFFFFFFFF;
  std::optional<Mat34> local;
  if (const Sprite::eFXAnimator* animator = sprite->GetAnimator()) {
    eRandom scratch;
    // Seeding with the particle's own seed each frame makes the animator draw the same random
    // values every time, so its random choices hold still between frames.
    scratch.SetSeed(static_cast<uint32_t>(particle.seed));
    const eDrawRandomScope scope(scratch);
    Sprite::eTimer timer = animator->timer;
    timer.duration = particle.animDuration;
    // The particle already holds its own duration, so the spread is cleared to keep the timer from
    // varying it again.
    timer.spread = 0;
    Sprite::eTimerState state;
    state.start = referenceTime;
    state.flags = Sprite::eTimerState::Running | Sprite::eTimerState::Enabled;
    Sprite::SetAnimationTime(now);
    (void)animator->Evaluate(local, colour, state, timer);
  }

  const Render::eMaterial* material = sprite->GetMaterial();
  const uint32_t blend = material != nullptr ? material->GetBlend() : 0;
  // For these blends the fade dims all four channels, for the others the alpha alone. White at a
  // fade of 0.5 becomes 0x7F7F7F7F here and 0x7FFFFFFF in the other branch.
  if (blend == Render::eMaterial::BlendAdd || blend == Render::eMaterial::BlendMod2x) {
    colour = (uint32_t{ScaleByte(colour >> 24, particle.edgeFade)} << 24) |
             (uint32_t{ScaleByte((colour >> 16) & 0xFF, particle.edgeFade)} << 16) |
             (uint32_t{ScaleByte((colour >> 8) & 0xFF, particle.edgeFade)} << 8) |
             uint32_t{ScaleByte(colour & 0xFF, particle.edgeFade)};
  } else {
    colour = (colour & 0x00FFFFFFu) | (uint32_t{ScaleByte(colour >> 24, particle.edgeFade)} << 24);
  }

  const float w = static_cast<float>(rect.right - rect.left);
  Mat34 placement = Mat34::Identity;
  // The first case that fits wins: a turned particle lies flat in the xy plane even if it is also
  // marked as trace or ground. Both flat cases are raised by 2 units.
  if (particle.angle != 0.0f) {
    const float c = std::cos(particle.angle);
    const float s = std::sin(particle.angle);
    placement.R0 = Vec3(c, s, 0.0f);
    placement.R1 = Vec3(-s, c, 0.0f);
    placement.T = Vec3(particle.position.x, particle.position.y, particle.position.z + 2.0f);
  } else if (particle.Has(eParticle::FlagTrace)) {
    Vec3 d = particle.velocity;
    const float squared = d.LengthSquared();
    // A particle almost at rest has no usable direction, and dividing by its length could fail, so
    // it points straight up. Otherwise the velocity is stretched to the frame's width: (0.3, 0,
    // 0.4) with width 10 becomes (6, 0, 8).
    if (squared <= 1e-10f) {
      d = Vec3(0.0f, 0.0f, w);
    } else {
      d.Scale(w / std::sqrt(squared));
    }
    sprite->MakeTraceMatrix(particle.position,
                            Vec3(particle.position.x + d.x, particle.position.y + d.y, particle.position.z + d.z),
                            placement);
  } else if (particle.Has(eParticle::FlagGround)) {
    placement.T = Vec3(particle.position.x, particle.position.y, particle.position.z + 2.0f);
  } else {
    // The remaining particles face the screen. The translation is set after the axes because the
    // assignment replaces the whole matrix.
    placement = eCamera::Perspective().GetScreenAxes();
    placement.T = particle.position;
  }

  batch.AppendSpriteQuad(sprite->GetSurface(), rect, hot, local ? &*local : nullptr, placement, colour);
}

eSprite* eParticleManager::SpriteOfParticle(const eParticle& particle) const {
  if (particle.GetKind() == eParticle::KindEffect) return particle.sprite.Get();
  // A sprite particle shows its visualiser's entry.
  if (!particle.visualizer || particle.spriteIndex < 0) return nullptr;
  // The index is checked against the table on both sides; -1, the value of a new record, gives no
  // sprite.
  const auto& entries = particle.visualizer->GetEntries();
  const auto index = static_cast<size_t>(particle.spriteIndex);
  return index < entries.size() ? entries[index].sprite.Get() : nullptr;
}

// Runs in two passes over one walk of the live list. Particles of unsorted layers are appended at
// once, while alpha-sorted ones are collected with a depth key and appended after sorting. Meshes
// are prepared before any append, and EndFrame comes after the last Submit.
void eParticleManager::Draw(Render::eContext& context) {
  for (auto& batch : batches_) batch->PrepareFrame();
  const int32_t now = Core::GetTime();
  sorted_.clear();
  // Starts above the highest possible key, 65535, so the first sorted particle sets it. With none,
  // the maximum stays below the minimum and the stripe factor is 0.
  int32_t minimum = 65536;
  int32_t maximum = 0;
  const eCamera& camera = eCamera::Perspective();
  const bool reflections = Render::VideoSettings().waterReflection == 2;

  for (eParticle* particle = newest_; particle != nullptr; particle = particle->next) {
    if (!particle->Has(eParticle::FlagVisible)) continue;
    // With reflections on, a particle outside the main view is still kept if the reflection camera
    // sees it.
    if (!InClipVolume(particle->position, camera) &&
        !(reflections && InClipVolume(particle->position, Render::WaterReflection::GetCamera()))) {
      continue;
    }
    if (!IsSeen(*particle)) continue;
    const uint32_t index = particle->GetBatch();
    // A particle with no batch chosen carries 0xFF, which is past the end of the list as long as
    // there are fewer than 256 batches.
    if (index >= batches_.size()) continue;
    eParticleBatch& batch = *batches_[index];
    // A batch index names a batch of the particle's kind, or nothing.
    if (batch.IsPointMode() != (particle->GetKind() == eParticle::KindPoint)) continue;
    if (batch.GetKey().layer == Render::LAYER_ALPHASORT) {
      Vec3 clip;
      ProjectPoint(clip, particle->position, camera.GetViewProjection());
      const float scaled = clip.z * 65535.0f;
      // A clip depth of 0.5 gives 32767. The clamp is needed because a particle kept for the
      // reflection can lie outside the main camera's depth range.
      const int32_t key = scaled > 0.0f ? static_cast<int32_t>(std::min(scaled, 65535.0f)) : 0;
      sorted_.emplace_back(key, particle);
      minimum = std::min(minimum, key);
      maximum = std::max(maximum, key);
    } else {
      Append(batch, *particle, now);
    }
  }
  // The sorted batches are still empty here, so this submits just the unsorted ones, ahead of the
  // sorted pass.
  for (auto& batch : batches_) batch->Submit(context);

  // The alpha-sorted pass: farther first, in depth stripes.
  std::stable_sort(sorted_.begin(), sorted_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  eParticleBatch* light = nullptr;
  eParticleBatch* alpha = nullptr;
  for (auto& batch : batches_) {
    if (batch->GetKey().layer != Render::LAYER_ALPHASORT) continue;
    if (batch->IsLight()) {
      if (light == nullptr) light = batch.get();
    } else if (alpha == nullptr) {
      alpha = batch.get();
    }
    if (light != nullptr && alpha != nullptr) break;
  }
  // For keys from 10000 to 22800 and a setting of 100 the factor is 1 / 128: key 22800 falls in
  // stripe 100, 22700 in stripe 99 and 10000 in stripe 0. Equal keys would divide by zero, so they
  // share stripe 0.
  const float factor = maximum > minimum
                           ? static_cast<float>(r_lightBlendStripe.GetInt()) / static_cast<float>(maximum - minimum)
                           : 0.0f;
  int32_t stripe = -1;
  for (const auto& [key, particle] : sorted_) {
    eParticleBatch& batch = *batches_[particle->GetBatch()];
    if (&batch != light && &batch != alpha) continue;
    const auto particleStripe = static_cast<int32_t>(factor * static_cast<float>(key - minimum));
    if (particleStripe != stripe) {
      // What is pending belongs to the previous stripe, so it is submitted before this particle is
      // appended. At the first particle both batches are empty and Submit does nothing.
      if (alpha != nullptr) alpha->Submit(context);
      if (light != nullptr) light->Submit(context);
      stripe = particleStripe;
    }
    Append(batch, *particle, now);
  }
  // Submits the last stripe, which no change of stripe follows.
  if (alpha != nullptr) alpha->Submit(context);
  if (light != nullptr) light->Submit(context);

  for (auto& batch : batches_) batch->EndFrame();
}

/*
 * Runs a pool of particles in three steps: the constructor loads the stage sprites and fills the
 * pool with dead records, Quant moves and respawns them, and Draw turns the visible ones into
 * quads. UpdateView comes first in each quant, because the spawn box, the wanted count and the
 * wobble it works out are what Spawn and Update use. A particle carries its stage, frame and batch
 * index packed in its flags, and AddQuad looks its sprite and batch up from them. Random draws go
 * through whichever generator is current, so the steps that draw put their own one in place first.
 */
#include "scene/environment/weather_visualizer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/random.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "math/mat34.h"
#include "render/camera.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/layer_registry.h"
#include "render/material/material.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "render/surface.h"
#include "scene/camera/clip_regions.h"
#include "scene/environment/environment_presets.h"
#include "scene/players.h"
#include "scene/scene_object.h"
#include "scene/services.h"
#include "scene/terrain/heightmap.h"
#include "scene/terrain/terrain_types.h"
#include "scene/terrain/territory.h"
#include "view/particle/particle_batch.h"
#include "view/shape_draw.h"

namespace Scene::Environment {

namespace {

Core::eConsoleVariable v_weather("v_weather", 0);

constexpr const char* kWeatherFxFolder = "/interface/scene/weather/";
constexpr const char* kWeatherFxTextures = "/texture/fx/";
// The stage sprites' load flags, and the material flag set on them.
constexpr uint32_t kStageSpriteFlags = 0x200000;
// At most this many particles are wanted, whatever the area.
constexpr int32_t kMaxTarget = static_cast<int32_t>(eVisualizer::kParticleCount);
// Particles per square world unit at density 1: one per square metre
// (20 units a metre) and 1000 a density unit.
constexpr float kParticlesPerArea = 0.00005f;

// The position in this table is the eStage value, since ReadEffect uses it as the index into
// stages_. Keep both in the same order.
constexpr const char* kStageNames[eVisualizer::StageCount] = {"air", "ground", "water"};

// The current generator pointed at another one while this lives.
class eWeatherRandomScope {
 public:
  explicit eWeatherRandomScope(eRandom& generator) : saved_(Core::g_CurrentRandom) {
    Core::g_CurrentRandom = &generator;
  }
  // Also runs when an exception leaves the scope, so the current generator cannot stay pointed at
  // a local one that is gone.
  ~eWeatherRandomScope() { Core::g_CurrentRandom = saved_; }
  eWeatherRandomScope(const eWeatherRandomScope&) = delete;
  eWeatherRandomScope& operator=(const eWeatherRandomScope&) = delete;

 private:
  // The generator to put back, not owned. Scopes may nest as long as they end in reverse order.
  eRandom* saved_;
};

bool HasMap() {
  const eTerritory* territory = GetCurrentTerritory();
  return territory && territory->GetHeightmap();
}

float WaterLevel() {
  const eTerritory* territory = GetCurrentTerritory();
  return territory ? territory->GetWaterLevel() : 0.0f;
}

// The ground as the weather sees it: the visibility system's coarse height
// grid, or the heightmap where that grid is not there (it answers below
// -1e37 off the grid or without one).
float CoarseGroundHeight(const Vec3& point) {
  ePerceptionCalls& perception = PerceptionCalls();
  if (perception.getCoarseHeight.IsBound()) {
    // An answer below the limit means no data at this point, and the heightmap is asked instead.
    const float height = perception.getCoarseHeight(point.x, point.y);
    if (height >= -1e37f) return height;
  }
  return GetTerrainHeight(point);
}

// The entry point of the segment from `a` to `b` into the clip-space box
// (-1, -1, 0.1)..(1, 1, 1), by the slab test; false when it misses.
bool EnterClipBox(const Vec3& a, const Vec3& b, Vec3& entry) {
  // Walks the segment by distance from a and narrows the range [enter, leave] one axis at a time.
  // From (0, 3, 0.5) to (0, -3, 0.5) the y slab is crossed at distances 2 and 4, so the entry is
  // (0, 1, 0.5). As enter starts at 0, a start inside the box is its own entry.
  Vec3 direction(b.x - a.x, b.y - a.y, b.z - a.z);
  const float length = direction.Length();
  // Written as a negated comparison so that a NaN length is turned away along with a zero one,
  // before the division.
  if (!(length > 0.0f)) return false;
  direction.Scale(1.0f / length);
  const float from[3] = {a.x, a.y, a.z};
  const float along[3] = {direction.x, direction.y, direction.z};
  const float low[3] = {-1.0f, -1.0f, 0.1f};
  const float high[3] = {1.0f, 1.0f, 1.0f};
  float enter = 0.0f;
  float leave = length;
  for (int axis = 0; axis < 3; ++axis) {
    // Nearly parallel to this pair of planes: dividing would give huge or undefined distances. The
    // segment then either lies between them all the way or misses the box.
    if (std::fabs(along[axis]) < 1e-12f) {
      if (from[axis] < low[axis] || from[axis] > high[axis]) return false;
      continue;
    }
    float t0 = (low[axis] - from[axis]) / along[axis];
    float t1 = (high[axis] - from[axis]) / along[axis];
    // Travelling towards the lower plane meets the high side first, so the two distances are put
    // in order.
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  entry = Vec3(a.x + direction.x * enter, a.y + direction.y * enter, a.z + direction.z * enter);
  return true;
}

// Both helpers use the current generator, so Spawn and Update must be called inside the scope that
// Quant opens.
float UnitDraw() { return Core::RandomUnit(); }
float SignedDraw() { return Core::RandomSigned(); }

}  // namespace

// --- Making ------------------------------------------------------------------------------------

eVisualizer::eVisualizer(const eWeatherParameters& set) : previousViewProjection_(Mat44::Identity) {
  density_ = set.density;
  // Each early return leaves particles_ empty, which makes HasParticles false and turns Quant and
  // Draw into no-ops.
  if (set.fx.empty()) return;
  const std::string& name = set.fx.str();
  const eResourceName file(std::string(kWeatherFxFolder) + name + ".fx");
  if (!IsPlainName(name) || !IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("Undefined weather fx '%s'") << name);
    return;
  }
  {
    // The stage sprites' textures are found in the effects' texture folder
    // too; a sprite with an animation draws its phase, from a scratch
    // generator so that no one's sequence moves.
    eRandom scratch;
    // Ends with the block, after the sprites are loaded.
    const eWeatherRandomScope scope(scratch);
    Bitmap::PushSearchPath(kWeatherFxTextures);
    // The search path is shared state, so it has to be popped on the failing way out as well as on
    // the normal one.
    try {
      eSDLReader reader(file, "weatherfx");
      ReadEffect(reader);
      reader.Close();
    } catch (...) {
      Bitmap::PopSearchPath();
      throw;
    }
    Bitmap::PopSearchPath();
  }
  // Filled once the effect has been read, with every record dead; Quant brings them to life.
  particles_.assign(kParticleCount, eParticle());
  Subscribe(eScene::kEventDeviceLost);
  Subscribe(eScene::kEventDeviceRestored);
  UpdateView();
  // Starting from the camera as it is now keeps the first quant from taking the camera's position
  // for a jump, unless it really moves that far in between.
  previousViewProjection_ = eCamera::Perspective().GetViewProjection();
  previousPosition_ = eCamera::Perspective().GetEye();
}

// Defined here because the header only forward-declares the batch and sprite types that the
// members have to destroy.
eVisualizer::~eVisualizer() = default;

// Reads the kind, then any number of stage blocks in any order. A stage the file leaves out keeps
// a null sprite, and a particle that reaches it is ended by AssignStageSprite.
void eVisualizer::ReadEffect(eSDLReader& reader) {
  const std::string kind = reader.GetIdent(true);
  if (kind == "rain") {
    kind_ = KindRain;
  } else if (kind == "snow") {
    kind_ = KindSnow;
  } else {
    ERROR_RAISE(eFormat("Unknown weather fx type : \"%1%\"") << kind);
  }
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "stage") ERROR_REPORT("unexpected token");
    const std::string stageName = reader.GetIdent(true);
    const auto* found = std::find_if(std::begin(kStageNames), std::end(kStageNames),
                                     [&](const char* known) { return stageName == known; });
    if (found == std::end(kStageNames)) ERROR_RAISE(eFormat("Unknown stage \"%1%\" in weather fx") << stageName);
    tRef<eSprite>& stage = stages_[static_cast<size_t>(found - std::begin(kStageNames))];
    // A filled slot means the file names the same stage twice, which is an error rather than an
    // override.
    if (stage) ERROR_RAISE(eFormat("Stage \"%1%\" already defined") << stageName);
    stage = eSprite::LoadFromSDL(reader, kStageSpriteFlags);
    if (::Render::eMaterial* material = stage->GetMaterial())
      material->flags |= ::Render::eMaterial::FlagSpriteModulation;
    reader.ExpectBlockEnd();
  }
}

int32_t eVisualizer::CountAlive() const {
  return static_cast<int32_t>(
      std::count_if(particles_.begin(), particles_.end(), [](const eParticle& p) { return p.IsAlive(); }));
}

// --- The quant ---------------------------------------------------------------------------------

void eVisualizer::Quant() {
  if (particles_.empty()) return;
  // The generator lives for one quant; its state is taken from randomState_ and stored back at the
  // end, so the sequence continues from quant to quant.
  eRandom own;
  own.SetSeed(randomState_);
  {
    const eWeatherRandomScope scope(own);
    UpdateView();
    const eCamera& camera = eCamera::Perspective();
    // Squares are compared to spare the root. A move of (3, 4, 0) gives exactly 25 and still
    // counts as a drift.
    const bool moved = Vec3::DistanceSquared(camera.GetEye(), previousPosition_) > kJumpDistance * kJumpDistance;
    int32_t wanted = targetCount_;
    for (eParticle& particle : particles_) {
      if (!particle.IsAlive()) continue;
      Update(particle, moved);
      // A particle that dies in this very Update is still counted, so its replacement usually
      // waits a quant. With 200 wanted and 200 alive, five deaths leave wanted at 0 and nothing
      // spawns; the next quant counts 195 and tries five.
      --wanted;
    }
    for (eParticle& particle : particles_) {
      if (particle.IsAlive()) continue;
      // Each try uses up one of the wanted, even when Spawn gives up and leaves the record dead.
      // Surplus particles are not killed when the target shrinks; they are just not replaced.
      if (--wanted < 0) break;
      Spawn(particle, !moved);
    }
    // Stored last, because Update needs the view of the previous quant to carry particles over a
    // jump.
    previousViewProjection_ = camera.GetViewProjection();
    previousPosition_ = camera.GetEye();
  }
  randomState_ = own.GetSeed();
}

void eVisualizer::UpdateView() {
  const eCamera& camera = eCamera::Perspective();
  const Mat44& inverse = camera.GetInverseViewProjection();
  bool first = true;
  // Takes the eight corners of the projected view volume back to the world and boxes them in, so
  // the box is usually larger than what is really seen.
  for (float depth : {0.0f, 1.0f}) {
    for (float y : {-1.0f, 1.0f}) {
      for (float x : {-1.0f, 1.0f}) {
        Vec3 corner;
        ProjectPoint(corner, Vec3(x, y, depth), inverse);
        if (first) {
          viewBox_ = Box3(corner, corner);
          first = false;
        } else {
          viewBox_.Extend(corner);
        }
      }
    }
  }
  if (HasMap()) {
    const eHeightmap* heightmap = GetCurrentTerritory()->GetHeightmap();
    // Nothing needs to spawn below the lowest ground, so the box is cut off there.
    viewBox_.min.z = std::max(viewBox_.min.z, heightmap->minHeight);
  }

  // The corners go round the picture, which makes 0 and 2 opposite ends of a diagonal; the area
  // sum below and the outline in DrawDebug both rely on this order.
  const Vec2 screenCorners[4] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
  for (size_t i = 0; i < 4; ++i) groundQuad_[i] = camera.Unproject(screenCorners[i], 0.0f);
  const Vec3& p0 = groundQuad_[0];
  const Vec3& p1 = groundQuad_[1];
  const Vec3& p2 = groundQuad_[2];
  const Vec3& p3 = groundQuad_[3];
  Vec3 a;
  Vec3 b;
  Vec3 cross;
  p0.Minus(a, p1);
  p2.Minus(b, p1);
  // The length of a cross product is twice the area of the triangle on one side of the diagonal,
  // hence the 0.5 on the sum. A square of 100 by 100 units gives 10000 twice and an area of 10000.
  const float half0 = cross.SetCross(a, b).Length();
  p0.Minus(a, p3);
  p2.Minus(b, p3);
  const float half1 = cross.SetCross(a, b).Length();
  const float area = (half0 + half1) * 0.5f;
  // An area of 4,000,000 at density 1 wants 200 particles. The value stays a double until it is
  // capped, because converting one too large for an int32_t is undefined.
  const double wanted = static_cast<double>(area) * kParticlesPerArea * density_;
  // A tall view reaches far: the count is capped (and a NaN area wants none).
  targetCount_ = wanted > 0.0 ? static_cast<int32_t>(std::min(wanted, static_cast<double>(kMaxTarget))) : 0;

  // With the clock in milliseconds, t grows by 1 every six seconds, so the sway repeats after
  // about 80 seconds in x and 55 in y. All falling particles share it, like a wind.
  const float t = static_cast<float>(Core::GetTime()) / 6000.0f;
  const float amplitude = kind_ == KindRain ? 4.0f : 1.2f;
  wobble_ = Vec3(std::sin(0.47f * t + 0.6283185575651906f) * amplitude, std::cos(0.69f * t) * amplitude, 0.0f);
}

void eVisualizer::Spawn(eParticle& particle, bool still) {
  // Dead until everything below has worked out, so an early return leaves a free record.
  particle.flags &= ~eParticle::FlagAlive;
  const Vec3 extent(viewBox_.max.x - viewBox_.min.x, viewBox_.max.y - viewBox_.min.y, viewBox_.max.z - viewBox_.min.z);
  Vec3 point;
  // With a steady camera particles start at the top of the box; after a jump they are spread
  // through its whole height, so that the new view is not empty at first.
  point.z = still ? viewBox_.max.z : UnitDraw() * extent.z + viewBox_.min.z;
  point.y = UnitDraw() * extent.y + viewBox_.min.y;
  point.x = UnitDraw() * extent.x + viewBox_.min.x;

  if (still) {
    // Straight down from the chosen point to where that line enters the
    // view: new drops appear at the top of the picture.
    const eCamera& camera = eCamera::Perspective();
    Vec3 top;
    Vec3 bottom;
    ProjectPoint(top, point, camera.GetViewProjection());
    ProjectPoint(bottom, Vec3(point.x, point.y, point.z - 1000.0f), camera.GetViewProjection());
    Vec3 entry;
    // The vertical line can miss the picture, since the box is wider than the view. The try is
    // then given up.
    if (!EnterClipBox(top, bottom, entry)) return;
    ProjectPoint(point, entry, camera.GetInverseViewProjection());
  }

  // The clamp works on a copy and only its answer counts: a point it reports is given up, not
  // moved to the clamped place.
  Vec3 clamped = point;
  if (Clippers().GetParams(GetCurrentPlayer().Get()).ClampPoint(clamped, 0.0f)) return;

  particle.position = point;
  particle.SetStage(StageAir);
  if (kind_ == KindSnow) {
    // With a signed draw from -1 to 1, snow falls 2 to 6 units a quant and drifts up to 4
    // sideways; rain below falls 8 to 20 and drifts up to 1.
    particle.velocity.z = -(SignedDraw() * 2.0f) - 4.0f;
    particle.velocity.y = SignedDraw() * 4.0f;
    particle.velocity.x = SignedDraw() * 4.0f;
  } else {
    particle.velocity.z = -(SignedDraw() * 6.0f) - 14.0f;
    particle.velocity.y = SignedDraw();
    particle.velocity.x = SignedDraw();
  }
  // Set before the sprite is assigned, because AssignStageSprite clears the flag again when the
  // air stage has no sprite.
  particle.flags |= eParticle::FlagAlive;
  AssignStageSprite(particle);
}

// Gives the particle the look of its current stage, so SetStage must come first. It runs at
// spawning and again at each change of stage, and restarts the age each time.
void eVisualizer::AssignStageSprite(eParticle& particle) {
  eSprite* sprite = stages_[particle.GetStage()].Get();
  if (!sprite) {
    // The effect has no sprite for this stage, so the particle ends here; without a ground stage,
    // for example, drops vanish on landing.
    particle.flags &= ~eParticle::FlagAlive;
    return;
  }
  particle.birth = Core::GetTime();
  particle.seed = Core::Random();
  const Sprite::eFXAnimator* animator = sprite->GetAnimator();
  // Without an animation the lifetime is 0, and Update's age check leaves the particle alone.
  particle.lifetime = animator ? animator->timer.duration : 0;

  const ::Render::eMaterial* material = sprite->GetMaterial();
  const eBitmap* bitmap = material ? material->texture.GetBitmap() : nullptr;
  const size_t frames = bitmap ? bitmap->GetFrames().size() : 0;
  const uint32_t frame = frames > 0 ? static_cast<uint32_t>(Core::Random() % frames) : 0;
  particle.flags = (particle.flags & ~eParticle::FrameMask) | ((frame << eParticle::FrameShift) & eParticle::FrameMask);

  const int32_t layer =
      (material && material->GetBlend() < 3) ? ::Render::LAYER_ENTITY_ALPHATEST : ::Render::LAYER_ALPHA;
  // Particles with the same sprite and layer share a batch. Batches are added but not removed
  // while the visualizer lives, so the index kept in the flags stays valid.
  size_t index = 0;
  for (; index < batches_.size(); ++index) {
    const eParticleBatch::eKey& key = batches_[index]->GetKey();
    if (key.sprite == sprite && key.layer == layer) break;
  }
  if (index == batches_.size()) {
    eParticleBatch::eKey key;
    key.sprite = sprite;
    key.layer = layer;
    batches_.push_back(std::make_unique<eParticleBatch>(key));
  }
  particle.flags = (particle.flags & ~eParticle::BatchMask) | (static_cast<uint32_t>(index) & eParticle::BatchMask);
}

void eVisualizer::Update(eParticle& particle, bool moved) {
  const int32_t now = Core::GetTime();
  // A lifetime of 1000 ends the particle at the first quant more than 1000 ms after its birth; at
  // exactly 1000 it still lives.
  if (particle.lifetime >= 1 && now - particle.birth > particle.lifetime) {
    particle.flags &= ~eParticle::FlagAlive;
    return;
  }
  const uint32_t stage = particle.GetStage();
  if (stage == StageAir) {
    // Only falling particles move; landed ones stay where they came down.
    particle.position.Add(wobble_).Add(particle.velocity);
    if (moved) {
      // Falling particles keep their place on screen (mirrored left to
      // right) when the camera jumps.
      const eCamera& camera = eCamera::Perspective();
      Vec3 screen;
      ProjectPoint(screen, particle.position, previousViewProjection_);
      screen.x = -screen.x;
      ProjectPoint(particle.position, screen, camera.GetInverseViewProjection());
    }
    // On average one quant in ten turns a flake's sideways drift round, which makes it flutter.
    // Rain stops at the kind test and takes no draw.
    if (kind_ == KindSnow && UnitDraw() < 0.1f) {
      particle.velocity.x = -particle.velocity.x;
      particle.velocity.y = -particle.velocity.y;
    }
  }
  // Without a map there is nothing to land on, and only the age check can end a particle.
  if (!HasMap()) return;
  uint32_t landed = StageGround;
  float ground = CoarseGroundHeight(particle.position);
  eTerrainKind kind;
  const uint8_t pp = GetTerrainPPAt(kind, particle.position).pp;
  const float water = WaterLevel();
  // The water replaces the ground as the surface once the particle is less than one unit above it.
  // With water at 10, a drop at 10.5 is near but not yet under; at 4 it lands and is set to 11.
  // There this test fails, so it rests without landing again.
  if ((pp == 3 || pp == 4 || pp == 5) && water + 1.0f > particle.position.z) {
    ground = water;
    landed = StageWater;
  }
  if (ground > particle.position.z) {
    particle.position.z = ground + 1.0f;
    // A particle pushed up again within the same stage keeps its age and frame; only a new stage
    // restarts them.
    if (landed != stage) {
      particle.SetStage(landed);
      AssignStageSprite(particle);
    }
  }
}

// --- Drawing -----------------------------------------------------------------------------------

void eVisualizer::Draw(::Render::eContext& context) {
  if (particles_.empty()) return;
  if (v_weather.GetInt() != 0) DrawDebug(context);
  // Every batch is prepared before the first quad is added, then all are submitted and closed
  // after the last one.
  for (const std::unique_ptr<eParticleBatch>& batch : batches_) batch->PrepareFrame();
  const Mat44& viewProjection = eCamera::Perspective().GetViewProjection();
  for (const eParticle& particle : particles_) {
    if (!particle.IsAlive() || particle.GetBatch() >= batches_.size()) continue;
    // A point behind the camera is off the picture whatever its x and y: a
    // perspective projection mirrors it (w below 0), any other puts it in
    // front of the near plane (depth below 0).
    const Vec3& p = particle.position;
    const float* m = viewProjection.m;
    // The sum is the point's w in clip space, worked out before ProjectPoint is called.
    if (p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15] <= 0.0f) continue;
    Vec3 screen;
    ProjectPoint(screen, p, viewProjection);
    if (screen.z < 0.0f) continue;
    // The margin of 0.1 keeps quads whose anchor is just outside but whose edge still shows: one
    // at 1.05 is drawn, one at 1.2 is skipped.
    if (screen.x < -1.1f || screen.x > 1.1f || screen.y < -1.1f || screen.y > 1.1f) continue;
    AddQuad(particle, *batches_[particle.GetBatch()]);
  }
  for (const std::unique_ptr<eParticleBatch>& batch : batches_) batch->Submit(context);
  for (const std::unique_ptr<eParticleBatch>& batch : batches_) batch->EndFrame();
}

void eVisualizer::AddQuad(const eParticle& particle, eParticleBatch& batch) {
  if (!batch.Reserve()) return;
  eSprite* sprite = stages_[particle.GetStage()].Get();
  if (!sprite) return;

  // The sprite's own frame serves as a fallback; the frame drawn for this particle replaces it
  // when the bitmap has one of that number.
  Rect rect = sprite->GetFrame().rect;
  tPoint2<int32_t> hot = sprite->GetFrame().origin;
  const ::Render::eMaterial* material = sprite->GetMaterial();
  const eBitmap* bitmap = material ? material->texture.GetBitmap() : nullptr;
  if (bitmap && particle.GetFrame() < bitmap->GetFrames().size()) {
    rect = bitmap->GetFrames()[particle.GetFrame()].rect;
    hot = bitmap->GetFrames()[particle.GetFrame()].axis;
  }

  uint32_t colour = 0xFFFFFFFF;
  std::optional<Mat34> local;
  if (const Sprite::eFXAnimator* animator = sprite->GetAnimator()) {
    // The animation replays from the particle's own seed.
    eRandom scratch;
    // The same seed every frame gives the same draws, so a particle's animation does not jump
    // between frames.
    scratch.SetSeed(particle.seed);
    const eWeatherRandomScope scope(scratch);
    // A copy, because the animator belongs to the sprite that all particles of this stage share.
    // The spread is dropped since the lifetime was taken from the duration alone.
    Sprite::eTimer timer = animator->timer;
    timer.spread = 0;
    Sprite::eTimerState state;
    state.start = particle.birth;
    state.flags = Sprite::eTimerState::Running | Sprite::eTimerState::Enabled;
    Sprite::SetAnimationTime(Core::GetTime());
    (void)animator->Evaluate(local, colour, state, timer);
  }

  // Landed particles keep these world axes; only falling ones are turned to suit the camera.
  Mat34 placement = Mat34::Identity;
  if (particle.GetStage() == StageAir) {
    if (kind_ == KindSnow) {
      placement = eCamera::Perspective().GetScreenAxes();
    } else {
      // A streak along the drop's fall, as long as the frame is high.
      Vec3 along = wobble_;
      along.Add(particle.velocity);
      // Wobble and velocity can cancel out, and a zero vector has no direction to scale, so the
      // streak then points straight down.
      if (along.LengthSquared() <= 1e-10f) along = Vec3(0.0f, 0.0f, -1.0f);
      along.ScaleToLength(1.0f);
      placement.R1 = along;
      placement.R0.SetCross(along, eCamera::Perspective().GetForward());
      // The cross product vanishes when the drop falls along the line of sight; any fixed width
      // axis will do then.
      if (placement.R0.LengthSquared() <= 1e-10f) placement.R0 = Vec3(1.0f, 0.0f, 0.0f);
      placement.R0.ScaleToLength(1.0f);
      placement.R2.SetCross(placement.R0, placement.R1);
    }
  }
  // Set after the axes, because the snow case replaces the whole matrix.
  placement.T = particle.position;

  batch.AppendSpriteQuad(sprite->GetSurface(), rect, hot, local ? &*local : nullptr, placement, colour);
}

void eVisualizer::DrawDebug(::Render::eContext& context) const {
  const Vec3& lo = viewBox_.min;
  const Vec3& hi = viewBox_.max;
  // Corners 0 to 3 go round the bottom and 4 to 7 lie above them, so each pass of the loop draws
  // one bottom edge, one top edge and one upright.
  const Vec3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                     {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  constexpr uint32_t kWhite = 0xFFFFFFFF;
  constexpr uint32_t kYellow = 0xFFFFFF00;
  for (int i = 0; i < 4; ++i) {
    ::Render::DrawLine(context, c[i], c[(i + 1) % 4], kWhite);
    ::Render::DrawLine(context, c[i + 4], c[(i + 1) % 4 + 4], kWhite);
    ::Render::DrawLine(context, c[i], c[i + 4], kWhite);
  }
  for (size_t i = 0; i < 4; ++i) ::Render::DrawLine(context, groundQuad_[i], groundQuad_[(i + 1) % 4], kYellow);
}

void eVisualizer::HandleEvent(eEvent& event) {
  switch (event.id) {
    case eScene::kEventDeviceLost:
      // Only the batches are touched by a lost device; the particles stay as they are and are
      // drawn again afterwards.
      for (const std::unique_ptr<eParticleBatch>& batch : batches_) batch->ReleaseMesh();
      break;
    case eScene::kEventDeviceRestored:
      for (const std::unique_ptr<eParticleBatch>& batch : batches_) batch->PrepareFrame();
      break;
    default:
      eEventable::HandleEvent(event);
      break;
  }
}

}  // namespace Scene::Environment

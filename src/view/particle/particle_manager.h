// The particle manager: owns every particle of the scene, whatever made it:
// the particle systems of particle views (points and sprites) and the
// lightweight effect particles that entities, interaction rules and weapons
// start by name (muzzle flashes, sparks, dust, fading marks). There is one
// per scene, reached through eParticleManager::Current(); the scene makes it
// (Create reads the effect list "/set/fxmanager.set"), calls Update once per
// quant and Draw once per frame, and saves and restores the live effect
// particles with its file.
//
// Records. Every particle is one eParticle of one program-wide pool: pages
// of 16384 records, a page added when the last is full, released records
// reused first through a free list; nothing is allocated per particle. At
// most 40000 live at once: the allocation past that evicts the newest
// particle, or, when that one belongs to a limited effect group, the oldest
// member of its group. The live list runs from the newest to the oldest.
//
// Effect groups. The effect list names effect groups, each with its effect
// types (entity descriptions whose first sprite view gives the sprite, one
// variant per texture-modifier tag of the description) and optional limits:
// a CountLimit caps the live members, a TimeLimit ends each member's life.
// Members never die on their own: the group lets its oldest member go for
// every death and every count overflow, and a released member plays one
// more period of its sprite's effect animator before it dies.
//
//   Group {FX "fx/dust"} {FX "fx/sparks"} {CountLimit 50} {TimeLimit 2.5}
//
// The per-quant step runs the particle views' per-quant registry (only here:
// nothing else flushes or runs it), then moves and ages every particle. The
// simulation's random draws happen only there and in Add; drawing leaves
// both program generators and the current pointer exactly as they were.
//
// Quant thread for everything but Draw, which runs in the render step of the
// same cooperative loop; nothing is locked.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/random.h"
#include "core/tag.h"
#include "io/resource.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "view/particle/particle.h"
#include "view/particle/particle_batch.h"
#include "view/particle/particle_visualizer.h"

class eActor;
class eSDLReader;
class eSDLWriter;
class eSprite;
class eView;

namespace Render {
class eContext;
}

namespace ParticleSystem {

// One effect of the effect list: an entity description's sprite, by
// texture-modifier tag (the first, with the empty tag, is the default).
struct eEffectType {
  std::string name;
  std::vector<std::pair<eTag, tRef<eSprite>>> variants;
  int32_t layer = 4;
  bool ground = false;
};

// A group of effect types sharing limits. Its members are chained through
// groupNext from the oldest to the newest.
struct eEffectGroup {
  eParticle* first = nullptr;
  eParticle* last = nullptr;
  int32_t count = 0;
  int32_t pendingRemovals = 0;
  int32_t countLimit = 0;  // 0: none
  int32_t timeLimit = 0;   // ms; 0: none

  bool IsLimited() const { return countLimit != 0 || timeLimit != 0; }
};

// The records of every manager: pages that live until the program ends.
class ePool {
 public:
  static constexpr int32_t kPageSize = 16384;

  static ePool& Get();

  // A fresh record (the values of a new eParticle).
  eParticle* Allocate();
  // Back to the free list, its references released.
  void Free(eParticle* particle);

  size_t GetPageCount() const { return pages_.size(); }
  size_t GetFreeCount() const { return free_.size(); }

 private:
  ePool();

  std::vector<std::unique_ptr<eParticle[]>> pages_;
  int32_t used_ = 0;  // records of the last page handed out at least once
  std::vector<eParticle*> free_;
};

}  // namespace ParticleSystem

class eParticleManager : public eResource, public ParticleSystem::eBatchFinder {
 public:
  // At most this many particles live at once.
  static constexpr int32_t kMaxLive = 40000;
  // The lifetime of particles that only their group ends.
  static constexpr int32_t kEndless = 2147483647;

  // A manager without effects (Create reads them): the point batch only.
  eParticleManager();
  // Frees every live particle.
  ~eParticleManager() override;
  eParticleManager(const eParticleManager&) = delete;
  eParticleManager& operator=(const eParticleManager&) = delete;

  // The scene's manager: made and given the effect list "/set/fxmanager.set".
  static tRef<eParticleManager> Create();

  // The scene's manager, or null when no scene has made one.
  static eParticleManager* Current();
  static void SetCurrent(eParticleManager* manager);

  // Systems with fewer particles than this (the console variable
  // "r_particleMinCount") keep all of them whatever the effect quality.
  static int32_t MinCount();

  // The effect list: "Group" blocks. A missing description or one without a
  // sprite view is a fatal error.
  void Read(int32_t phase, eSDLReader& reader) override;
  tRef<eResource> New() const override { return nullptr; }

  // Starts one effect particle of the named effect at the transform; an
  // effect the list does not name only warns.
  void Add(eActor* owner, const std::string& name, const Mat34& transform, bool fogable, bool visible);
  // Starts one particle of the view's particle system and returns it. The
  // fog-of-war switch must be on for the particle to be fogable.
  ParticleSystem::eParticle& AddSystemParticle(eActor* owner, eView* view, int32_t lifetime, const Vec3& position,
                                               const Vec3& velocity, float angle, bool fogable, bool visible);

  // The per-quant step.
  void Update();
  // Draws every visible particle through the batches (particle_drawing.cpp).
  void Draw(Render::eContext& context);

  // The live effect particles, newest first, as "Entity" blocks.
  void WriteParticles(eSDLWriter& writer) const;
  // "Entity" blocks of a saved scene into the pending list.
  void ReadParticles(eSDLReader& reader);
  // Starts the pending effect particles and empties the list.
  void RestoreLoaded();
  // Hides every visible effect particle the test answers true for.
  template <class Test>
  void HideEffects(Test&& test) {
    for (ParticleSystem::eParticle* particle = newest_; particle; particle = particle->next) {
      if (particle->GetKind() == ParticleSystem::eParticle::KindEffect &&
          particle->Has(ParticleSystem::eParticle::FlagVisible) && test(*particle)) {
        particle->flags &= ~ParticleSystem::eParticle::FlagVisible;
      }
    }
  }

  // The device is lost (event 103) or back (104).
  void ReleaseBatchMeshes();
  void RestoreBatchMeshes();

  // The batch of a key: the first with an equal key, else a new one.
  int32_t FindOrAddBatch(const eParticleBatch::eKey& key);
  // The visualiser's side: the sprite's key, with its layer replaced.
  int32_t GetBatchLayer(const eSprite& sprite) override;
  uint32_t FindOrAddBatch(const eSprite& sprite, int32_t layer) override;

  // --- Inspection ---------------------------------------------------------------------
  int32_t GetLiveCount() const { return liveCount_; }
  ParticleSystem::eParticle* GetNewest() const { return newest_; }
  const std::vector<ParticleSystem::eEffectType>& GetEffectTypes() const { return effectTypes_; }
  const std::deque<ParticleSystem::eEffectGroup>& GetGroups() const { return groups_; }
  const std::vector<std::unique_ptr<eParticleBatch>>& GetBatches() const { return batches_; }
  // The owners' identifiers, in the order they first owned a particle.
  const std::vector<int32_t>& GetOwners() const { return owners_; }
  size_t GetPendingCount() const { return pending_.size(); }

 private:
  struct ePendingEffect {
    std::string name;
    int32_t ownerId = 0;
    Vec3 position;
    float angle = 0.0f;
    bool fogable = false;
    bool visible = true;
  };

  void ReadGroup(eSDLReader& reader);
  void AddEffectType(const std::string& name, int32_t group);

  // A live record at the head of the list, evicting when the pool is full.
  ParticleSystem::eParticle* Allocate();
  void Free(ParticleSystem::eParticle* particle);
  void ReleaseOldestMember(ParticleSystem::eEffectGroup& group);
  void SetOwner(ParticleSystem::eParticle& particle, eActor* owner, bool fogable);
  // Runs the particle views registered for per-quant calls.
  void RunParticleViews();
  // Kind 1: the view's visualiser chooses the sprite for the new stage.
  void ChooseSprite(ParticleSystem::eParticle& particle);

  // Drawing (particle_drawing.cpp).
  bool IsSeen(ParticleSystem::eParticle& particle);
  eSprite* SpriteOfParticle(const ParticleSystem::eParticle& particle) const;
  void Append(eParticleBatch& batch, ParticleSystem::eParticle& particle, int32_t now);

  ParticleSystem::eParticle* newest_ = nullptr;
  ParticleSystem::eParticle* oldest_ = nullptr;
  int32_t liveCount_ = 0;
  std::vector<int32_t> owners_;
  std::vector<ParticleSystem::eEffectType> effectTypes_;
  std::deque<ParticleSystem::eEffectGroup> groups_;                           // particles point at their group
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> effectNames_;  // name: group, type
  std::vector<std::unique_ptr<eParticleBatch>> batches_;
  std::vector<ePendingEffect> pending_;
  // Point colours are picked while drawing: from this generator, so that
  // drawing never moves the simulation's.
  eRandom drawRandom_;
  // The alpha-sorted particles of a frame: depth key, particle.
  std::vector<std::pair<int32_t, ParticleSystem::eParticle*>> sorted_;
};

/*
 * Carries particles from their start to their release on one doubly linked live list, with records
 * taken from a shared pool. Add and AddSystemParticle take a record through Allocate and fill it;
 * Update walks the list, steps the movers, counts lifetimes down and frees the dead. A member of a
 * limited effect group also hangs in its group's chain, so Free and ReleaseOldestMember must keep
 * list, chain and counters in agreement. Current returns null until SetCurrent has been called.
 */
#include "view/particle/particle_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/quant_control.h"
#include "core/random.h"
#include "core/service.h"
#include "io/sdl_reader.h"
#include "render/sprite/sprite.h"
#include "view/particle/particle_generator.h"
#include "view/particle/particle_mover.h"
#include "view/particle/particle_sprite_phase.h"
#include "view/particle/particle_view.h"
#include "view/particle/particle_visualizer.h"
#include "view/services.h"
#include "view/view.h"

namespace {

// A plain pointer that holds no reference, which is why the destructor has to clear it.
eParticleManager* g_currentParticleManager = nullptr;

Core::eConsoleVariable r_particleMinCount("r_particleMinCount", 5);

using ParticleSystem::eEffectGroup;
using ParticleSystem::eParticle;

}  // namespace

namespace ParticleSystem {

ePool::ePool() { pages_.push_back(std::make_unique<eParticle[]>(kPageSize)); }

ePool& ePool::Get() {
  // Pages live until the program ends: particles of a manager destroyed
  // late still return to a pool that exists.
  static ePool* pool = new ePool;
  return *pool;
}

// Released records go out first, the latest released before the others. Otherwise the last page is
// used in order: after 16384 first-time allocations used_ equals kPageSize, and the next call adds
// a page and takes its record 0. Adding a page moves only the page pointers, so the addresses of
// records already handed out stay valid.
eParticle* ePool::Allocate() {
  if (!free_.empty()) {
    eParticle* particle = free_.back();
    free_.pop_back();
    return particle;
  }
  if (used_ == kPageSize) {
    pages_.push_back(std::make_unique<eParticle[]>(kPageSize));
    used_ = 0;
  }
  return &pages_.back()[static_cast<size_t>(used_++)];
}

// Resetting the record here is what lets Allocate hand it out again without clearing it.
void ePool::Free(eParticle* particle) {
  *particle = eParticle();
  free_.push_back(particle);
}

}  // namespace ParticleSystem

eParticleManager::eParticleManager() { batches_.push_back(eParticleBatch::MakePointBatch()); }

eParticleManager::~eParticleManager() {
  while (newest_ != nullptr) Free(newest_);
  // Another manager may have been made current in the meantime; its pointer must survive this
  // one's end.
  if (g_currentParticleManager == this) g_currentParticleManager = nullptr;
}

// The new manager is not made current here; that takes a separate SetCurrent.
tRef<eParticleManager> eParticleManager::Create() {
  tRef<eParticleManager> manager(new eParticleManager(), kAdoptRef);
  eSDLReader reader(eResourceName("/set/fxmanager.set"), "fxmanager");
  manager->Load(reader);
  return manager;
}

eParticleManager* eParticleManager::Current() { return g_currentParticleManager; }

void eParticleManager::SetCurrent(eParticleManager* manager) { g_currentParticleManager = manager; }

int32_t eParticleManager::MinCount() { return r_particleMinCount.GetInt(); }

// --- Records ------------------------------------------------------------------------

eParticle* eParticleManager::Allocate() {
  while (liveCount_ >= kMaxLive && newest_ != nullptr) {
    // The newest particle decides who goes: its group's oldest member, or
    // itself.
    eParticle* victim = newest_;
    // Releasing the oldest member first takes it off its chain and clears its group, so the Free
    // below has no chain to search. Its lifetime may be set anew by the release, but it is freed
    // at once all the same.
    if (victim->Has(eParticle::FlagGroupMember) && victim->group != nullptr) {
      eParticle* oldest = victim->group->first;
      ReleaseOldestMember(*victim->group);
      victim = oldest;
    }
    Free(victim);
  }
  eParticle* particle = ParticleSystem::ePool::Get().Allocate();
  particle->next = newest_;
  if (newest_ != nullptr) newest_->prev = particle;
  newest_ = particle;
  if (oldest_ == nullptr) oldest_ = particle;
  ++liveCount_;
  return particle;
}

// The particle must be in this manager's list. The pool call comes last because it wipes the
// record, and with it the links, the group and the generator reference that the steps before it
// read.
void eParticleManager::Free(eParticle* particle) {
  --liveCount_;
  if (particle->GetKind() != eParticle::KindEffect && particle->generator) particle->generator->OnParticleFreed();
  // A member freed with its group (the manager going) leaves it first.
  if (particle->Has(eParticle::FlagGroupMember) && particle->group != nullptr) {
    eEffectGroup& group = *particle->group;
    eParticle** link = &group.first;
    eParticle* before = nullptr;
    // The walk keeps the address of the link to change, so the first member needs no case of its
    // own. In a chain A, B, C, freeing C ends with before at B, which becomes the group's last
    // member.
    while (*link != nullptr && *link != particle) {
      before = *link;
      link = &(*link)->groupNext;
    }
    if (*link == particle) {
      *link = particle->groupNext;
      if (group.last == particle) group.last = before;
      --group.count;
    }
  }
  if (particle->prev != nullptr) {
    particle->prev->next = particle->next;
  } else {
    newest_ = particle->next;
  }
  if (particle->next != nullptr) {
    particle->next->prev = particle->prev;
  } else {
    oldest_ = particle->prev;
  }
  ParticleSystem::ePool::Get().Free(particle);
}

// Takes the group's first member off the chain but leaves it in the live list, where Update ages
// it like an ungrouped particle. An empty group is left as it is.
void eParticleManager::ReleaseOldestMember(eEffectGroup& group) {
  eParticle* particle = group.first;
  if (particle == nullptr) return;
  group.first = particle->groupNext;
  if (group.first == nullptr) group.last = nullptr;
  --group.count;
  particle->groupNext = nullptr;
  particle->group = nullptr;
  particle->flags &= ~eParticle::FlagGroupMember;
  particle->startTime = Core::GetTime();
  // One more animation, then it dies as an ungrouped particle.
  const Sprite::eFXAnimator* animator = particle->sprite ? particle->sprite->GetAnimator() : nullptr;
  // Without an animator the lifetime stays as it was, so a member let go because its time ran out
  // is freed by the next Update.
  if (animator != nullptr) {
    const int32_t period = ParticleSystem::DrawAnimatorPeriod(*animator);
    particle->animDuration = period;
    particle->lifetime = period;
  }
}

// Can only take FlagVisible away, so callers must set that flag before the call. A particle
// without an owner keeps its flags, and an owner's identifier enters owners_ once however many
// particles it has.
void eParticleManager::SetOwner(eParticle& particle, eActor* owner, bool fogable) {
  if (owner == nullptr) return;
  const int32_t id = View::ActorCalls().getId(owner);
  particle.ownerId = static_cast<int16_t>(id);
  if (fogable && View::ActorCalls().getVisibilityFade(owner) == 0.0f) particle.flags &= ~eParticle::FlagVisible;
  if (std::find(owners_.begin(), owners_.end(), id) == owners_.end()) owners_.push_back(id);
}

// --- Starting particles -------------------------------------------------------------------

void eParticleManager::Add(eActor* owner, const std::string& name, const Mat34& transform, bool fogable, bool visible) {
  eResourceName key(name);
  const auto found = effectNames_.find(key.str());
  if (found == effectNames_.end()) {
    ERROR_WARNING_FMT(eFormat("Entity \"%1%\" must be defined in fxmanager.set before add") << name);
    return;
  }
  eEffectGroup& group = groups_[static_cast<size_t>(found->second.first)];
  const int32_t typeIndex = found->second.second;
  const ParticleSystem::eEffectType& type = effectTypes_[static_cast<size_t>(typeIndex)];
  const bool limited = group.IsLimited();

  // The variant of the terrain under the effect, else the default.
  const Vec3& at = transform.T;
  // The first variant is the fallback, so a type must have at least one.
  eSprite* sprite = type.variants.front().second.Get();
  const eTag terrain = View::SceneCalls().getTerrainName(at.x, at.y);
  for (const auto& variant : type.variants) {
    if (variant.first == terrain) {
      sprite = variant.second.Get();
      break;
    }
  }

  eParticle* particle = Allocate();
  particle->position = at;
  // A ground effect ignores the height of the transform. On terrain kinds 3 to 5 it is raised to
  // the water level when the ground lies lower: ground at -2 and water at 0 give 0.
  if (type.ground) {
    particle->flags |= eParticle::FlagGround;
    particle->position.z = View::SceneCalls().getGroundHeight(at.x, at.y);
    const int32_t terrainKind = View::SceneCalls().getTerrainKind(at.x, at.y);
    if (terrainKind >= 3 && terrainKind <= 5) {
      particle->position.z = std::max(particle->position.z, View::SceneCalls().getWaterLevel());
    }
  }
  if (fogable && View::SceneCalls().isFogOfWarOn()) particle->flags |= eParticle::FlagFogable;
  // The heading of the transform's R0 in the XY plane: R0 = (0, 1, 0) gives about 1.571 radians.
  particle->angle = std::atan2(transform.R0.y, transform.R0.x);
  particle->velocity = Vec3::Zero;
  particle->spriteIndex = -1;
  particle->flags |= eParticle::FlagStopped | eParticle::KindEffect | eParticle::FlagVisible | eParticle::BatchMask;
  particle->sprite = tRef<eSprite>(sprite);
  if (limited) {
    particle->flags |= eParticle::FlagGroupMember;
    particle->lifetime = group.timeLimit != 0 ? group.timeLimit : kEndless;
  } else {
    particle->lifetime = kEndless;
  }
  // Taken after the ground step, because the haze factor is asked for the final position.
  particle->edgeFade = View::SceneCalls().getHazeFactor(particle->position);
  ParticleSystem::ChooseSpritePhase(*particle, *sprite);

  if (!visible) particle->flags &= ~eParticle::FlagVisible;
  SetOwner(*particle, owner, (particle->flags & eParticle::FlagFogable) != 0);
  particle->spriteIndex = typeIndex;

  // New members go to the end of the chain, which keeps it ordered from oldest to newest.
  if (limited) {
    particle->group = &group;
    if (group.last != nullptr) {
      group.last->groupNext = particle;
    } else {
      group.first = particle;
    }
    group.last = particle;
    ++group.count;
    // The newcomer is counted before the test, so it stays and the oldest goes. With a limit of
    // 50, the 51st member brings the count to 51 and the release brings it back to 50, while the
    // released particle plays on outside the group.
    if (group.countLimit != 0 && group.count > group.countLimit) ReleaseOldestMember(group);
  }

  eParticleBatch::eKey batchKey = eParticleBatch::MakeKey(sprite);
  // The effect type's layer replaces the one derived from the sprite, and must do so before the
  // batch is looked up.
  batchKey.layer = type.layer;
  particle->SetBatch(static_cast<uint32_t>(FindOrAddBatch(batchKey)));
}

eParticle& eParticleManager::AddSystemParticle(eActor* owner, eView* view, int32_t lifetime, const Vec3& position,
                                               const Vec3& velocity, float angle, bool fogable, bool visible) {
  eParticle* particle = Allocate();
  particle->position = position;
  particle->velocity = velocity;
  particle->angle = angle;
  particle->lifetime = lifetime;
  particle->spriteIndex = -1;
  // The particle view's parts, each referenced by the particle.
  if (const auto* system = dynamic_cast<const eParticleView*>(view)) {
    particle->mover = tRef<ParticleSystem::eMover>(system->GetMover());
    particle->generator = tRef<ParticleSystem::eGenerator>(system->GetGenerator());
    particle->visualizer = tRef<ParticleSystem::eVisualizer>(system->GetVisualizer());
  }
  // A view that is null, is no particle view or has no visualiser gives a point, drawn through
  // batch 0, which the constructor makes first. A sprite particle leaves here with every batch bit
  // set, as no sprite has been chosen for it yet.
  if (particle->visualizer) {
    particle->flags |= eParticle::KindSprite | eParticle::BatchMask;
  } else {
    particle->flags |= eParticle::KindPoint;
    particle->SetBatch(0);
  }
  if (fogable && View::SceneCalls().isFogOfWarOn()) particle->flags |= eParticle::FlagFogable;
  particle->edgeFade = View::SceneCalls().getHazeFactor(position);
  if (visible) particle->flags |= eParticle::FlagVisible;
  SetOwner(*particle, owner, (particle->flags & eParticle::FlagFogable) != 0);
  return *particle;
}

// --- The quant ------------------------------------------------------------------------------

void eParticleManager::RunParticleViews() {
  // Only here: views that register while the registry runs join at the
  // second flush and run from the next quant on.
  eQuantable<eParticleView>::Flush();
  eQuantable<eParticleView>::Run();
  eQuantable<eParticleView>::Flush();
}

void eParticleManager::ChooseSprite(eParticle& particle) {
  if (particle.visualizer) particle.visualizer->ChooseSprite(particle, *this);
}

int32_t eParticleManager::GetBatchLayer(const eSprite& sprite) { return eParticleBatch::MakeKey(&sprite).layer; }

uint32_t eParticleManager::FindOrAddBatch(const eSprite& sprite, int32_t layer) {
  eParticleBatch::eKey key = eParticleBatch::MakeKey(&sprite);
  key.layer = layer;
  return static_cast<uint32_t>(FindOrAddBatch(key));
}

// Particles started while the views run are already at the head of the list when the walk begins,
// so they are aged in this same call.
void eParticleManager::Update() {
  // Owners whose actor is gone.
  owners_.erase(std::remove_if(owners_.begin(), owners_.end(),
                               [](int32_t id) { return View::SceneCalls().findActor(id) == nullptr; }),
                owners_.end());
  RunParticleViews();
  const ParticleSystem::eQuantMotion quant = ParticleSystem::eQuantMotion::Now();
  const int32_t dt = quant.step;

  eParticle* particle = newest_;
  while (particle != nullptr) {
    // Read before anything else, since Free resets the record and its links.
    eParticle* next = particle->next;
    if (!particle->Has(eParticle::FlagStopped)) {
      // The first Update that meets a particle only marks it, so it is seen at its starting
      // position; movement begins with the second. Its lifetime runs from the first.
      if (!particle->Has(eParticle::FlagUpdated)) {
        particle->flags |= eParticle::FlagUpdated;
      } else if (particle->mover) {
        particle->mover->Step(*particle, quant);
      }
    }
    // No wrap below INT32_MIN for a particle long dead.
    particle->lifetime = particle->lifetime > INT32_MIN + dt ? particle->lifetime - dt : INT32_MIN;
    // With a step of 20, a lifetime of 30 falls to 10 and the particle lives, then to -10 and it
    // dies.
    bool dead = particle->lifetime <= 0;
    if (dead) particle->SetStage(eParticle::StageDying);
    if (particle->Has(eParticle::FlagStageChanged)) {
      particle->flags &= ~eParticle::FlagStageChanged;
      if (particle->GetKind() == eParticle::KindSprite) {
        ChooseSprite(*particle);
        // Tested again because the visualiser can change the lifetime when it chooses the sprite
        // for the new stage.
        dead = particle->lifetime <= 0;
      }
    }
    if (dead) {
      if (particle->Has(eParticle::FlagGroupMember) && particle->group != nullptr) {
        // Only counted here and settled after the walk. The list runs from newest to oldest, so a
        // member released now could still lie ahead and lose a step of its fresh lifetime in the
        // same call.
        ++particle->group->pendingRemovals;
      } else {
        Free(particle);
      }
    }
    particle = next;
  }

  for (eEffectGroup& group : groups_) {
    // Deaths are settled by number, not by particle: three deaths in one quant release the three
    // oldest members.
    for (; group.pendingRemovals > 0; --group.pendingRemovals) ReleaseOldestMember(group);
  }
}

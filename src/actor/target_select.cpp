#include "actor/target_select.h"

#include <string>
#include <utility>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/target_ammo.h"
#include "core/service.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "items/targets/target.h"
#include "items/weapons/aimer.h"
#include "items/weapons/weapon.h"
#include "scene/services.h"
#include "startup/services.h"

namespace Target {

namespace {

constexpr uint32_t kRecognised = 0x1;
constexpr uint32_t kPositionKnown = 0x10000000;
constexpr uint32_t kRankMask = 0xFF00;
constexpr int kRankShift = 8;
// A key that cannot be had: no weapon, or an aimer that cannot aim.
constexpr float kNoKey = 1e38f;

std::vector<std::unique_ptr<eTargetSelector>> g_selectors;

// The buffers of the runs that ended on this thread, ready for the next.
thread_local std::vector<std::unique_ptr<eSelectRun::eBuffers>> t_spare;

std::unique_ptr<eSelectRun::eBuffers> TakeBuffers() {
  if (t_spare.empty()) return std::make_unique<eSelectRun::eBuffers>();
  std::unique_ptr<eSelectRun::eBuffers> buffers = std::move(t_spare.back());
  t_spare.pop_back();
  return buffers;
}

const eTag& UnknownTag() {
  static const eTag tag("unknown");
  return tag;
}
const std::vector<eTag> kNoTags;

}  // namespace

// --- The run ---------------------------------------------------------------------------------

eSelectRun::eSelectRun(eActor& actor, const eTargetSelector& selector,
                       const std::vector<Actor::Sensor::eEntry*>& subjects, float range)
    : actor_(actor), buffers_(TakeBuffers()) {
  actor.GetPosition(position_);
  words_ = (static_cast<size_t>(selector.GetCacheBits()) + 63) / 64;
  const float range2 = range * range;
  bool near = false;
  for (const Actor::Sensor::eEntry* subject : subjects) {
    if (Vec3::DistanceSquared(position_, subject->point) < range2) {
      near = true;
      break;
    }
  }
  std::vector<eCandidate>& candidates = buffers_->candidates;
  candidates.clear();
  for (Actor::Sensor::eEntry* subject : subjects) {
    if (!near || Vec3::DistanceSquared(position_, subject->point) < range2)
      candidates.push_back({subject, {0.0f, 0.0f}});
  }
  buffers_->bits.assign(candidates.size() * 2 * words_, 0);
  std::vector<size_t>& pool = buffers_->pool;
  pool.clear();
  for (size_t i = 0; i < candidates.size(); ++i) pool.push_back(i);
}

eSelectRun::~eSelectRun() { t_spare.push_back(std::move(buffers_)); }

void eSelectRun::Store(size_t candidate, int32_t id, bool value) {
  const size_t word = static_cast<size_t>(id) / 64;
  const uint64_t bit = uint64_t{1} << (static_cast<uint32_t>(id) % 64);
  const size_t base = candidate * 2 * words_;
  if (value) buffers_->bits[base + word] |= bit;
  buffers_->bits[base + words_ + word] |= bit;
}

float eSelectRun::Key(size_t candidate, int32_t key) {
  if (IsEvaluated(candidate, key)) return buffers_->candidates[candidate].keys[key];
  ++evaluations_;
  // Computed before the slot is taken: the brain may select again, and
  // that run's buffers are its own.
  const float value = ComputeKey(candidate, key);
  buffers_->candidates[candidate].keys[key] = value;
  Store(candidate, key, false);
  return value;
}

float eSelectRun::ComputeKey(size_t candidate, int32_t key) const {
  const Actor::Sensor::eEntry& subject = Subject(candidate);
  if (key == eTargetSelector::KeyDistance) return Vec3::DistanceSquared(position_, subject.point);
  const Actor::eBrain* brain = actor_.GetBrain();
  Actor::eWeapon* weapon = brain ? brain->SelectWeapon(subject) : nullptr;
  Actor::Weapon::eAimer* aimer = weapon ? weapon->GetAimer() : nullptr;
  if (!aimer) return kNoKey;
  const float ms = aimer->EstimateAimTime(subject.point);
  return ms >= kNoKey ? kNoKey : ms / 1000.0f;
}

// --- Selection -----------------------------------------------------------------------------

const std::vector<std::unique_ptr<eTargetSelector>>& GetSelectors() { return g_selectors; }

void ClearSelection() {
  g_selectors.clear();
  ClearAmmoTable();
}

void LoadSelection() {
  ClearSelection();
  LoadAmmoTable();
  eSDLReader reader(eResourceName("/set/target/select.set"), "selectors");
  LoadSelectors(reader);
  reader.Close();
}

void LoadSelectors(eSDLReader& reader) {
  eTargetTermInterning interning;
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "selector") Error::Report("eTargetSelector", __LINE__, "unexpected token");
    auto selector = std::make_unique<eTargetSelector>();
    selector->Read(reader, interning);
    interning.Clear();
    reader.ExpectBlockEnd();
    g_selectors.push_back(std::move(selector));
  }
}

const eTargetSelector* FindSelector(const eActor& actor) {
  for (const std::unique_ptr<eTargetSelector>& selector : g_selectors) {
    if (selector->Applies(actor)) return selector.get();
  }
  return nullptr;
}

void Select(std::vector<Actor::Sensor::eEntry*>& list, eActor& actor) {
  const eTargetSelector* selector = FindSelector(actor);
  if (!selector) {
    list.clear();
    return;
  }
  const Actor::eBrain* brain = actor.GetBrain();
  const float range = brain ? brain->GetCachedAttackRange() : kNoKey;
  eSelectRun run(actor, *selector, list, range);
  selector->Run(run);
  const std::vector<size_t>& result = run.Result();
  list.clear();
  uint32_t rank = static_cast<uint32_t>(result.size());
  for (size_t candidate : result) {
    Actor::Sensor::eEntry& subject = run.Subject(candidate);
    subject.status = (subject.status & ~kRankMask) | ((rank & 0xFFu) << kRankShift);
    --rank;
    list.push_back(&subject);
  }
}

eClass GetClass(const Actor::Sensor::eEntry& subject) {
  if (subject.relation & kRecognised) {
    if (!subject.unit) return {};
    return {&subject.unit->GetTargetClass(), &subject.unit->GetTargetClassTags()};
  }
  if (subject.status & kPositionKnown) return {&UnknownTag(), &kNoTags};
  return {};
}

void GetClassText(std::string& text, const eActor& actor) {
  text += actor.GetTargetClass().GetText();
  const std::vector<eTag>& tags = actor.GetTargetClassTags();
  if (tags.empty()) return;
  text += " (";
  for (size_t i = 0; i < tags.size(); ++i) {
    if (i) text += ' ';
    text += tags[i].GetText();
  }
  text += ')';
}

}  // namespace Target

namespace {

// The mission data cycle's and the scene set-up's entries.
const Core::tBinding g_startupLoad(Startup::Ai().loadTargetSelection, &Target::LoadSelection);
const Core::tBinding g_startupClear(Startup::Ai().clearTargetSelection, &Target::ClearSelection);
const Core::tBinding g_sceneLoad(Scene::AiCalls().loadTargetSelection, &Target::LoadSelection);

}  // namespace

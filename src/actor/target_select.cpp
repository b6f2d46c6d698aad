/*
 * Narrows and orders an actor's sensed subjects with the first selector that applies to it. Select
 * builds a run over the list, lets the selector work on it, then writes the result back into the
 * same list and stores each rank in the subject's status. A run borrows its working buffers from a
 * per-thread store and returns them at its end, so runs can nest. Keys are computed on request and
 * cached with the candidate. The classes given out here also steer the ammunition table, which is
 * loaded and cleared together with the selectors.
 */
#include "actor/target_select.h"

#include <numeric>
#include <string>
#include <utility>

#include "actor/actor.h"
#include "actor/brain.h"
#include "actor/target_ammo.h"
#include "core/error.h"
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

// Moves a set out of the store, so a run started while another is active gets a different one.
// Reused sets hold old contents, which the constructor overwrites.
std::unique_ptr<eSelectRun::eBuffers> TakeBuffers() {
  if (t_spare.empty()) return std::make_unique<eSelectRun::eBuffers>();
  std::unique_ptr<eSelectRun::eBuffers> buffers = std::move(t_spare.back());
  t_spare.pop_back();
  return buffers;
}

// Lives as long as the program, so GetClass can hand out its address for subjects of unknown
// class.
const std::vector<eTag> kNoTags;

}  // namespace

// --- The run ---------------------------------------------------------------------------------

eSelectRun::eSelectRun(eActor& actor, const eTargetSelector& selector,
                       const std::vector<Actor::Sensor::eEntry*>& subjects, float range)
    : actor_(actor), buffers_(TakeBuffers()) {
  actor.GetPosition(position_);
  // Rounds up to words of 32 cache bits and leaves out the first, which the candidate itself
  // holds: 32 bits need no extra word, 40 need one. The count must be at least 1, as the unsigned
  // subtraction would wrap at 0.
  extraWords_ = (static_cast<size_t>(selector.GetCacheBits()) + 31) / 32 - 1;
  const float range2 = range * range;
  // If even one subject is in range, those out of range are dropped; if none is, all are kept.
  // With range 100, distances 80 and 150 leave only the first, while 120 and 150 both stay.
  bool near = false;
  for (const Actor::Sensor::eEntry* subject : subjects) {
    if (Vec3::DistanceSquared(position_, subject->point) < range2) {
      near = true;
      break;
    }
  }
  // The candidates with the distance key had already (bit 1 evaluated).
  const uint64_t distanceBit = uint64_t{1} << (2 * eTargetSelector::KeyDistance);
  std::vector<eCandidate>& candidates = buffers_->candidates;
  candidates.resize(subjects.size());
  size_t count = 0;
  for (Actor::Sensor::eEntry* subject : subjects) {
    const float distance = Vec3::DistanceSquared(position_, subject->point);
    if (!near || distance < range2) {
      candidates[count++] = {subject, {0.0f, distance}, distanceBit, subject->status, subject->relation};
    }
  }
  candidates.resize(count);
  std::vector<uint64_t>& bits = buffers_->bits;
  bits.assign(count * extraWords_, 0);
  std::vector<size_t>& pool = buffers_->pool;
  pool.resize(count);
  std::iota(pool.begin(), pool.end(), size_t{0});
  buffers_->held.assign(count, 0);
  // Taken only after the vectors have their final size, since resizing could move the storage.
  candidates_ = candidates.data();
  bits_ = bits.data();
  held_ = buffers_->held.data();
}

eSelectRun::~eSelectRun() { t_spare.push_back(std::move(buffers_)); }

float eSelectRun::ComputeKey(size_t candidate, int32_t key) {
  ++evaluations_;
  // The brain may select again: that run's buffers are its own, and this
  // run's are read again only once the answer is had.
  const Actor::Sensor::eEntry& subject = Subject(candidate);
  float value = kNoKey;
  if (key == eTargetSelector::KeyDistance) {
    value = Vec3::DistanceSquared(position_, subject.point);
  } else {
    const Actor::eBrain* brain = actor_.GetBrain();
    Actor::eWeapon* weapon = brain ? brain->SelectWeapon(subject) : nullptr;
    Actor::Weapon::eAimer* aimer = weapon ? weapon->GetAimer() : nullptr;
    const float ms = aimer ? aimer->EstimateAimTime(subject.point) : kNoKey;
    // An impossible aim stays at kNoKey: dividing it by 1000 would make it compare as better than
    // a missing weapon. An estimate of 1500 ms becomes 1.5.
    value = ms >= kNoKey ? kNoKey : ms / 1000.0f;
  }
  candidates_[candidate].keys[key] = value;
  Store(candidate, key, false);
  return value;
}

// --- Selection -----------------------------------------------------------------------------

const std::vector<std::unique_ptr<eTargetSelector>>& GetSelectors() { return g_selectors; }

// Destroys the selectors, so a pointer from FindSelector must not be kept across a reload.
void ClearSelection() {
  g_selectors.clear();
  ClearAmmoTable();
}

void LoadSelection() {
  // Has to come first: it empties the ammunition table too, and both loads below only append.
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
    // Emptied after each selector, so terms interned for one are not carried over to the next.
    interning.Clear();
    reader.ExpectBlockEnd();
    g_selectors.push_back(std::move(selector));
  }
}

// The first match in file order wins, so a specific selector must stand before a more general one.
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
  // Without a brain the range is kNoKey, whose square overflows to infinity in a float, so every
  // subject at a finite distance counts as in range.
  const float range = brain ? brain->GetCachedAttackRange() : kNoKey;
  eSelectRun run(actor, *selector, list, range);
  selector->Run(run);
  const std::vector<size_t>& result = run.Result();
  // The run holds its own copies of the subject pointers, which lets the list be overwritten while
  // results are read.
  list.resize(result.size());
  uint32_t rank = static_cast<uint32_t>(result.size());
  for (size_t i = 0; i < result.size(); ++i, --rank) {
    Actor::Sensor::eEntry& subject = run.Subject(result[i]);
    // The best subject gets the highest rank: three results receive 3, 2 and 1. The rank sits in
    // bits 8 to 15, a byte that counts up to 255, and the other status bits are kept.
    subject.status = (subject.status & ~kRankMask) | ((rank & 0xFFu) << kRankShift);
    list[i] = &subject;
  }
}

const eTag& UnknownClass() {
  static const eTag tag("unknown");
  return tag;
}

// Recognition decides first: a recognised entry without a unit has no class at all and does not
// fall back to "unknown". The pointers are borrowed from the unit, so the result should be used at
// once and not stored.
eClass GetClass(const Actor::Sensor::eEntry& subject) {
  if (subject.relation & kRecognised) {
    if (!subject.unit) return {};
    return {&subject.unit->GetTargetClass(), &subject.unit->GetTargetClassTags()};
  }
  if (subject.status & kPositionKnown) return {&UnknownClass(), &kNoTags};
  return {};
}

// Appends to what the text already holds, in the form "tank (heavy slow)", or just "tank" when
// there are no tags.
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

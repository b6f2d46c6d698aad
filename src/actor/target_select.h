// Target selection: which of the units an actor's sensor remembers it
// engages, in which order. The brains hand Target::Select the candidate
// records of an actor and get them back filtered and ordered by the first
// selector (target_selector.h) that applies to the actor; each chosen
// record's status word receives its rank (n for the first of n, down to 1)
// in bits 8-15.
//
// A selection is a run object (eSelectRun) of the call: the selecting
// actor, the candidates with their term caches and sort keys, the pool and
// the lists the groups fill. Its buffers are kept per thread and reused, so
// a selection allocates nothing once they have grown; a sort key may ask the
// brain for its weapon, which may select again: that nested run takes
// buffers of its own and never refills the lists its caller walks.
//
// The selectors and the ammunition table (target_ammo.h) live from
// Target::LoadSelection, at mission start and when the scene is set up, to
// the next one or Target::ClearSelection.
//
// Quant step (selection); loading on the main thread at mission start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actor/services.h"
#include "actor/target_selector.h"
#include "core/tag.h"
#include "math/vec3.h"

class eActor;
class eSDLReader;

namespace Target {

// The subject's target class: its class tag and tag list, or none.
struct eClass {
  const eTag* tag = nullptr;
  const std::vector<eTag>* tags = nullptr;
  explicit operator bool() const { return tag != nullptr; }
};

class eSelectRun {
 public:
  // One subject of the run with its cache and the cached sort keys. A
  // cache word holds 32 ids, two bits each side by side (the lower: the id
  // was evaluated, the higher: its answer), so that one load tells both and
  // one store writes both. The first word (ids 0 to 31: the keys' bits and
  // the first 30 terms) sits beside the candidate, the rest, for a selector
  // of more terms, in the run's further words.
  // The subject's status and relation words are copied in as the run
  // starts (a run changes neither; a nested run writes only ranks), so
  // that the terms that test their bits read the candidate's own line.
  struct eCandidate {
    Actor::Sensor::eEntry* subject = nullptr;
    float keys[2] = {0.0f, 0.0f};
    uint64_t cache = 0;
    uint32_t status = 0;
    uint32_t relation = 0;
  };
  // A candidate as a sort sees it: its criteria's answers (the first
  // criterion in the highest bit) and its key.
  struct eSortEntry {
    uint64_t criteria = 0;
    float key = 0.0f;
    uint32_t candidate = 0;
  };
  // The lists a run fills, kept per thread between runs.
  struct eBuffers {
    std::vector<eSortEntry> sorting;
    std::vector<eCandidate> candidates;
    std::vector<uint64_t> bits;
    std::vector<size_t> pool;
    std::vector<size_t> scratch;
    std::vector<size_t> result;
    // The candidates a rule still holds for, term after term, and a byte
    // per candidate set for those it held for in the end (cleared by
    // whoever reads it).
    std::vector<size_t> live;
    std::vector<uint8_t> held;
  };

  // The candidates, in list order, with empty caches sized for the
  // selector's ids: the subjects strictly closer to the actor than the
  // engagement range when at least one is, else all of them.
  eSelectRun(eActor& actor, const eTargetSelector& selector, const std::vector<Actor::Sensor::eEntry*>& subjects,
             float range);
  // The buffers go back to the thread's spares.
  ~eSelectRun();
  eSelectRun(const eSelectRun&) = delete;
  eSelectRun& operator=(const eSelectRun&) = delete;

  eActor& GetActor() const { return actor_; }
  const Vec3& GetActorPosition() const { return position_; }
  size_t Size() const { return buffers_->candidates.size(); }
  Actor::Sensor::eEntry& Subject(size_t candidate) const { return *candidates_[candidate].subject; }
  // The cache bit of the id: whether it was computed, and its answer.
  bool IsEvaluated(size_t candidate, int32_t id) const { return (Word(candidate, id) >> Shift(id)) & 1u; }
  uint32_t GetStatus(size_t candidate) const { return candidates_[candidate].status; }
  uint32_t GetRelation(size_t candidate) const { return candidates_[candidate].relation; }
  bool GetResult(size_t candidate, int32_t id) const { return (Word(candidate, id) >> Shift(id)) & 2u; }
  // Without a branch on the answer: answers are the data's, and a branch
  // on them is foreseen no better than a coin.
  void Store(size_t candidate, int32_t id, bool value) {
    Word(candidate, id) |= (uint64_t{1} | static_cast<uint64_t>(value) << 1) << Shift(id);
  }
  // The sort key (0 time to aim, 1 distance), computed once per candidate;
  // the distance is had with the engagement range's test.
  float Key(size_t candidate, int32_t key) {
    if (IsEvaluated(candidate, key)) return candidates_[candidate].keys[key];
    return ComputeKey(candidate, key);
  }

  // The candidates themselves, for the loops that test one term over
  // many of them.
  eCandidate* Candidates() { return candidates_; }
  // The distance key, had as the run starts.
  float Distance(size_t candidate) const { return candidates_[candidate].keys[eTargetSelector::KeyDistance]; }

  std::vector<size_t>& Pool() { return buffers_->pool; }
  std::vector<size_t>& Live() { return buffers_->live; }
  uint8_t* Held() { return held_; }
  std::vector<size_t>& Scratch() { return buffers_->scratch; }
  std::vector<size_t>& Result() { return buffers_->result; }
  std::vector<eSortEntry>& Sorting() { return buffers_->sorting; }

  // The term and key computations of the run so far.
  uint64_t GetEvaluations() const { return evaluations_; }
  void CountEvaluation() { ++evaluations_; }
  void CountEvaluations(uint64_t count) { evaluations_ += count; }

 private:
  // The cache word of the id and the place of its pair of bits.
  static uint32_t Shift(int32_t id) { return (static_cast<uint32_t>(id) % 32) * 2; }
  uint64_t& Word(size_t candidate, int32_t id) const {
    if (id < 32) return candidates_[candidate].cache;
    return bits_[candidate * extraWords_ + static_cast<size_t>(id / 32 - 1)];
  }
  float ComputeKey(size_t candidate, int32_t key);

  eActor& actor_;
  Vec3 position_;
  // The cache words past the first.
  size_t extraWords_ = 0;
  std::unique_ptr<eBuffers> buffers_;
  // The buffers' candidates and cache words, which the run does not
  // resize once made.
  eCandidate* candidates_ = nullptr;
  uint64_t* bits_ = nullptr;
  uint8_t* held_ = nullptr;
  uint64_t evaluations_ = 0;
};



// The selectors in file order.
const std::vector<std::unique_ptr<eTargetSelector>>& GetSelectors();
// Deletes every selector and empties the ammunition table.
void ClearSelection();
// ClearSelection, the ammunition table read, then "/set/target/select.set"
// (signature "selectors") read with LoadSelectors.
void LoadSelection();
// The body of a selectors file: `selector` blocks only, appended.
void LoadSelectors(eSDLReader& reader);

// The first selector, in file order, that applies to the actor, or null.
const eTargetSelector* FindSelector(const eActor& actor);
// Replaces the list by the selected subjects in order, ranked (see the
// file's comment); empty when no selector applies.
void Select(std::vector<Actor::Sensor::eEntry*>& list, eActor& actor);

// Recognised: its actor's class (none without an actor); not recognised
// with a known position: the default class "unknown"; else none.
eClass GetClass(const Actor::Sensor::eEntry& subject);
// The class tag of a subject that is not recognised.
const eTag& UnknownClass();
// Appends the actor's class tag and, with a tag list, " (tags)".
void GetClassText(std::string& text, const eActor& actor);

}  // namespace Target

// A term's answer through the candidate's cache: a term that tests one
// bit answers from the word here, where every filter and sort sees it
// (a switch over the kinds cost a jump that was seldom foreseen); the
// others are EvaluateOther's.
inline bool eTargetSelectTerm::Evaluate(const Target::eSelectRun& run, size_t candidate) const {
  if (!bitTest_) return EvaluateOther(run, candidate);
  const uint32_t word = inStatus_ ? run.GetStatus(candidate) : run.GetRelation(candidate);
  return ((word & mask_) != 0) == whenSet_;
}

inline bool eTargetSelectTerm::Holds(Target::eSelectRun& run, size_t candidate) const {
  if (run.IsEvaluated(candidate, id)) return run.GetResult(candidate, id);
  run.CountEvaluation();
  const bool truth = Evaluate(run, candidate) != negated;
  run.Store(candidate, id, truth);
  return truth;
}

inline bool AllHold(const eTargetSelectRule& rule, Target::eSelectRun& run, size_t candidate) {
  for (const eTargetSelectTerm& term : rule) {
    if (!term.Holds(run, candidate)) return false;
  }
  return true;
}

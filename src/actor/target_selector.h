// Target selectors: which of the units an actor's sensor remembers it picks,
// which it ignores and in which order, for one kind of actor. They are read
// once per mission from "/set/target/select.set" (signature "selectors"):
//
//   {selector {type "infantry"} {unit "tank" "cannon"}
//     {group {select {class "tank"} {not invisible}} {ignore {out_of_range}}
//            {sort {attacking} {threating}} {sort {in_range 50} distance}}
//     {group}}
//
// A selector applies to an actor by its type (the actor's `TargetSelector`)
// when it names no unit tags, else by the tags of the actor's entity and of
// its current weapon's stuff. Its groups run in order over the pool of
// candidates: a group takes what its select rules pick (every remaining
// candidate when it has none) after its ignore rules dropped theirs (lost to
// later groups too), and sorts what it took by its criteria, then by its key.
//
// Terms equal in kind, negation and arguments share one cache id within a
// selector (2 and up; 0 and 1 belong to the two sort keys), so each is
// evaluated at most once per candidate and run; a candidate's cache holds a
// pair of bits per id (evaluated, answer), sized to the selector's distinct
// terms.
//
// Quant step (selection); loading on the main thread at mission start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "core/tags.h"

class eActor;
class eSDLReader;

namespace Target {
class eSelectRun;
}

class eTargetSelectTerm {
 public:
  // The term names, in this order.
  enum eKind : int32_t {
    KindClass = 0,
    KindEntity = 1,
    KindWeapon = 2,
    KindAttacking = 3,
    KindThreating = 4,
    KindInvisible = 5,
    KindOutOfRange = 6,
    KindInIkRange = 7,
    KindInRange = 8,
  };
  static constexpr int32_t kKinds = 9;
  // The first id a term gets; 0 and 1 are the sort keys' bits.
  static constexpr int32_t kFirstId = 2;

  // The same term: kind, negation, tag, tag list (in order) and range.
  bool SameAs(const eTargetSelectTerm& other) const;
  // The answer before negation for the run's candidate (target_select.h).
  inline bool Evaluate(const Target::eSelectRun& run, size_t candidate) const;
  // That of `class`, `entity`, `weapon` and `in_range`.
  bool EvaluateOther(const Target::eSelectRun& run, size_t candidate) const;
  // The answer through the candidate's cache, evaluated once per run
  // (target_select.h).
  inline bool Holds(Target::eSelectRun& run, size_t candidate) const;
  // The candidates of `in` (`count` of them) it holds for, written in
  // order to `out` (which may be `in`), each answer had through the
  // cache as Holds has it; their number. Split: those it does not hold
  // for are written in order to `rest` too (which may be `in`, not `out`).
  template <bool kSplit>
  size_t Keep(Target::eSelectRun& run, const size_t* in, size_t count, size_t* out, size_t* rest) const;

  // The word tests the kinds that test one bit come to (set by Prepare):
  // the status word's bits or the relation word's, and the answer (before
  // negation) when one is set.
  void Prepare();
  bool IsBitTest() const { return bitTest_; }
  // Of a bit test: whether it tests the status word (else the relation
  // word), its mask, and whether it holds (after negation) when a bit of
  // the mask is set.
  bool TestsStatus() const { return inStatus_; }
  uint32_t GetMask() const { return mask_; }
  bool HoldsWhenSet() const { return whenSet_ != negated; }

  int32_t kind = KindClass;
  int32_t id = kFirstId;
  bool negated = false;
  eTag tag;            // `class` and `entity`
  eTags tags;          // `weapon`
  float range = 0.0f;  // `in_range`, world units

 private:
  bool bitTest_ = false;
  bool inStatus_ = false;
  bool whenSet_ = false;
  uint32_t mask_ = 0;
};

// A rule: terms that must all hold (an empty rule holds).
using eTargetSelectRule = std::vector<eTargetSelectTerm>;

// The terms read so far for the selector being read: an equal term takes
// the id of the earlier one.
class eTargetTermInterning {
 public:
  void Intern(eTargetSelectTerm& term);
  size_t Size() const { return terms_.size(); }
  void Clear() { terms_.clear(); }

 private:
  std::vector<eTargetSelectTerm> terms_;
};

// Every term of the rule holds, in order, stopping at the first that fails
// (target_select.h).
inline bool AllHold(const eTargetSelectRule& rule, Target::eSelectRun& run, size_t candidate);
// Clears the rule, then reads every following block as one term.
void LoadTermList(eSDLReader& reader, eTargetSelectRule& rule, eTargetTermInterning& interning);

class eTargetSelector {
 public:
  enum eSortKey : int32_t { KeyNone = -1, KeyTimeToAim = 0, KeyDistance = 1 };

  struct eSort {
    // Whether p goes before q: the first criterion that holds for one of
    // them and not for the other decides, then the key (smaller first).
    // Candidates that neither separates are equal: a strict weak ordering.
    bool Less(Target::eSelectRun& run, size_t p, size_t q) const;
    // Only with criteria or a key and at least two candidates (unstable).
    void Sort(Target::eSelectRun& run, std::vector<size_t>& list) const;
    bool IsEmpty() const { return criteria.empty() && key == KeyNone; }

    std::vector<eTargetSelectRule> criteria;
    int32_t key = KeyNone;
  };

  struct eGroup {
    // Moves what the group takes from the pool into the output (see the
    // file's comment); the pool keeps its order.
    void Filter(Target::eSelectRun& run, std::vector<size_t>& pool, std::vector<size_t>& out) const;

    std::vector<eTargetSelectRule> select;
    std::vector<eTargetSelectRule> ignore;
    eSort sort;
  };

  // Whether the selector is the actor's (see the file's comment).
  bool Applies(const eActor& actor) const;
  // Every group in order over the run's pool, each group's take sorted and
  // appended to the run's result.
  void Run(Target::eSelectRun& run) const;
  // One `selector` block's body.
  void Read(eSDLReader& reader, eTargetTermInterning& interning);

  // The ids in use: the distinct terms + the two sort keys.
  int32_t GetCacheBits() const { return cacheBits_; }
  const std::vector<std::unique_ptr<eGroup>>& GetGroups() const { return groups_; }
  const eTags& GetUnitTags() const { return unitTags_; }
  const eTags& GetWeaponTags() const { return weaponTags_; }
  const eTag& GetType() const { return type_; }

 private:
  void ReadGroup(eSDLReader& reader, eGroup& group, eTargetTermInterning& interning);
  void ReadSort(eSDLReader& reader, eSort& sort, eTargetTermInterning& interning);

  eTags unitTags_;
  eTags weaponTags_;
  eTag type_;
  std::vector<std::unique_ptr<eGroup>> groups_;
  int32_t cacheBits_ = eTargetSelectTerm::kFirstId;
};

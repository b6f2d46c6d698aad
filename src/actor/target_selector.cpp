#include "actor/target_selector.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "actor/actor.h"
#include "actor/services.h"
#include "actor/target_select.h"
#include "core/error.h"
#include "core/string_helpers.h"
#include "entity/game_entity/game_entity.h"
#include "io/sdl_reader.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/weapons/stuff_weapon.h"
#include "items/weapons/weapon.h"
#include "items/weapons/weaponry.h"

namespace {

constexpr const char* kSelectorSource = "eTargetSelector";
constexpr const char* kTermSource = "eTargetSelectTerm";

// The file's distances are in metres.
constexpr float kWorldScale = 20.0f;

constexpr uint32_t kRecognised = 0x1;
constexpr uint32_t kPositionKnown = 0x10000000;

const char* const kTermNames[eTargetSelectTerm::kKinds] = {
    "class", "entity", "weapon", "attacking", "threating", "invisible", "out_of_range", "in_ik_range", "in_range"};

eTag TermTag(std::string text) {
  Core::ToLower(text);
  return text.empty() ? eTag() : eTag(text);
}

int32_t TermKind(const std::string& name) {
  for (int32_t kind = 0; kind < eTargetSelectTerm::kKinds; ++kind) {
    if (name == kTermNames[kind]) return kind;
  }
  Error::Report(kTermSource, __LINE__, "Invalid term name");
}

// Whether the list holds every tag of the term's list.
bool HasAll(const std::vector<eTag>& list, const eTags& wanted) {
  for (const eTag& tag : wanted) {
    if (std::find(list.begin(), list.end(), tag) == list.end()) return false;
  }
  return true;
}

// Whether the subject's class (Target::GetClass) is the tag: a recognised
// subject's actor's, an unrecognised one's with a known position the
// unknown class.
bool IsOfClass(const Actor::Sensor::eEntry& subject, const eTag& tag, const eTag& unknown) {
  if (subject.relation & kRecognised) return subject.unit && subject.unit->GetTargetClass() == tag;
  return (subject.status & kPositionKnown) && unknown == tag;
}

bool EvaluateWeapon(const eTargetSelectTerm& term, const Actor::Sensor::eEntry& subject) {
  const Target::eClass record = Target::GetClass(subject);
  if (record && !record.tags->empty()) return HasAll(*record.tags, term.tags);
  const eStuff* stuff =
      (subject.relation & kRecognised) && subject.unit ? Inventory::GetRightHandStuff(subject.unit) : subject.weapon;
  return stuff && stuff->GetAllTags().ContainsAll(term.tags);
}

// The most terms a rule tested whole per candidate has.
constexpr size_t kMostBitTerms = 8;

// Whether every term of the rule tests one bit of the candidate's words with
// its cache bits in the first word, and the rule is no longer than that.
bool IsRuleOfBits(const eTargetSelectRule& rule) {
  if (rule.empty() || rule.size() > kMostBitTerms) return false;
  for (const eTargetSelectTerm& term : rule) {
    if (!term.IsBitTest() || term.id >= 32) return false;
  }
  return true;
}

// A rule of bit tests (IsRuleOfBits) tested whole per candidate in one walk:
// each term is evaluated, and written to the cache, only while the terms
// before it held, as term by term; the candidates it holds for go to `out`
// in order, the others (split) to `rest` (which may be `in`); their number.
template <bool kSplit>
size_t KeepByBits(const eTargetSelectRule& rule, Target::eSelectRun& run, const size_t* in, size_t count,
                  size_t* out, [[maybe_unused]] size_t* rest) {
  using eCandidate = Target::eSelectRun::eCandidate;
  struct eBit {
    const uint32_t eCandidate::*word;
    uint32_t mask;
    bool holdsWhenSet;
    uint32_t shift;
  };
  eBit bits[kMostBitTerms];
  const size_t terms = rule.size();
  for (size_t t = 0; t < terms; ++t) {
    const eTargetSelectTerm& term = rule[t];
    bits[t] = {term.TestsStatus() ? &eCandidate::status : &eCandidate::relation, term.GetMask(),
               term.HoldsWhenSet(), static_cast<uint32_t>(term.id) * 2};
  }
  eCandidate* candidates = run.Candidates();
  uint64_t fresh = 0;
  size_t kept = 0;
  [[maybe_unused]] size_t left = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t candidate = in[k];
    eCandidate& entry = candidates[candidate];
    uint64_t cache = entry.cache;
    uint64_t alive = 1;
    for (size_t t = 0; t < terms; ++t) {
      const eBit& bit = bits[t];
      const uint64_t holds = ((entry.*bit.word & bit.mask) != 0) == bit.holdsWhenSet;
      fresh += alive & (~cache >> bit.shift);
      cache |= (alive | (alive & holds) << 1) << bit.shift;
      alive &= holds;
    }
    entry.cache = cache;
    out[kept] = candidate;
    kept += alive;
    if constexpr (kSplit) {
      rest[left] = candidate;
      left += !alive;
    }
  }
  run.CountEvaluations(fresh);
  return kept;
}

// The candidates of the list the rule holds for, in list order, into the
// run's live list, each of them marked in the run's held bytes; their
// number. The rule is tested term by term over the candidates still in
// play (a rule of bit tests whole per candidate), so each candidate
// evaluates the terms that candidate by candidate it would: in order up to
// the first that fails.
size_t KeepHolding(const eTargetSelectRule& rule, Target::eSelectRun& run, const std::vector<size_t>& list) {
  std::vector<size_t>& live = run.Live();
  live.resize(list.size());
  size_t count = list.size();
  if (IsRuleOfBits(rule)) {
    count = KeepByBits<false>(rule, run, list.data(), count, live.data(), nullptr);
  } else {
    const size_t* in = list.data();
    for (const eTargetSelectTerm& term : rule) {
      count = term.Keep<false>(run, in, count, live.data(), nullptr);
      in = live.data();
      if (count == 0) break;
    }
    if (in != live.data()) std::copy(list.begin(), list.end(), live.begin());
  }
  uint8_t* held = run.Held();
  for (size_t i = 0; i < count; ++i) held[live[i]] = 1;
  return count;
}

// Whether the rule parts a list in one walk (PartRule).
bool PartsInOneWalk(const eTargetSelectRule& rule) { return rule.size() == 1 || IsRuleOfBits(rule); }

// The candidates of `in` the rule holds for to `out`, in order, the others
// back to `in`, in one walk (PartsInOneWalk); their number.
size_t PartRule(const eTargetSelectRule& rule, Target::eSelectRun& run, size_t* in, size_t count, size_t* out) {
  if (IsRuleOfBits(rule)) return KeepByBits<true>(rule, run, in, count, out, in);
  return rule[0].Keep<true>(run, in, count, out, in);
}

}  // namespace

// --- Terms ------------------------------------------------------------------------------

bool eTargetSelectTerm::SameAs(const eTargetSelectTerm& other) const {
  if (kind != other.kind || negated != other.negated || tag != other.tag || range != other.range) return false;
  if (tags.Size() != other.tags.Size()) return false;
  for (size_t i = 0; i < tags.Size(); ++i) {
    if (tags[i] != other.tags[i]) return false;
  }
  return true;
}

void eTargetSelectTerm::Prepare() {
  struct eBit {
    bool inStatus;
    uint32_t mask;
    bool holdsWhenSet;
  };
  eBit bit{};
  switch (kind) {
    case KindAttacking:
      bit = {false, 0x100, true};
      break;
    case KindThreating:
      bit = {false, 0x80, true};
      break;
    case KindInvisible:
      bit = {true, 0x20000000, false};
      break;
    case KindOutOfRange:
      bit = {true, 0x40000, false};
      break;
    case KindInIkRange:  // never holds: no bit is ever set
      bit = {true, 0, true};
      break;
    default:
      bitTest_ = false;
      return;
  }
  bitTest_ = true;
  inStatus_ = bit.inStatus;
  mask_ = bit.mask;
  whenSet_ = bit.holdsWhenSet;
}

bool eTargetSelectTerm::EvaluateOther(const Target::eSelectRun& run, size_t candidate) const {
  const Actor::Sensor::eEntry& subject = run.Subject(candidate);
  switch (kind) {
    case KindClass:
      return IsOfClass(subject, tag, Target::UnknownClass());
    case KindEntity:
      return (subject.relation & kRecognised) && subject.unit && subject.unit->GetDescName() == tag.GetText();
    case KindWeapon:
      return EvaluateWeapon(*this, subject);
    case KindInRange:
      return Vec3::DistanceSquared(run.GetActorPosition(), subject.point) < range * range;
    default:
      return false;
  }
}

void eTargetTermInterning::Intern(eTargetSelectTerm& term) {
  for (const eTargetSelectTerm& known : terms_) {
    if (known.SameAs(term)) {
      term.id = known.id;
      return;
    }
  }
  term.id = eTargetSelectTerm::kFirstId + static_cast<int32_t>(terms_.size());
  terms_.push_back(term);
}

void LoadTermList(eSDLReader& reader, eTargetSelectRule& rule, eTargetTermInterning& interning) {
  rule.clear();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    eTargetSelectTerm term;
    std::string name = reader.GetIdent(true);
    if (name == "not") {
      term.negated = true;
      name = reader.GetIdent(true);
    }
    term.kind = TermKind(name);
    switch (term.kind) {
      case eTargetSelectTerm::KindClass:
      case eTargetSelectTerm::KindEntity:
        term.tag = TermTag(reader.Peek(eSDLToken::String) ? reader.GetString() : reader.GetIdent());
        break;
      case eTargetSelectTerm::KindWeapon:
        if (reader.Peek(eSDLToken::String)) term.tags.FromString(reader.GetString(), ' ');
        break;
      case eTargetSelectTerm::KindInRange:
        term.range = reader.GetFloat() * kWorldScale;
        break;
      default:
        break;
    }
    reader.ExpectBlockEnd();
    term.Prepare();
    interning.Intern(term);
    rule.push_back(std::move(term));
  }
}

// One term over the candidates still in play: the loop is the term's, so
// what is the same for every candidate (the word tested, its mask, the
// cache bit) is had once, and the candidates it holds for are kept by an
// index that advances on the answer rather than by a branch on it (the
// answers are the data's). A term that tests one bit of the candidate's
// copied words gives the same answer each time, so its cache bits are
// written without being looked at first; it counts as evaluated only for
// candidates that had not evaluated it yet. A `class` term, which every
// selector of units by kind has, is tested inline.
template <bool kSplit>
size_t eTargetSelectTerm::Keep(Target::eSelectRun& run, const size_t* in, size_t count, size_t* out,
                               [[maybe_unused]] size_t* rest) const {
  size_t kept = 0;
  [[maybe_unused]] size_t left = 0;
  const auto keepBy = [&](auto evaluate) {
    for (size_t k = 0; k < count; ++k) {
      const size_t candidate = in[k];
      bool holds;
      if (run.IsEvaluated(candidate, id)) {
        holds = run.GetResult(candidate, id);
      } else {
        run.CountEvaluation();
        holds = evaluate(candidate) != negated;
        run.Store(candidate, id, holds);
      }
      out[kept] = candidate;
      kept += holds;
      if constexpr (kSplit) {
        rest[left] = candidate;
        left += !holds;
      }
    }
    return kept;
  };
  if (kind == KindClass) {
    const eTag& unknown = Target::UnknownClass();
    return keepBy([&](size_t candidate) { return IsOfClass(run.Subject(candidate), tag, unknown); });
  }
  if (!bitTest_ || id >= 32) return keepBy([&](size_t candidate) { return Evaluate(run, candidate); });
  using eCandidate = Target::eSelectRun::eCandidate;
  eCandidate* candidates = run.Candidates();
  const uint32_t eCandidate::*word = inStatus_ ? &eCandidate::status : &eCandidate::relation;
  const uint32_t mask = mask_;
  const bool holdsWhenSet = whenSet_ != negated;
  const uint32_t shift = static_cast<uint32_t>(id) * 2;
  uint64_t fresh = 0;
  for (size_t k = 0; k < count; ++k) {
    const size_t candidate = in[k];
    eCandidate& entry = candidates[candidate];
    const bool holds = ((entry.*word & mask) != 0) == holdsWhenSet;
    const uint64_t cache = entry.cache;
    fresh += (~cache >> shift) & 1u;
    entry.cache = cache | (uint64_t{1} | static_cast<uint64_t>(holds) << 1) << shift;
    out[kept] = candidate;
    kept += holds;
    if constexpr (kSplit) {
      rest[left] = candidate;
      left += !holds;
    }
  }
  run.CountEvaluations(fresh);
  return kept;
}

// --- Sorting and groups ---------------------------------------------------------------------

bool eTargetSelector::eSort::Less(Target::eSelectRun& run, size_t p, size_t q) const {
  for (const eTargetSelectRule& criterion : criteria) {
    const bool forQ = AllHold(criterion, run, q);
    const bool forP = AllHold(criterion, run, p);
    if (forP != forQ) return forP;
  }
  if (key == KeyNone) return false;
  return run.Key(p, key) < run.Key(q, key);
}

void eTargetSelector::eSort::Sort(Target::eSelectRun& run, std::vector<size_t>& list) const {
  if (IsEmpty() || list.size() < 2) return;
  if (criteria.size() > 64) {
    std::sort(list.begin(), list.end(), [&](size_t p, size_t q) { return Less(run, p, q); });
    return;
  }
  // Each candidate's criteria and key are had once (the caches would give
  // the same answers at every comparison) and the comparisons read them
  // from one small record: with the first criterion in the highest bit,
  // the first criterion that tells two candidates apart is their highest
  // differing bit, and the one for which it holds has the greater word.
  // The same ordering as Less, at the cost of a plain loop's sort.
  std::vector<Target::eSelectRun::eSortEntry>& entries = run.Sorting();
  entries.resize(list.size());
  // The distance is had already: the entries take it as they are made.
  if (key == KeyDistance) {
    for (size_t i = 0; i < list.size(); ++i) {
      entries[i] = {0, run.Distance(list[i]), static_cast<uint32_t>(list[i])};
    }
  } else {
    for (size_t i = 0; i < list.size(); ++i) entries[i] = {0, 0.0f, static_cast<uint32_t>(list[i])};
  }
  // Criterion by criterion over the list.
  uint8_t* held = run.Held();
  for (const eTargetSelectRule& criterion : criteria) {
    KeepHolding(criterion, run, list);
    for (size_t i = 0; i < list.size(); ++i) {
      const size_t candidate = list[i];
      entries[i].criteria = (entries[i].criteria << 1) | held[candidate];
      held[candidate] = 0;
    }
  }
  if (key == KeyTimeToAim) {
    for (Target::eSelectRun::eSortEntry& entry : entries) entry.key = run.Key(entry.candidate, key);
  }
  using eEntry = Target::eSelectRun::eSortEntry;
  // A sort of a key alone, or of criteria alone, compares only that: the
  // same order for fewer branches.
  if (criteria.empty()) {
    std::sort(entries.begin(), entries.end(), [](const eEntry& p, const eEntry& q) { return p.key < q.key; });
  } else if (key == KeyNone) {
    std::sort(entries.begin(), entries.end(),
              [](const eEntry& p, const eEntry& q) { return p.criteria > q.criteria; });
  } else {
    std::sort(entries.begin(), entries.end(), [](const eEntry& p, const eEntry& q) {
      if (p.criteria != q.criteria) return p.criteria > q.criteria;
      return p.key < q.key;
    });
  }
  for (size_t i = 0; i < entries.size(); ++i) list[i] = entries[i].candidate;
}

void eTargetSelector::eGroup::Filter(Target::eSelectRun& run, std::vector<size_t>& pool,
                                     std::vector<size_t>& out) const {
  const auto takeAll = [&] {
    out.insert(out.end(), pool.begin(), pool.end());
    pool.clear();
  };
  if (select.empty() && ignore.empty()) return takeAll();
  // The pool keeps those the rule did not hold for, in order.
  uint8_t* held = run.Held();
  const auto dropHolding = [&] {
    size_t kept = 0;
    for (size_t i = 0; i < pool.size(); ++i) {
      const size_t candidate = pool[i];
      const bool holds = held[candidate] != 0;
      held[candidate] = 0;
      pool[kept] = candidate;
      kept += !holds;
    }
    pool.resize(kept);
  };
  // A rule of one term or of bit tests, the common kinds, parts the pool
  // as it is tested.
  std::vector<size_t>& live = run.Live();
  for (const eTargetSelectRule& rule : ignore) {
    if (pool.empty()) return;
    if (PartsInOneWalk(rule)) {
      live.resize(pool.size());
      pool.resize(pool.size() - PartRule(rule, run, pool.data(), pool.size(), live.data()));
    } else if (KeepHolding(rule, run, pool) != 0) {
      dropHolding();
    }
  }
  if (select.empty()) return takeAll();
  for (const eTargetSelectRule& rule : select) {
    if (pool.empty()) return;
    if (PartsInOneWalk(rule)) {
      live.resize(pool.size());
      const size_t count = PartRule(rule, run, pool.data(), pool.size(), live.data());
      out.insert(out.end(), live.begin(), live.begin() + static_cast<std::ptrdiff_t>(count));
      pool.resize(pool.size() - count);
      continue;
    }
    const size_t count = KeepHolding(rule, run, pool);
    if (count == 0) continue;
    out.insert(out.end(), live.begin(), live.begin() + static_cast<std::ptrdiff_t>(count));
    dropHolding();
  }
}

// --- The selector -------------------------------------------------------------------------

bool eTargetSelector::Applies(const eActor& actor) const {
  if (unitTags_.IsEmpty()) return type_ == actor.GetTargetSelector();
  if (!actor.GetTags().ContainsAll(unitTags_)) return false;
  if (weaponTags_.IsEmpty()) return true;
  const Actor::eWeaponry* weaponry = actor.GetWeaponry();
  const Actor::eWeapon* weapon = weaponry ? weaponry->GetCurrentWeapon() : nullptr;
  return weapon && weapon->GetStuff() && weapon->GetStuff()->GetAllTags().ContainsAll(weaponTags_);
}

void eTargetSelector::Run(Target::eSelectRun& run) const {
  std::vector<size_t>& result = run.Result();
  std::vector<size_t>& scratch = run.Scratch();
  result.clear();
  for (const std::unique_ptr<eGroup>& group : groups_) {
    scratch.clear();
    group->Filter(run, run.Pool(), scratch);
    group->sort.Sort(run, scratch);
    result.insert(result.end(), scratch.begin(), scratch.end());
  }
}

void eTargetSelector::Read(eSDLReader& reader, eTargetTermInterning& interning) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "type") {
      type_ = TermTag(reader.GetString());
    } else if (name == "unit") {
      unitTags_.FromString(reader.GetString(), ' ');
      if (reader.Peek(eSDLToken::String)) weaponTags_.FromString(reader.GetString(), ' ');
    } else if (name == "group") {
      groups_.push_back(std::make_unique<eGroup>());
      ReadGroup(reader, *groups_.back(), interning);
    } else {
      Error::Report(kSelectorSource, __LINE__, "unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  cacheBits_ = eTargetSelectTerm::kFirstId + static_cast<int32_t>(interning.Size());
}

void eTargetSelector::ReadGroup(eSDLReader& reader, eGroup& group, eTargetTermInterning& interning) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string name = reader.GetIdent(true);
    if (name == "select") {
      group.select.emplace_back();
      LoadTermList(reader, group.select.back(), interning);
    } else if (name == "ignore") {
      group.ignore.emplace_back();
      LoadTermList(reader, group.ignore.back(), interning);
    } else if (name == "sort") {
      ReadSort(reader, group.sort, interning);
    } else {
      Error::Report(kSelectorSource, __LINE__, "unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eTargetSelector::ReadSort(eSDLReader& reader, eSort& sort, eTargetTermInterning& interning) {
  if (reader.Peek(eSDLToken::BlockStart)) {
    sort.criteria.emplace_back();
    LoadTermList(reader, sort.criteria.back(), interning);
  }
  if (reader.Peek(eSDLToken::Ident)) {
    const std::string key = reader.GetIdent(true);
    if (key == "time_to_aim") {
      sort.key = KeyTimeToAim;
    } else if (key == "distance") {
      sort.key = KeyDistance;
    } else {
      Error::Report(kTermSource, __LINE__, "Invalid term name");
    }
  }
}

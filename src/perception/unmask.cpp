/*
 * Reads profiles of unmasking rules from a script and turns a look at a unit into an amount of
 * unmask progress. Load opens the file and hands its reader to Read, which appends profiles to one
 * global list; ReadProfile fills each with rules, and ReadTerm builds a rule's condition as a tree
 * of terms. Later a caller gets a profile by index or name and asks its GetRate, which tests each
 * rule's term and adds up the rates of those that match. The list must be loaded before such
 * lookups, and the pointers they return last until Clear.
 */
#include "perception/unmask.h"

#include <cmath>
#include <utility>

#include "actor/actor.h"
#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"

namespace Actor::Unmask {

Core::eConsoleVariable g_revealTimeHuman("g_revealTimeHuman", 2.0f);
Core::eConsoleVariable g_revealTimeVehicle("g_revealTimeVehicle", 5.0f);

namespace {

constexpr const char* kUnmaskSource = "eActorUnmasking";
// Terms inside one another; deeper nesting is refused rather than read
// (and later destroyed) by ever deeper recursion.
constexpr int kMaxTermDepth = 64;
// World units per metre: a range of 5 in the file becomes 100 units.
constexpr float kMetre = 20.0f;
constexpr float kSecond = 1000.0f;
// km/h to world units per ms.
constexpr float kKmhToUnitsPerMs = 20000.0f / 3600000.0f;

enum eUnmaskKeyword : int32_t {
  kProfile = 235,
  kRule = 236,
  kTrue = 238,
  kAnd = 239,
  kOr = 240,
  kNot = 241,
  kSkin = 242,
  kItem = 243,
  kPose = 244,
  kExamine = 245,
  kSpeed = 246,
  kInstant = 249,
  kRange = 250,
  kTime = 251,
};

// Null before the keyword objects below are constructed with it, so it must stay a plain
// constant-initialised pointer declared ahead of them.
eSDLKeyword* g_unmaskKeywords = nullptr;
const eSDLKeyword g_kwProfile(g_unmaskKeywords, "Profile", kProfile);
const eSDLKeyword g_kwRule(g_unmaskKeywords, "Rule", kRule);
const eSDLKeyword g_kwTrue(g_unmaskKeywords, "True", kTrue);
const eSDLKeyword g_kwAnd(g_unmaskKeywords, "And", kAnd);
const eSDLKeyword g_kwOr(g_unmaskKeywords, "Or", kOr);
const eSDLKeyword g_kwNot(g_unmaskKeywords, "Not", kNot);
const eSDLKeyword g_kwSkin(g_unmaskKeywords, "Skin", kSkin);
const eSDLKeyword g_kwItem(g_unmaskKeywords, "Item", kItem);
const eSDLKeyword g_kwPose(g_unmaskKeywords, "Pose", kPose);
const eSDLKeyword g_kwExamine(g_unmaskKeywords, "Examine", kExamine);
const eSDLKeyword g_kwSpeed(g_unmaskKeywords, "Speed", kSpeed);
const eSDLKeyword g_kwInstant(g_unmaskKeywords, "Instant", kInstant);
const eSDLKeyword g_kwRange(g_unmaskKeywords, "Range", kRange);
const eSDLKeyword g_kwTime(g_unmaskKeywords, "Time", kTime);

// Built at the first call. The list holds pointers rather than profiles so that a profile keeps
// its address while the list grows.
std::vector<std::unique_ptr<Unmasking::eProfile>>& Profiles() {
  static std::vector<std::unique_ptr<Unmasking::eProfile>> profiles;
  return profiles;
}

template <class Term>
std::unique_ptr<eTerm> TagsTerm(const std::string& names) {
  auto term = std::make_unique<Term>();
  term->tags.FromString(names, ' ');
  return term;
}

// Declared ahead because ReadTermAt and ReadChildren call each other.
std::unique_ptr<eTerm> ReadTermAt(eSDLReader& reader, int depth);

// Takes child blocks in file order until no further block opens; the group's own closing brace is
// left for ReadTermAt. Each child is one level deeper, which is what makes the depth limit work.
void ReadChildren(eSDLReader& reader, eMultiTerm& multi, int depth) {
  while (reader.Peek(eSDLToken::BlockStart)) multi.terms.push_back(ReadTermAt(reader, depth + 1));
}

std::unique_ptr<eTerm> ReadTermAt(eSDLReader& reader, int depth) {
  // The root term has depth 0, so 64 levels are accepted and a block at depth 64 is refused before
  // its brace is consumed.
  if (depth >= kMaxTermDepth) {
    Error::Raise(kUnmaskSource, __LINE__, eFormat("Unmasking terms nested deeper than %1%") << kMaxTermDepth);
  }
  reader.ExpectBlockStart();
  int32_t keyword = reader.GetKeywordId();
  bool negate = false;
  // `Not` is a prefix inside the term's own block, not a block around another term. It only sets a
  // flag, which Matches applies, so the Test functions never deal with it.
  if (keyword == kNot) {
    negate = true;
    keyword = reader.GetKeywordId();
  }
  std::unique_ptr<eTerm> term;
  switch (keyword) {
    case kTrue:
      term = std::make_unique<eTrueTerm>();
      break;
    case kAnd: {
      auto all = std::make_unique<eAndTerm>();
      ReadChildren(reader, *all, depth);
      term = std::move(all);
      break;
    }
    case kOr: {
      auto any = std::make_unique<eOrTerm>();
      ReadChildren(reader, *any, depth);
      term = std::move(any);
      break;
    }
    case kSkin:
      term = TagsTerm<eSkinTerm>(reader.GetString());
      break;
    case kItem:
      term = TagsTerm<eItemTerm>(reader.GetString());
      break;
    case kPose:
      term = TagsTerm<ePoseTerm>(reader.GetString());
      break;
    case kExamine:
      // The tags are optional here, so the reader peeks first; otherwise the closing brace would
      // be read as the string.
      term = TagsTerm<eExamineTerm>(reader.Peek(eSDLToken::String) ? reader.GetString() : std::string());
      break;
    case kSpeed: {
      auto speed = std::make_unique<eSpeedTerm>();
      // 18 km/h becomes 0.1 world units per ms.
      speed->speed = reader.GetFloat() * kKmhToUnitsPerMs;
      term = std::move(speed);
      break;
    }
    default:
      Error::Report(kUnmaskSource, __LINE__, "unexpected token");
  }
  term->negate = negate;
  reader.ExpectBlockEnd();
  return term;
}

// Reads the inside of one parameter block. A parameter the file leaves out keeps the default in
// eRule, and a repeated one overwrites the earlier value. Near values come before far ones in the
// file.
void ReadRuleParameter(eSDLReader& reader, eRule& rule) {
  switch (reader.GetKeywordId()) {
    case kInstant:
      rule.instantRange = reader.GetFloat() * kMetre;
      break;
    case kRange:
      rule.rangeNear = reader.GetFloat() * kMetre;
      rule.rangeFar = reader.GetFloat() * kMetre;
      break;
    case kTime:
      rule.timeNear = reader.GetFloat() * kSecond;
      rule.timeFar = reader.GetFloat() * kSecond;
      break;
    default:
      Error::Report(kUnmaskSource, __LINE__, "unexpected token");
  }
}

void ReadProfile(eSDLReader& reader, Unmasking::eProfile& profile) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetKeywordId() != kRule) Error::Report(kUnmaskSource, __LINE__, "unexpected token");
    // The reference holds only until the next emplace_back, which may move the rules; it must not
    // be kept beyond this pass of the loop.
    eRule& rule = profile.rules.emplace_back();
    rule.term = ReadTerm(reader);
    // The term is required and comes first; any number of parameter blocks may follow, in any
    // order.
    while (reader.Peek(eSDLToken::BlockStart)) {
      reader.ExpectBlockStart();
      ReadRuleParameter(reader, rule);
      reader.ExpectBlockEnd();
    }
    reader.ExpectBlockEnd();
  }
}

// A time of 0 or less unmasks at once at that distance.
float RateOver(float elapsedMs, float time) { return time > 0.0f ? elapsedMs * 100.0f / time : 100.0f; }

}  // namespace

float eRule::GetRate(const Vec3& observer, const Vec3& lastKnown, float elapsedMs) const {
  const float d = std::sqrt(Vec3::DistanceSquared(lastKnown, observer));
  // Tested before the far range, so an instant range larger than rangeFar still unmasks. The
  // default of 0 never applies, since no distance is below it.
  if (instantRange > d) return 100.0f;
  if (d > rangeFar) return 0.0f;
  // With the default rule, 100 ms and a distance of 60, the near rate is 10 and the far rate 2.
  // The distance is 40 of the 80 units past the near range, so the result is 10 + 40 * (2 - 10) /
  // 80 = 6.
  const float nearRate = RateOver(elapsedMs, timeNear);
  const float farRate = RateOver(elapsedMs, timeFar);
  if (d <= rangeNear) return nearRate;
  // Here rangeNear < d < rangeFar, so the span is never 0.
  if (d < rangeFar) return nearRate + (d - rangeNear) * (farRate - nearRate) / (rangeFar - rangeNear);
  // Only a distance of exactly rangeFar gets here.
  return farRate;
}

std::unique_ptr<eTerm> ReadTerm(eSDLReader& reader) { return ReadTermAt(reader, 0); }

void Read(eSDLReader& reader) {
  std::vector<std::unique_ptr<Unmasking::eProfile>>& profiles = Profiles();
  // The keywords apply while the profiles are read; the pop at the end must match this push.
  reader.PushKeywordList(g_unmaskKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetKeywordId() != kProfile) Error::Report(kUnmaskSource, __LINE__, "unexpected token");
    Unmasking::eProfile& profile = *profiles.emplace_back(std::make_unique<Unmasking::eProfile>());
    profile.name = reader.GetString();
    ReadProfile(reader, profile);
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

// A second call without Clear in between doubles the profiles; FindProfile then still answers with
// those of the first load.
void Load() {
  eSDLReader reader(eResourceName("/set/unmasking.set"), "unmasking");
  Read(reader);
  reader.Close();
}

void Clear() { Profiles().clear(); }

int32_t GetProfileCount() { return static_cast<int32_t>(Profiles().size()); }

Unmasking::eProfile* GetProfile(int32_t index) {
  const std::vector<std::unique_ptr<Unmasking::eProfile>>& profiles = Profiles();
  return index >= 0 && static_cast<size_t>(index) < profiles.size() ? profiles[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

Unmasking::eProfile* FindProfile(const std::string& name) {
  for (const std::unique_ptr<Unmasking::eProfile>& profile : Profiles()) {
    if (profile->name == name) return profile.get();
  }
  return nullptr;
}

}  // namespace Actor::Unmask

namespace Unmasking {

float eProfile::GetRate(const eActor& observer, const eActor& unit, const Vec3& lastKnown, float elapsedMs) const {
  float rate = 0.0f;
  for (const Actor::Unmask::eRule& rule : rules) {
    if (rule.term && rule.term->Matches(observer, unit)) rate += rule.GetRate(observer.GetPosition(), lastKnown, elapsedMs);
  }
  return rate;
}

}  // namespace Unmasking

// The unmasking rules: how an observer sees through a unit that wears the
// colours of another side. "/set/unmasking.set" names profiles; a profile is
// a list of rules, each a condition on the observed unit (its skin, the items
// it shows, its pose, its speed, whether it is being examined) with a rate
// that falls off with the distance between observer and unit. At every look
// of a sensor the rate of every matching rule of its profile is added to the
// unit's unmask progress; at 100 the unit is unmasked for that observer.
//
// The profiles are one global list, filled when a scene's world is set up
// and emptied when the scene is destroyed; they are immutable in between.
// Units in memory: world units, milliseconds, world units per millisecond.
// Quant thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/tags.h"
#include "math/vec3.h"

class eActor;
class eSDLReader;

namespace Actor::Unmask {

// A condition on the observed unit.
class eTerm {
 public:
  virtual ~eTerm() = default;
  // The unit is the observed unit's actor.
  virtual bool Test(const eActor& observer, const eActor& unit) const = 0;
  // Test, inverted when the term was written with `Not`.
  bool Matches(const eActor& observer, const eActor& unit) const { return Test(observer, unit) != negate; }

  bool negate = false;
};

class eTrueTerm : public eTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
};

// The unit moves faster than the speed.
class eSpeedTerm : public eTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
  float speed = 0.0f;  // world units per ms
};

// A term over a list of tags.
class eTagsTerm : public eTerm {
 public:
  eTags tags;
};

// A human whose skin's description holds the tags.
class eSkinTerm : public eTagsTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
};

// An item of the main inventory box with the tags that is held or shown on
// the unit.
class eItemTerm : public eTagsTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
};

// The unit's current animation state holds the tags.
class ePoseTerm : public eTagsTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
};

// The unit takes part in an examination whose other party holds the tags
// (any party when there are none).
class eExamineTerm : public eTagsTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
};

class eMultiTerm : public eTerm {
 public:
  std::vector<std::unique_ptr<eTerm>> terms;
};

// Every child matches (none: true).
class eAndTerm : public eMultiTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
};

// Some child matches (none: false).
class eOrTerm : public eMultiTerm {
 public:
  bool Test(const eActor& observer, const eActor& unit) const override;
};

struct eRule {
  std::unique_ptr<eTerm> term;
  float timeNear = 1000.0f;  // ms to unmask at or inside rangeNear
  float timeFar = 5000.0f;   // ms to unmask at rangeFar
  float rangeNear = 20.0f;
  float rangeFar = 100.0f;  // beyond it the rule adds nothing
  float instantRange = 0.0f;  // strictly inside it the rule unmasks at once

  // The progress the rule gives for the elapsed time at the distance
  // between the observer and the unit's last known position: 100 strictly
  // inside the instant range, nothing beyond the far range, the near time's
  // rate up to the near range and between the two ranges the rates
  // interpolated.
  float GetRate(const Vec3& observer, const Vec3& lastKnown, float elapsedMs) const;
};

}  // namespace Actor::Unmask

namespace Unmasking {

// A named profile: its rules in file order.
class eProfile {
 public:
  std::string name;
  std::vector<Actor::Unmask::eRule> rules;

  // The sum of the rates of every rule whose term matches the unit, seen at
  // its last known position; 0 without rules.
  float GetRate(const eActor& observer, const eActor& unit, const Vec3& lastKnown, float elapsedMs) const;
};

}  // namespace Unmasking

namespace Actor::Unmask {

// The reveal times of a unit noticed by a signal (seconds): a human's, and
// any other actor's.
extern Core::eConsoleVariable g_revealTimeHuman;
extern Core::eConsoleVariable g_revealTimeVehicle;

// Reads "/set/unmasking.set" (signature "unmasking") and appends its
// profiles; the list is not cleared first.
void Load();
// The profiles of a reader that stands inside the file's outer block,
// appended.
void Read(eSDLReader& reader);
// One term block, '{' to '}'.
std::unique_ptr<eTerm> ReadTerm(eSDLReader& reader);
// Deletes every profile.
void Clear();

int32_t GetProfileCount();
// Null for an index out of range.
Unmasking::eProfile* GetProfile(int32_t index);
// The first profile of exactly that name, or null.
Unmasking::eProfile* FindProfile(const std::string& name);

}  // namespace Actor::Unmask

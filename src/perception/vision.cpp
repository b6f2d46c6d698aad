/*
 * Reads vision profiles from a set file and answers how far a profile sees a given target. A
 * profile holds an ordered list of rules; GetRangeFor takes the first that matches, then shortens
 * its range for an unlit target at night. Distances are written in metres and angles in degrees,
 * and both are converted while reading. The profiles live in one shared, reference-counted list
 * that LoadVisions refills and FindVision searches by name.
 */
#include "perception/vision.h"

#include <algorithm>
#include <numbers>
#include <string>
#include <utility>

#include "core/error.h"
#include "dda/handlers.h"
#include "entity/entity.h"
#include "entity/game_entity/game_entity.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "perception/services.h"
#include "render/light_selection.h"
#include "render/lights.h"
#include "scene/environment/thunder.h"

namespace Actor {

namespace {

constexpr const char* kVisionSource = "eActorVision";
constexpr float kUnitsPerMetre = 20.0f;
constexpr float kRadiansPerDegree = std::numbers::pi_v<float> / 180.0f;
// The least range of a profile: 1 m.
constexpr float kLeastRange = 20.0f;
// At night a target outside every light is seen at this part of its range.
constexpr float kNightFactor = 0.13f;
// The intensity above which a light shows a target at night.
constexpr float kLitThreshold = 0.05f;

// Starts at 1 and grows with each profile made, so one created after a reload differs from its
// namesake before it.
uint32_t g_nextVisionSerial = 1;

std::vector<tRef<eVision>>& NamedVisions() {
  static std::vector<tRef<eVision>> visions;
  return visions;
}

// An optional number of metres, in world units; 0 without one.
float ReadOptionalMetres(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::Number)) return reader.GetFloat() * kUnitsPerMetre;
  return 0.0f;
}

// A pose range shown and read in metres, kept in world units; the field is
// assigned only when a request changed the value.
void MetresParameter(const char* name, float& field) {
  const float metres = field / kUnitsPerMetre;
  float value = metres;
  DDA::Parameter<float>(name, &value);
  // The exact comparison guards against drift: dividing by 20 and multiplying back can round, so
  // an untouched value is not written.
  if (value != metres) field = value * kUnitsPerMetre;
}

}  // namespace

// --- Rules ------------------------------------------------------------------------------

void eVisibility::Read(eSDLReader& reader) { range = ReadOptionalMetres(reader); }

// The base rule matches nothing and leaves the output alone.
bool eVisibility::Matches(const eGameEntity*, float&) const { return false; }

void eActorVisibility::Read(eSDLReader& reader) {
  if (reader.Peek(eSDLToken::String)) tag = eTag(reader.GetString());
  eVisibility::Read(reader);
}

// With a tag, the target must have generic data whose props contain it, so a null target fails.
// Without one, the rule matches whatever is asked, even null, and rules listed after it are not
// reached.
bool eActorVisibility::Matches(const eGameEntity* target, float& out) const {
  if (!tag.IsEmpty()) {
    const eGameEntity::eGeneric* generic = target ? target->GetGeneric() : nullptr;
    if (!generic || !generic->props.Contains(tag)) return false;
  }
  out = range;
  return true;
}

void eHumanVisibility::DDA_Handle() {
  MetresParameter("stay", stay);
  MetresParameter("squat", squat);
  MetresParameter("crawl", crawl);
}

void eHumanVisibility::Read(eSDLReader& reader) {
  range = ReadOptionalMetres(reader);
  while (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word == "still") {
      still = 1;
    } else if (word == "stealth") {
      stealth = 1;
    } else {
      Error::Report(kVisionSource, __LINE__, "unexpected token");
    }
  }
  // The poses start from the common range and must be set before Unpack, or they would overwrite
  // what it reads. A range of 50 gives all three 1000 units at first.
  stay = squat = crawl = range;
  DDA::Unpack(*this, reader);
}

// Both flags narrow the rule, and a target must meet all those that are set. The output is written
// only once they pass.
bool eHumanVisibility::Matches(const eGameEntity* target, float& out) const {
  if (!target || !(target->GetKind() & eEntity::KindHuman)) return false;
  if (stealth && !Perception::HumanCalls().isStealthy(target)) return false;
  if (still && !target->HasFlag(eGameEntity::FlagStanding)) return false;
  switch (Perception::HumanCalls().pose(target)) {
    case 0:
      out = stay;
      break;
    case 1:
    case 3:
      out = crawl;
      break;
    case 2:
      out = squat;
      break;
    default:
      // An unknown pose still counts as a match, so the search ends with range 0 instead of going
      // on to later rules.
      out = 0.0f;
  }
  return true;
}

// Takes the widest pose, so that the profile's overall range covers a pose set farther than the
// common range.
float eHumanVisibility::GetRange() const { return std::max({range, stay, squat, crawl}); }

// --- Profiles ---------------------------------------------------------------------------

eVision::eVision() : serial_(g_nextVisionSerial++) {}

eVision::~eVision() = default;

// Replaces the rules, while a setting without a block in the input keeps its earlier value. Rules
// are stored in file order, which is their priority in GetRangeFor, so specific ones belong before
// general ones.
void eVision::Read(eSDLReader& reader) {
  visibilities.clear();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string keyword = reader.GetIdent(true);
    if (keyword == "h_fov") {
      hFov = reader.GetFloat() * kRadiansPerDegree;
    } else if (keyword == "v_fov") {
      vFov = reader.GetFloat() * kRadiansPerDegree;
    } else if (keyword == "uncover") {
      uncover = reader.GetFloat() * kUnitsPerMetre;
    } else if (keyword == "wide") {
      wide = 1;
      power = reader.GetFloat();
      // Negated so that a power that is no number is reported as well.
      if (!(power > 1.0f && power <= 10.0f)) {
        Error::Report(kVisionSource, __LINE__, "Curve power should be in range (1..10]");
      }
    } else if (keyword == "human" || keyword == "actor") {
      std::unique_ptr<eVisibility> rule;
      if (keyword == "human") {
        rule = std::make_unique<eHumanVisibility>();
      } else {
        rule = std::make_unique<eActorVisibility>();
      }
      rule->Read(reader);
      visibilities.push_back(std::move(rule));
    } else {
      Error::Report(kVisionSource, __LINE__, "unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  // Worked out last, from the finished rules. It is an upper bound for GetRangeFor, which can
  // return less than the 20-unit floor, down to 0 when no rule matches.
  range = kLeastRange;
  for (const std::unique_ptr<eVisibility>& rule : visibilities) range = std::max(range, rule->GetRange());
}

float eVision::GetRangeFor(const eGameEntity* target) const {
  float r = 0.0f;
  bool matched = false;
  for (const std::unique_ptr<eVisibility>& rule : visibilities) {
    if (rule->Matches(target, r)) {
      matched = true;
      break;
    }
  }
  if (!matched) return 0.0f;
  // Daylight or a thunder flash gives the full range without asking about lights. Otherwise a
  // target at 1000 units of range that no light shows, or a null target, gets 130.
  if (Render::IsDaylight() || Scene::Environment::ThunderFlashActive) return r;
  if (target && Render::IsLitAt(target->GetPosition(), kLitThreshold)) return r;
  return r * kNightFactor;
}

// --- The named profiles -----------------------------------------------------------------

void LoadVisions() {
  // Dropping the old list first means names missing from the file disappear; ReadVisions alone
  // would merge into what is there.
  ReleaseVisions();
  eSDLReader reader(eResourceName("/set/vision/vision.set"), "visions");
  ReadVisions(reader);
  reader.Close();
}

void ReadVisions(eSDLReader& reader) {
  std::vector<tRef<eVision>>& visions = NamedVisions();
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const eTag name(reader.GetString());
    // A known name is read again in place, so pointers to the profile and its serial stay good. A
    // new profile is adopted by the list, which takes over its first reference.
    eVision* vision = FindVision(name);
    if (!vision) {
      vision = visions.emplace_back(new eVision(), kAdoptRef).Get();
      vision->name = name;
    }
    vision->Read(reader);
    reader.ExpectBlockEnd();
  }
}

// A profile referenced elsewhere outlives the list, but FindVision no longer returns it.
void ReleaseVisions() {
  // Emptied before the references go: a profile's destructor never sees a
  // half-released list.
  std::vector<tRef<eVision>> released;
  released.swap(NamedVisions());
}

// Returns null for an unknown name. The pointer carries no reference, so a caller that keeps it
// past a release needs its own.
eVision* FindVision(const eTag& name) {
  for (const tRef<eVision>& vision : NamedVisions()) {
    if (vision->name == name) return vision.Get();
  }
  return nullptr;
}

const std::vector<tRef<eVision>>& GetVisions() { return NamedVisions(); }

}  // namespace Actor

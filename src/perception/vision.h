// Vision profiles: how an eye sees. A profile holds its horizontal and
// vertical fields of view, the shape of its cone (straight edges, or for a
// `wide` profile the curve forward = k x |lateral|^power), the range within
// which screening cover does not hide (uncover), and a list of visibility
// rules, each giving for one kind of target the distance at which it is
// seen: the first rule that matches a target decides, and at night a target
// outside every light is seen at 13 % of that distance.
//
// The named profiles are read from "/set/vision/vision.set" when a mission
// starts:
//
//   {visions
//     {"eyes" {h_fov 120} {v_fov 90} {uncover 5}
//       {human 40 still {stay 40} {crawl 10}}
//       {actor "tank" 100}}}
//
// (fields of view in degrees, distances in metres). A visor either shares a
// named profile or carries a private one read from its own block
// (visor.h). Profiles are counted: a visor keeps its profile alive after the
// named list is read again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/referenced.h"
#include "core/tag.h"
#include "dda/server.h"
#include "platform/counted_ref.h"

class eGameEntity;
class eSDLReader;

namespace Actor {

// A visibility rule for any target; the base reads an optional range and
// matches nothing.
class eVisibility : public DDA::eServer {
 public:
  ~eVisibility() override = default;
  const char* GetServerName() const override { return "eVisibility"; }

  // The rest of the rule's block after its keyword.
  virtual void Read(eSDLReader& reader);
  // Whether the rule applies to the target, and the range it gives then.
  virtual bool Matches(const eGameEntity* target, float& out) const;
  virtual bool IsHumanRule() const { return false; }
  // The largest range the rule can give.
  virtual float GetRange() const { return range; }
  // The keyword the rule is written with.
  virtual std::string GetKeyword() const { return "actor"; }

  // World units.
  float range = 0.0f;
};

// A rule for every entity whose description carries its tag (every entity
// when the tag is empty).
class eActorVisibility : public eVisibility {
 public:
  const char* GetServerName() const override { return "eActorVisibility"; }
  void Read(eSDLReader& reader) override;
  bool Matches(const eGameEntity* target, float& out) const override;
  std::string GetKeyword() const override { return tag.GetText(); }

  eTag tag;
};

// A rule for humans, with a range per pose; `still` limits it to targets
// that stand still, `stealth` to sneaking ones.
class eHumanVisibility : public eVisibility {
 public:
  const char* GetServerName() const override { return "eHumanVisibility"; }
  // The pose ranges `stay`, `squat` and `crawl`, in metres.
  void DDA_Handle() override;
  void Read(eSDLReader& reader) override;
  bool Matches(const eGameEntity* target, float& out) const override;
  bool IsHumanRule() const override { return true; }
  float GetRange() const override;
  std::string GetKeyword() const override { return "human"; }

  uint8_t still = 0;
  uint8_t stealth = 0;
  // World units.
  float stay = 0.0f;
  float squat = 0.0f;
  float crawl = 0.0f;
};

class eVision : public eReferenced {
 public:
  // Each profile gets the next serial of the program.
  eVision();
  ~eVision() override;
  eVision(const eVision&) = delete;
  eVision& operator=(const eVision&) = delete;

  // A profile's property blocks, up to the end of its block: the rules are
  // read afresh, properties not named keep their values. A bad keyword and
  // a curve power outside (1, 10] are fatal.
  void Read(eSDLReader& reader);
  // The distance at which the target is seen (world units): the first
  // matching rule's range, 13 % of it at night unless sunlight, a
  // lightning flash or a light at the target shows it; 0 without a rule.
  float GetRangeFor(const eGameEntity* target) const;
  // A number no other profile of the program has, by which the fog of war
  // keys what it caches of the profile.
  uint32_t GetSerial() const { return serial_; }

  // Lower-cased; empty for a private profile.
  eTag name;
  // World units: the largest range of the rules, at least 20.
  float range = 20.0f;
  float uncover = 0.0f;
  // Radians, full angles. A profile whose hFov is 0 sees nothing.
  float hFov = 0.0f;
  float vFov = 0.0f;
  std::vector<std::unique_ptr<eVisibility>> visibilities;
  uint8_t wide = 0;
  float power = 1.0f;

 private:
  uint32_t serial_;
};

// Reads "/set/vision/vision.set" into the named profiles (the list is
// released first).
void LoadVisions();
// The profile blocks inside an opened "visions" block, up to its end, into
// the named profiles; a name read twice fills the same profile.
void ReadVisions(eSDLReader& reader);
// Drops the list's reference to every named profile and empties it.
void ReleaseVisions();
// The named profile, or null.
eVision* FindVision(const eTag& name);
// The named profiles in file order.
const std::vector<tRef<eVision>>& GetVisions();

}  // namespace Actor

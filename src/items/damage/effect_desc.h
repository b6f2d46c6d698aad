// Damage effect descriptions: what a projectile, an explosive or a burning
// object does where it goes off. A description is read from a stuff's
// "Damage" block or an interaction action ("blastwave {energy 40} {area 2
// 10}", "fire {radius 3} {time 10}", "cumulative {distance 2} {damage
// 300}") and applied at a point along a direction under a damage cause. A
// blast wave or a fire becomes a live effect (effect.h) that joins the
// scene's effect registry (effect_registry.h); a cumulative description
// launches a short, fast bullet instead, through the bullets' service entry.
//
// Distances are kept in world units and written in metres. Reading errors
// are fatal with the reader's file and line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "math/vec3.h"

class eSDLReader;
class eSDLWriter;

namespace Scene {
class eDamageCause;
}

namespace Damage {

class eEffect;

// The damage kinds: the effects' and the damage values' units.
enum eKind : int32_t {
  KindProjective = 0,
  KindHealth = 1,
  KindBlastwave = 2,
  KindFire = 3,
  KindCumulative = 4,
};

// The name of the kind ("blastwave"), or null for one outside the table.
const char* KindName(int32_t kind);

class eEffectDesc {
 public:
  virtual ~eEffectDesc() = default;

  // The kind number; -1 for a description that makes no live effect.
  virtual int32_t GetType() const { return -1; }
  // Makes the live effect with the cause at the point, starts it and hands
  // it to the registry; the cumulative description launches its jet.
  virtual void Apply(const Vec3& point, const Vec3& direction, const Scene::eDamageCause& cause) const;
  // A new live effect for this description (null: none).
  virtual eEffect* CreateEffect() const { return nullptr; }
  virtual std::unique_ptr<eEffectDesc> Clone() const = 0;
  // r1 of a blast wave, the radius of a fire, 0 otherwise (world units).
  virtual float GetRadius() const { return 0.0f; }
  // A short text of the parameters.
  virtual std::string Describe() const { return {}; }
  // The parameter blocks, up to the block's end (not read).
  virtual void Load(eSDLReader& reader) = 0;
  virtual void Save(eSDLWriter& writer) const = 0;

  // The kind name, " [", Describe, "]": "blastwave [c4 = 40, r0 = 40, r1 = 200]".
  std::string ToString() const;
};

class eEffectDescBlastwave : public eEffectDesc {
 public:
  int32_t GetType() const override { return KindBlastwave; }
  eEffect* CreateEffect() const override;
  std::unique_ptr<eEffectDesc> Clone() const override { return std::make_unique<eEffectDescBlastwave>(*this); }
  float GetRadius() const override { return r1; }
  std::string Describe() const override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  // The wave's strength at the distance: E inside r0, falling linearly to 0
  // at r1, 0 beyond.
  float Profile(float distance) const;

  float energy = 0.0f;
  float r0 = 0.0f;  // world units
  float r1 = 0.0f;
};

class eEffectDescCumulative : public eEffectDesc {
 public:
  void Apply(const Vec3& point, const Vec3& direction, const Scene::eDamageCause& cause) const override;
  std::unique_ptr<eEffectDesc> Clone() const override { return std::make_unique<eEffectDescCumulative>(*this); }
  void Load(eSDLReader& reader) override;
  // Nothing: a jet lives one flight and is never kept in a save.
  void Save(eSDLWriter&) const override {}

  float distance = 0.0f;  // world units
  float damage = 0.0f;
};

class eEffectDescFire : public eEffectDesc {
 public:
  int32_t GetType() const override { return KindFire; }
  eEffect* CreateEffect() const override;
  std::unique_ptr<eEffectDesc> Clone() const override { return std::make_unique<eEffectDescFire>(*this); }
  float GetRadius() const override { return radius; }
  std::string Describe() const override;
  void Load(eSDLReader& reader) override;
  void Save(eSDLWriter& writer) const override;

  float radius = 0.0f;  // world units
  float heating = 1.0f;
  int32_t time = 0;  // ms; 0: one update
  bool followOwner = false;
};

// Reads the kind word and the description's blocks: "Unknown damage effect
// type" for a word outside the kind table, "Unsupported damage effect" for
// a kind that has no description ("projective", "health").
std::unique_ptr<eEffectDesc> CreateEffectDesc(eSDLReader& reader);
// The kind name (nothing for a kind outside the table, as the jet's), then
// the description's blocks.
void WriteEffectDescType(eSDLWriter& writer, const eEffectDesc& desc);

}  // namespace Damage

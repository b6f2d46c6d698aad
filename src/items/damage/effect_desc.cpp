/*
 * Reads and writes descriptions of damage effects and applies them at a point in the world.
 * CreateEffectDesc turns the kind word into a description object, whose Load then reads the
 * parameter blocks. Blast wave and fire use the base Apply, which creates a live effect, starts it
 * and gives it to the registry; the cumulative jet is launched through the bullet service instead.
 * Lengths are metres in the text and world units in memory, and the fire's time is seconds in the
 * text and milliseconds in memory.
 */
#include "items/damage/effect_desc.h"

#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/format.h"
#include "core/game_time.h"
#include "core/unit_constants.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/damage/blastwave.h"
#include "items/damage/effect_registry.h"
#include "items/damage/fire.h"
#include "items/services.h"
#include "scene/play/entity_identity.h"

namespace Damage {

namespace {

// The speed of a cumulative jet, units per ms.
constexpr float kJetSpeed = 50.0f;

// A name's index is its kind number, for KindName as well as CreateEffectDesc, so the order must
// follow the kind constants.
constexpr const char* kKindNames[] = {"projective", "health", "blastwave", "fire", "cumulative"};

// One "{word value ...}" block of a description: the word, lower case.
std::string OpenParameter(eSDLReader& reader) {
  // Leaves the block open: the caller reads the values and then expects the block's end.
  reader.ExpectBlockStart();
  return reader.GetIdent(true);
}

void WriteParameter(eSDLWriter& writer, const char* word) {
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent(word, -1);
}

void CloseParameter(eSDLWriter& writer) { writer << eSDLWriter::EndBlock; }

}  // namespace

const char* KindName(int32_t kind) {
  if (kind < 0 || kind >= static_cast<int32_t>(std::size(kKindNames))) return nullptr;
  return kKindNames[kind];
}

// Cause and position are set before Start, which works from them. The effect joins the registry
// only after Start has returned. The direction is not used here.
void eEffectDesc::Apply(const Vec3& point, const Vec3&, const Scene::eDamageCause& cause) const {
  std::unique_ptr<eEffect> effect(CreateEffect());
  if (!effect) return;
  effect->cause.Assign(cause);
  effect->position = point;
  effect->Start();
  AddEffect(std::move(effect));
}

std::string eEffectDesc::ToString() const {
  const char* name = KindName(GetType());
  return std::string(name ? name : "") + " [" + Describe() + "]";
}

// --- Blast wave -----------------------------------------------------------------

eEffect* eEffectDescBlastwave::CreateEffect() const { return new eEffectBlastwave(*this); }

// Full energy inside r0, then a straight fall to 0 at r1. With energy 8, r0 = 2 and r1 = 6, a
// distance of 3 gives 8 * (3 - 6) / (2 - 6) = 6. When r1 equals r0 the second test returns 0 at
// that distance, before the division by zero.
float eEffectDescBlastwave::Profile(float distance) const {
  if (distance < r0) return energy;
  if (distance > r1 || r1 <= r0) return 0.0f;
  return energy * (distance - r1) / (r0 - r1);
}

std::string eEffectDescBlastwave::Describe() const {
  return (eFormat("c4 = %1%, r0 = %2%, r1 = %3%") << energy << r0 << r1).GetText();
}

// The blocks may come in any order. A missing one leaves its field as it was, and a repeated one
// overwrites the earlier value.
void eEffectDescBlastwave::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    const std::string word = OpenParameter(reader);
    if (word == "energy") {
      energy = reader.GetFloat();
    } else if (word == "area") {
      const float near = reader.GetFloat() * Core::UnitsPerMetre;
      const float far = reader.GetFloat() * Core::UnitsPerMetre;
      // Both radii are checked before either is stored; equal ones are allowed.
      if (far < near) ERROR_REPORT("[eBlaswaveDamage::Load] r1 must be >= r0");
      r0 = near;
      r1 = far;
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eEffectDescBlastwave::Save(eSDLWriter& writer) const {
  eSDLWriter::eWriteStream& out = writer.Stream();
  WriteParameter(writer, "energy");
  out.WriteFloat(energy);
  CloseParameter(writer);
  WriteParameter(writer, "area");
  // Divides by the factor Load multiplies with, so the text stays in metres.
  out.WriteFloat(r0 / Core::UnitsPerMetre);
  out.WriteFloat(r1 / Core::UnitsPerMetre);
  CloseParameter(writer);
}

// --- Cumulative jet ---------------------------------------------------------------

void eEffectDescCumulative::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    const std::string word = OpenParameter(reader);
    if (word == "distance") {
      distance = reader.GetFloat() * Core::UnitsPerMetre;
    } else if (word == "damage") {
      damage = reader.GetFloat();
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eEffectDescCumulative::Apply(const Vec3& point, const Vec3& direction, const Scene::eDamageCause& cause) const {
  // The jet flies at 50 units per ms along the direction; without one it
  // has nowhere to go.
  const float length = std::sqrt(DotProduct(direction, direction));
  // Written as a negated comparison so that a NaN length is refused as well as a zero one.
  if (!(length > 1e-6f) || !std::isfinite(length)) return;
  // Only the heading of the direction counts, not its length: (3, 0, 4) has length 5, so the scale
  // is 10 and the velocity (30, 0, 40), which is 50 units per ms.
  const float scale = kJetSpeed / length;
  BulletCalls().launchJet(*this, point, Vec3(direction.x * scale, direction.y * scale, direction.z * scale), cause);
}

// --- Fire -------------------------------------------------------------------------

eEffect* eEffectDescFire::CreateEffect() const { return new eEffectFire(*this); }

std::string eEffectDescFire::Describe() const { return (eFormat("r = %1%") << radius).GetText(); }

void eEffectDescFire::Load(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    const std::string word = OpenParameter(reader);
    if (word == "radius") {
      radius = reader.GetFloat() * Core::UnitsPerMetre;
    } else if (word == "heating") {
      heating = reader.GetFloat();
    } else if (word == "time") {
      time = Core::SecondsToMs(reader.GetFloat());
    } else if (word == "followowner") {
      // The word alone sets the flag; the block carries no value. Save therefore writes the block
      // only when the flag is set.
      followOwner = true;
    } else {
      ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eEffectDescFire::Save(eSDLWriter& writer) const {
  eSDLWriter::eWriteStream& out = writer.Stream();
  WriteParameter(writer, "radius");
  out.WriteFloat(radius / Core::UnitsPerMetre);
  CloseParameter(writer);
  WriteParameter(writer, "heating");
  out.WriteFloat(heating);
  CloseParameter(writer);
  WriteParameter(writer, "time");
  // Back to seconds with the fraction kept: 2500 ms is written as 2.5.
  out.WriteFloat(static_cast<float>(time) / 1000.0f);
  CloseParameter(writer);
  if (followOwner) {
    WriteParameter(writer, "followowner");
    CloseParameter(writer);
  }
}

// --- Factory ----------------------------------------------------------------------

std::unique_ptr<eEffectDesc> CreateEffectDesc(eSDLReader& reader) {
  const std::string word = reader.GetIdent(true);
  int32_t kind = -1;
  for (size_t i = 0; i < std::size(kKindNames); ++i) {
    if (word == kKindNames[i]) kind = static_cast<int32_t>(i);
  }
  std::unique_ptr<eEffectDesc> desc;
  // An unknown word keeps -1 and is reported apart from "projective" and "health", which are named
  // kinds but have no description to create.
  switch (kind) {
    case -1:
      ERROR_REPORT("Unknown damage effect type");
      break;
    case KindBlastwave:
      desc = std::make_unique<eEffectDescBlastwave>();
      break;
    case KindFire:
      desc = std::make_unique<eEffectDescFire>();
      break;
    case KindCumulative:
      desc = std::make_unique<eEffectDescCumulative>();
      break;
    default:
      ERROR_REPORT("Unsupported damage effect");
      break;
  }
  desc->Load(reader);
  return desc;
}

void WriteEffectDescType(eSDLWriter& writer, const eEffectDesc& desc) {
  // The kind word goes first because CreateEffectDesc reads it before passing the rest to Load.
  if (const char* name = KindName(desc.GetType())) writer.Stream().WriteIdent(name, -1);
  desc.Save(writer);
}

}  // namespace Damage

/*
 * Keeps the live effects in one process-wide registry and drives them through their lives.
 * AddEffect takes ownership, UpdateEffects runs each effect and frees those whose Update returns
 * false, and ClearEffects frees the rest. The updating flag decides where additions go and whether
 * a clear must wait, so handlers may ask for both from inside an update. SaveEffects and
 * LoadEffects share one block order and must change together.
 */
#include "items/damage/effect_registry.h"

#include <algorithm>
#include <utility>

#include "core/console.h"
#include "core/error.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "items/damage/effect.h"
#include "items/damage/effect_desc.h"
#include "items/weapons/curve.h"

namespace Damage {

namespace {

Core::eConsoleVariable g_damageSpeed("g_damageSpeed", 15.0f);

// The least wave speed, in metres per second.
constexpr float kLeastBlastSpeed = 0.01f;

struct eEffectRegistry {
  std::vector<std::unique_ptr<eEffect>> effects;
  std::vector<std::unique_ptr<eEffect>> pending;
  bool updating = false;
  // A clear asked for while updating (a handler ended the scene): done
  // once the running update returns, never under it.
  bool clearAsked = false;
  uint32_t serial = 0;
};

// Allocated once and not deleted, so effect destructors, which may call other services, do not run
// during static destruction at exit.
eEffectRegistry& Registry() {
  static auto* registry = new eEffectRegistry;
  return *registry;
}

const Actor::Weapon::eCurve& MakeCurve(std::initializer_list<std::pair<float, float>> points) {
  auto* curve = new Actor::Weapon::eCurve;
  for (const auto& [x, y] : points) curve->Add(x, y);
  return *curve;
}

// Get's result is ignored because y is preset: a lookup that gives no value returns 0.
float Lookup(const Actor::Weapon::eCurve& curve, float x) {
  float y = 0.0f;
  (void)curve.Get(x, y);
  return y;
}

}  // namespace

void InitEffects(int32_t count) {
  ClearEffects();
  Registry().effects.reserve(static_cast<size_t>(std::max(count, 0)));
  Registry().serial = 0;
}

void AddEffect(std::unique_ptr<eEffect> effect) {
  if (!effect) return;
  eEffectRegistry& registry = Registry();
  (registry.updating ? registry.pending : registry.effects).push_back(std::move(effect));
}

// A call from inside a running update returns at once. Survivors slide down over the freed slots
// and keep their order: with four effects and the second finished, the third moves to slot 1, the
// fourth to slot 2, and kept ends at 3.
void UpdateEffects() {
  eEffectRegistry& registry = Registry();
  if (registry.updating) return;
  registry.updating = true;
  // Indexed: an update may add effects (to the pending list) but never
  // changes this list.
  size_t kept = 0;
  for (size_t i = 0; i < registry.effects.size() && !registry.clearAsked; ++i) {
    std::unique_ptr<eEffect>& effect = registry.effects[i];
    if (!effect->Update()) {
      effect.reset();
      continue;
    }
    if (kept != i) registry.effects[kept] = std::move(effect);
    ++kept;
  }
  if (registry.clearAsked) {
    // The flag must drop before ClearEffects, which would otherwise only ask for another clear.
    // Pending effects go too, without having been updated.
    registry.updating = false;
    registry.clearAsked = false;
    ClearEffects();
    return;
  }
  registry.effects.resize(kept);
  for (std::unique_ptr<eEffect>& effect : registry.pending) registry.effects.push_back(std::move(effect));
  registry.pending.clear();
  registry.updating = false;
}

void ClearEffects() {
  eEffectRegistry& registry = Registry();
  if (registry.updating) {
    registry.clearAsked = true;
    return;
  }
  // Moved out first: an effect's destructor must not find itself listed.
  std::vector<std::unique_ptr<eEffect>> effects = std::move(registry.effects);
  std::vector<std::unique_ptr<eEffect>> pending = std::move(registry.pending);
  registry.effects.clear();
  registry.pending.clear();
  effects.clear();
  pending.clear();
}

void SaveEffects(eSDLWriter& writer) {
  eSDLWriter::eWriteStream& out = writer.Stream();
  for (const std::unique_ptr<eEffect>& effect : Registry().effects) {
    const eEffectDesc* desc = effect->GetDesc();
    // An effect without a description could not be recreated on loading, so it is left out.
    if (!desc) continue;
    writer << eSDLWriter::NewLine;
    out.WriteToken(eSDLToken::BlockStart);
    WriteEffectDescType(writer, *desc);
    out.WriteToken(eSDLToken::BlockEnd);
    out.WriteToken(eSDLToken::BlockStart);
    out.WriteIdent("data", -1);
    effect->Write(writer);
    out.WriteToken(eSDLToken::BlockEnd);
  }
}

void LoadEffects(eSDLReader& reader) {
  // Stops at the first token that opens no block, leaving the enclosing block's end to the caller.
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::unique_ptr<eEffectDesc> desc = CreateEffectDesc(reader);
    reader.ExpectBlockEnd();
    reader.ExpectBlockStart();
    const bool named = reader.Peek(eSDLToken::Ident) || reader.Peek(eSDLToken::Keyword);
    if (!named || reader.GetIdent(true) != "data") ERROR_REPORT("unexpected token");
    // Null for a description with no live effect, such as a cumulative one, which is therefore
    // refused here.
    std::unique_ptr<eEffect> effect(desc->CreateEffect());
    if (!effect) ERROR_REPORT("unexpected token");
    effect->Read(reader);
    reader.ExpectBlockEnd();
    AddEffect(std::move(effect));
  }
}

eEffect* FindNearestEffect(const Vec3& point, int32_t kind, float distance) {
  // Distances are compared as squares: a distance of 50 is cut to 20, best starts at 400, and an
  // effect 12 units away lowers it to 144.
  const float reach = std::min(distance, 20.0f);
  eEffect* nearest = nullptr;
  float best = reach * reach;
  for (const std::unique_ptr<eEffect>& effect : Registry().effects) {
    if (effect->GetKind() != kind) continue;
    Vec3 offset;
    effect->position.Minus(offset, point);
    const float d2 = DotProduct(offset, offset);
    if (d2 < best) {
      best = d2;
      nearest = effect.get();
    }
  }
  return nearest;
}

const std::vector<std::unique_ptr<eEffect>>& Effects() { return Registry().effects; }

// The first number after InitEffects is 0; ClearEffects alone does not restart the count.
uint32_t NextEffectSerial() { return Registry().serial++; }

float GetBlastSpeed() { return std::max(g_damageSpeed.GetFloat(), kLeastBlastSpeed); }

float BlastHealthCurve(float x) {
  // The static makes the first call build the curve and later calls reuse it.
  static const Actor::Weapon::eCurve& curve = MakeCurve(
      {{0.0f, 0.0f}, {0.2f, 0.08f}, {0.5f, 0.15f}, {1.0f, 0.2f}, {3.0f, 0.3f}, {10.0f, 0.5f}, {100.0f, 0.7f},
       {10000.0f, 0.9f}});
  return Lookup(curve, x);
}

float PierceHealthCurve(float x) {
  static const Actor::Weapon::eCurve& curve =
      MakeCurve({{0.0f, 0.0f}, {0.5f, 0.3f}, {2.0f, 0.35f}, {5.0f, 0.4f}, {50.0f, 0.45f}, {1000.0f, 0.49f}});
  return Lookup(curve, x);
}

}  // namespace Damage

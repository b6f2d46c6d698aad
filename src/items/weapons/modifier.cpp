/*
 * Reads the spread and burst settings of a weapon, one block per call, and copies them between
 * modifiers. Read recognises a block by its keyword, takes an optional operation and stores the
 * number with it, converting units where the operation calls for it. Radius points are gathered
 * over the block calls and sorted in the end phase, so the curve is ready for lookup only after
 * that phase.
 */
#include "items/weapons/modifier.h"

#include <numbers>

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"

namespace Actor::Weapon {

namespace {

// Must stand above the keywords: they are all constructed with this list, which Read later pushes
// on the reader.
eSDLKeyword* g_keywords = nullptr;
const eSDLKeyword g_kwSpreadRadius(g_keywords, "SpreadRadius", eModifier::kSpreadRadius);
const eSDLKeyword g_kwSpreadXYRatio(g_keywords, "SpreadXYRatio", eModifier::kSpreadXYRatio);
const eSDLKeyword g_kwSpreadYAdjust(g_keywords, "SpreadYAdjust", eModifier::kSpreadYAdjust);
const eSDLKeyword g_kwSpreadPower(g_keywords, "SpreadPower", eModifier::kSpreadPower);
const eSDLKeyword g_kwBurstAccuracy(g_keywords, "BurstAccuracy", eModifier::kBurstAccuracy);
const eSDLKeyword g_kwBurstRecoveryTime(g_keywords, "BurstRecoveryTime", eModifier::kBurstRecoveryTime);
const eSDLKeyword g_kwBurstSpreadDelta(g_keywords, "BurstSpreadDelta", eModifier::kBurstSpreadDelta);
const eSDLKeyword g_kwBurstSpreadCount(g_keywords, "BurstSpreadCount", eModifier::kBurstSpreadCount);
const eSDLKeyword g_kwBurstSpreadWidth(g_keywords, "BurstSpreadWidth", eModifier::kBurstSpreadWidth);
const eSDLKeyword g_kwMul(g_keywords, "Mul", eModifier::kMul);
const eSDLKeyword g_kwSet(g_keywords, "Set", eModifier::kSet);
const eSDLKeyword g_kwRadiusFunction(g_keywords, "RadiusFunction", eModifier::kRadiusFunction);

constexpr float kMetres = 20.0f;
constexpr float kDegrees = static_cast<float>(std::numbers::pi / 180.0);

int32_t ReadOperation(eSDLReader& reader) {
  // The operation is optional: {SpreadRadius 1.5} has a number here and counts as Set.
  if (!reader.Peek(eSDLToken::Keyword)) return eModifierEntry::kSet;
  const int32_t id = reader.GetKeywordId();
  // Keyword ids and stored operations are separate numberings: Mul is 71 in the file's keywords
  // and 1 in an entry.
  if (id == eModifier::kMul) return eModifierEntry::kMul;
  if (id == eModifier::kSet) return eModifierEntry::kSet;
  ERROR_RAISE(eFormat("Invalid mod operation"));
}

template <class T>
void Name(tModifierEntry<T>& entry, const eTag& name) {
  entry.name = name;
}

}  // namespace

eModifier::eModifier(const eTag& name) {
  Name(spreadRadius, name);
  Name(spreadXYRatio, name);
  Name(spreadYAdjust, name);
  Name(spreadPower, name);
  Name(burstAccuracy, name);
  Name(burstRecoveryTime, name);
  Name(burstSpreadDelta, name);
  Name(burstSpreadCount, name);
  Name(burstSpreadWidth, name);
}

void eModifier::SetWeaponDefaults() {
  // One is the neutral value for both: the ratio leaves the cone round and the power leaves the
  // exponent at one half. Zero would flatten the cone.
  spreadXYRatio.value = spreadXYRatio.current = 1.0f;
  spreadPower.value = spreadPower.current = 1.0f;
}

void eModifier::Read(int32_t phase, eSDLReader& reader) {
  // Skipping this phase would leave points in file order, and the curve lookup expects rising x.
  if (phase == PhaseEnd) {
    radiusFunction.Sort();
    return;
  }
  if (phase != PhaseBlock) return;
  reader.PushKeywordList(g_keywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    // The list is popped before the base reads the block, so these keywords do not apply to the
    // base's own words. The other normal exits pop it too.
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t id = reader.GetKeywordId();
  if (id == kRadiusFunction) {
    // Points are appended, so several RadiusFunction blocks build one curve. Numbers are taken in
    // pairs.
    while (reader.Peek(eSDLToken::Number)) {
      const float x = reader.GetFloat();
      const float y = reader.GetFloat();
      radiusFunction.Add(x, y);
    }
    // Sorted once, at the end of the read: sorting after every block made
    // a long list of blocks cost the square of its length.
    reader.PopKeywordList();
    return;
  }
  const int32_t op = ReadOperation(reader);
  const bool set = op == eModifierEntry::kSet;
  switch (id) {
    case kSpreadRadius:
      // Set 1.5 metres becomes 30 world units, while Mul 1.2 stays 1.2, as a factor has no unit.
      spreadRadius.Assign(op, reader.GetFloat() * (set ? kMetres : 1.0f));
      break;
    case kSpreadXYRatio:
      spreadXYRatio.Assign(op, reader.GetFloat());
      break;
    case kSpreadYAdjust:
      // Set 90 degrees becomes about 1.571 radians; a Mul factor is left as written.
      spreadYAdjust.Assign(op, reader.GetFloat() * (set ? kDegrees : 1.0f));
      break;
    case kSpreadPower:
      spreadPower.Assign(op, reader.GetFloat());
      break;
    case kBurstAccuracy: {
      // One number per shot of a burst: 100 80 60 becomes 1, 0.8, 0.6. The percent is converted
      // under Mul as well.
      std::vector<float> shots;
      while (reader.Peek(eSDLToken::Number)) shots.push_back(reader.GetFloat() * 0.01f);
      burstAccuracy.Assign(op, shots);
      break;
    }
    case kBurstRecoveryTime:
      burstRecoveryTime.Assign(op, reader.GetFloat());
      break;
    case kBurstSpreadDelta:
      burstSpreadDelta.Assign(op, reader.GetFloat() * (set ? kMetres : 1.0f));
      break;
    case kBurstSpreadCount:
      burstSpreadCount.Assign(op, reader.GetInt());
      break;
    case kBurstSpreadWidth:
      burstSpreadWidth.Assign(op, reader.GetFloat() * (set ? kMetres : 1.0f));
      break;
    default:  // Mul or Set in the place of a setting
      ERROR_RAISE(eFormat("unexpected token"));
  }
  reader.PopKeywordList();
}

tRef<eResource> eModifier::New() const { return tRef<eResource>(new eModifier(), kAdoptRef); }

eResource* eModifier::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  // A source of another resource type passes on its base part only, and the settings here stay as
  // they were.
  if (const auto* other = dynamic_cast<const eModifier*>(&source)) CopyFields(*other);
  return this;
}

// Shared by the copy constructor, assignment and CopyFrom, so a new setting must be added here or
// copies lose it.
void eModifier::CopyFields(const eModifier& other) {
  spreadRadius = other.spreadRadius;
  spreadXYRatio = other.spreadXYRatio;
  spreadYAdjust = other.spreadYAdjust;
  spreadPower = other.spreadPower;
  burstAccuracy = other.burstAccuracy;
  burstRecoveryTime = other.burstRecoveryTime;
  burstSpreadDelta = other.burstSpreadDelta;
  burstSpreadCount = other.burstSpreadCount;
  burstSpreadWidth = other.burstSpreadWidth;
  radiusFunction = other.radiusFunction;
}

}  // namespace Actor::Weapon

/*
 * Parses and copies the throw block and the two special blocks of a stuff definition. Each Read
 * handles a single keyword against its own list and passes anything else to its base class, so a
 * weapon's special block tries its own words first, then those of the plain one. Values are
 * converted to world units, milliseconds or radians as they are read, so users of the fields need
 * no further scaling. Copies take over the fields only when the source has the matching type.
 */
#include "items/weapons/stuff_special.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "items/services.h"
#include "render/sprite/sprite.h"

namespace Stuff {

namespace {

// Each block type has a separate list, pushed only while its own Read looks at a word, so a throw
// word is not recognised inside a special block.
eSDLKeyword* g_throwKeywords = nullptr;
const eSDLKeyword g_kwRange(g_throwKeywords, "Range", eThrowable::kRange);
const eSDLKeyword g_kwStartAngle(g_throwKeywords, "StartAngle", eThrowable::kStartAngle);
const eSDLKeyword g_kwConstantSpeed(g_throwKeywords, "ConstantSpeed", eThrowable::kConstantSpeed);

eSDLKeyword* g_specialKeywords = nullptr;
const eSDLKeyword g_kwPrepareTime(g_specialKeywords, "PrepareTime", eSpecial::kPrepareTime);
const eSDLKeyword g_kwPrepareCursor(g_specialKeywords, "PrepareCursor", eSpecial::kPrepareCursor);
const eSDLKeyword g_kwMode(g_specialKeywords, "Mode", eSpecial::kMode);
const eSDLKeyword g_kwAim(g_specialKeywords, "Aim", eSpecial::kAim);
const eSDLKeyword g_kwDetonate(g_specialKeywords, "Detonate", eSpecial::kDetonate);

eSDLKeyword* g_weaponSpecialKeywords = nullptr;
const eSDLKeyword g_kwDamage(g_weaponSpecialKeywords, "damage", eSpecial_Weapon::kDamage);
const eSDLKeyword g_kwAccuracy(g_weaponSpecialKeywords, "accuracy", eSpecial_Weapon::kAccuracy);
const eSDLKeyword g_kwThrowOff(g_weaponSpecialKeywords, "throw_off", eSpecial_Weapon::kThrowOff);
const eSDLKeyword g_kwThrowOffAlways(g_weaponSpecialKeywords, "throw_off_always", eSpecial_Weapon::kThrowOffAlways);

constexpr float kDegree = 0.017453292f;

}  // namespace

// Turns "Grenade\Big" into "grenade/big". The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF, which a signed char can hold.
std::string NormalisedName(std::string name) {
  for (char& c : name) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

tRef<eSprite> CreateCursor(const std::string& name) {
  return Inventory::GuiCalls().createSprite("/interface/cursor/" + NormalisedName(name));
}

// --- The throw block -------------------------------------------------------------------

void eThrowable::Read(int32_t phase, eSDLReader& reader) {
  // Other phases are ignored here and not handed to the base class.
  if (phase != PhaseBlock) return;
  reader.PushKeywordList(g_throwKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kRange:
      // A range of 30 becomes 600 world units.
      range = reader.GetFloat() * 20.0f;
      break;
    case kStartAngle:
      // NaN fails both tests and would stay: it becomes the low limit.
      startAngle = std::clamp(reader.GetFloat(), 10.0f, 80.0f);
      if (!(startAngle >= 10.0f)) startAngle = 10.0f;
      // Conversion comes after the limits, which are in degrees: 30 becomes about 0.524 radians,
      // while 5 is first raised to 10 and becomes about 0.175.
      startAngle *= kDegree;
      break;
    case kConstantSpeed:
      // The factor is the 20 units of Range divided by 1000 ms, so a speed of 10 is stored as 0.2
      // units per ms.
      constantSpeed = reader.GetFloat() * 0.02f;
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

tRef<eResource> eThrowable::New() const { return tRef<eResource>(new eThrowable(), kAdoptRef); }

// Fields set by neither this block nor its keywords are copied too, so a minimum distance assigned
// in code survives the copy.
eResource* eThrowable::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eThrowable*>(&source)) {
    range = other->range;
    constantSpeed = other->constantSpeed;
    startAngle = other->startAngle;
    minimumDistance = other->minimumDistance;
  }
  return this;
}

// --- The special block -----------------------------------------------------------------

eSpecial::eSpecial() = default;
eSpecial::~eSpecial() = default;

void eSpecial::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) return;
  reader.PushKeywordList(g_specialKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kPrepareTime:
      prepareTime = reader.GetFloat();
      break;
    case kPrepareCursor:
      prepareCursor = CreateCursor(reader.GetString());
      break;
    case kMode: {
      // The word after Mode is looked up in the same list, which is why Aim and Detonate are
      // registered beside the block's own keywords.
      const int32_t word = reader.GetKeywordId();
      if (word == kAim) {
        mode = kModeAim;
      } else if (word == kDetonate) {
        mode = kModeDetonate;
      } else {
        ERROR_RAISE(eFormat("unexpected token"));
      }
      break;
    }
    default:  // Aim or Detonate without Mode
      ERROR_RAISE(eFormat("unexpected token"));
  }
  reader.PopKeywordList();
}

tRef<eResource> eSpecial::New() const { return tRef<eResource>(new eSpecial(), kAdoptRef); }

eResource* eSpecial::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eSpecial*>(&source)) {
    mode = other->mode;
    prepareTime = other->prepareTime;
    // Copies share one cursor sprite through the counted reference.
    prepareCursor = other->prepareCursor;
  }
  return this;
}

void eSpecial_Weapon::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) return;
  reader.PushKeywordList(g_weaponSpecialKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    // Popping first lets eSpecial::Read push its own list: PrepareTime in a weapon's block fails
    // the peek here and is read there.
    eSpecial::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kDamage:
      damage.center = reader.GetFloat();
      // The second number is optional: "damage 2 0.5" gives centre 2 and spread 0.5, while "damage
      // 2" sets the spread to 0 even if an earlier block had given one.
      damage.spread = reader.Peek(eSDLToken::Number) ? reader.GetFloat() : 0.0f;
      break;
    case kAccuracy:
      accuracy = reader.GetFloat();
      break;
    case kThrowOff:
      throwOff = reader.GetBool();
      break;
    case kThrowOffAlways:
      throwOffAlways = reader.GetBool();
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

// Needed at this level as well, since the inherited New would create a plain eSpecial without the
// weapon fields.
tRef<eResource> eSpecial_Weapon::New() const { return tRef<eResource>(new eSpecial_Weapon(), kAdoptRef); }

eResource* eSpecial_Weapon::CopyFrom(const eResource& source, uint32_t flags) {
  // The base call copies mode, prepare time and cursor, and does so even when the source is a
  // plain eSpecial; the weapon fields then stay as they were.
  eSpecial::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eSpecial_Weapon*>(&source)) {
    damage = other->damage;
    accuracy = other->accuracy;
    throwOff = other->throwOff;
    throwOffAlways = other->throwOffAlways;
  }
  return this;
}

}  // namespace Stuff

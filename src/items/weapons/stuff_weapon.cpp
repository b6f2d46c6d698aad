/*
 * Turns the weapon blocks of the item data into weapon stuffs and keeps their timing, range and
 * damage values in a separate parameter object. A block runs down the class chain: the bullet
 * weapon tries its own keyword list, hands a block it does not know to the plain weapon, and that
 * one hands it on to eStuff. The virtual CreateParams picks the concrete parameter type, so the
 * object has to exist before a keyword stores into it. New and CopyFrom produce weapons with
 * parameters of their own, and the DDA handlers show those same fields to editors and writers,
 * with the ranges in metres.
 */
#include "items/weapons/stuff_weapon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "dda/param_hints.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "items/damage/damage_value.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_special.h"
#include "render/sprite/sprite.h"

namespace {

// The head is constant-initialised, so it is already null when the first keyword object below is
// constructed. Read pushes this list for the length of one block.
eSDLKeyword* g_weaponKeywords = nullptr;
const eSDLKeyword g_kwAimRange(g_weaponKeywords, "AimRange", eStuffWeapon::kAimRange);
const eSDLKeyword g_kwMaxRange(g_weaponKeywords, "MaxRange", eStuffWeapon::kMaxRange);
const eSDLKeyword g_kwRange(g_weaponKeywords, "Range", eStuffWeapon::kRange);
const eSDLKeyword g_kwAimingTolerance(g_weaponKeywords, "AimingTolerance", eStuffWeapon::kAimingTolerance);
const eSDLKeyword g_kwForesight(g_weaponKeywords, "Foresight", eStuffWeapon::kForesight);
const eSDLKeyword g_kwAutomatic(g_weaponKeywords, "Automatic", eStuffWeapon::kAutomatic);
const eSDLKeyword g_kwStates(g_weaponKeywords, "States", eStuffWeapon::kStates);
const eSDLKeyword g_kwFireSound(g_weaponKeywords, "FireSound", eStuffWeapon::kFireSound);
const eSDLKeyword g_kwReloadSound(g_weaponKeywords, "ReloadSound", eStuffWeapon::kReloadSound);
const eSDLKeyword g_kwRecoveryTime(g_weaponKeywords, "RecoveryTime", eStuffWeapon::kRecoveryTime);
const eSDLKeyword g_kwRechargeTime(g_weaponKeywords, "RechargeTime", eStuffWeapon::kRechargeTime);
const eSDLKeyword g_kwRelaxationTime(g_weaponKeywords, "RelaxationTime", eStuffWeapon::kRelaxationTime);
const eSDLKeyword g_kwGravity(g_weaponKeywords, "Gravity", eStuffWeapon::kGravity);
const eSDLKeyword g_kwCursor(g_weaponKeywords, "Cursor", eStuffWeapon::kCursor);
const eSDLKeyword g_kwCursorReloading(g_weaponKeywords, "CursorReloading", eStuffWeapon::kCursorReloading);
const eSDLKeyword g_kwAmmoLocked(g_weaponKeywords, "AmmoLocked", eStuffWeapon::kAmmoLocked);
const eSDLKeyword g_kwReactive(g_weaponKeywords, "Reactive", eStuffWeapon::kReactive);

// Pushed by ReadStates only while it reads the blocks inside States, where words such as Fire and
// Reload name an action.
eSDLKeyword* g_stateKeywords = nullptr;
const eSDLKeyword g_kwPrepare(g_stateKeywords, "Prepare", eStuffWeapon::kPrepare);
const eSDLKeyword g_kwReload(g_stateKeywords, "Reload", eStuffWeapon::kReload);
const eSDLKeyword g_kwUnload(g_stateKeywords, "Unload", eStuffWeapon::kUnload);
const eSDLKeyword g_kwFire(g_stateKeywords, "Fire", eStuffWeapon::kFire);
const eSDLKeyword g_kwAim(g_stateKeywords, "Aim", eStuffWeapon::kAim);
const eSDLKeyword g_kwUnprepare(g_stateKeywords, "Unprepare", eStuffWeapon::kUnprepare);

// eStuffWeaponBullet::Read tries this list before the plain weapon's. The ids of the bullet weapon
// run from 82 to 97 and those of the plain weapon from 111 to 133, so the two sets do not meet.
eSDLKeyword* g_bulletWeaponKeywords = nullptr;
const eSDLKeyword g_kwBurst(g_bulletWeaponKeywords, "Burst", eStuffWeaponBullet::kBurst);
const eSDLKeyword g_kwTraceFreq(g_bulletWeaponKeywords, "TraceFreq", eStuffWeaponBullet::kTraceFreq);
const eSDLKeyword g_kwSpreading(g_bulletWeaponKeywords, "Spreading", eStuffWeaponBullet::kSpreading);
const eSDLKeyword g_kwSpeed(g_bulletWeaponKeywords, "Speed", eStuffWeaponBullet::kSpeed);
const eSDLKeyword g_kwProjectileDamage(g_bulletWeaponKeywords, "ProjectileDamage",
                                       eStuffWeaponBullet::kProjectileDamage);
const eSDLKeyword g_kwProjectileDamageClip(g_bulletWeaponKeywords, "ProjectileDamageClip",
                                           eStuffWeaponBullet::kProjectileDamageClip);
const eSDLKeyword g_kwHealthDamage(g_bulletWeaponKeywords, "HealthDamage", eStuffWeaponBullet::kHealthDamage);
const eSDLKeyword g_kwHealthDamageClip(g_bulletWeaponKeywords, "HealthDamageClip",
                                       eStuffWeaponBullet::kHealthDamageClip);
const eSDLKeyword g_kwCurve(g_bulletWeaponKeywords, "Curve", eStuffWeaponBullet::kCurve);
const eSDLKeyword g_kwAimType(g_bulletWeaponKeywords, "AimType", eStuffWeaponBullet::kAimType);
const eSDLKeyword g_kwBulletView(g_bulletWeaponKeywords, "bullet_view", eStuffWeaponBullet::kBulletView);
const eSDLKeyword g_kwCalibre(g_bulletWeaponKeywords, "Calibre", eStuffWeaponBullet::kCalibre);
const eSDLKeyword g_kwDisableRicochet(g_bulletWeaponKeywords, "DisableRicochet", eStuffWeaponBullet::kDisableRicochet);

eSDLKeyword* g_burstKeywords = nullptr;
const eSDLKeyword g_kwMin(g_burstKeywords, "Min", eStuffWeaponBullet::kBurstMin);
const eSDLKeyword g_kwShort(g_burstKeywords, "Short", eStuffWeaponBullet::kBurstShort);
const eSDLKeyword g_kwLong(g_burstKeywords, "Long", eStuffWeaponBullet::kBurstLong);

// Only the first kind makes the plain class. The other three share the bullet class, so flame and
// bombing weapons take Burst, Speed and the damage words too. The kind still matters after
// creation: GetRange compares it with "weapon_throwing".
const Stuff::eKindRegistrar g_weaponThrowing("weapon_throwing", &Stuff::Make<eStuffWeapon>);
const Stuff::eKindRegistrar g_weaponBullet("weapon_bullet", &Stuff::Make<eStuffWeaponBullet>);
const Stuff::eKindRegistrar g_weaponFlame("weapon_flame", &Stuff::Make<eStuffWeaponBullet>);
const Stuff::eKindRegistrar g_weaponBombing("weapon_bombing", &Stuff::Make<eStuffWeaponBullet>);

// World units in a metre: {Range 300 800} is kept as 6000 and 16000.
constexpr float kMetres = 20.0f;
// The degree factor in single precision, as the data has always been read.
const float kDegree = 1.0f / (180.0f / 3.1415927f);

// The second number may be left out: {Short 3 1} gives centre 3 and spread 1, {Short 3} gives
// centre 3 and spread 0, a fixed length.
eRandomParameter ReadCentreSpread(eSDLReader& reader) {
  eRandomParameter value;
  value.center = reader.GetFloat();
  value.spread = reader.Peek(eSDLToken::Number) ? reader.GetFloat() : 0.0f;
  return value;
}

// The reflection layer writes a number only where it differs from a new
// object's by more than 0.00001; against a base a reader starts from, where
// it differs at all (`exact`), so that it comes back as it was. `shown` is
// the field times `scale`.
void ScaledParameter(const char* name, float& field, float fallback, float scale, bool exact) {
  DDA::eParamHints hints;
  // The comparison uses the stored field, before scaling. A recharge time of 1.500005 against 1.5
  // is left out normally, but written when `exact` is set.
  hints.SetFlag(DDA::eParamHints::FlagWrite, exact ? field != fallback : std::fabs(field - fallback) > 0.00001f);
  float shown = field * scale;
  const float before = shown;
  DDA::Parameter<float>(name, &shown, &hints);
  // Stored back only when the reflection layer changed the number, so that merely showing a field
  // cannot shift it by the rounding of a multiplication and a division. With scale 0.05 a field of
  // 6000 shows as 300, and an edit to 310 stores 6200.
  if (shown != before) field = shown / scale;
}

// The calibre a filling tag "bullet<number>" names ("bullet762", "bullet0x10"),
// or nothing.
bool CalibreOfTag(const std::string& name, float& calibre) {
  // The prefix is six characters long, so at least one more has to follow it. On false, `calibre`
  // is left untouched.
  if (name.size() <= 6 || name.compare(0, 6, "bullet") != 0) return false;
  const std::string rest = name.substr(6);
  // A digit position must follow the "0x"; a bare "0x" is parsed as decimal and gives 0.
  const bool hex = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
  // strtoll stops at the first character that is no digit of the base, so "bullet762x39" gives
  // 762, and "bullet0x10" gives 16. A number too long for it saturates, and the clamp below then
  // brings it into the 32-bit range.
  const long long value = std::strtoll(rest.c_str() + (hex ? 2 : 0), nullptr, hex ? 16 : 10);
  calibre = static_cast<float>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
  return true;
}

}  // namespace

// --- The parameters ---------------------------------------------------------------------

void eStuffWeapon::eStuffWeaponParams::DDA_Handle() {
  // Built once from the member initialisers, this object is what values are compared with in
  // ordinary writing, so an unlimited maxRange of 1e38 is not written. While PackAgainst runs, its
  // base takes this place and the comparison becomes exact.
  static const eStuffWeaponParams fallback;
  const eStuffWeaponParams& base = writeBase_ ? *writeBase_ : fallback;
  const bool exact = writeBase_ != nullptr;
  ScaledParameter("recharge_time", rechargeTime, base.rechargeTime, 1.0f, exact);
  ScaledParameter("recovery_time", recoveryTime, base.recoveryTime, 1.0f, exact);
  ScaledParameter("aim_range", aimRange, base.aimRange, 0.05f, exact);
  ScaledParameter("max_range", maxRange, base.maxRange, 0.05f, exact);
}

// DDA_Handle takes no argument, so the base reaches it through writeBase_. It is a plain pointer
// into the caller's object and is only meant to be set during this call.
void eStuffWeapon::eStuffWeaponParams::PackAgainst(const eStuffWeaponParams& base, eSDLWriter& writer) {
  // Holds a reference to writeBase_ itself and clears it on leaving the scope, also when Pack
  // throws. A pointer left behind would make a later DDA_Handle compare with an object that may be
  // gone.
  struct eForget {
    const eStuffWeaponParams*& base;
    ~eForget() { base = nullptr; }
  } const forget{writeBase_};
  writeBase_ = &base;
  DDA::Pack(*this, writer);
}

tRef<eResource> eStuffWeapon::eStuffWeaponParams::New() const {
  return tRef<eResource>(new eStuffWeaponParams(), kAdoptRef);
}

// A source of another type passes on only its eResource part. writeBase_ is not copied, since it
// belongs to a PackAgainst running on the other object.
eResource* eStuffWeapon::eStuffWeaponParams::CopyFrom(const eResource& source, uint32_t flags) {
  eResource::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eStuffWeaponParams*>(&source)) {
    rechargeTime = other->rechargeTime;
    recoveryTime = other->recoveryTime;
    aimRange = other->aimRange;
    maxRange = other->maxRange;
  }
  return this;
}

// The default curve is the one found under the empty tag. DDA_Handle still tests the pointer
// before it uses the name.
eStuffWeaponBullet::eStuffWeaponBulletParams::eStuffWeaponBulletParams()
    : curve(Actor::Weapon::FindDamageCurve(eTag())) {}

void eStuffWeaponBullet::eStuffWeaponBulletParams::DDA_Handle() {
  eStuffWeaponParams::DDA_Handle();
  static const eStuffWeaponBulletParams fallback;
  // The base is typed as plain parameters. If it is not a bullet weapon's, the cast gives null,
  // and trace_freq and curve are compared as for a new object, although the four inherited values
  // above were compared with the base.
  const auto* base = dynamic_cast<const eStuffWeaponBulletParams*>(writeBase_);
  ScaledParameter("trace_freq", traceFreq, base ? base->traceFreq : fallback.traceFreq, 1.0f, base != nullptr);
  std::string name = curve ? curve->name.GetText() : std::string();
  const std::string before = name;
  DDA::eParamHints hints;
  // With a base, two curves are the same when they are the same table entry, so pointers are
  // compared. Without one, a curve is written only if it has a name.
  hints.SetFlag(DDA::eParamHints::FlagWrite, base ? curve != base->curve : curve && curve->name != eTag());
  DDA::Parameter<std::string>("curve", &name, &hints);
  // The lookup runs only for an edited name, so showing the parameters leaves the curve alone and
  // cannot raise the warning.
  if (name != before) {
    // A name the table lacks leaves the curve as it was.
    if (const Actor::Weapon::eDamageCurve* found = Actor::Weapon::FindDamageCurve(eTag(name))) {
      curve = found;
    } else {
      ERROR_WARNING_FMT(eFormat("Unknown curve '%1%'") << name);
    }
  }
}

tRef<eResource> eStuffWeaponBullet::eStuffWeaponBulletParams::New() const {
  return tRef<eResource>(new eStuffWeaponBulletParams(), kAdoptRef);
}

// The curve is copied as a pointer to a table entry that these parameters do not own, so both
// objects refer to the same one.
eResource* eStuffWeaponBullet::eStuffWeaponBulletParams::CopyFrom(const eResource& source, uint32_t flags) {
  eStuffWeaponParams::CopyFrom(source, flags);
  if (const auto* other = dynamic_cast<const eStuffWeaponBulletParams*>(&source)) {
    curve = other->curve;
    traceFreq = other->traceFreq;
    projectileDamage = other->projectileDamage;
    projectileDamageClip = other->projectileDamageClip;
    healthDamage = other->healthDamage;
    healthDamageClip = other->healthDamageClip;
  }
  return this;
}

// --- eStuffWeapon ------------------------------------------------------------------------

eStuffWeapon::eStuffWeapon() = default;
// Defined here, where sprite.h is included, because the header only forward declares eSprite and
// the cursor references are released in this destructor.
eStuffWeapon::~eStuffWeapon() = default;

// Separate from the constructor because a virtual call made there would reach
// eStuffWeapon::CreateParams even for a bullet weapon. Code that constructs a weapon directly has
// to call this afterwards, as New does.
void eStuffWeapon::OnCreate() { params_ = CreateParams(); }

tRef<eStuffWeapon::eStuffWeaponParams> eStuffWeapon::CreateParams() const {
  return tRef<eStuffWeaponParams>(new eStuffWeaponParams(), kAdoptRef);
}

tRef<Stuff::eSpecial> eStuffWeapon::CreateSpecial() const {
  return tRef<Stuff::eSpecial>(new Stuff::eSpecial_Weapon(), kAdoptRef);
}

eRandomParameter eStuffWeapon::GetBurst(bool) const { return eRandomParameter(1.0f, 0.0f); }

// The projectile's range counts only if the weapon is of the throwing kind and the projectile has
// a throw block; a null projectile falls back to the aim range. params_ must already exist here.
float eStuffWeapon::GetRange(const eStuff* projectile) const {
  static const eTag throwing("weapon_throwing");
  if (projectile && GetKind() == throwing && projectile->GetThrow()) return projectile->GetThrow()->range;
  return params_->aimRange;
}

void eStuffWeapon::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eStuff::Read(phase, reader);
    return;
  }
  // A weapon read without an earlier OnCreate or CopyFrom gets its parameters at its first block,
  // since the cases below write through params_ unchecked.
  if (!params_) params_ = CreateParams();
  reader.PushKeywordList(g_weaponKeywords);
  // A block that starts with none of these words belongs to eStuff. The list is popped first, so
  // that the base class reads with the same keyword lists that were active when this call began.
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eStuff::Read(phase, reader);
    return;
  }
  switch (reader.GetKeywordId()) {
    case kAimRange:
      params_->aimRange = reader.GetFloat() * kMetres;
      break;
    case kMaxRange:
      // MaxRange without a number lifts the limit by restoring the default 1e38, which lets a
      // weapon copied from a limited one drop its limit.
      params_->maxRange = reader.Peek(eSDLToken::Number) ? reader.GetFloat() * kMetres : 1e38f;
      break;
    case kRange:
      // Both numbers are required, the aim range first and the maximum second.
      params_->aimRange = reader.GetFloat() * kMetres;
      params_->maxRange = reader.GetFloat() * kMetres;
      break;
    case kAimingTolerance:
      // Degrees to radians: 5 becomes about 0.0873. The default of 0.17453292 corresponds to 10
      // degrees.
      aimingTolerance_ = reader.GetFloat() * kDegree;
      break;
    case kForesight:
      foresight_ = eTag(reader.GetString());
      break;
    case kAutomatic:
      // The word takes no value and can only switch the flag on, so a weapon copied from an
      // automatic one stays automatic.
      flags_ |= kFlagAutomatic;
      break;
    case kStates:
      ReadStates(reader);
      break;
    case kFireSound:
      fireSound_ = Stuff::NormalisedName("weapon/shot/" + reader.GetString());
      break;
    case kReloadSound:
      reloadSound_ = Stuff::NormalisedName("weapon/reload/" + reader.GetString());
      break;
    case kRecoveryTime:
      params_->recoveryTime = reader.GetFloat();
      break;
    case kRechargeTime:
      params_->rechargeTime = reader.GetFloat();
      break;
    case kRelaxationTime:
      // Reset before the optional numbers, so the bare word returns to the default instead of
      // keeping a copied relaxation time.
      relaxation_ = eRandomParameter();
      if (reader.Peek(eSDLToken::Number)) relaxation_ = ReadCentreSpread(reader);
      break;
    // The argument order of std::max matters: it returns its first argument when the comparison is
    // false, and a comparison with NaN is false. With the arguments swapped, NaN would be kept.
    case kGravity:
      // Below 0 (and NaN) is no gravity.
      gravity_ = std::max(0.0f, reader.GetFloat());
      break;
    case kCursor:
      cursor_ = Stuff::CreateCursor(reader.GetString());
      break;
    case kCursorReloading:
      reloadingCursor_ = Stuff::CreateCursor(reader.GetString());
      break;
    case kAmmoLocked:
      flags_ |= kFlagAmmoLocked;
      break;
    case kReactive:
      // Takes a yes or no, so unlike Automatic and AmmoLocked it can also clear a flag that came
      // from CopyFrom.
      flags_ = reader.GetBool() ? (flags_ | kFlagReactive) : (flags_ & ~kFlagReactive);
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

// Reads blocks such as {Fire "fire_rifle"} until something other than a block start follows.
// Actions not named keep their earlier tag, possibly a copied one, and of two blocks for one
// action the later wins.
void eStuffWeapon::ReadStates(eSDLReader& reader) {
  reader.PushKeywordList(g_stateKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int32_t id = reader.GetKeywordId();  // another word: "unexpected token"
    const eTag state(reader.GetString());
    switch (id) {
      case kPrepare:
        states_.prepare = state;
        break;
      case kUnprepare:
        states_.unprepare = state;
        break;
      case kReload:
        states_.reload = state;
        break;
      case kUnload:
        states_.unload = state;
        break;
      case kFire:
        states_.fire = state;
        break;
      case kAim:
        states_.aim = state;
        break;
      default:
        break;
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

tRef<eResource> eStuffWeapon::New() const {
  tRef<eStuffWeapon> weapon(new eStuffWeapon(), kAdoptRef);
  // Creates the parameters now that the object is complete. The returned reference is made from
  // the raw pointer without kAdoptRef, so it has to hold the weapon by itself once the local
  // reference goes.
  weapon->OnCreate();
  return tRef<eResource>(weapon.Get());
}

eResource* eStuffWeapon::CopyFrom(const eResource& source, uint32_t flags) {
  eStuff::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eStuffWeapon*>(&source);
  if (!other) return this;
  // The parameters are edited in place, so sharing the source's object would let a change to the
  // copy reach the original. CreateParams goes by the type of this weapon, not of the source: a
  // plain weapon copied from a bullet weapon takes only the four common values.
  params_ = CreateParams();
  if (other->params_) params_->CopyFrom(*other->params_, flags);
  states_ = other->states_;
  foresight_ = other->foresight_;
  fireSound_ = other->fireSound_;
  reloadSound_ = other->reloadSound_;
  flags_ = other->flags_;
  aimingTolerance_ = other->aimingTolerance_;
  relaxation_ = other->relaxation_;
  gravity_ = other->gravity_;
  cursor_ = other->cursor_;
  reloadingCursor_ = other->reloadingCursor_;
  sniper_ = other->sniper_;
  return this;
}

// --- eStuffWeaponBullet ------------------------------------------------------------------

eStuffWeaponBullet::eStuffWeaponBullet() { modifier_.SetWeaponDefaults(); }

// GetBulletParams relies on this with its static_cast. A class derived from this one must also
// return eStuffWeaponBulletParams or a type derived from it.
tRef<eStuffWeapon::eStuffWeaponParams> eStuffWeaponBullet::CreateParams() const {
  return tRef<eStuffWeaponParams>(new eStuffWeaponBulletParams(), kAdoptRef);
}

eRandomParameter eStuffWeaponBullet::GetBurst(bool longBurst) const { return longBurst ? longBurst_ : shortBurst_; }

void eStuffWeaponBullet::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseEnd) {
    // Left to the end phase so that the order of the calibre and the filling tags in the block
    // does not matter. An explicit calibre other than 0 wins; {Calibre 0} counts as not given.
    if (calibre_ == 0.0f) {
      for (const eTag& tag : GetFillingTags()) {
        // The first tag that matches decides: with "bullet762" among the filling tags the calibre
        // becomes 762. Tags before it that do not match change nothing.
        if (CalibreOfTag(tag.GetText(), calibre_)) break;
      }
    }
    eStuffWeapon::Read(phase, reader);
    return;
  }
  if (phase != PhaseBlock) {
    eStuffWeapon::Read(phase, reader);
    return;
  }
  // The same scheme as in the base class, one level earlier: an unknown word is passed down only
  // after this list has been popped.
  reader.PushKeywordList(g_bulletWeaponKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eStuffWeapon::Read(phase, reader);
    return;
  }
  // Dereferences params_ directly, so OnCreate or CopyFrom must have run before the first block
  // with one of these words.
  eStuffWeaponBulletParams& params = GetBulletParams();
  switch (reader.GetKeywordId()) {
    case kBurst:
      ReadBurst(reader);
      break;
    case kTraceFreq:
      params.traceFreq = reader.GetFloat();
      break;
    case kSpreading:
      // The leading number is optional. In {Spreading 0.5 {SpreadPower 2}} the 0.5 metres set a
      // spread radius of 10 world units, and the blocks after it go to the modifier. Without a
      // number the radius stays as it was.
      if (reader.Peek(eSDLToken::Number)) {
        modifier_.spreadRadius.Assign(Actor::Weapon::eModifierEntry::kSet, reader.GetFloat() * kMetres);
      }
      // Load, not LoadBlocks: its end phase sorts the radius function.
      modifier_.Load(reader);
      break;
    case kSpeed:
      // 20 units per metre over 1000 milliseconds per second gives 0.02: a speed of 700 becomes 14
      // units per millisecond.
      speed_ = reader.GetFloat() * 0.02f;
      break;
    case kProjectileDamage:
      params.projectileDamage = reader.GetFloat();
      // A projectile damage given alone also supplies the health damage by conversion. A
      // HealthDamage in the same block wins in either order: read earlier it is no longer 0 and is
      // kept, read later it overwrites the converted value.
      if (std::fabs(params.healthDamage) < 0.00001f) {
        params.healthDamage =
            Damage::eValue::Convert(Damage::eValue::kProjective, Damage::eValue::kHealth, params.projectileDamage);
      }
      break;
    case kProjectileDamageClip:
      params.projectileDamageClip = reader.GetFloat();
      break;
    case kHealthDamage:
      params.healthDamage = reader.GetFloat();
      // The mirror of the case above. In a weapon copied from one with damages, the other value is
      // already non-zero, so changing only HealthDamage leaves the projectile damage as copied.
      if (std::fabs(params.projectileDamage) < 0.00001f) {
        params.projectileDamage =
            Damage::eValue::Convert(Damage::eValue::kHealth, Damage::eValue::kProjective, params.healthDamage);
      }
      break;
    case kHealthDamageClip:
      params.healthDamageClip = reader.GetFloat();
      break;
    case kCurve: {
      // An unknown name is an error here, while DDA_Handle only warns and keeps the old curve.
      const Actor::Weapon::eDamageCurve* curve = Actor::Weapon::FindDamageCurve(eTag(reader.GetString()));
      if (!curve) ERROR_RAISE(eFormat("Unknown curve"));
      params.curve = curve;
      break;
    }
    case kAimType: {
      const std::string word = reader.GetIdent(true);
      if (word == "direct") {
        aimType_ = kAimDirect;
      } else if (word == "curved") {
        aimType_ = kAimCurved;
      } else if (word == "adaptive") {
        aimType_ = kAimAdaptive;
      } else {
        ERROR_RAISE(eFormat("Unknown aim type"));
      }
      break;
    }
    case kBulletView:
      Stuff::ReadProjectileView(view_, reader);
      break;
    case kCalibre:
      calibre_ = reader.GetFloat();
      break;
    case kDisableRicochet:
      ricochetDisabled_ = reader.GetBool();
      break;
    default:
      break;
  }
  reader.PopKeywordList();
}

// Reads {Min}, {Short} and {Long} blocks in whatever order they come. A length not named keeps its
// value, which is one round without spread in a new weapon. GetBurst later hands out the short or
// the long one.
void eStuffWeaponBullet::ReadBurst(eSDLReader& reader) {
  reader.PushKeywordList(g_burstKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {  // another word: "unexpected token"
      case kBurstMin:
        burstMin_ = reader.GetInt();
        break;
      case kBurstShort:
        shortBurst_ = ReadCentreSpread(reader);
        break;
      case kBurstLong:
        longBurst_ = ReadCentreSpread(reader);
        break;
      default:
        break;
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

tRef<eResource> eStuffWeaponBullet::New() const {
  tRef<eStuffWeaponBullet> weapon(new eStuffWeaponBullet(), kAdoptRef);
  weapon->OnCreate();
  return tRef<eResource>(weapon.Get());
}

// The base call comes first and rebuilds params_ through this class's CreateParams, so curve,
// trace frequency and damages arrive with it. Only the members declared in this class are left to
// copy below.
eResource* eStuffWeaponBullet::CopyFrom(const eResource& source, uint32_t flags) {
  eStuffWeapon::CopyFrom(source, flags);
  const auto* other = dynamic_cast<const eStuffWeaponBullet*>(&source);
  if (!other) return this;
  aimType_ = other->aimType_;
  burstMin_ = other->burstMin_;
  shortBurst_ = other->shortBurst_;
  longBurst_ = other->longBurst_;
  speed_ = other->speed_;
  modifier_ = other->modifier_;
  view_ = other->view_;
  calibre_ = other->calibre_;
  ricochetDisabled_ = other->ricochetDisabled_;
  return this;
}

// --- Conversions -------------------------------------------------------------------------

namespace Stuff {

// dynamic_cast passes a null pointer through, so callers need not test the stuff first. A bullet
// weapon also counts as a weapon here.
const eStuffWeapon* AsWeapon(const eStuff* stuff) { return dynamic_cast<const eStuffWeapon*>(stuff); }
const eStuffWeaponBullet* AsWeaponBullet(const eStuff* stuff) { return dynamic_cast<const eStuffWeaponBullet*>(stuff); }

const eStuffWeapon* GetThrowerHand() {
  // The tags are parsed once, but the stuff is looked up on each call and no pointer to it is kept
  // between calls.
  static const eTags tags = [] {
    eTags list;
    list.FromString("thrower hand", ' ');
    return list;
  }();
  return AsWeapon(Get(tags));
}

}  // namespace Stuff

/*
 * Parses the body of a material record into its fields and picks the wound that fits a calibre.
 * Read pushes the material keywords and hands each group block to its own reader, and these run
 * their entries through the shared loop in ReadEntries. Values are converted to radians and world
 * units on the way in, so users of the fields need no conversion. Whatever the text leaves out
 * keeps its default.
 */
#include "entity/game_entity/game_entity_material.h"

#include <algorithm>

#include "core/error.h"
#include "core/unit_constants.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "render/sprite/sprite.h"

namespace {

// Must stay above the keyword objects that receive it; eMaterialKeywordScope later pushes it on
// the reader.
eSDLKeyword* g_materialKeywords = nullptr;

// One list serves both groups and entries, so the handler of the current group decides whether a
// word fits. Stage and Scale are accepted by both the damage and the wound group and fill
// different fields in each.
enum eMaterialWord : int32_t {
  kRicochet = 11,
  kChance = 12,
  kGravityScale = 13,
  kVelocityDumping = 14,
  kPhysicsGroup = 15,
  kFriction = 16,
  kRestitution = 17,
  kDamage = 18,
  kWound = 19,
  kRadius = 20,
  kStage = 21,
  kRange = 22,
  kMaterialScale = 23,
  kCalibre = 24,
  kEfficiency = 25,
  kPierce = 26,
  kBlast = 27,
};

const eSDLKeyword s_ricochet(g_materialKeywords, "Ricochet", kRicochet);
const eSDLKeyword s_chance(g_materialKeywords, "Chance", kChance);
const eSDLKeyword s_gravityScale(g_materialKeywords, "GravityScale", kGravityScale);
const eSDLKeyword s_velocityDumping(g_materialKeywords, "VelocityDumping", kVelocityDumping);
const eSDLKeyword s_physicsGroup(g_materialKeywords, "Physics", kPhysicsGroup);
const eSDLKeyword s_friction(g_materialKeywords, "Friction", kFriction);
const eSDLKeyword s_restitution(g_materialKeywords, "Restitution", kRestitution);
const eSDLKeyword s_damage(g_materialKeywords, "Damage", kDamage);
const eSDLKeyword s_wound(g_materialKeywords, "Wound", kWound);
const eSDLKeyword s_radius(g_materialKeywords, "Radius", kRadius);
const eSDLKeyword s_stage(g_materialKeywords, "Stage", kStage);
const eSDLKeyword s_range(g_materialKeywords, "Range", kRange);
const eSDLKeyword s_materialScale(g_materialKeywords, "Scale", kMaterialScale);
const eSDLKeyword s_calibre(g_materialKeywords, "Calibre", kCalibre);
const eSDLKeyword s_efficiency(g_materialKeywords, "Efficiency", kEfficiency);
const eSDLKeyword s_pierce(g_materialKeywords, "Pierce", kPierce);
const eSDLKeyword s_blast(g_materialKeywords, "Blast", kBlast);

// Pi divided by 180: an angle of 90 in the text is stored as about 1.5708.
constexpr float kRadiansPerDegree = 0.017453292f;

// Keeps the material keywords innermost while the body is read, on every
// way out.
class eMaterialKeywordScope {
 public:
  explicit eMaterialKeywordScope(eSDLReader& reader) : reader_(reader) { reader_.PushKeywordList(g_materialKeywords); }
  ~eMaterialKeywordScope() { reader_.PopKeywordList(); }
  eMaterialKeywordScope(const eMaterialKeywordScope&) = delete;
  eMaterialKeywordScope& operator=(const eMaterialKeywordScope&) = delete;

 private:
  eSDLReader& reader_;
};

// Reads the entry blocks of one group: '{', a keyword handled by entry
// (false for one that does not belong to the group), its arguments, '}'.
template <class Entry>
void ReadEntries(eSDLReader& reader, Entry&& entry) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // The handler must consume exactly the arguments of its keyword, because the closing brace is
    // expected straight after it.
    if (!entry(reader.GetKeywordId())) ERROR_REPORT("unexpected token");
    reader.ExpectBlockEnd();
  }
}

// A sprite of a damage mark or wound decal; an empty name is none.
tRef<eSprite> LoadMarkSprite(const std::string& name) {
  if (name.empty()) return {};
  // Adopting takes over the reference the new sprite starts with instead of adding another, so the
  // sprite goes away with its last holder.
  tRef<eSprite> sprite(new eSprite(), kAdoptRef);
  sprite->Load(eResourceName(name).str(), eSprite::KindSprite, 0);
  return sprite;
}

}  // namespace

eGameEntityMaterial::eGameEntityMaterial() = default;

// The sprite references go with the stages.
eGameEntityMaterial::~eGameEntityMaterial() = default;

// Groups may come in any order and may repeat. A repeated single value replaces the earlier one,
// while damage stages and wounds pile up.
void eGameEntityMaterial::Read(eSDLReader& reader) {
  const eMaterialKeywordScope keywords(reader);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    switch (reader.GetKeywordId()) {
      case kRicochet:
        ReadRicochet(reader);
        break;
      case kPhysicsGroup:
        ReadPhysics(reader);
        break;
      case kDamage:
        ReadDamage(reader);
        break;
      case kWound:
        ReadWound(reader);
        break;
      case kEfficiency:
        ReadEfficiency(reader);
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    reader.ExpectBlockEnd();
  }
}

void eGameEntityMaterial::ReadRicochet(eSDLReader& reader) {
  ReadEntries(reader, [&](int32_t word) {
    switch (word) {
      case kChance:
        // Each list replaces the one before.
        ricochetChance.clear();
        while (reader.Peek(eSDLToken::BlockStart)) {
          reader.ExpectBlockStart();
          eRicochetPoint point;
          point.angle = reader.GetFloat() * kRadiansPerDegree;
          point.probability = reader.GetFloat();
          reader.ExpectBlockEnd();
          ricochetChance.push_back(point);
        }
        // The text may list points in any order. The stable sort keeps points of equal angle in
        // the order they were written.
        std::stable_sort(ricochetChance.begin(), ricochetChance.end(),
                         [](const eRicochetPoint& a, const eRicochetPoint& b) { return a.angle < b.angle; });
        return true;
      case kGravityScale:
        gravityScale = reader.GetFloat();
        return true;
      case kVelocityDumping:
        velocityDamping = reader.GetFloat();
        return true;
      default:
        return false;
    }
  });
}

void eGameEntityMaterial::ReadPhysics(eSDLReader& reader) {
  ReadEntries(reader, [&](int32_t word) {
    switch (word) {
      case kFriction:
        // Friction and restitution are stored in the physics base record rather than in this
        // class, which is how the physics gets at them.
        friction_ = reader.GetFloat();
        return true;
      case kRestitution:
        restitution_ = reader.GetFloat();
        return true;
      default:
        return false;
    }
  });
}

void eGameEntityMaterial::ReadDamage(eSDLReader& reader) {
  ReadEntries(reader, [&](int32_t word) {
    switch (word) {
      case kRadius:
        // Only values from the text are converted: 0.5 metres is multiplied by the units per
        // metre, while the default radius is already in world units.
        damageRadius = reader.GetFloat() * Core::UnitsPerMetre;
        return true;
      case kStage: {
        eDamageStage stage;
        stage.sprite = LoadMarkSprite(reader.GetString());
        // Without a number the threshold stays 0, so the stage is eligible from zero damage on.
        // Stages need no sorting, as ChooseStage scans them all: with thresholds 0.8, 0 and 0.5, a
        // damage of 0.6 picks 0.5.
        if (reader.Peek(eSDLToken::Number)) stage.threshold = reader.GetFloat();
        damageStages.push_back(std::move(stage));
        return true;
      }
      case kMaterialScale:
        damageScale = reader.GetFloat();
        return true;
      default:
        return false;
    }
  });
}

// Each group builds one wound and appends it at the end. Without a "Range" both ends stay 0, and
// FindWound can never return it, since no calibre is above 0 and at most 0.
void eGameEntityMaterial::ReadWound(eSDLReader& reader) {
  eWound wound;
  ReadEntries(reader, [&](int32_t word) {
    switch (word) {
      case kStage: {
        eWoundStage stage;
        // Both sprites and the threshold are optional but positional: a single string fills the
        // first sprite and leaves the second null.
        if (reader.Peek(eSDLToken::String)) stage.first = LoadMarkSprite(reader.GetString());
        if (reader.Peek(eSDLToken::String)) stage.second = LoadMarkSprite(reader.GetString());
        if (reader.Peek(eSDLToken::Number)) stage.threshold = reader.GetFloat();
        wound.stages.push_back(std::move(stage));
        return true;
      }
      case kRange:
        // The low end comes first; a low end equal to or above the high end makes a range that
        // holds no calibre.
        wound.low = reader.GetFloat();
        wound.high = reader.GetFloat();
        return true;
      case kMaterialScale:
        wound.scale = reader.GetFloat();
        return true;
      case kCalibre:
        // Stored with the wound but not used for choosing it; FindWound looks at the range alone.
        wound.calibre = reader.GetFloat();
        return true;
      default:
        return false;
    }
  });
  // Appending keeps the order of the text, which decides between overlapping ranges.
  wounds.push_back(std::move(wound));
}

// Each factor stays at 1 unless its entry is present, so a group may set just one of them.
void eGameEntityMaterial::ReadEfficiency(eSDLReader& reader) {
  ReadEntries(reader, [&](int32_t word) {
    switch (word) {
      case kPierce:
        pierceEfficiency = reader.GetFloat();
        return true;
      case kBlast:
        blastEfficiency = reader.GetFloat();
        return true;
      default:
        return false;
    }
  });
}

// The half-open ranges let neighbours meet without overlap: with 0 to 20 and 20 to 50, calibre 20
// gives the first and 20.5 the second. The result points into the wounds list, so reading another
// wound into this record may invalidate it.
const eGameEntityMaterial::eWound* eGameEntityMaterial::FindWound(float calibre) const {
  for (const eWound& wound : wounds) {
    if (wound.low < calibre && calibre <= wound.high) return &wound;
  }
  return nullptr;
}

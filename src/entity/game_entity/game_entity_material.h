// A material record: how a hit volume answers a strike. Whether bullets
// glance off it and how they fly on, how bodies rub and bounce on it (the
// part the physics reads), how big and how visible the damage marks on it
// are, which wound decals a projectile of a given calibre leaves, and how
// efficiently pierce and blast damage eat into the armour behind it.
//
// Records are counted: the material table holds one reference to each, and
// whatever keeps a record past the table's next reload holds its own.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/tag.h"
#include "geometry/material_record.h"
#include "platform/counted_ref.h"
#include "render/sprite/sprite.h"

class eSDLReader;

class eGameEntityMaterial : public Physics::eMaterialRecord {
 public:
  struct eRicochetPoint {
    float angle = 0.0f;  // radians
    float probability = 0.0f;
  };
  struct eDamageStage {
    tRef<eSprite> sprite;  // null for a stage without a sprite
    float threshold = 0.0f;
  };
  struct eWoundStage {
    tRef<eSprite> first;  // either may be null
    tRef<eSprite> second;
    float threshold = 0.0f;
  };
  struct eWound {
    float low = 0.0f;  // the calibres low < calibre <= high
    float high = 0.0f;
    std::vector<eWoundStage> stages;
    float scale = 1.0f;
    float calibre = 0.0f;
  };

  eGameEntityMaterial();
  ~eGameEntityMaterial() override;
  eGameEntityMaterial(const eGameEntityMaterial&) = delete;
  eGameEntityMaterial& operator=(const eGameEntityMaterial&) = delete;

  // The record body: group blocks ("Ricochet", "Physics", "Damage",
  // "Wound", "Efficiency") with their entry blocks. A keyword out of place
  // is the fatal error "unexpected token".
  void Read(eSDLReader& reader);

  // The first wound definition whose range holds the calibre (low end
  // excluded, high end included), or null.
  const eWound* FindWound(float calibre) const;

  // The stage of a damage fraction: among the stages whose threshold is at
  // most the damage, the one with the largest threshold (the earlier of
  // equal ones); null when every threshold is larger. For damage stages and
  // wound stages alike.
  template <class Stage>
  static const Stage* ChooseStage(const std::vector<Stage>& stages, float damage) {
    const Stage* chosen = nullptr;
    for (const Stage& stage : stages) {
      if (stage.threshold <= damage && (!chosen || stage.threshold > chosen->threshold)) chosen = &stage;
    }
    return chosen;
  }

  eTag name;
  std::vector<eRicochetPoint> ricochetChance;  // sorted by angle
  float gravityScale = 1.1f;
  float velocityDamping = 1.2f;
  float damageScale = 1.0f;
  float damageRadius = 1.0f;  // world units; the file gives metres
  std::vector<eDamageStage> damageStages;
  std::vector<eWound> wounds;
  float pierceEfficiency = 1.0f;
  float blastEfficiency = 1.0f;

 private:
  void ReadRicochet(eSDLReader& reader);
  void ReadPhysics(eSDLReader& reader);
  void ReadDamage(eSDLReader& reader);
  void ReadWound(eSDLReader& reader);
  void ReadEfficiency(eSDLReader& reader);
};

namespace Entity {

// The material table of the mission: "/set/material.set", records in file
// order. Loading empties the table first; clearing drops only the table's
// references, so a record kept elsewhere stays valid (and is no longer
// found).
void LoadMaterials();
void ClearMaterials();
// The records of the body of a "materials" block: one block per record,
// an optional name and the record body. Appends to the table.
void ReadMaterials(eSDLReader& reader);
// The first record of that name in file order, or null.
eGameEntityMaterial* FindMaterial(const eTag& name);
// The same record with a reference of the caller's.
std::shared_ptr<eGameEntityMaterial> FindMaterialRef(const eTag& name);
// The material of whatever has none of its own: the defaults, never in the
// table, living to the program's end.
eGameEntityMaterial* GetDefaultMaterial();
std::shared_ptr<eGameEntityMaterial> GetDefaultMaterialRef();
// Whether the current table holds this very record.
bool IsMaterialListed(const eGameEntityMaterial* material);
// The number of records in the table.
size_t MaterialCount();

}  // namespace Entity

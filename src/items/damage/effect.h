// A live damage effect: a blast wave travelling out or a fire burning,
// made by applying its description (effect_desc.h) or by loading a saved
// game, owned by the scene's effect registry (effect_registry.h) and
// updated each quant until its update says it is done.
//
// An effect keeps the damage cause it was applied under, its position, a
// serial number (the registry's counter, from 0 at each scene set-up) and
// whether the explosion view that shows it took it over.
//
// Saved as the blocks "Attack" (the cause, only when it names a kind) and
// "Position", then the kind's own blocks.
#pragma once

#include <cstdint>

#include "math/vec3.h"
#include "scene/play/entity_identity.h"

class eSDLKeyword;
class eSDLReader;
class eSDLWriter;

namespace Damage {

class eEffectDesc;

class eEffect {
 public:
  // The keywords of the effects' blocks.
  enum eKeyword : int32_t {
    KeyLastOwnerPosition = 202,
    KeyTimer = 203,
    KeyAttack = 53,
    KeyPosition = 54,
    KeyHits = 338,
    KeyVolume = 339,
  };

  eEffect();
  virtual ~eEffect() = default;
  eEffect(const eEffect&) = delete;
  eEffect& operator=(const eEffect&) = delete;

  // Called once when applied (never for a loaded effect).
  virtual void Start() {}
  // The embedded description; null for the base.
  virtual const eEffectDesc* GetDesc() const { return nullptr; }
  // One quant; false when the effect is done.
  virtual bool Update() { return false; }

  // The blocks of the effect.
  virtual void Write(eSDLWriter& writer) const;
  // Reads blocks up to the enclosing block's end; a keyword no effect knows
  // is fatal "unexpected token". Then ends the reading (EndRead).
  void Read(eSDLReader& reader);

  // The keyword list of the effects' blocks.
  static const eSDLKeyword* Keywords();
  // The kind (GetDesc's type), -1 without a description.
  int32_t GetKind() const;

  Scene::eDamageCause cause;
  Vec3 position;
  uint32_t serial = 0;
  bool claimed = false;  // an explosion view shows it

 protected:
  // One block's content after its keyword; false when the keyword is not
  // this effect's.
  virtual bool ReadBlock(int32_t keyword, eSDLReader& reader);
  // After the last block.
  virtual void EndRead() {}
};

}  // namespace Damage

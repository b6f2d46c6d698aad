// What a stuff's "Damage" block describes: one damage effect of a type
// (a blast, a jet, fire, ...) with its parameters. The damage effects
// themselves are not built yet: a description keeps its type word, which is
// what a stuff needs to keep at most one description per type, and the
// parameters are skipped (said once on the debug channel).
#pragma once

#include <memory>

#include "core/tag.h"

class eSDLReader;

namespace Damage {

class eEffectDesc {
 public:
  // Reads the type word and the parameters up to the block's end.
  static std::unique_ptr<eEffectDesc> Read(eSDLReader& reader);

  std::unique_ptr<eEffectDesc> Clone() const { return std::make_unique<eEffectDesc>(*this); }
  const eTag& GetType() const { return type_; }
  // How far the effect reaches; without the effects built, none does.
  float GetRadius() const { return 0.0f; }

 private:
  eTag type_;
};

}  // namespace Damage

/*
 * Turns a Damage block's leading word into the description's tag, then skips the remaining
 * parameters, so their contents are not interpreted here.
 */
#include "items/damage_effect_desc.h"

#include "core/service.h"
#include "io/sdl_reader.h"

namespace Damage {

std::unique_ptr<eEffectDesc> eEffectDesc::Read(eSDLReader& reader) {
  auto desc = std::make_unique<eEffectDesc>();
  desc->type_ = eTag(reader.GetIdent(true));
  Core::NoteStandIn("Items: damage effects are not built yet: a stuff's Damage blocks keep their type only");
  (void)reader.SkipBlock(true);
  return desc;
}

}  // namespace Damage

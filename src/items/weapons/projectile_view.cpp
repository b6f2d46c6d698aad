/*
 * Reads a projectile's view name and its optional tail into one record.
 */
#include "items/weapons/projectile_view.h"

#include "core/error.h"
#include "core/format.h"
#include "io/sdl_reader.h"
#include "items/weapons/stuff_special.h"

namespace Stuff {

void ReadProjectileView(eProjectileView& view, eSDLReader& reader) {
  view.view = NormalisedName(reader.GetString());
  // Without a tail block the tail fields keep what the caller had in them.
  if (!reader.Peek(eSDLToken::BlockStart)) return;
  reader.ExpectBlockStart();
  if (reader.GetIdent(true) != "tail") ERROR_RAISE(eFormat("unexpected token"));
  view.tailView = NormalisedName(reader.GetString());
  // The bone tag may be left out; the tail then hangs from "root".
  view.tailTag = reader.Peek(eSDLToken::String) ? eTag(reader.GetString()) : eTag("root");
  reader.ExpectBlockEnd();
}

}  // namespace Stuff

/*
 * Reads terrain effects into one list and runs them by name. A context's position leads to a
 * terrain kind, the kind to an effect name, and the name to a block in the list, whose action list
 * for the happening is then executed with the same context. The list must therefore be loaded
 * before an effect with a name is applied.
 */
#include "interaction/terrain_effects.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "entity/game_entity/game_entity.h"
#include "geometry/interaction_info.h"
#include "io/sdl_reader.h"
#include "scene/terrain/terrain_types.h"

namespace Interaction {

namespace {

std::vector<std::unique_ptr<eTerrainEffect>>& Effects() {
  static std::vector<std::unique_ptr<eTerrainEffect>> effects;
  return effects;
}

void ReadHappenings(eSDLReader& reader, eTerrainEffect& effect) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) != "on") ERROR_REPORT("unexpected token");
    const std::string happening = reader.GetIdent(true);
    // Picks the list by the exact word; a word other than these three leaves null, which is fatal
    // below.
    eComplexAction* list = happening == "bullet"     ? &effect.bullet
                           : happening == "hit"      ? &effect.hit
                           : happening == "detonate" ? &effect.detonate
                                                     : nullptr;
    if (!list) ERROR_REPORT("unexpected token");
    list->Parse(reader);
    reader.ExpectBlockEnd();
  }
}

}  // namespace

void ReadTerrainEffects(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    // The block joins the list before its body is read, so a fatal error midway leaves it there
    // half read until TerrainDeinit clears the list.
    Effects().push_back(std::make_unique<eTerrainEffect>());
    eTerrainEffect& effect = *Effects().back();
    effect.name = eTag(reader.GetString());
    ReadHappenings(reader, effect);
    reader.ExpectBlockEnd();
  }
}

void TerrainInit() {
  eSDLReader reader(eResourceName("/set/interaction_terrain/effects.set"), "effects");
  ReadTerrainEffects(reader);
  reader.Close();
  Scene::LoadTerrainTypes();
}

void TerrainDeinit() {
  Effects().clear();
  Scene::ClearTerrainTypes();
}

const std::vector<std::unique_ptr<eTerrainEffect>>& TerrainEffects() { return Effects(); }

void ApplyTerrainEffect(int kind, eInfo& info) {
  if (!info.HasPosition()) {
    const eGameEntity* entity = GameEntityOf(info);
    if (!entity) return;
    // Written into the caller's context, so the actions see this position and the caller finds it
    // set afterwards.
    info.SetPosition(entity->GetPosition());
  }
  Scene::eTerrainKind terrain;
  Scene::GetTerrainAtPosition(terrain, info.GetPosition());
  const eTag name = Scene::GetTerrainFXEffect(terrain);
  if (name.IsEmpty()) return;
  // The first block with the name wins. The return after the switch means an unknown happening
  // runs nothing instead of ending in the error below.
  for (const std::unique_ptr<eTerrainEffect>& effect : Effects()) {
    if (!(effect->name == name)) continue;
    switch (kind) {
      case TerrainBullet:
        effect->bullet.Execute(info);
        break;
      case TerrainHit:
        effect->hit.Execute(info);
        break;
      case TerrainDetonate:
        effect->detonate.Execute(info);
        break;
      default:
        break;
    }
    return;
  }
  ERROR_RAISE(eFormat("Unknown terrain effect : %1%") << name.GetText());
}

}  // namespace Interaction

// Drawing a game entity: what its views read while they submit (game
// control's highlight, the mark colour of the actor it belongs to, its
// model's texture-morph level), its extenders' draw event, then the entity
// base's drawing; the state is put back afterwards.
#include "bone/skeleton.h"
#include "entity/game_entity/game_entity.h"
#include "entity/services.h"
#include "render/draw_state.h"
#include "render/material/two_texture_materials.h"

void eGameEntity::Draw(Render::eContext& context) {
  if (GetOpacity() == 0) return;
  Render::eDrawState& state = Render::GetDrawState();
  const Entity::eGameControlCalls& control = Entity::GameControlCalls();
  if (control.getHighlighted() == this) state.highlight = control.getHighlightColor();
  state.silhouette = GetMarkColor();
  const eSkeleton* skeleton = GetSkeleton();
  Render::MorphWeight() = skeleton ? skeleton->GetMorphLevel() : 0;
  SendExtenderEvent(Entity::eExtender::EventDraw, reinterpret_cast<intptr_t>(&context));
  eEntity::Draw(context);
  state.highlight = 0;
  state.silhouette = 0;
  Render::MorphWeight() = 0;
}

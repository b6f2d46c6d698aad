// The texture modifiers in the editor: the property group "texmods" of an
// entity's model (one whole-model value, "???" while the textures differ,
// and one value per texture) and the choices it offers, which are the
// modifiers the textures of the selected entities allow. The choices are
// gathered lazily: a change of modifier, of selection or of the game
// control mode (events 1026 and 1028) asks for a fresh gathering at the
// next look.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/eventable.h"
#include "core/tag.h"

class eSkeleton;

namespace Entity {

class eSelectionMods : public eEventable {
 public:
  static constexpr int kEventGameControlActive = 1026;
  static constexpr int kEventSelectionChanged = 1028;

  static eSelectionMods& Get();

  void HandleEvent(eEvent& event) override;
  void RequestRebuild() { rebuild_ = true; }
  bool NeedsRebuild() const { return rebuild_; }
  // The choices for a texture (the empty name: the whole model): an empty
  // first choice and the allowed names, or none when nothing is allowed.
  std::vector<std::string> GetChoices(const std::string& texture);

 private:
  eSelectionMods();
  void Rebuild();

  std::map<std::string, std::vector<eTag>> sets_;
  bool rebuild_ = true;
};

// The "texmods" group of the model's properties; nothing when the model
// uses no texture with variants.
void DeclareTexModProperties(eSkeleton& skeleton);

}  // namespace Entity

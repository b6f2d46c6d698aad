/*
 * Offers texture modifiers as editable properties and gathers the choices for their lists. An
 * event or an edit only marks the gathered sets as stale; the next GetChoices call, made by the
 * list callback, walks the selected entities' textures and refills them. The sets are keyed by
 * texture name, with the empty name holding the union for the whole model.
 */
#include "entity/drawing/entity_tex_mods.h"

#include <algorithm>

#include "bone/skeleton.h"
#include "dda/handlers.h"
#include "dda/value_list.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "io/resource_name.h"

namespace {

// Keeps each name once, in the order first met, which is also the order the list shows.
void AddTexModName(std::vector<eTag>& set, const eTag& name) {
  if (std::find(set.begin(), set.end(), name) == set.end()) set.push_back(name);
}

// The value list of one property: the argument is the texture's entry, or
// null for the whole model.
void ListTexModChoices(DDA::eBrowseItems& list, intptr_t argument, int) {
  // The pointer travels through the hints as an integer, so the texture entry must outlive any use
  // of the list.
  const auto* texture = reinterpret_cast<const TexVariantEntry*>(argument);
  for (const std::string& choice : Entity::eSelectionMods::Get().GetChoices(texture ? texture->name : std::string())) {
    list.Add(choice.c_str());
  }
}

DDA::eParamHints TexModHints(const TexVariantEntry* texture) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo)
      .SetListMode(DDA::eParamHints::ListText)
      .SetListCallback(&ListTexModChoices, reinterpret_cast<intptr_t>(texture))
      .SetFlag(DDA::eParamHints::FlagApplyAtOnce, true)
      .SetFlag(DDA::eParamHints::FlagNode, true)
      .SetFlag(DDA::eParamHints::FlagWrite, false);
  return hints;
}

// Made at static initialisation so that it hears the events from the start.
Entity::eSelectionMods& g_selectionMods = Entity::eSelectionMods::Get();

}  // namespace

namespace Entity {

eSelectionMods::eSelectionMods() {
  Subscribe(kEventGameControlActive);
  Subscribe(kEventSelectionChanged);
}

// Never destroyed: property windows may ask up to the program's end.
eSelectionMods& eSelectionMods::Get() {
  static auto* mods = new eSelectionMods;
  return *mods;
}

void eSelectionMods::HandleEvent(eEvent& event) {
  // Only the flag is set here, so several events in a row cost one gathering.
  if (event.id == kEventGameControlActive || event.id == kEventSelectionChanged) rebuild_ = true;
  eEventable::HandleEvent(event);
}

void eSelectionMods::Rebuild() {
  sets_.clear();
  std::vector<eEntity*> entities = EditorCalls().getSelection();
  // With nothing selected, the entity under game control supplies the textures instead.
  if (entities.empty()) {
    if (eEntity* current = GameControlCalls().getCurrentEntity()) entities.push_back(current);
  }
  for (const eEntity* entity : entities) {
    const eSkeleton* skeleton = entity ? entity->GetSkeleton() : nullptr;
    if (!skeleton) continue;
    for (const TexVariantEntry* texture : skeleton->GetUsedTextures()) {
      for (const TexVariant& variant : texture->variants) {
        AddTexModName(sets_[texture->name], variant.name);
        // A union, not an intersection: if texture A allows x and y, and B allows y and z, the
        // whole model is offered x, y and z, though neither texture has all three.
        AddTexModName(sets_[std::string()], variant.name);
      }
    }
  }
  rebuild_ = false;
}

std::vector<std::string> eSelectionMods::GetChoices(const std::string& texture) {
  if (rebuild_) Rebuild();
  std::vector<std::string> choices;
  auto found = sets_.find(texture);
  // Uses find rather than indexing, so asking about an unknown texture adds no empty set. The
  // blank choice is left out too in this case.
  if (found == sets_.end() || found->second.empty()) return choices;
  choices.emplace_back();
  for (const eTag& name : found->second) choices.push_back(name.GetText());
  return choices;
}

void DeclareTexModProperties(eSkeleton& skeleton) {
  if (skeleton.GetUsedTextures().empty()) return;
  if (!DDA::BeginGroup("texmods")) return;
  // One static object serves every model because its argument is null; the hints in the loop are
  // rebuilt because each carries its own texture pointer.
  static const DDA::eParamHints wholeHints = TexModHints(nullptr);
  eTag whole = skeleton.IsTexModUniform() ? skeleton.GetTexMod() : eTag("???");
  if (DDA::Parameter<eTag>("", &whole, &wholeHints)) {
    eSelectionMods::Get().RequestRebuild();
    skeleton.SetTexMod(whole, false);
  }
  // A copy: applying a modifier may not change the list, but the walk must
  // not depend on it.
  const std::vector<TexVariantEntry*> textures = skeleton.GetUsedTextures();
  for (TexVariantEntry* texture : textures) {
    const DDA::eParamHints hints = TexModHints(texture);
    // Read after the whole-model value has been applied, so a change made above already shows in
    // each texture's value.
    eTag value = skeleton.GetTexModOf(texture);
    const std::string name = eResourceName::GetPartOf(texture->name, eResourceName::PartFileName);
    if (DDA::Parameter<eTag>(name.c_str(), &value, &hints)) {
      eSelectionMods::Get().RequestRebuild();
      (void)skeleton.ApplyTexMod({true, value, texture}, false);
    }
  }
  // Both early returns come before a group is open, so this closes only a group that BeginGroup
  // accepted.
  DDA::EndGroup();
}

}  // namespace Entity

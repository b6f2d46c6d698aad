// The damageable components: their records, blocks, states and the
// console command. The looks are in component_view.cpp.
#include "actor/components.h"

#include <vector>

#include "actor/actor.h"
#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/string_helpers.h"
#include "editor/editor_selection.h"
#include "entity/entity_names.h"
#include "geometry/interaction_info.h"
#include "interaction/context.h"
#include "interaction/entity_info.h"
#include "io/active_template.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/sprite/sprite.h"

namespace {

// Keeps the working, broken or destroyed state of an actor's components and passes changes on to
// the owner. Console changes go through SetState, which cancels any repair and lets ApplyState
// store the state, flag the view, run the owner's handler and mark the owner. The flag is used up
// later, when UpdateViews walks the list. ReadComponent and WriteComponent move the same records
// through SDL blocks; reading sets the fields directly.
eSDLKeyword* g_componentKeywords = nullptr;
const eSDLKeyword g_componentRepairTimeLeft(g_componentKeywords, "RepairTimeLeft", Actor::kComponentRepairTimeLeft);
const eSDLKeyword g_componentState(g_componentKeywords, "State", Actor::kComponentState);
const eSDLKeyword g_componentRepairTime(g_componentKeywords, "RepairTime", Actor::kComponentRepairTime);
const eSDLKeyword g_componentTags(g_componentKeywords, "Tags", Actor::kComponentTags);

// Indexed by the state value: ReadComponent turns the matching index into the state and
// WriteComponent looks the word up by it, so the order must follow the state enum.
const char* const kStateWords[] = {"work", "broken", "destroyed"};

// The owner's handler for a change to the state, with the component in
// the context.
void RunChangeHandler(Actor::eComponent& component, const Interaction::eInfo* context) {
  eActor* owner = component.owner;
  if (!owner) return;
  // A copy, so setting the component below leaves the caller's context as it was.
  Interaction::eInfo info = context ? *context : Interaction::eInfo(owner);
  info.SetComponent(&component, component.GetName());
  const Interaction::eEntityInfo* table = Interaction::TableOf(info);
  if (!table) return;
  // Broken and destroyed both use the break slot; a return to work uses the repair slot.
  const auto slot = component.state == Actor::ComponentWork ? Interaction::eEntityInfo::SlotRepair
                                                             : Interaction::eEntityInfo::SlotBreak;
  info.RunHandler(table->GetSlot(slot));
}

// The state is stored before the handler runs, so the handler already meets the new one. Nothing
// is compared here; SetState filters out changes to the same state.
void ApplyState(Actor::eComponent& component, int32_t state, const Interaction::eInfo* context) {
  component.state = static_cast<uint8_t>(state);
  component.flags |= Actor::eComponent::FlagViewChanged;
  RunChangeHandler(component, context);
  if (component.owner) component.owner->MarkComponentsChanged();
}

void ReadTags(Actor::eComponentGeneric& desc, eSDLReader& reader) {
  if (reader.Peek(eSDLToken::Ident)) {
    const std::string word = reader.GetIdent(true);
    if (word != "clear") Error::Report("eActorComponent", 120, "unexpected token");
    // The name stays first: lookups by name rely on it.
    desc.tags.resize(1);
  }
  // Without "clear" the strings add to the tags already there. With tags engine and a, the block
  // clear "B" "b" leaves engine and b, as the text is lowered and repeats are dropped.
  while (reader.Peek(eSDLToken::String)) {
    std::string text = reader.GetString();
    const eTag tag(Core::ToLower(text));
    bool known = false;
    for (const eTag& have : desc.tags) known = known || have == tag;
    if (!known) desc.tags.push_back(tag);
  }
}

// g_component <break|destroy|restore> <name>
void ComponentCommand(ActiveTemplate::eParser& parser) {
  std::vector<std::string> words;
  for (parser.NextToken(); parser.GetType() != ActiveTemplate::eParser::End; parser.NextToken()) {
    words.push_back(parser.GetText());
  }
  if (words.size() < 2) {
    Core::eLogMessage(Core::eLogMessage::Message) << "component [break, destroy, restore] \"<<component_name>\"\n";
    return;
  }
  int32_t state;
  if (words[0] == "break") {
    state = Actor::ComponentBroken;
  } else if (words[0] == "destroy") {
    state = Actor::ComponentDestroyed;
  } else if (words[0] == "restore") {
    state = Actor::ComponentWork;
  } else {
    Error::Warning("eActorComponent", 398, "Unknown operation for component");
    return;
  }
  const eTag name(Core::ToLower(words[1]));
  std::vector<eEntity*> targets;
  SceneEditor::GetEditorGameSelection(targets);
  for (eEntity* entity : targets) {
    eActor* actor = Actor::FromEntity(entity);
    if (!actor) continue;
    Actor::eComponent* component = actor->GetComponents().Find(name);
    if (!component) {
      Error::WarningFmt("eActorComponent", 410, eFormat("Can't find component in entity \"%1%\"")
                                                    << Entity::GetDebugName(actor));
      continue;
    }
    Actor::eComponentGeneric::SetState(*component, state);
  }
}

const Core::eCommandRegistrar g_componentCommand("g_component", &ComponentCommand,
                                                 "component [break, destroy, restore] \"<<component_name>\"");

}  // namespace

namespace Actor {

const eSDLKeyword* GetComponentKeywords() { return g_componentKeywords; }

eComponentGeneric::eComponentGeneric(const eTag& name) { tags.push_back(name); }

eComponentGeneric::~eComponentGeneric() = default;

// The repair is cancelled even when the state stays the same; after that, an equal state ends the
// call with no handler run and no view flagged.
void eComponentGeneric::SetState(eComponent& component, int32_t state, const Interaction::eInfo* context) {
  component.flags &= static_cast<uint8_t>(~eComponent::FlagRepairing);
  component.repairTimeLeft = 0;
  if (state == component.state) return;
  // Work to destroyed passes through broken, so the owner's break handler runs twice, first with
  // the state broken and then with destroyed. Broken to destroyed runs it once.
  if (component.state == ComponentWork && state == ComponentDestroyed) ApplyState(component, ComponentBroken, context);
  ApplyState(component, state, context);
}

// --- The list ------------------------------------------------------------------------------------

void eComponentList::SetOwner(eActor* owner) {
  // Covers just the components present now; one added later by Create needs its owner set again.
  for (eComponent& component : items_) component.owner = owner;
}

eComponent* eComponentList::Find(const eTag& name) {
  for (eComponent& component : items_) {
    if (component.GetName() == name) return &component;
  }
  return nullptr;
}

const eComponent* eComponentList::Find(const eTag& name) const {
  return const_cast<eComponentList*>(this)->Find(name);
}

// Appends without looking for the name, and Find returns the first match, so a second component of
// the same name would stay hidden behind the first.
eComponent& eComponentList::Create(const eTag& name) {
  eComponent& component = items_.emplace_back();
  component.desc = tRef<eComponentGeneric>(new eComponentGeneric(name), kAdoptRef);
  return component;
}

void eComponentList::CopyFrom(const eComponentList& prototype) {
  items_ = prototype.items_;
}

void eComponentList::UpdateViews() {
  for (eComponent& component : items_) UpdateComponentViewIfChanged(component);
}

void UpdateComponentViewIfChanged(eComponent& component) {
  if (!(component.flags & eComponent::FlagViewChanged)) return;
  // The flag is cleared before the update, so a change flagged during it is kept for the next
  // pass.
  component.flags &= static_cast<uint8_t>(~eComponent::FlagViewChanged);
  UpdateComponentView(component);
}

// --- Blocks ---------------------------------------------------------------------------------------

void ReadComponent(eComponent& component, eSDLReader& reader) {
  reader.PushKeywordList(g_componentKeywords);
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    if (!reader.Peek(eSDLToken::Keyword)) Error::Report("eActorComponent", 120, "unexpected token");
    const int32_t keyword = reader.GetKeywordId();
    switch (keyword) {
      case kComponentRepairTimeLeft:
        component.repairTimeLeft = reader.GetInt();
        break;
      case kComponentState: {
        const std::string word = reader.GetIdent(true);
        int32_t state = -1;
        for (int32_t i = 0; i < 3; ++i) {
          if (word == kStateWords[i]) state = i;
        }
        if (state < 0) Error::Report("eActorComponent", 109, "Invalid component state");
        // Set directly and not through SetState: loading runs no handler and keeps a repair time
        // read from another block.
        component.state = static_cast<uint8_t>(state);
        component.flags |= eComponent::FlagViewChanged;
        break;
      }
      case kComponentRepairTime:
        // The fraction left after scaling is cut off: 2.5 becomes 2500. The value goes to the
        // description, not to the component's own record.
        component.desc->repairTime = static_cast<int32_t>(reader.GetFloat() * 1000.0);
        break;
      case kComponentTags:
        ReadTags(*component.desc, reader);
        break;
      default:
        Error::Report("eActorComponent", 120, "unexpected token");
    }
    reader.ExpectBlockEnd();
  }
  reader.PopKeywordList();
}

void WriteComponent(const eComponent& component, eSDLWriter& writer, const eComponent* prototype) {
  writer.PushKeywordList(g_componentKeywords);
  const uint8_t base = prototype ? prototype->state : static_cast<uint8_t>(ComponentWork);
  // Only a difference is written. With a broken prototype a working component writes "work";
  // without a prototype it writes nothing. The upper bound keeps the index inside the word table.
  if (component.state != base && component.state < 3) {
    writer.OpenBlock(kComponentState);
    writer.Stream().WriteIdent(kStateWords[component.state], -1);
    writer << eSDLWriter::EndBlock;
  }
  if (component.repairTimeLeft != 0) {
    writer.OpenBlock(kComponentRepairTimeLeft);
    writer.Stream().WriteInt(component.repairTimeLeft);
    writer << eSDLWriter::EndBlock;
  }
  writer.PopKeywordList();
}

}  // namespace Actor

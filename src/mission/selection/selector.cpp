/*
 * Turns a selector's source into a list of entities: the standard and advanced sources ask an
 * engine the selector owns, while "waypoint" and "current" read the command context. Init or
 * InitFromCommand comes first, because SetSource makes no engine until the domain is known.
 * SelectActors and SelectEntities take a list from a stack, fill it through Select and return it
 * as a held object whose destructor frees the depth. The stacks and the nesting counter are
 * globals shared by every selector and carry no lock, so selections must not run on two threads at
 * once.
 */
#include "mission/selection/selector.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/shared_buffer.h"
#include "dda/enumeration.h"
#include "dda/param_hints.h"
#include "entity/game_entity/game_entity.h"
#include "mission/command_context.h"
#include "mission/mission_command.h"
#include "mission/selection/selection_advanced.h"
#include "mission/selection/selection_standard.h"
#include "mission/squad_services.h"
#include "mission/text_builder.h"
#include "scene/actor_services.h"

namespace {

// "local" is a second name for the standard source, so a block that says "local" reads as
// "standart".
const DDA::eEnumEntry kSelectorSources[] = {{"standart", Helper::SourceStandart}, {"advanced", Helper::SourceAdvanced},
                                            {"waypoint", Helper::SourceWaypoint}, {"current", Helper::SourceCurrent},
                                            {"local", Helper::SourceStandart},    {nullptr, 0}};

// The editor offers the sources of the selector's mask, never the alias.
bool IsSourceOffered(intptr_t offered, int32_t value, const char* name) {
  if (name == std::string_view("local")) return false;
  // The range test keeps the shift within the eight bits of the mask. The default mask is 6 (bits
  // 1 and 2), so value 2 passes and value 3 (waypoint) fails until bit 3 makes the mask 14.
  return value >= 0 && value < 8 && (offered & (intptr_t{1} << value)) != 0;
}

}  // namespace

// The specialization must be declared before DDA_Handle uses the enum, or the primary template
// would be instantiated instead.
template <>
struct DDA::eEnumTraits<Helper::eSelectorSource> {
  static const DDA::eEnumeration& Get() {
    static const DDA::eEnumeration sources{kSelectorSources, &IsSourceOffered};
    return sources;
  }
};

namespace Helper {

namespace Selection {

namespace {

// The lists of SelectActors (0) and SelectEntities (1): one per depth in
// use, kept with their storage; a depth is in use while its list is held.
struct eListStack {
  // Lists are held by pointer so that their addresses survive growth of the vector: a nested
  // selection may add a depth while an outer caller still reads its own list.
  std::vector<std::unique_ptr<eSelectionList>> lists;
  std::vector<bool> held;
};

eListStack g_listStacks[2];

}  // namespace

// Expects a depth that TakeList has already created and marked as held; the constructor marks
// nothing itself.
eHeldSelection::eHeldSelection(int32_t stack, size_t depth) : stack_(stack), depth_(depth) {
  list_ = g_listStacks[stack].lists[depth].get();
}

eHeldSelection::eHeldSelection(eHeldSelection&& other) noexcept
    : stack_(other.stack_), depth_(other.depth_), list_(other.list_) {
  // The null pointer tells the moved-from object's destructor to do nothing, so the depth is freed
  // once, by the new holder.
  other.list_ = nullptr;
}

eHeldSelection::~eHeldSelection() {
  if (!list_) return;
  eListStack& stack = g_listStacks[stack_];
  // Just the flag changes; the old entries stay in the list until TakeList clears it for the next
  // holder.
  stack.held[depth_] = false;
}

}  // namespace Selection

namespace {

// Depth of the "current" chain being run.
int g_currentDepth = 0;

}  // namespace

eSelector::eSelector() = default;

eSelector::~eSelector() { DestroyEngine(); }

void eSelector::Init(int32_t domain, int32_t source) {
  requested_ = source;
  // The domain must be stored before SetSource, which reads it to decide whether to make an
  // engine.
  domain_ = domain;
  SetSource(source);
}

void eSelector::InitFromCommand(const eCommand* command) {
  if (!command) return;
  const int32_t kind = command->GetKind();
  // A command of neither kind leaves the domain as it was; on a new selector that is 0, so no
  // engine is made.
  if (kind == eCommand::KindGameEntity) domain_ = DomainEntities;
  if (kind == eCommand::KindActor) domain_ = DomainActors;
  switch ((command->GetFlags() & eCommand::kPlacementMask) >> eCommand::kPlacementShift) {
    case 1:
      requested_ = SourceWaypoint;
      offered_ = static_cast<uint8_t>(offered_ | (1u << SourceWaypoint));
      break;
    case 2:
      requested_ = SourceCurrent;
      break;
    default:
      requested_ = SourceStandart;
      break;
  }
  SetSource(requested_);
}

void eSelector::Offer(int32_t source) {
  // The mask has eight bits, so sources outside 0 to 7 are ignored. Offering source 4 turns the
  // default mask 6 into 22.
  if (source < 0 || source >= 8) return;
  offered_ = static_cast<uint8_t>(offered_ | (1u << source));
}

void eSelector::SetSource(int32_t source) {
  // Setting the same source again keeps the engine and the criteria it already holds.
  if (source == source_) return;
  DestroyEngine();
  source_ = source;
  // The source is kept even without a known domain; engine_ then stays null, which is why its
  // users test it.
  if (domain_ != DomainEntities && domain_ != DomainActors) return;
  if (source == SourceStandart) engine_ = new Selection::eASE_Standart();
  if (source == SourceAdvanced) engine_ = new Selection::eASE_Custom();
}

void eSelector::DestroyEngine() {
  delete engine_;
  engine_ = nullptr;
}

bool eSelector::IsDefault() const {
  // A source other than the requested one must be written even when its engine is empty, so this
  // test comes first.
  if (source_ != requested_) return false;
  if (source_ != SourceStandart && source_ != SourceAdvanced) return true;
  return engine_ == nullptr || engine_->IsEmpty();
}

void eSelector::DDA_Handle() {
  // The query works on a copy, so source_ still holds the old value when the two are compared.
  auto source = static_cast<eSelectorSource>(source_);
  DDA::eParamHints hints;
  hints.SetListCallback(&DDA::EnumListCallback<eSelectorSource>, offered_);
  hints.SetFlag(DDA::eParamHints::FlagWrite, source_ != requested_);
  if (DDA::EnumParameterQuery("source", &source, &hints)) {
    DDA::SetEnum(source);
    // The engine must exist before its own properties are read.
    if (source != source_) SetSource(source);
  }
  // Tested after the query, because a switch to "waypoint" or "current" leaves no engine to
  // handle.
  if ((source_ == SourceStandart || source_ == SourceAdvanced) && engine_) engine_->DDA_Handle();
}

void eSelector::GetText(SharedBuffer& text, DDA::eOperation*) {
  std::string own;
  GetText(own);
  text.Assign(own.c_str());
}

void eSelector::Select(const eCommandContext* context, Selection::eSelectionList& out, bool actorsOnly) const {
  switch (source_) {
    case SourceStandart:
    case SourceAdvanced:
      if (engine_) engine_->Select(out, actorsOnly);
      return;
    case SourceWaypoint: {
      // The context's actor takes precedence over its squad, whose members are appended in member
      // order. With neither, nothing is added.
      if (!context || !context->waypoint) return;
      Scene::eActorCalls& actors = Scene::ActorCalls();
      if (context->actor) {
        out.push_back(dynamic_cast<eGameEntity*>(actors.toEntity(context->actor)));
      } else if (context->squad) {
        for (eActor* member : SquadCalls().members(context->squad)) {
          out.push_back(dynamic_cast<eGameEntity*>(actors.toEntity(member)));
        }
      }
      return;
    }
    case SourceCurrent: {
      if (!context || !context->selector) return;
      // The context is passed on unchanged, so a "current" selector that is itself the context's
      // selector would call itself without end. The counter stops this: eight calls pass with
      // depths 0 to 7, and the ninth finds 8, warns and adds nothing.
      if (g_currentDepth >= kMaxCurrentDepth) {
        ERROR_WARNING("Selection source \"current\" nested too deep");
        return;
      }
      ++g_currentDepth;
      context->selector->Select(context, out, actorsOnly);
      --g_currentDepth;
      return;
    }
    default:
      return;
  }
}

// Takes the lowest free depth. With depths 0 and 1 held, a third list is made at depth 2; once
// depth 0 is released, the next call reuses it.
Selection::eHeldSelection eSelector::TakeList(int32_t which) {
  auto& stack = Selection::g_listStacks[which];
  size_t depth = 0;
  while (depth < stack.held.size() && stack.held[depth]) ++depth;
  if (depth == stack.held.size()) {
    stack.lists.push_back(std::make_unique<Selection::eSelectionList>());
    stack.held.push_back(false);
  }
  stack.held[depth] = true;
  stack.lists[depth]->clear();
  return Selection::eHeldSelection(which, depth);
}

Selection::eHeldSelection eSelector::SelectActors(const eCommandContext* context) const {
  // The list is taken before Select runs, so a selection made meanwhile gets another depth and
  // cannot clear this one.
  Selection::eHeldSelection held = TakeList(0);
  Select(context, *held.list_, true);
  return held;
}

Selection::eHeldSelection eSelector::SelectEntities(const eCommandContext* context) const {
  // Entities have their own stack, so their depths are counted apart from those of the actors.
  Selection::eHeldSelection held = TakeList(1);
  Select(context, *held.list_, false);
  return held;
}

void eSelector::Describe(eTextBuilder& builder) const {
  switch (source_) {
    case SourceWaypoint:
      builder.Word("[W]");
      return;
    case SourceCurrent:
      builder.Word("[C]");
      return;
    case SourceStandart:
    case SourceAdvanced: {
      // The engine writes to its own builder so that its text and the brackets form one word.
      // Without an engine the result is "[]".
      eTextBuilder engine;
      if (engine_) engine_->Describe(engine);
      builder.Word("[" + engine.Text() + "]");
      return;
    }
    default:
      return;
  }
}

void eSelector::GetText(std::string& text) const {
  eTextBuilder builder;
  Describe(builder);
  text = builder.Text();
}

std::unique_ptr<eSelector> eSelector::Clone() {
  auto copy = std::make_unique<eSelector>();
  // Starts from the requested source, not the present one, so the copy has the same default to
  // compare with; copying the properties then brings over a differing source and the engine's
  // criteria.
  copy->Init(domain_, requested_);
  DDA::CopyProperties(*copy, *this);
  return copy;
}

void eSelector::VisitNames(eSearch& search) {
  // The "waypoint" and "current" sources have no engine and so no names to visit.
  if (engine_) engine_->VisitNames(search);
}

}  // namespace Helper

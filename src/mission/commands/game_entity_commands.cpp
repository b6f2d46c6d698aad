#include "mission/commands/game_entity_commands.h"

#include "dda/handlers.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace Helper {

namespace {

void TagParameter(const char* name, eTag& tag, DDA::eParamHints hints = {}) {
  hints.SetFlag(DDA::eParamHints::FlagWrite, !tag.IsEmpty());
  DDA::Parameter<eTag>(name, &tag, &hints);
}

const char* SignWord(DDA::eTriFlag flag) { return flag == DDA::TriOn ? "+" : "-"; }

}  // namespace

// ---------------------------------------------------------------------------
// "rt_function"

eCmd_rt_function::~eCmd_rt_function() { ReleaseRuntime(); }

void eCmd_rt_function::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  const DDA::eParamHints always(DDA::eParamHints::FlagWrite, true);
  DDA::FunctionParameter("call", &call, &always);
}

void eCmd_rt_function::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  std::string function;
  DDA::FunctionText(call.get(), function);
  if (!function.empty()) text.Word(function);
}

void eCmd_rt_function::ReleaseRuntime() { call.reset(); }

// ---------------------------------------------------------------------------
// "effect"

void eCmd_effect::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  TagParameter("effect", effect);
}

void eCmd_effect::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (!effect.IsEmpty()) text.Word(Quoted(effect.GetText()));
}

// ---------------------------------------------------------------------------
// "entity_state"

void eCmd_entity_state::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  TagParameter("tag_add", tagAdd, Selection::TagNameHints(true));
  TagParameter("tag_remove", tagRemove, Selection::TagNameHints(true));
  DDA::EnumParameter("inactive", &inactive);
  DDA::EnumParameter("impregnability", &impregnability);
  DDA::EnumParameter("examined", &examined);
  DDA::EnumParameter("discovered", &discovered);
}

void eCmd_entity_state::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (!tagRemove.IsEmpty()) text.Word("T- " + Quoted(tagRemove.GetText()));
  if (!tagAdd.IsEmpty()) text.Word("T+ " + Quoted(tagAdd.GetText()));
  if (inactive != DDA::TriUnset) text.Word(std::string("I") + SignWord(inactive));
  static const char* const kImpregnabilityCodes[] = {"M-", "M+", "M++"};
  if (impregnability >= 0 && impregnability < 3) text.Word(kImpregnabilityCodes[impregnability]);
  if (examined != DDA::TriUnset) text.Word(std::string("E") + SignWord(examined));
  if (discovered != DDA::TriUnset) text.Word(std::string("D") + SignWord(discovered));
}

void eCmd_entity_state::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  search.VisitTag(tagAdd);
  search.VisitTag(tagRemove);
}

// ---------------------------------------------------------------------------
// "linker"

const char* const eCmd_linker::kActions[] = {"link", "unlink", nullptr};
const char* const eCmd_linker::kPlaceTypes[] = {"any", "mask", "specific", "flexible", "trailer", nullptr};

eCmd_linker::eCmd_linker() { entities.Init(DomainEntities, SourceStandart); }

void eCmd_linker::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  WordListParameter("action", action, kActions, action != 0, -1);
  SelectorGroup("entities", entities);
  if (DDA::BeginGroup("place")) {
    WordListParameter("type", placeType, kPlaceTypes, placeType != 0, -1);
    DDA::NonEmptyStringParameter("name", &placeName);
    DDA::EndGroup();
  }
}

void eCmd_linker::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (action == 0) text.Word("L");
  if (action == 1) text.Word("U");
  entities.Describe(text);
  if (placeType == 1) text.Word("M:" + placeName);
  if (placeType == 2) text.Word("P:" + placeName);
}

void eCmd_linker::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  entities.VisitNames(search);
}

// ---------------------------------------------------------------------------
// "board"

eCmd_board::eCmd_board() { vehicle.Init(DomainEntities, SourceStandart); }

void eCmd_board::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  SelectorGroup("vehicle", vehicle);
  TagParameter("place", place);
}

void eCmd_board::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  vehicle.VisitNames(search);
}

}  // namespace Helper

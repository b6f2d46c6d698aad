#include "mission/commands/inventory_command.h"

#include "dda/handlers.h"
#include "mission/commands/parameter_kinds.h"
#include "mission/search.h"
#include "mission/selection/selection_properties.h"
#include "mission/text_builder.h"

namespace {
// The nine words in table order.
const DDA::eEnumEntry kInventoryActionWords[] = {
    {"take", Helper::InventoryTake}, {"take_from", Helper::InventoryTakeFrom},
    {"put", Helper::InventoryPut},   {"pickup", Helper::InventoryPickup},
    {"drop", Helper::InventoryDrop}, {"drop_to", Helper::InventoryDropTo},
    {"add", Helper::InventoryAdd},   {"remove", Helper::InventoryRemove},
    {"fuel", Helper::InventoryFuel}, {nullptr, 0}};
}  // namespace

const DDA::eEnumeration& DDA::eEnumTraits<Helper::eInventoryAction>::Get() {
  static const DDA::eEnumeration words{kInventoryActionWords, nullptr};
  return words;
}

namespace Helper {

eCmd_inventory::eCmd_inventory() { entity.Init(DomainEntities, SourceStandart); }

bool eCmd_inventory::UsesEntity() const {
  return action == InventoryTakeFrom || action == InventoryDropTo || action == InventoryPickup;
}

void eCmd_inventory::DDA_Handle() {
  eGameEntityCommand::DDA_Handle();
  const DDA::eParamHints actionHints(DDA::eParamHints::FlagWrite, action != InventoryTake);
  DDA::EnumParameter("action", &action, &actionHints);
  const auto amountParameter = [this] {
    const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, amount != 1);
    DDA::Parameter<int>("amount", &amount, &hints);
  };
  switch (action) {
    case InventoryTake:
      Selection::DeclareTagList("item", item);
      break;
    case InventoryTakeFrom:
      Selection::DeclareTagList("item", item);
      SelectorGroup("entity", entity);
      break;
    case InventoryDropTo:
    case InventoryPickup:
      SelectorGroup("entity", entity);
      break;
    case InventoryAdd:
      Selection::DeclareTagList("item", item);
      amountParameter();
      if (DDA::BeginGroup("filling")) {
        Selection::DeclareTagList("stuff", stuff);
        const DDA::eParamHints fillingHints(DDA::eParamHints::FlagWrite, !stuff.IsEmpty() && fillingAmount != 0);
        DDA::Parameter<int>("amount", &fillingAmount, &fillingHints);
        DDA::EndGroup();
      }
      break;
    case InventoryRemove:
      Selection::DeclareTagList("item", item);
      amountParameter();
      break;
    case InventoryFuel:
      amountParameter();
      break;
    default:
      break;
  }
}

void eCmd_inventory::BuildText(eTextBuilder& text) const {
  eGameEntityCommand::BuildText(text);
  if (const DDA::eEnumEntry* entry = DDA::FindEnumEntry(kInventoryActionWords, action)) text.Word(entry->name);
  if (!item.IsEmpty()) text.Word(": " + item.ToString(' '));
  if (UsesEntity()) entity.Describe(text);
}

void eCmd_inventory::Search(eSearch& search) {
  eGameEntityCommand::Search(search);
  entity.VisitNames(search);
}

}  // namespace Helper

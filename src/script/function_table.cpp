#include "script/function_table.h"

#include "script/event.h"
#include "script/script_context.h"
#include "script/script_core.h"

namespace Script {

void eFunctionTable::BindColumn(int column, eEvent* event) {
  if (event->GetKind() != eEventEffect::kKind) return;
  if (const auto* named = dynamic_cast<const eEventWithName*>(event))
    effectColumns_.emplace_back(named->GetName(), column);
}

void eFunctionTable::ExecuteTop(uint8_t column) { ExecuteFrom(column, rows_ - 1); }

void eFunctionTable::ExecuteFrom(int column, int row) {
  if (column < 0 || column >= columns_ || row >= rows_) return;
  while (row >= 0 && !GetCell(column, row)) --row;
  if (row < 0) return;
  // Walk down to the layer where the descent stops (an overloading binding
  // or row 0); every binding on the way is part of the stack. Then run them
  // bottom up, without recursion, however many layers there are.
  int bottom = row;
  while (bottom > 0 && GetCell(column, bottom)->inherit) {
    int below = bottom - 1;
    while (below >= 0 && !GetCell(column, below)) --below;
    if (below < 0) break;
    bottom = below;
  }
  eContext* context = GetContext();
  for (int r = bottom; r <= row; ++r) {
    eBinding* binding = GetCell(column, r);
    if (!binding) continue;
    if (context) {
      context->SetRow(r);
      context->SetColumn(column);
    }
    binding->actions.Run();
  }
}

int eFunctionTable::FindColumn(const eEvent* event) const {
  for (size_t c = 0; c < events_.size(); ++c) {
    if (events_[c] == event) return static_cast<int>(c);
  }
  return -1;
}

int eFunctionTable::FindEffectColumn(const eTag& name) const {
  for (const auto& [effect, column] : effectColumns_) {
    if (effect == name) return column;
  }
  return -1;
}

}  // namespace Script

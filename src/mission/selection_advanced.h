// The advanced selection engine: a pipeline of items in user order. Each
// group collects candidates through its gatherers (every actor when it has
// none) and keeps those its filter accepts; the union of the groups, in
// gathering order and without duplicates, is then sorted by the sort item
// and cut by the amount item, when they exist.
#pragma once

#include "mission/selection_engine.h"

namespace Helper::Selection {

class eASE_Custom : public eEngine {
 public:
  bool IsEmpty() const override { return false; }
  void Describe(eTextBuilder& builder) const override;
};

}  // namespace Helper::Selection

/*
 * Describes an advanced engine by one fixed word, whatever it holds.
 */
#include "mission/selection_advanced.h"

#include "mission/text_builder.h"

namespace Helper::Selection {

void eASE_Custom::Describe(eTextBuilder& builder) const { builder.Word("Adv"); }

}  // namespace Helper::Selection

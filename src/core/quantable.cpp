/*
 * Raises the error for a registry that has run out of slots.
 */
#include "core/quantable.h"

#include "core/error.h"
#include "core/format.h"

namespace Core {

void RaiseQuantableSlotsExhausted() {
  ERROR_RAISE(eFormat("more than %1% objects of one class are updated per quant") << 65536);
}

}  // namespace Core

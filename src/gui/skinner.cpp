#include "gui/skinner.h"

namespace GUI {

const eSkinParameter* eSkinner::GetParameter(const eDialog*, int32_t) {
  static const eSkinParameter empty;
  return &empty;
}

}  // namespace GUI

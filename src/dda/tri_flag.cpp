/*
 * Supplies the words for an unset, on or off switch through one enumeration built on first use.
 */
#include "dda/tri_flag.h"

namespace DDA {

namespace {
const eEnumEntry kTriFlagWords[] = {{"-", TriUnset}, {"on", TriOn}, {"off", TriOff}, {nullptr, 0}};
}  // namespace

const eEnumeration& eEnumTraits<eTriFlag>::Get() {
  static const eEnumeration words{kTriFlagWords, nullptr};
  return words;
}

}  // namespace DDA

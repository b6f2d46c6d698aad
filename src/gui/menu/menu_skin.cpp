/*
 * Holds the skin selection in an optional member, which stays empty when the named skin does not
 * exist.
 */
#include "gui/menu/menu_skin.h"

#include <set>

#include "core/error.h"
#include "core/format.h"

namespace GUI {

eMenuSkinSelector::eMenuSkinSelector(const std::string& name) {
  if (HasSkin(name)) {
    selector_.emplace(name);
    return;
  }
  static std::set<std::string> warned;
  // The insertion succeeds only for a name not warned about before.
  if (warned.insert(name).second) {
    ERROR_WARNING_FMT(eFormat("Skin \"%1%\" not found: the current skin is kept") << name);
  }
}

}  // namespace GUI

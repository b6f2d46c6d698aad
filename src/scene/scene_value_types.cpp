#include "scene/scene_value_types.h"

#include <typeinfo>
#include <vector>

#include "core/object_id.h"
#include "core/tags.h"
#include "dda/type_registry.h"
#include "scene/id_registries.h"

namespace {

using ePlayerIdType = eObjectId<unsigned char, 255, 0>;

// One initialiser, so the names go in this order whatever the link order.
const struct eSceneTypeNames {
  eSceneTypeNames() {
    DDA::RegisterTypeName("eActorId", &typeid(eActorId));
    DDA::RegisterTypeName("ePlayerId", &typeid(ePlayerIdType));
    DDA::RegisterTypeName("eTags", &typeid(eTags));
    DDA::RegisterTypeName("eStrings", &typeid(std::vector<eStringKey>));
  }
} g_sceneTypeNames;

}  // namespace

namespace Helper {

void AppendStateFlag(int state, char letter, std::string& text) {
  if (state == -1) return;
  text += letter;
  text += state != 0 ? '+' : '-';
}

}  // namespace Helper

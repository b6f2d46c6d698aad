// The looks of damageable components: the "_x" and "_xx" sibling
// descriptions lend their meshes to the bones of the component.
#include "actor/actor.h"
#include "actor/components.h"

namespace Actor {

void UpdateComponentView(eComponent& component) { (void)component; }

}  // namespace Actor

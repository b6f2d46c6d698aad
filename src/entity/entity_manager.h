// The entity manager: the register of spawned entities that the corpse policy
// and the scene's clean-up walk. Not built yet: registering an entity keeps
// nothing (said once through the stand-in note).
#pragma once

class eEntity;

namespace Entity {

class eManager {
 public:
  // A spawned entity joins the manager's register.
  static void Register(eEntity* entity);
};

}  // namespace Entity

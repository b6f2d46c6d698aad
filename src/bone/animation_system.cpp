#include "bone/animation_system.h"

#include "core/service.h"
#include "io/sdl_reader.h"

namespace Bone {

eAnimationSystem& eAnimationSystem::Empty() {
  static eAnimationSystem* empty = new eAnimationSystem();
  return *empty;
}

void eAnimationSystem::SkipBlock(eSDLReader& reader) {
  Core::NoteStandIn("Bones: animations are not read yet: \"Animation\" blocks of models are skipped");
  reader.SkipBlock(true);
}

}  // namespace Bone

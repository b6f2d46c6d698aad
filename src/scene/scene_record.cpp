/*
 * Builds the one shared record on first use; both getters read through it.
 */
#include "scene/scene_record.h"

namespace Scene {

eRecord& Record() {
  static eRecord record;
  return record;
}

int32_t GetState() { return Record().state; }

uint32_t GetSaveContentFlags() { return Record().saveFlags; }

}  // namespace Scene

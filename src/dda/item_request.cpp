/*
 * Points the request's argument at its own members, so the object must not be copied.
 */
#include "dda/item_request.h"

namespace DDA {

eItemRequest::eItemRequest(uint32_t mode, const ePath& target, bool argumentByte) : eRequest(true) {
  this->mode = mode;
  this->target = target;
  item_.flag = argumentByte;
  item_.names = &names;
  item_.paths = &paths;
  argument = &item_;
}

}  // namespace DDA

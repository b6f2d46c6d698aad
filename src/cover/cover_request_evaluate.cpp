#include "cover/cover_request.h"

namespace Cover {

void eRequest::Evaluate() {}
int32_t eRequest::CheckSpot(eSpot&) { return 0; }

}  // namespace Cover

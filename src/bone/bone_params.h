// A bone's named parameters: the "Parameters" text of its model block
// ("commonmesh; align = 1"), shared by every copy of the model.
#pragma once

#include "core/parameters.h"
#include "core/referenced.h"

namespace Bone {

class eParams : public eParameters, public eReferenced {
 public:
  eParams() = default;
};

}  // namespace Bone

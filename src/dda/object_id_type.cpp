#include "dda/object_id_type.h"

#include "dda/type_registry.h"

namespace DDA {

namespace {

using ePlayerIdType = eObjectId<unsigned char, 255, 0>;

[[maybe_unused]] const bool g_playerIdRegistered =
    (RegisterType(&typeid(ePlayerIdType), ObjectIdFromString<ePlayerIdType>, ObjectIdToString<ePlayerIdType>), true);

}  // namespace

}  // namespace DDA

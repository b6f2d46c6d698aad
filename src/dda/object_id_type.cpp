#include "dda/object_id_type.h"

#include "dda/type_registry.h"

namespace DDA {

namespace {

using ePlayerIdType = eObjectId<unsigned char, 255, 0>;

const eTypeRegistrar g_playerId(&typeid(ePlayerIdType), ObjectIdFromString<ePlayerIdType>,
                                ObjectIdToString<ePlayerIdType>);

}  // namespace

}  // namespace DDA

/*
 * Registers the player and actor identifier types with the type registry during static
 * initialisation, each paired with its own instantiation of the header's two text converters.
 */
#include "dda/object_id_type.h"

#include "dda/type_registry.h"

namespace DDA {

namespace {

using ePlayerIdType = eObjectId<unsigned char, 255, 0>;
using eActorIdType = eObjectId<unsigned short, 0, 0>;

const eTypeRegistrar g_playerId(&typeid(ePlayerIdType), ObjectIdFromString<ePlayerIdType>,
                                ObjectIdToString<ePlayerIdType>);
const eTypeRegistrar g_actorId(&typeid(eActorIdType), ObjectIdFromString<eActorIdType>, ObjectIdToString<eActorIdType>);

}  // namespace

}  // namespace DDA

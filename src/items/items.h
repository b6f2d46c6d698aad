// Items: the types of items (stuffs) read from the definitions below
// "/set/stuff/", the item data record, the inventory items with the
// delivery link through which they hear their world entity go, and the
// inventory locations with their binary form in the player command stream.
//
// What this area owns:
//   stuff.h           the stuff record, its definition files and FSM kinds,
//                     the stuff list, look-up by tags (Stuff::Find, Get)
//   stuff_object.h    the item data record with its text and binary forms
//   delivery.h        senders and receivers of an entity's going away
//   item.h            the inventory item
//   location.h        the inventory location and its binary form
//   box.h             what items and locations ask of grid boxes and holders,
//                     and the plain holder
//   grid_box.h        the inventory grid box: placement, stacking,
//                     repacking, its text form and spreading on the ground
//   holders.h         the holder kinds: hands, weapon and armour holders
//   manager.h         the inventory extender ("inventory"): box, holders,
//                     the queue of operations, operation calls
//   inventory.h       an entity's box and holders as items reach them
//   services.h        its calls into the actors, the humans, the weapon
//                     places, the inventory operations and the GUI's
//                     cursor sprites
//   weapons/          ballistic curves and the ballistics file, weapon
//                     modifiers, weapon, projectile, throw and special
//                     stuffs, the ballistic path probe
//   targets/          what weapons and orders aim at
//   damage/           damage amounts and their units, the hitpoints and
//                     attack-rate tables
//
// It sits above the interaction rules and calls every area below it
// directly; it binds what they declare for it: the start-up's stuff and
// ballistics steps, the stuff holders' item and stuff entries, the
// entities' delivery, preloading's item types, the mission logic's ground
// items and the GUI's item drag (bindings.cpp); the entities' carried mass
// and checksum, the scene's "Inventory" records, preloading of inventories,
// the debug pass, the mission logic's box and holder items and boarding's
// freeing of the hands (inventory_bindings.cpp). Everything runs on the main
// (quant) thread.
#pragma once

#include "items/box.h"
#include "items/cell.h"
#include "items/delivery.h"
#include "items/grid_box.h"
#include "items/holders.h"
#include "items/inventory.h"
#include "items/item.h"
#include "items/location.h"
#include "items/manager.h"
#include "items/stuff.h"
#include "items/stuff_object.h"
#include "items/targets/target.h"
#include "items/weapons/ballistic_probe.h"
#include "items/weapons/ballistics.h"
#include "items/weapons/stuff_bullet.h"
#include "items/weapons/stuff_weapon.h"

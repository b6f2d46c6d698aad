// Locomotion and chassis: how an actor moves. It owns the chassis base
// (every actor moves through one current chassis, which takes the move and
// rotate orders' drive requests, keeps the drive state, speed, mode and
// limit, the manual command keys and the per-quant motion bits it reports to
// its owner, keeps its owner inside the map, chooses among candidate
// locomotion paths, publishes collision tracks and lays track marks), the
// registry that makes the kinds by name, the chassis manager extender that
// holds an actor's several kinds and switches among them, the track marks
// laid behind bones, the builders that turn the pather's points into
// drivable locomotion paths, and the chassis kinds (foot, vehicle and its
// ground, water, air and rail kinds, torpedo) with the body simulators of
// the aircraft and the boats. It calls the actors and the
// pathfinding directly and binds the chassis entries the entities,
// boarding, the mission logic, the rules, the items, the commands, the
// editors and the actors declare; humans above it are reached through
// services.h.
//
// Units are the engine's (pather/units.h): lengths in world units, 20 to the
// metre, times in milliseconds of game time, speeds in units per
// millisecond, turn rates in radians per millisecond.
//
// Everything here runs on the quant thread and during scene loading.
#pragma once

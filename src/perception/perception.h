// Perception: what units can see. It owns the one visibility grid of the
// scene (cells of 7 world units, each an 8-bit height level and a 2-bit
// kind), its build from the terrain when the scene is set up, its re-sampling
// where a land patch changes the ground, the per-block lists through which
// overlapping occluders are stamped into it and taken out again in any order,
// the shared view cone with its cell test, the sight-line walker and the
// clearance query that the sensors, the fog of war and the cover searches
// (the cover library above) ask, and the grid's diagnostic drawing. It calls the scene, the entities,
// the actors, the pathfinding and the chassis directly and binds the
// visibility entries the scene, the views, the entities and the editors
// declare; humans and weapons above it are reached through services.h.
//
// It also owns how units see: the vision profiles read from
// "/set/vision/vision.set" when a mission starts (fields of view, curved
// cones, uncover range, and the rules that give each kind of target its
// range), and the visors that put a profile on a bone of a unit's skeleton
// or on a weapon's aiming record and make the eye a view cone is set up
// from; the start-up's and the entity placer's visor entries are bound here.
// The occluders that raise the grid where buildings and other entities stand
// are built here from their hit volumes, and the entities' occluder entries
// are bound here. So are the sensors: each player's sighting store, the
// unmasking rules of "/set/unmasking.set", and the sensor with its memory,
// its looks, signals and informing, and its threat, danger and safe-direction
// answers, behind the actors' sensor entries.
//
// It also keeps the grenade marks: where each player's units are about to
// throw grenades, marked by the throws and the attack decisions and expired
// by the scene every quant (the shooters' and the attack orders' entries).
//
// Units: world units (20 to the metre), angles in radians; heights are world
// units unless called levels (0..255 between the grid's base and top).
//
// It also owns the per-player sighting stores, which share what a player's
// sensors remember and run the searches for units they lost, and the
// unmasking rules of "/set/unmasking.set", which decide how soon an observer
// sees through a unit in another side's colours; and the actors' sensors,
// with their visors, parameters and memory of other units, which look,
// recognise, forget, hear signals, inform allies and weigh the danger.
//
// It owns the fog of war too: what the current player's units see, as
// circles round them or their visors' cones, and the zones the mission
// opened, rasterised into a coarse grid over the map, with the point, sphere
// and entity questions the scene, the views, the entities and the rules ask,
// and the vision meshes the frame draws into the fog-of-war layer; the
// scene's, the frame's, the views', the entities', the rules' and the
// mission commands' fog entries are bound here.
//
// Everything here runs on the quant thread and during scene loading; the
// view cone is one shared object, so its queries are never entered twice.
#pragma once

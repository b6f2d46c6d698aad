// Pathfinding: how a moving unit sees the world and how its ways are found
// and shared. It owns the pather profiles with the obstacle kinds and the
// pather unit built from an actor, the path buffer every search answers
// into and the base of the path requests, the bucket grid of obstacles of
// the fine search, the trajectories (line, arc and Hermite segments) and the
// locomotion paths with their cursors that chassis build and cost queries
// and collision tracks sample, and the collision tracks through which
// moving units learn whom they must give way to. It calls the actors (their
// identifiers, positions, obstacle areas and brains) directly and binds the
// pathfinding entries the scene, the entities, the rules and the actors
// declare.
//
// Units throughout are the engine's (units.h): lengths in world units, 20 to
// the metre, times in milliseconds of game time. Every path cost query
// answers exactly kImpassableCost when something blocks, and searches drop
// steps whose cost reaches it.
//
// The tables come first: profiles.h (the pather profiles of
// "/set/pather.set") and obstacle_kinds.h (the obstacle kinds of the key
// tree), read by the scene's world set-up; unit.h is the unit every request
// carries, path_buffer.h what every search answers into, task.h the base of
// the requests, route_conversion.h the one way between a path buffer and an
// actor's route, spatial_grid.h the obstacle buckets of the fine search, and
// pather_bindings.cpp the entries of the areas below that they answer.
//
// Trajectories and locomotion (trajectory.h, locomotion_path.h,
// path_metrics.h, two_point_candidates.h): lines, arcs and Hermite curves in
// the ground plane, each with its facing code; the locomotion path of
// entries that own their segments (moved, never copied; a copied path
// clones every segment), prepared into runs that end where the unit must
// stand, walked by a cursor; the metrics by which candidate paths are
// compared and the ten two-point manoeuvres from a pose to a point. The
// railway pieces of the entities get their track segments here.
// Collision tracks (collision_tracks.h): the registry of every moving
// unit's predicted positions, asked whether a unit must give way; a track
// holds its actor by a soft link, leaves with the entity and with the scene.
// The path networks follow in network.h: per network profile, convex
// regions and portals over square cells cut by grown obstacle outlines and
// terrain areas, rebuilt cell by cell as the map changes (network_list.h
// holds the scene's networks and the obstacle handles; network_dump.cpp the
// console dumps). network_search.h searches them: goals to a point, exactly
// to a point, into and out of an area, or pricing every place within a
// limit, with the searching actor's own obstacles ignored while it runs.
//
// Costs and searches (cost_integration.h, straight_path.h, grid_search.h,
// priority_queue.h, path_tasks.h): straight movement priced by terrain and
// slope in jittered steps plus the obstacles the unit's footprint meets,
// the blocked-point test and the quick queries built on it, the price of
// trajectories and locomotion paths; the A* search over 32-unit cells with
// its goals, optimisation and smoothing (console_variables.h holds its
// switches); and the path requests, which try the straight line first and
// then search the unit's path network (network profiles) or the fine grid.
// search_bindings.cpp answers the actors', boarding's and the editor's path
// entries with them.
//
// Everything here runs on the quant thread and during scene loading; nothing
// is locked, and the searches' scratch state may not be entered twice.
#pragma once

namespace Pather {

inline constexpr float kImpassableCost = 100000.0f;

}  // namespace Pather

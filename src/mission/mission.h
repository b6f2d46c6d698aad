// The mission logic: the named objects a designer places in a level and that
// the simulation evaluates while play runs. It owns the ten program-wide
// mission collections (waypoints, zones, triggers, events, buildings, camera
// paths, tasks, variables, named functions, modifier files) with their common
// base and the helper block of the map and mission files that holds them
// all; the names of mission objects (interned, lower-cased, compared by
// identity, looked up when used, so a reference to a missing object is a
// null lookup and never an error); the triggers that test their conditions
// every 250 ms of game time and start their actions as mission threads; the
// conditions with their terms, the statements of mission programs and the
// threads that run them quant by quant and are saved with a game; the
// objects of the other collections (waypoint routes, zones, events, tasks,
// variables, buildings, named functions); and the search visitor through
// which every mission object reports the names it refers to.
//
// It sits above the scene and binds the entries the scene declares for it:
// the helper block of the scene files (Scene::SceneFileCalls) and the
// per-quant triggers (Scene::MissionCalls). Nothing below it calls into it
// directly.
//
// Main thread (the quant step): nothing in the mission logic takes a lock.
#pragma once

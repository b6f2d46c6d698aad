// Cover: where units take cover. It owns the thirteen cover kinds and the
// operations of the cover spot (actor/cover_spot.h holds the record, which
// the orders below reach through their services), the reservation database
// in which actors mark the spots they head for, the scene's covers with the
// Covers block of the scene files, the cover request's record and candidate
// test, and the covers that the ground (terrain rises, bushes) and the edges
// of obstacles give. It asks perception's visibility grid for sight and
// screening and calls the scene, the entities, the actors and the
// pathfinding directly; the scene's, the placer's, the mission logic's and
// the cover manager's cover entries are bound here.
//
// The searches sit on that record: a request gathers its candidates from
// the cover grid (the edge covers cached per cell, cover_grid.h), the
// ground and the scene, rates them against the unit's threats, its target
// and the path network, and sorts them by score; callers pick among the
// results, re-check a spot they hold, or ask for the spot nearest to a point
// or of a named scene cover. Its calls up (the cover figures' fade, a
// human's target) go through services.h.
//
// It also owns the actor's cover part (actor_cover.h: the spot an actor
// holds and reserves, its pose from the 19-pose table and the animation
// state, its block in descriptions and scene files), with the actors',
// orders', placer's, mission logic's, weapons' and rules' entries that reach
// it, and the cover markers (cover_paint.h: the editor's scene-cover icons
// with their labels, bound to the cover manager's drawing, and the overlay's
// posed figures on offered spots).
//
// Units: world units (20 to the metre), angles in radians.
//
// Everything here runs on the quant thread and during scene loading.
#pragma once

// The scene: the one world of a loaded level. It owns the level's world
// (its entity and actor lists, the per-quant list, the spatial storages and
// what the other subsystems keep per level), sets it up, advances it every
// quant and tears it down in the order the subsystems rely on; it hands out
// and remaps the entity and actor identifiers that files refer to
// (id_registries.h), keeps the fog-of-war switch, the mission timer, the
// game progress and the load progress (fog_of_war.h, mission_timer.h,
// game_progress.h, load_progress.h), the camera clip regions with the
// camera's limits and the haze edge (clip_regions.h), the camera shaker
// (camera_shaker.h), and the terrain: the terrain kinds (terrain_types.h),
// the heightmap (heightmap.h) and the territory that owns the current one
// (territory.h); the environment: its presets and parameter sets, the
// wind and the weather (environment.h); the map's grass with its file
// map.grs, its clusters and their draw (grass.h, grass_draw.h). The scene object, its record and the objects that live
// with it are in scene_object.h, scene_record.h and scene_storage.h. It
// answers the geometric questions about the world: line traces through
// terrain, water and entities (line_trace.h), the occluder sets that lines
// of sight are tested against (occluder_set.h) and the meshes decals lie on
// (decal_polygons.h); and it puts entities into places of others
// (link_to_place.h). The play flag and the editor queries are in
// play_flag.h, the names of the scene's value types in scene_value_types.h;
// the level location (level_location.h), the clip regions' box and range
// properties (region_values.h), the save's screenshot view
// (screenshot_view.h), and the players with their diplomacy (players.h); the
// level's name remapping and scene mod (remap.h) and the preloading after a
// load (preload.h). The scene files are read and written by scene_file.h, and
// the scene managers (scene_manager.h) load and save levels and saved games
// with them. The play services tell units about the battle: scene signals
// (signal.h), who did something (entity_identity.h), the statistics of
// casualties and morale (statistics.h) and the difficulty levels
// (difficulty.h), with their calls upward in play_services.h. Each frame the
// scene draws itself (eScene::Draw, frame_draw.h) with its diagnostic
// overlays (debug_draw.h), reading what it needs of the subsystems above it
// through draw_services.h.
//
// It calls the areas below it directly (the entities, bones, views,
// geometry, renderer, devices and the core) and binds the entries those
// areas declare for the scene. It reaches the subsystems above it (actors,
// perception, mission logic, game control, the editor) only through the
// service groups named for them (actor_services.h and the like). The
// mission logic, game control, the editor and the menu pages call it.
#pragma once

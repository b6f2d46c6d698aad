#!/usr/bin/env bash
# Runs every libFuzzer target of the sanitizer build (scripts/build.sh
# --sanitize builds them) briefly from its seeds: the total budget
# (KESTRAND_FUZZ_SECONDS, default 180) is shared evenly between the targets,
# which run side by side, one per core, and each prints its last status line
# and its time. A crash prints the target's whole log and fails the run; the
# input that caused it is left in build-asan/.
# Usage: scripts/fuzz.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage.sh

build=$PWD/build-asan
budget=${KESTRAND_FUZZ_SECONDS:-180}
corpora=$(mktemp -d)
trap 'rm -rf "$corpora"' EXIT

# Each target: "<library folder below src/> <target> [dictionary]". Its
# seeds are made by the function seeds_<target>, which fills the folder it is
# given.
targets=(
  "io sdl_reader_fuzz src/io/fuzz/sdl_reader.dict"
  "io io_readers_fuzz"
  "io file_set_journal_fuzz"
  "actor order_queue_fuzz src/io/fuzz/sdl_reader.dict"
  "actor fsm_definition_fuzz src/io/fuzz/sdl_reader.dict"
  "actor actor_blocks_fuzz src/io/fuzz/sdl_reader.dict"
  "actor select_set_fuzz src/io/fuzz/sdl_reader.dict"
  "actor ammo_set_fuzz src/io/fuzz/sdl_reader.dict"
  "actor squads_block_fuzz src/io/fuzz/sdl_reader.dict"
  "actor talk_set_fuzz src/io/fuzz/sdl_reader.dict"
  "actor talk_situation_fuzz src/io/fuzz/sdl_reader.dict"
  "dda dda_readers_fuzz"
  "startup mod_info_fuzz"
  "render shader_cache_fuzz"
  "render image_readers_fuzz"
  "render texture_files_fuzz src/io/fuzz/sdl_reader.dict"
  "render text_readers_fuzz"
  "platform utf8_text_fuzz"
  "platform/window bmp_file_fuzz"
  "platform/sound wav_file_fuzz"
  "device device_sound_fuzz"
  "device sound_set_fuzz src/io/fuzz/sdl_reader.dict"
  "platform/d3dx d3dx_image_fuzz"
  "platform/d3dx d3dx_effect_fuzz"
  "geometry vol_reader_fuzz"
  "geometry bounding_object_fuzz src/geometry/fuzz/bounding_object.dict"
  "view ply_reader_fuzz"
  "view view_reader_fuzz src/io/fuzz/sdl_reader.dict"
  "view particle_system_fuzz src/io/fuzz/sdl_reader.dict"
  "view bply_reader_fuzz"
  "view particle_effects_fuzz src/io/fuzz/sdl_reader.dict"
  "view big_poly_view_fuzz"
  "bone anm_loader_fuzz"
  "entity entity_reader_fuzz src/io/fuzz/sdl_reader.dict"
  "entity entity_settings_fuzz src/io/fuzz/sdl_reader.dict"
  "entity entity_manager_fuzz src/io/fuzz/sdl_reader.dict"
  "entity lod_control_fuzz src/io/fuzz/sdl_reader.dict"
  "entity entity_enumerator_fuzz src/io/fuzz/sdl_reader.dict"
  "entity target_point_fuzz"
  "gui gui_skin_fuzz src/io/fuzz/sdl_reader.dict"
  "gui gui_state_fuzz src/io/fuzz/sdl_reader.dict"
  "gui gui_tree_state_fuzz src/io/fuzz/sdl_reader.dict"
  "gui gui_page_script_fuzz src/io/fuzz/sdl_reader.dict"
  "gui gui_document_fuzz src/io/fuzz/sdl_reader.dict"
  "scene scene_readers_fuzz src/io/fuzz/sdl_reader.dict"
  "scene heightmap_read_fuzz"
  "scene terrain_files_fuzz src/io/fuzz/sdl_reader.dict"
  "scene scene_files_fuzz src/io/fuzz/sdl_reader.dict"
  "scene difficulty_files_fuzz src/io/fuzz/sdl_reader.dict"
  "scene save_status_fuzz src/io/fuzz/sdl_reader.dict"
  "scene environment_presets_fuzz src/io/fuzz/sdl_reader.dict"
  "scene weather_fx_fuzz src/io/fuzz/sdl_reader.dict"
  "scene grass_file_fuzz"
  "scene grass_set_fuzz src/io/fuzz/sdl_reader.dict"
  "mission condition_fuzz src/mission/fuzz/condition.dict"
  "mission mission_objects_fuzz src/io/fuzz/sdl_reader.dict"
  "mission waypoint_iterator_fuzz src/io/fuzz/sdl_reader.dict"
  "mission mission_files_fuzz src/mission/fuzz/mission_files.dict"
  "mission modifier_file_fuzz src/io/fuzz/sdl_reader.dict"
  "mission/commands command_block_fuzz src/mission/commands/fuzz/command_block.dict"
  "interaction entity_set_fuzz src/io/fuzz/sdl_reader.dict"
  "interaction effects_set_fuzz src/io/fuzz/sdl_reader.dict"
  "interaction interaction_block_fuzz src/io/fuzz/sdl_reader.dict"
  "items location_read_fuzz"
  "items stuff_definition_fuzz src/io/fuzz/sdl_reader.dict"
  "items inventory_block_fuzz src/io/fuzz/sdl_reader.dict"
  "items ballistics_read_fuzz src/io/fuzz/sdl_reader.dict"
  "items target_read_fuzz src/io/fuzz/sdl_reader.dict"
  "items weaponry_block_fuzz src/io/fuzz/sdl_reader.dict"
  "items effects_block_fuzz src/io/fuzz/sdl_reader.dict"
  "items bullets_block_fuzz src/io/fuzz/sdl_reader.dict"
  "items damage_tables_fuzz src/io/fuzz/sdl_reader.dict"
  "editor editor_desktop_fuzz src/io/fuzz/sdl_reader.dict"
  "editor file_name_fuzz"
  "editor shell_name_fuzz"
  "efx efx_files_fuzz src/io/fuzz/sdl_reader.dict"
  "editor waypoint_paste_fuzz src/io/fuzz/sdl_reader.dict"
  "editor land_import_fuzz"
  "editor mission_texts_fuzz"
  "viewer viewer_file_fuzz src/io/fuzz/sdl_reader.dict"
  "rules entity_set_words_fuzz src/io/fuzz/sdl_reader.dict"
  "editor entity_paste_fuzz src/io/fuzz/sdl_reader.dict"
  "user profile_options_fuzz src/io/fuzz/sdl_reader.dict"
  "user profile_keys_fuzz src/io/fuzz/sdl_reader.dict"
  "user profile_settings_fuzz src/io/fuzz/sdl_reader.dict"
  "user profile_progress_fuzz src/io/fuzz/sdl_reader.dict"
  "user profile_lastuser_fuzz src/io/fuzz/sdl_reader.dict"
  "gamecontrol interface_settings_fuzz src/io/fuzz/sdl_reader.dict"
  "menu menu_location_fuzz src/io/fuzz/sdl_reader.dict"
  "menu menu_media_tree_fuzz src/io/fuzz/sdl_reader.dict"
  # Pathfinding's profiles and obstacle kinds.
  "pather pather_profiles_fuzz src/io/fuzz/sdl_reader.dict"
  "pather obstacle_kinds_fuzz src/io/fuzz/sdl_reader.dict"
  # The path networks' dump command and obstacle outlines.
  "pather pnet_dump_args_fuzz"
  "pather pnet_outline_fuzz"
  # The chassis: an actor's chassis items and the chassis manager's block.
  "chassis chassis_blocks_fuzz src/io/fuzz/sdl_reader.dict"
  "chassis chassis_foot_fuzz src/io/fuzz/sdl_reader.dict"
  "chassis chassis_functions_fuzz src/io/fuzz/sdl_reader.dict"
  # Perception: the visions file and a visor block.
  "perception vision_readers_fuzz src/io/fuzz/sdl_reader.dict"
  # Perception: the sensors' readers (the unmasking file, a sensor block).
  "perception sensor_readers_fuzz src/io/fuzz/sdl_reader.dict"
  # Perception: a scene file's Covers block.
  "cover scene_covers_fuzz src/io/fuzz/sdl_reader.dict"
  # Cover: an actor's cover block.
  "cover actor_cover_fuzz src/io/fuzz/sdl_reader.dict"
)

# copy_seeds <folder> <files...>: each file a seed of its own.
copy_seeds() {
  local folder=$1 n=0
  shift
  for file in "$@"; do
    cp "$file" "$folder/seed$n"
    n=$((n + 1))
  done
}

# selector_seeds <folder> <selector, octal> <files...>: for the targets that
# hold several readers behind a first byte that chooses one; each seed is a
# file behind the byte of its reader.
selector_seeds() {
  local folder=$1 selector=$2
  shift 2
  for file in "$@"; do
    { printf "\\$selector"; cat "$file"; } >"$folder/seed$(ls "$folder" | wc -l)"
  done
}

seeds_sdl_reader_fuzz() {
  local files=()
  while IFS= read -r -d '' file; do files+=("$file"); done < <(find src/io/tests/data/sdl -type f -print0)
  copy_seeds "$1" "${files[@]}"
}
seeds_io_readers_fuzz() {
  local data=src/io/tests/data
  selector_seeds "$1" 000 "$data/fuzz/resource.pak"
  selector_seeds "$1" 001 "$data/fuzz/resource.pak" "$data/fuzz/1.pat"
  selector_seeds "$1" 002 "$data/fuzz/1.pat"
  selector_seeds "$1" 003 "$data/fuzz/localization.pak"
  selector_seeds "$1" 004 "$data/keytree/set/registry.reg"
  selector_seeds "$1" 005 "$data"/texts/interface/text/*.lng
  selector_seeds "$1" 006 "$data"/commands/at/*.at
  selector_seeds "$1" 007 "$data"/fuzz/name_*
}
seeds_file_set_journal_fuzz() {
  printf 'file set 1\nR 18:resource/map/a/map 18:resource/map/a/map\nD 22:resource/map/a/map.grs 0:\nend\n' >"$1/whole"
  printf 'file set 1\nR 18:resource/map/a/map 0:\n' >"$1/cut"
}
# Saved queues of the test orders (the round-trip fixtures, nested complex
# orders, a block of an unknown class) and of each registered actor order.
seeds_order_queue_fuzz() { copy_seeds "$1" src/actor/fuzz/order_queue_seeds/*; }
# The state machine tests' fixtures: the soldiers of basic, split and
# extension machines and one broken description per loading error and
# closing check.
seeds_fsm_definition_fuzz() { copy_seeds "$1" src/actor/tests/data/fsm/*.def; }
seeds_select_set_fuzz() { copy_seeds "$1" src/actor/tests/data/target/select*.set; }
seeds_ammo_set_fuzz() { copy_seeds "$1" src/actor/tests/data/target/ammo*.set; }
seeds_squads_block_fuzz() { copy_seeds "$1" src/actor/tests/data/squads/*.txt; }
# The talk tests' table and its broken files; their situation files, good
# and broken.
seeds_talk_set_fuzz() { copy_seeds "$1" src/actor/tests/data/talk/talk.set src/actor/tests/data/talk/errors/*.set; }
seeds_talk_situation_fuzz() {
  copy_seeds "$1" src/actor/tests/data/talk/german/*.set src/actor/tests/data/talk/errors/*/s.set
}
seeds_actor_blocks_fuzz() {
  local blocks=src/actor/tests/data/blocks
  selector_seeds "$1" 000 "$blocks"/*.def
  selector_seeds "$1" 001 "$blocks/tank_instance.blocks"
  selector_seeds "$1" 002 "$blocks/tank_brain.blocks"
  printf '\003{State broken}{RepairTimeLeft 500}{Tags clear "x"}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\004{Dying}{Health {max 80} {current 20}}{Energy 40 {load 10 20 30}}' >"$1/seed$(ls "$1" | wc -l)"
  # Guns: every property of the cannon extender, unequal crew lists, and a
  # state name that is no state.
  selector_seeds "$1" 000 src/actor/fuzz/gun_seeds/*.def
  # A vehicle's brain with its own keyword, bare and with a value.
  printf '\000{actor {Brain "vehicle" {LookAround} {LookAround 0} {HoldFire}} {Able "crew"}}' >"$1/seed$(ls "$1" | wc -l)"
}
# The chassis manager's fixture descriptions; a saved game's blocks of an
# aircraft (its kinds, the current one, an unknown one); soldiers' foot
# chassis.
seeds_chassis_blocks_fuzz() {
  selector_seeds "$1" 000 src/chassis/tests/data/manager/*.def
  printf '\001{Chassis "airborne" {Broken}}{Chassis "wheel"}{ChassisManager {Current "wheel"}}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\001{ChassisManager {Current "boat"}}' >"$1/seed$(ls "$1" | wc -l)"
  # The foot chassis' own items, each of the foot target's seeds as a
  # soldier's chassis block.
  local item
  for item in src/chassis/fuzz/foot_seeds/*; do
    { printf '\000{actor {Chassis "foot" '; cat "$item"; printf '}}'; } >"$1/seed$(ls "$1" | wc -l)"
  done
  # The wheeled chassis' items, each as a truck's chassis block, and as a
  # saved game's block of the aircraft's wheels (with running state).
  for item in src/chassis/fuzz/wheel_seeds/*; do
    { printf '\000{actor {Chassis "wheel" '; cat "$item"; printf '}}'; } >"$1/seed$(ls "$1" | wc -l)"
    { printf '\001{Chassis "wheel" '; cat "$item"; printf '}'; } >"$1/seed$(ls "$1" | wc -l)"
  done
  # A tank (four supports, a roller on its joint, fuel) and a carried
  # object, each with running state.
  printf '\000{actor {Skeleton {Bone "hull" {Bone "basis" {Parameters "wheelradius = 0.3"}} {Bone "support1" {Position 30 15 0}} {Bone "support2" {Position 30 -15 0}} {Bone "support3" {Position -30 15 0}} {Bone "support4" {Position -30 -15 0}} {Bone revolute "roller_joint" {Position -40 0 10} {Limits -20 20} {Bone "roller" {Parameters "radius = 0.4"}}}}} {Chassis "track" {Locomotion {MaxSpeed 40} {TurnStart 1.5} {TurnStop 0.5}} {FuelBag {Fuel "diesel"} {Volume 300} {Remain 120}} {CurrentSpeed 0.05} {CurrentGear 2} {CurrentGearDir 1} {CurrentTurnSpeed 0.0003}}}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\000{actor {Skeleton {Bone "frame" {Bone "hold_l" {Position 0 10 5}} {Bone "hold_r" {Position 0 -10 5}}}} {Placer {Place "left"} {Place "right"}} {Chassis "human_carrier" {CarrierPlace "left" "right"} {CarrierBone "hold_l" "hold_r"} {CurrentSpeed 0.01} {CurrentGearDir 0} {CurrentTurnSpeed -0.0002}}}' >"$1/seed$(ls "$1" | wc -l)"
  # The airborne chassis: a saved aircraft flying and landing with its
  # running state, and a description with its flight items.
  printf '\001{Chassis "airborne" {AirborneMode 1} {ZSpeed 0.05} {Altitude 30} {Slope 0.2}}{Chassis "wheel"}{ChassisManager {Current "airborne"}}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\001{Chassis "airborne" {AirborneMode 3} {Altitude 12.5} {ignitionTime 3}}{Chassis "wheel"}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\000{actor {Chassis "airborne" {sideSlopeSpeed 20} {maxSideSlope 30} {maxElevationSpeed 8} {elevationAcceleration 4} {Turn}} {Chassis "wheel"}}' >"$1/seed$(ls "$1" | wc -l)"
  # A locomotive with its couplings, a boat with bubble bones and floating
  # volumes, and a torpedo, each with running state; a saved game's boat.
  printf '\000{actor {Skeleton {Bone "body" {Bone revolute "pivot_front" {Position 40 0 0}} {Bone revolute "pivot_back" {Position -40 0 0}} {Bone "link" {Position 60 0 0}} {Bone "link" {Position -60 0 0}}}} {Chassis "railway" {Locomotion {MaxSpeed 36} {StartTime 10} {BrakeTime 5} {StopTime 20}} {Locomotive 1} {Gear -1} {Warmingup 1} {Links 12 14} {CurrentSpeed 0.05}}}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\000{actor {Skeleton {Bone "body" {Bone "fx_bulb1" {Position 20 0 -18}} {Bone "FX_Bulb2" {Position -20 0 -22}}}} {Volume "bow" {Bone "body"} {Box 10 10 16} {Position 40 0 -10} {able clear {contact_ground}}} {Volume "float" {Bone "body"} {Box 10 6 4} {able clear {float}}} {Chassis "water" {WaterLine 0.5} {CurWaterLine 0.25} {SinkSpeed 1} {CurrentSpeed 0.02} {CurrentGearDir 0}}}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\000{actor {Chassis "torpedo" {MaxSpeed 10} {Acceleration 5} {Depth 0.5} {Broken}}}' >"$1/seed$(ls "$1" | wc -l)"
  printf '\001{Chassis "water" {WaterLine 1} {CurWaterLine 1e39}}{Chassis "wheel"}' >"$1/seed$(ls "$1" | wc -l)"
}
seeds_dda_readers_fuzz() {
  selector_seeds "$1" 000 src/dda/tests/data/fuzz/model.txt
  selector_seeds "$1" 001 src/dda/tests/data/fuzz/folder.txt
}
seeds_mod_info_fuzz() { copy_seeds "$1" src/startup/tests/data/fuzz/mod.info; }
seeds_shader_cache_fuzz() { copy_seeds "$1" src/render/tests/data/fuzz/*; }
# The BMP, TGA, DDS and JPG files of the tests, each behind its reader's byte.
seeds_image_readers_fuzz() {
  selector_seeds "$1" 000 src/platform/window/tests/data/bmp/*.bmp
  selector_seeds "$1" 001 src/render/tests/data/images/*.tga
  selector_seeds "$1" 002 src/platform/d3dx/tests/data/images/*.dds
  selector_seeds "$1" 003 src/platform/d3dx/tests/data/images/*.jpg
}
seeds_device_sound_fuzz() {
  selector_seeds "$1" 000 src/device/tests/data/fuzz/folder.set
  selector_seeds "$1" 001 src/device/tests/data/fuzz/media.txt
}
# The sample folder's sound.set and one with every kind of entry.
seeds_sound_set_fuzz() { copy_seeds "$1" data/resource/sound/sound.set src/device/tests/data/fuzz/sound.set; }
# The material and texture manager files of the tests, each behind its
# reader's byte.
seeds_texture_files_fuzz() {
  local data=src/render/tests/data/texture_files
  selector_seeds "$1" 000 "$data"/*.mtl
  selector_seeds "$1" 001 "$data/texturequality"
  selector_seeds "$1" 002 "$data/texturemap"
  selector_seeds "$1" 003 "$data/common.etf"
  selector_seeds "$1" 004 "$data/textures.set"
}
# The sample folder's font (its ".font" text, its glyph file as an HQ
# glyph file), a sprite animation and rich text markup.
seeds_text_readers_fuzz() {
  selector_seeds "$1" 000 data/resource/interface/font/*.font
  # Glyph files behind their reader's byte and two of a ".font" in its plain
  # order (size, height, style, binary_data) without a second height.
  selector_seeds "$1" '002\000\000' data/resource/interface/font/*.bin
  selector_seeds "$1" 003 src/render/tests/data/text/*.fx
  selector_seeds "$1" 004 src/render/tests/data/text/*.txt
}
# Clipboard texts: plain, in the code page, outside it and malformed.
seeds_utf8_text_fuzz() { copy_seeds "$1" src/platform/fuzz/seeds/*.txt; }
seeds_bmp_file_fuzz() { copy_seeds "$1" src/platform/window/tests/data/bmp/*.bmp; }
seeds_wav_file_fuzz() { copy_seeds "$1" src/platform/sound/tests/data/wav/*.wav; }
# The images every reader takes, and files kept because they were once too
# costly to refuse.
seeds_d3dx_image_fuzz() { copy_seeds "$1" src/platform/d3dx/tests/data/images/* src/platform/d3dx/tests/data/refused/*; }
seeds_d3dx_effect_fuzz() { copy_seeds "$1" src/platform/d3dx/tests/data/effects/*; }
seeds_vol_reader_fuzz() { copy_seeds "$1" src/geometry/tests/data/vol/*.vol; }
# Any bounding object (selector 0) from the geometry tests' data files.
seeds_bounding_object_fuzz() { selector_seeds "$1" 000 src/geometry/tests/data/set/*.set; }
# The mesh tests' fixtures: a file that loads and one per refusal.
seeds_ply_reader_fuzz() { copy_seeds "$1" src/view/tests/data/ply/*.ply; }
# View bodies of every kind word and shared keyword.
seeds_view_reader_fuzz() { copy_seeds "$1" src/view/fuzz/seeds/*.txt; }
seeds_particle_system_fuzz() {
  selector_seeds "$1" 000 src/view/fuzz/particle_seeds/generator.txt
  selector_seeds "$1" 001 src/view/fuzz/particle_seeds/mover.txt
  selector_seeds "$1" 002 src/view/fuzz/particle_seeds/view.txt src/view/fuzz/particle_seeds/thrower.txt
  selector_seeds "$1" 003 src/view/fuzz/particle_seeds/visualizer.txt
}
# The big mesh tests' fixtures: map files, a snapshot and one per refusal.
seeds_bply_reader_fuzz() { copy_seeds "$1" src/view/tests/data/bply/*.ply src/editor/fuzz/land_seeds/*.ply; }
seeds_particle_effects_fuzz() {
  selector_seeds "$1" 000 src/view/fuzz/effect_seeds/effect_list.txt
  selector_seeds "$1" 001 src/view/fuzz/effect_seeds/saved.txt
}
seeds_big_poly_view_fuzz() { copy_seeds "$1" src/view/tests/data/bply/*.ply; }
# The animation tests' fixtures: files that load and one per refusal.
seeds_anm_loader_fuzz() { copy_seeds "$1" src/bone/tests/data/anm/*.anm; }
# Three models (one of bones whose names hold blanks, with the bone states
# of their paths) and twenty-three descriptions behind their reader's byte (0
# model, 1 description), with every key of the entity, game-entity and model
# formats, zones, "Volume", "Extender" (lamps, mines, stuff holders, burning,
# rotators, speakers, enumerators, map and spawn points, railway pieces,
# slicers, grass, land extenders, structures and their parts too) and
# "Armor" blocks (saved wounds too), "Placer" and "Boarder" blocks with every
# key, states and saved walkers, and an effect entity.
seeds_entity_reader_fuzz() { copy_seeds "$1" src/entity/fuzz/seeds/*; }
# A material table and a collider file with every keyword of their formats.
seeds_entity_settings_fuzz() { copy_seeds "$1" src/entity/fuzz/settings_seeds/*; }
# The entity manager's settings with every keyword, a group with a stray
# keyword, and the largest limits under a count scale.
seeds_entity_manager_fuzz() { copy_seeds "$1" src/entity/fuzz/manager_seeds/*; }
# The level-of-detail classes: the sample folder's, and every flag word.
seeds_lod_control_fuzz() { copy_seeds "$1" src/entity/fuzz/lod_seeds/*; }
# The enumerator groups with a fractional, a one-number and the widest range.
seeds_entity_enumerator_fuzz() { copy_seeds "$1" src/entity/fuzz/enumerator_seeds/*; }
# Command streams: targets of every kind (an entity with a volume, a gone
# entity), and place operations with valid, negative and far indices.
seeds_target_point_fuzz() { copy_seeds "$1" src/entity/fuzz/target_seeds/*; }
# The sample folder's key tree with its skin, and two skins of the tests.
seeds_gui_skin_fuzz() { copy_seeds "$1" data/resource/set/registry.reg src/gui/fuzz/seeds/*.reg; }
# "dialog_states" nodes with the dialog boxes' and select boxes' states
# (placed, centred, beyond the screen), a kind no longer registered, and a
# truncated one.
seeds_gui_state_fuzz() { copy_seeds "$1" src/gui/fuzz/seeds/*.states; }
# A tree's state with every key, indices and switches, and a truncated one.
seeds_gui_tree_state_fuzz() { copy_seeds "$1" src/gui/fuzz/seeds/*.tree; }
# The page-script fixtures of the tests.
seeds_gui_page_script_fuzz() { copy_seeds "$1" src/gui/fuzz/seeds/*.ps; }
# Documents of the document editor: every kind of property with disabled and
# marked items, a small one, another signature and a truncated one.
seeds_gui_document_fuzz() { copy_seeds "$1" src/gui/fuzz/seeds/*.def; }
# One of each of the scene's small blocks and a scene file with entities.
seeds_scene_readers_fuzz() { copy_seeds "$1" src/scene/fuzz/seeds/*; }
# Heightmap files of every version, one with a kind id beyond the tables,
# offsets that are no number or beyond the level's bounds, and one whose
# last bytes place its second stamp far off.
seeds_heightmap_read_fuzz() { copy_seeds "$1" src/scene/fuzz/heightmap_seeds/*.net; }
# A terrains file and a textures file.
seeds_terrain_files_fuzz() { copy_seeds "$1" src/scene/fuzz/terrain_seeds/*.set; }
# A map, a mission and a game file of the scene, and one with every record.
seeds_scene_files_fuzz() { copy_seeds "$1" src/scene/fuzz/scene_file_seeds/*; }
# A level difficulty with a base, one whose base leads back to it, one with an unknown modifier.
seeds_difficulty_files_fuzz() { copy_seeds "$1" src/scene/fuzz/difficulty_seeds/*.dl; }
# A play save, an editor save past 2038, an unknown kind and a truncated status.
seeds_save_status_fuzz() { copy_seeds "$1" src/scene/fuzz/save_status_seeds/*.status; }
# The fixture level's preset, one with every set written, and one of another signature.
seeds_environment_presets_fuzz() { copy_seeds "$1" src/scene/fuzz/environment_seeds/*.set; }
# Rain with every stage, snow with an animated sprite, and a stage given twice.
seeds_weather_fx_fuzz() { copy_seeds "$1" src/scene/fuzz/weather_seeds/*.fx; }
# The grass file fixture and the hostile ones the manager refuses.
seeds_grass_file_fuzz() { copy_seeds "$1" tests/fixtures/scene/grass/*.grs; }
# The grass tests' pattern file.
seeds_grass_set_fuzz() { copy_seeds "$1" tests/fixtures/scene/grass/grass.set; }
# Condition blocks of every type, the obsolete term form, and a bare expression.
seeds_condition_fuzz() { copy_seeds "$1" src/mission/fuzz/condition_seeds/*; }
# A map's and a mission's helper block, a saved game's with states and
# values, and triggers whose statements nest one block past the bound on
# nesting.
seeds_mission_objects_fuzz() { copy_seeds "$1" src/mission/fuzz/mission_objects_seeds/*; }
# A route iterator forward, backward with an actor, and with an unknown direction.
seeds_waypoint_iterator_fuzz() { copy_seeds "$1" src/mission/fuzz/waypoint_iterator_seeds/*; }
# A mission with functions, triggers and statements of every kind, a saved
# game with its running threads, statements nested one block past the bound
# on nesting and selections nested through their sorts up to it.
seeds_mission_files_fuzz() { copy_seeds "$1" src/mission/fuzz/mission_file_seeds/*; }
# A modifier file with every parameter kind and filters, one with an unknown kind, and a
# player index beyond the list.
seeds_modifier_file_fuzz() { copy_seeds "$1" src/mission/fuzz/modifier_file_seeds/*; }
# Every mission command with every parameter set (the texts of its round trip).
seeds_command_block_fuzz() { copy_seeds "$1" src/mission/commands/fuzz/command_block_seeds/*; }
# Entity blocks with every event kind, inherit and overload marks and nested
# action lists, and the sample folder's file.
seeds_entity_set_fuzz() {
  copy_seeds "$1" src/interaction/fuzz/entity_seeds/*.set data/resource/set/interaction_entity/entity.set
}
# Effects with every happening, joined lists and an effect without any, and
# the sample folder's file.
seeds_effects_set_fuzz() {
  copy_seeds "$1" src/interaction/fuzz/effects_seeds/*.set data/resource/set/interaction_terrain/effects.set
}
# A saved state with flags, calls with every context block, effects and
# data, and one with a clear, a removed flag and ids outside the data.
seeds_interaction_block_fuzz() { copy_seeds "$1" src/interaction/fuzz/block_seeds/*; }
# One handler per action and condition word of the rules area, handlers
# that call themselves, and an action list nested one past the bound.
seeds_entity_set_words_fuzz() { copy_seeds "$1" src/rules/fuzz/word_seeds/*; }
# The golden binary forms of a box cell, a holder, an item named directly and
# one with its world entity and filling.
seeds_location_read_fuzz() { copy_seeds "$1" src/items/fuzz/location_seeds/*; }
# The stuff tests' fixture tree: every definition keyword, a "from" base, a
# ".presets" file and FSM kinds; and a bullet weapon, a projectile and a
# hand-thrown weapon with their throw and special blocks.
seeds_stuff_definition_fuzz() {
  copy_seeds "$1" $(find tests/fixtures/items/set/stuff src/items/fuzz/weapon_seeds -type f | sort)
}
# Inventory blocks: a soldier's description (box, items with cells and
# users, every holder kind with its keywords), a scene record (clear, an
# entity id) and one of out-of-range values and unknown words.
seeds_inventory_block_fuzz() { copy_seeds "$1" src/items/fuzz/inventory_seeds/*; }
# The sample ballistics file, the tests' fixture (names in two cases, points
# out of order), a short one and a wrong block word.
seeds_ballistics_read_fuzz() {
  copy_seeds "$1" data/resource/set/ballistics.set tests/fixtures/items/set/ballistics.set \
    src/items/fuzz/ballistics_seeds/*
}
# An actor with its volume, with another volume, a lost actor, a point, a
# short point and another kind.
seeds_target_read_fuzz() { copy_seeds "$1" src/items/fuzz/target_seeds/*; }
# A description's places with their keywords, a scene's state blocks (one of
# a lost place), the obsolete Number and an Ammo block, and a broken block;
# ammunition states (recovering, loading, odd values and words).
seeds_weaponry_block_fuzz() { copy_seeds "$1" src/items/fuzz/weaponry_seeds/*; }
# Saved damage effects: a blast wave with a target and hits, a fire with and
# one without a timer, a cumulative description (no effect) and a block
# without "data".
seeds_effects_block_fuzz() { copy_seeds "$1" src/items/fuzz/effects_seeds/*; }
# Two bullets (one with its own parameters), an attacker without owner,
# blocks of stuffs that are no projectiles, a wrong keyword and a cut block.
seeds_bullets_block_fuzz() { copy_seeds "$1" src/items/fuzz/bullets_seeds/*; }
# Both tables with several matching entries, values that are no numbers
# (text, infinite, missing), empty and odd keys, and a cut block.
seeds_damage_tables_fuzz() { copy_seeds "$1" src/items/fuzz/damage_tables_seeds/*; }
# Desktop files: every node with values, capitals, a damaged "dialog_states"
# block, values of the wrong type and another identifier; and the GUI's
# state nodes' texts.
seeds_editor_desktop_fuzz() { copy_seeds "$1" src/editor/fuzz/seeds/*.set src/gui/fuzz/seeds/*.states; }
seeds_file_name_fuzz() { copy_seeds "$1" src/editor/fuzz/seeds/*.name; }
seeds_land_import_fuzz() { copy_seeds "$1" src/editor/fuzz/land_seeds/*.ply src/view/tests/data/bply/*.ply; }
seeds_shell_name_fuzz() { copy_seeds "$1" src/editor/fuzz/seeds/*.value; }
seeds_efx_files_fuzz() {
  selector_seeds "$1" 000 src/efx/fuzz/seeds/*.tpl
  selector_seeds "$1" 001 src/efx/fuzz/seeds/*.def src/entity/fuzz/seeds/fx.def
}
# The viewer's four kinds behind their selector byte: models of the seeds
# folder, the mesh tests' files, the sample texture map and two sample
# bitmaps.
seeds_viewer_file_fuzz() {
  selector_seeds "$1" 000 src/viewer/fuzz/seeds/*.mdl
  selector_seeds "$1" 001 src/view/tests/data/ply/*.ply
  selector_seeds "$1" 002 data/resource/texture/sample.etf
  selector_seeds "$1" 003 data/resource/interface/skin/editor/treeitem_node.ebm \
    data/resource/interface/skin/editor/treeitem_turn.ebm
}

# Clipboard texts as the waypoint tests copy them, and the waypoint blocks of
# the mission objects' seeds.
seeds_waypoint_paste_fuzz() {
  copy_seeds "$1" src/editor/fuzz/seeds/*.clip
  grep -o '{waypoints .*' src/mission/fuzz/mission_objects_seeds/zones_waypoints.txt >"$1/mission_waypoints.clip"
}
seeds_mission_texts_fuzz() { copy_seeds "$1" src/editor/fuzz/text_seeds/*.bin; }
# Entities as a copy writes them: three at once, one, and one id twice.
seeds_entity_paste_fuzz() { copy_seeds "$1" src/editor/fuzz/paste_seeds/*.clip; }
# The profile files of the tests' built-in profiles and the sample folder's,
# and one of each that holds every property.
seeds_profile_options_fuzz() {
  copy_seeds "$1" src/user/tests/data/profiles/*/options.set data/resource/interface/profiles/*/options.set \
    src/user/fuzz/seeds/options_every.set
}
seeds_profile_keys_fuzz() {
  copy_seeds "$1" src/user/tests/data/profiles/*/keys.set data/resource/interface/profiles/*/keys.set
}
seeds_profile_settings_fuzz() {
  copy_seeds "$1" src/user/tests/data/profiles/*/settings.set data/resource/interface/profiles/*/settings.set \
    src/user/fuzz/seeds/settings_mp.set
}
seeds_profile_progress_fuzz() {
  copy_seeds "$1" src/user/tests/data/profiles/*/game_progress.set \
    data/resource/interface/profiles/*/game_progress.set src/user/fuzz/seeds/game_progress_missions.set
}
# A name, and one that would climb out of the profiles.
seeds_profile_lastuser_fuzz() { copy_seeds "$1" src/user/fuzz/seeds/lastuser*; }
seeds_interface_settings_fuzz() {
  copy_seeds "$1" src/gamecontrol/tests/data/interface.set data/resource/set/interface.set
}
# Location files: a campaign's with a child block, media and music, another
# keyword, a property of the wrong kind, a child whose name leaves its
# folder, an intro's media.
seeds_menu_location_fuzz() { copy_seeds "$1" src/menu/fuzz/seeds/*.set; }
# Media trees: nested entries with durations and flags, a block that is no
# file, delays with a refused file's children.
seeds_menu_media_tree_fuzz() { copy_seeds "$1" src/menu/fuzz/seeds/*.media; }

# The pather profiles: the tests' fixture and the sample folder's; the
# obstacle kinds: the tests' key-tree fixture and the sample folder's key
# tree.
seeds_pather_profiles_fuzz() { copy_seeds "$1" src/pather/tests/data/profiles.set data/resource/set/pather.set; }
seeds_pnet_dump_args_fuzz() {
  printf '' >"$1/empty"
  printf '0' >"$1/zero"
  printf '1 2' >"$1/trailing"
  printf -- '-1' >"$1/negative"
  printf 'x' >"$1/word"
}
# A triangle in both windings, a square on cell borders, a removal, an ignore.
seeds_pnet_outline_fuzz() {
  printf '\000\100\000\100\000\200\000\100\000\200\000\200\000\005' >"$1/ccw"
  printf '\000\100\000\100\000\200\000\200\000\200\000\100\000\005\006' >"$1/cw"
  printf '\001\100\000\100\000\200\000\100\000\200\000\200\000\100\000\200\000\000\007\201' >"$1/square"
}
seeds_obstacle_kinds_fuzz() { copy_seeds "$1" src/pather/tests/data/obstacles.reg data/resource/set/registry.reg; }
# The unmasking profiles: the tests' fixture and the sample folder's (byte
# 0); sensor blocks: a description's, a saved game's with subjects and an
# external unit, odd values (byte 1).
seeds_sensor_readers_fuzz() {
  selector_seeds "$1" 000 src/perception/tests/data/unmasking.set data/resource/set/unmasking.set
  selector_seeds "$1" 001 src/perception/fuzz/seeds/sensor_*
}

# Foot chassis blocks: every triple, strafe motions of every code with
# periods, phases and names, a seventh strafe item, sub-items out of place,
# odd values beside the base's items, and a cut block.
seeds_chassis_foot_fuzz() { copy_seeds "$1" src/chassis/fuzz/foot_seeds/*; }

# Stored railway function calls: Gear with a named mode and a speed out of
# range, LinkState with and without a link name, an unknown argument and an
# unknown function.
seeds_chassis_functions_fuzz() { copy_seeds "$1" src/chassis/fuzz/function_seeds/*; }

# The visions fixtures and the shipped file, bad powers, words and keywords
# and a name read twice (byte 0); visor blocks with shared, private and
# replaced profiles, an overload, an unknown profile and keyword (byte 1).
seeds_vision_readers_fuzz() {
  selector_seeds "$1" 000 src/perception/tests/data/vision.set data/resource/set/vision/vision.set \
    src/perception/fuzz/seeds/visions_*
  selector_seeds "$1" 001 src/perception/fuzz/seeds/visor_*
}

# Covers blocks: placed covers with every field, duplicate names, automatic
# covers, a bad keyword and a block with every Type name.
seeds_scene_covers_fuzz() { copy_seeds "$1" src/cover/fuzz/cover_seeds/*; }
seeds_actor_cover_fuzz() { copy_seeds "$1" src/cover/tests/data/actor_cover/*; }

# fuzz_one <library folder> <target> [dictionary]; the targets that read files work in
# a folder of their own, so every path they are given is absolute.
fuzz_one() {
  local folder=$1 target=$2 dict=${3:-}
  local binary=$build/src/$folder/$target corpus=$corpora/$target log=$build/$target.log
  mkdir -p "$corpus"
  "seeds_$target" "$corpus"
  local options=(-max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/")
  [ -n "$dict" ] && options+=(-dict="$PWD/$dict")
  if ! "$binary" "${options[@]}" "$corpus" >"$log" 2>&1; then
    cat "$log"
    return 1
  fi
  echo "$target: $(tail -n 1 "$log")"
}

share=$((budget / ${#targets[@]}))
[ "$share" -ge 1 ] || share=1
# A target runs on one core: as many run at once as there are cores
# (KESTRAND_JOBS), each for its share of the budget.
lanes=${KESTRAND_JOBS:-$(nproc)}
running=0
failed=0
for entry in "${targets[@]}"; do
  read -r folder target dict <<<"$entry"
  if [ "$running" -ge "$lanes" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  stage "fuzz $target" fuzz_one "$folder" "$target" "$dict" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ]

// Rendering and images: everything the engine shows becomes Direct3D 9 draw
// calls here. Producers fill render operations (primitives from a paged
// pool, cleared rectangles) and submit them by layer id to a render context;
// the context draws its fixed, ordered layers, each of which sets its
// camera and states, sorts, switches materials seldom and draws through the
// one render device, which caches the device's state and sends only what
// changed before each draw. Around that core stand the cameras, the GPU
// meshes, surfaces, the picture pipeline, sprites and text, lights,
// shadows, haze, fog of war and post-processing. It calls the core, the
// math types, the key tree, reflection and the platform's Direct3D layer
// (through the screen's device); the views, the GUI, the scene and the
// editors call it, and it reaches what lies above it through its service
// groups: the scene view and the profile's video options (services.h), the
// scene's camera, clip regions and current player (scene_services.h).
#pragma once

#include "render/camera.h"
#include "render/camera_state.h"
#include "render/caps.h"
#include "render/clear_rect.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/draw_state.h"
#include "render/fixed_layers.h"
#include "render/frame.h"
#include "render/haze.h"
#include "render/layer.h"
#include "render/layer_materials.h"
#include "render/layer_registry.h"
#include "render/light_constants.h"
#include "render/light_selection.h"
#include "render/light_sources.h"
#include "render/lights.h"
#include "render/material/material.h"
#include "render/mesh.h"
#include "render/operation.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/primitive_pool.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/screen_formats.h"
#include "render/screen_surfaces.h"
#include "render/services.h"
#include "render/shader.h"
#include "render/shader_declarations.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "render/sprite/sprite_mesh.h"
#include "render/startup.h"
#include "render/surface.h"
#include "render/surface_blit.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"
#include "render/video_mesh.h"
#include "render/video_options.h"
#include "render/video_settings.h"

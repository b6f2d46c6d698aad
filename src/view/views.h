// Views, meshes and particles: the visible parts of models. The view base and
// the factory that makes views by kind word from entity descriptions and view
// files, with the texture variants that rewrite a view's textures
// (view.h, tex_mod.h); the line mesh that debug drawing and the editors fill
// per frame, and the sprites anchored at world points and drawn on the screen
// (line_mesh.h, screen_sprites.h); the calls into the bones, entities and
// scene above it, through service groups (services.h). View kinds not built
// yet stand in (stand_in_views.cpp). It calls the renderer (primitives,
// materials, sprites, layers, cameras), the geometry (bounding objects, the
// volumes' debug lines), io (the repository and the text data reader), the
// core and the math types; the bones, entities and scene call it.
#pragma once

#include "view/line_mesh.h"
#include "view/screen_sprites.h"
#include "view/services.h"
#include "view/tex_mod.h"
#include "view/view.h"

/*
 * Owns the main context and runs its frame: target, clear, sprite mesh reset, then the layers,
 * through bloom or directly. The static bindings hook initialisation and drawing into the core's
 * render calls, so nothing here calls them itself.
 */
#include "render/frame.h"

#include "core/core_services.h"
#include "core/referenced.h"
#include "core/service.h"
#include "platform/counted_ref.h"
#include "render/bloom.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/sprite/sprite_mesh.h"
#include "render/video_settings.h"

namespace Render {
namespace {

void ResetCommonMesh() {
  if (eSpriteMesh* mesh = GetCommonMesh()) mesh->Reset();
}

const Core::tBinding g_initContext(Core::RenderCalls().initContext, &InitMainContext);
const Core::tBinding g_drawFrame(Core::RenderCalls().drawFrame, &DrawFrame);

}  // namespace

eContext& GetMainContext() {
  static eContext context;
  return context;
}

void InitMainContext() { GetMainContext().Init(true); }

void DrawFrame() {
  eContext& context = GetMainContext();
  if (!GetDevice()) {
    context.ClearLayers();  // nothing to draw with: the queued operations go
    return;
  }
  context.SetTarget(tRef<eSurface>(GetScreenBackBuffer()), tRef<eSurface>(GetScreenDepthSurface()));
  context.BeginScene(true);
  context.Clear();
  ResetCommonMesh();
  if (VideoSettings().postProcessOn) {
    Bloom::DrawFrame(context);
  } else {
    context.Draw(true);
  }
}

// A D3D9 device cannot be reset while references to its back buffer remain. DrawFrame sets the
// target anew every frame, so nothing has to be restored afterwards.
void ReleaseMainContextTarget() { GetMainContext().SetTarget(nullptr, nullptr); }

}  // namespace Render

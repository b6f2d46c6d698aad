#include "render/frame.h"

#include "core/core_services.h"
#include "core/referenced.h"
#include "platform/counted_ref.h"
#include "render/common_mesh.h"
#include "render/context.h"
#include "render/render_device.h"
#include "render/screen_surfaces.h"
#include "render/stand_in.h"
#include "render/video_settings.h"

namespace Render {
namespace {

void ResetCommonMesh() {
  if (!GetCommonMesh()) return;
  static const bool noted = NoteStandIn("Render: sprites are not built yet: the common mesh is not reset");
  (void)noted;
}

const bool g_frameBound = [] {
  Core::RenderCalls().initContext.Bind(&InitMainContext);
  Core::RenderCalls().drawFrame.Bind(&DrawFrame);
  return true;
}();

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
    static const bool noted = NoteStandIn("Render: bloom is not built yet: post-processed frames draw directly");
    (void)noted;
  }
  context.Draw(true);
}

void ReleaseMainContextTarget() { GetMainContext().SetTarget(nullptr, nullptr); }

}  // namespace Render

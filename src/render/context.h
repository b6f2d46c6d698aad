// A render context: one complete drawing. A colour target, an optional depth
// surface, a viewport, a clear colour and the ordered layers that producers
// queue operations into by layer id. The main context draws the scene and
// the GUI into the back buffer every frame (frame.h); temporary contexts
// draw off-screen pictures (the saved-game screenshot, the minimap, entity
// previews) and are made, filled, drawn and destroyed by their owners.
//
// The layer set is fixed when the context is made: later changes of
// r_useZPassLayer or r_occlusionCulling leave existing contexts alone. A
// context belongs to the thread that renders.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/rect.h"
#include "core/referenced.h"
#include "platform/counted_ref.h"
#include "render/layer.h"
#include "render/surface.h"

namespace Render {

class eContext {
 public:
  // What `state` records of the last binding.
  enum eState { Unbound = 0, Bound = 1, OtherTarget = 2 };

  eContext() = default;
  // Destroy: every layer cleared and deleted.
  ~eContext();
  eContext(const eContext&) = delete;
  eContext& operator=(const eContext&) = delete;

  // Unbound, opaque black clear colour, and the standard layer set: the
  // full one with mainScene, the reduced one without. The screen's back
  // buffer and depth surface are the target afterwards.
  void Init(bool mainScene);
  // Clears and deletes every layer.
  void Destroy();
  // The screen's back buffer and depth surface as the target, then each
  // layer of the standard set whose condition holds, in draw order.
  void CreateStandardLayers(bool mainScene);
  // The layer of that id, its context set, appended; an id without a layer
  // class adds nothing.
  void AddLayer(int32_t id);
  // The first layer with the id, or null. A context with exactly one layer
  // gives that layer for any id.
  eLayer* FindLayer(int32_t id) const;

  // Stores both and sets the viewport; nothing is sent to the device. A
  // null target has the viewport (0, 0, 0, 0); the screen's back buffer,
  // while a scene view is registered, the scene view's rectangle; any other
  // target the whole of it.
  void SetTarget(tRef<eSurface> target, tRef<eSurface> depth);
  // Narrows the viewport to a rectangle of the target (after SetTarget):
  // a picture drawn into part of a bigger target.
  void SetViewport(const Rect& rect) { viewport_ = rect; }
  // Binds the target, the depth surface and the viewport, unless they are
  // bound already and force is false.
  void BeginScene(bool force);
  // Binds another target and depth surface (shadows, fog of war) without
  // touching the viewport; BeginScene(true) brings the context's own back.
  void BindTarget(eSurface* target, eSurface* depth);
  void ApplyViewport();
  // The haze colour while the haze is on, else the clear colour.
  uint32_t GetClearColour() const;
  // Clears the bound viewport; the stencil value is truncated.
  void ClearWith(uint32_t flags, uint32_t colour, float z, float stencil);
  // Target and depth with GetClearColour, z 1, stencil 0.
  void Clear();
  // Drops every layer's queued operations.
  void ClearLayers();
  // Draws each shown layer that holds operations, in order; with clearAfter
  // every layer is cleared afterwards, hidden ones too.
  void Draw(bool clearAfter);

  int32_t GetState() const { return state_; }
  bool IsMainScene() const { return mainScene_; }
  const Rect& GetViewport() const { return viewport_; }
  eSurface* GetTarget() const { return target_.Get(); }
  eSurface* GetDepth() const { return depth_.Get(); }
  uint32_t clearColour = 0xFF000000;
  const std::vector<std::unique_ptr<eLayer>>& GetLayers() const { return layers_; }

 private:
  Rect viewport_;
  int32_t state_ = Unbound;
  bool mainScene_ = false;
  std::vector<std::unique_ptr<eLayer>> layers_;
  tRef<eSurface> target_;
  tRef<eSurface> depth_;
};

}  // namespace Render

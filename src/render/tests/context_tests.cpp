/*
 * Checks which layers a render context sets up and in what order, how its viewport and device
 * binding follow its target, which colour it clears with, and what a whole drawn frame sends to
 * the device. Device calls are read back from the fixture's log, whose counts add up until it is
 * cleared. The haze, the scene view callback, the layer visibility and the main context are
 * reached through global accessors, so the tests that change them undo the change before they end.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "render/clear_rect.h"
#include "render/context.h"
#include "render/frame.h"
#include "render/haze.h"
#include "render/layer_registry.h"
#include "render/services.h"
#include "render/video_mesh.h"
#include "render_fixture.h"

namespace ContextTests {

namespace {

using namespace RenderTests;
using Render::eContext;

// Keeps the order of the context's list, so comparing the result checks the places of the layers
// as well as which ones exist.
std::vector<int32_t> LayerIds(const eContext& context) {
  std::vector<int32_t> ids;
  for (const auto& layer : context.GetLayers()) ids.push_back(layer->GetId());
  return ids;
}

class eContextTest : public eRenderTest {};

TEST_F(eContextTest, TheMainSceneAddsTheShadowReflectionAndFogLayersInTheirPlaces) {
  const CoreTests::eSavedVariable zPass(Variable("r_useZPassLayer"));
  eContext reduced;
  reduced.Init(false);
  // Id 7 stands before 6 in both lists. The reduced context lacks 17 and the negative ids; in the
  // main one -2, -6 and -4 come first and -3 sits between 9 and 10.
  EXPECT_EQ(LayerIds(reduced),
            (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}));
  EXPECT_EQ(reduced.FindLayer(Render::LAYER_SHADOWCASTER), nullptr);

  Variable("r_useZPassLayer").SetBool(true);
  eContext main;
  main.Init(true);
  EXPECT_EQ(LayerIds(main), (std::vector<int32_t>{-2, -6, -4, 0,  1,  2,  3,  4,  5,  7,  6,  8, 9,
                                                  -3, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  ASSERT_NE(main.FindLayer(Render::LAYER_SHADOWCASTER), nullptr);
  EXPECT_EQ(main.FindLayer(Render::LAYER_SHADOWCASTER)->GetContext(), &main);
  EXPECT_EQ(main.GetTarget(), Render::GetScreenBackBuffer());
  EXPECT_EQ(main.GetDepth(), Render::GetScreenDepthSurface());

  // One layer takes every id.
  eContext single;
  single.AddLayer(Render::LAYER_DIALOG);
  ASSERT_EQ(single.GetLayers().size(), 1u);
  EXPECT_EQ(single.FindLayer(Render::LAYER_SHADOWCASTER), single.GetLayers()[0].get());
}

TEST_F(eContextTest, TheViewportIsTheSceneViewOnTheBackBufferAndTheWholeTargetElsewhere) {
  // The callback reports a position and a size, while the expected Rect holds edges: 10 + 30 = 40
  // on the right and 5 + 20 = 25 at the bottom.
  Render::Services::GameControl().getSceneViewBounds.Bind([](int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
    x = 10;
    y = 5;
    width = 30;
    height = 20;
    return true;
  });
  eContext context;
  context.SetTarget(tRef<Render::eSurface>(Render::GetScreenBackBuffer()), nullptr);
  EXPECT_EQ(context.GetViewport(), Rect(10, 5, 40, 25));
  const tRef<Render::eSurface> other(new Render::eSurface({32, 16}, Render::SURFACE_RENDER_TARGET, 0), kAdoptRef);
  context.SetTarget(other, nullptr);
  EXPECT_EQ(context.GetViewport(), Rect(0, 0, 32, 16));
  context.SetTarget(nullptr, nullptr);
  EXPECT_EQ(context.GetViewport(), Rect());
  // With no callback bound, the back buffer gets its whole 64 x 64 area, like other targets.
  Render::Services::GameControl().getSceneViewBounds.Unbind();
  context.SetTarget(tRef<Render::eSurface>(Render::GetScreenBackBuffer()), nullptr);
  EXPECT_EQ(context.GetViewport(), Rect(0, 0, 64, 64));

  // Bound once until forced; the viewport goes with the binding.
  Log().Clear();
  context.BeginScene(false);
  context.BeginScene(false);
  EXPECT_EQ(Log().Count("SetRenderTarget"), 1u);
  EXPECT_EQ(Log().Count("SetViewport"), 1u);
  // The count runs on from the single bind above: binding the other surface is the second
  // SetRenderTarget, and BeginScene must then bind the context's own target again, the third, even
  // though it is not forced.
  context.BindTarget(other.Get(), nullptr);
  context.BeginScene(false);
  EXPECT_EQ(Log().Count("SetRenderTarget"), 3u);
  EXPECT_EQ(context.GetState(), eContext::Bound);
}

TEST_F(eContextTest, TheClearUsesTheHazeColourWhileTheHazeIsOn) {
  Render::eHaze& haze = Render::GetHaze();
  const Render::eHaze saved = haze;
  eContext context;
  context.clearColour = 0xFF102030;
  context.Clear();
  haze.enabled = true;
  context.Clear();
  // Put back before the assertion below, which would leave the test early on failure. Only the
  // enabled flag was changed, so haze.colour can still be read afterwards as the expected value.
  haze = saved;
  const auto clears = Log().Find("Clear");
  ASSERT_EQ(clears.size(), 2u);
  // The arguments follow the Direct3D 9 Clear call: no rectangles, the flags, the colour at index
  // 3, depth 1 and stencil 0.
  EXPECT_EQ(clears[0].args, (std::vector<uint64_t>{0, 0, D3D9::CLEAR_TARGET | D3D9::CLEAR_ZBUFFER, 0xFF102030,
                                                   D3D9::FloatBits(1.0f), 0}));
  EXPECT_EQ(clears[1].args[3], haze.colour);
}

// A frame: the targets and the clear, then each layer that holds draws in
// the fixed order (whatever the order of submission), each between its own
// scene begin and end; a hidden layer is skipped but cleared all the same.
TEST_F(eContextTest, AFrameBindsAndClearsTheBackBufferThenDrawsTheLayersInTheirOrder) {
  Render::InitMainContext();
  eContext& context = Render::GetMainContext();
  const tRef<eVideoMesh> mesh(new eVideoMesh(false, false), kAdoptRef);
  mesh->Create(D3D9::FVF_XYZ | D3D9::FVF_DIFFUSE, 4, 6);
  const tRef<eTestMaterial> material = MakeMaterial();
  auto submit = [&](int32_t layer, int32_t tag) {
    // The tag comes back as the last argument of the logged DrawIndexedPrimitive, its primitive
    // count, which is how each draw is recognised below.
    Render::ePrimitive* primitive = MakePrimitive(layer, material.Get(), 0x0100, tag);
    primitive->mesh = mesh;
    primitive->vertexFormat = mesh->fvf;
    primitive->Submit(context);
  };
  submit(Render::LAYER_DIALOG, 20);
  submit(Render::LAYER_ALPHA, 12);
  submit(Render::LAYER_ENTITY_OPAQUE, 1);
  submit(Render::LAYER_INFO, 19);
  Render::SetLayerShown(Render::LAYER_INFO, false);
  // This clear adds none of the calls compared below: the one Clear expected there is the frame's
  // own, ahead of the first BeginScene.
  auto* clear = new Render::eClearRect();
  clear->layer = Render::LAYER_DIALOG;
  clear->rect = Rect(0, 0, 8, 8);
  clear->colour = 0xFF00FF00;
  clear->Submit(context);

  Log().Clear();
  Render::DrawFrame();
  Render::SetLayerShown(Render::LAYER_INFO, true);

  EXPECT_EQ(Log().Methods({"SetRenderTarget", "SetDepthStencilSurface", "SetViewport", "Clear", "BeginScene",
                           "EndScene", "DrawIndexedPrimitive"}),
            (std::vector<std::string>{"SetRenderTarget", "SetDepthStencilSurface", "SetViewport", "Clear", "BeginScene",
                                      "DrawIndexedPrimitive", "EndScene",                   // entity_opaque
                                      "BeginScene", "DrawIndexedPrimitive", "EndScene",     // alpha
                                      "BeginScene", "DrawIndexedPrimitive", "EndScene"}));  // dialog
  std::vector<uint64_t> counts;
  // Submitted as 20, 12, 1, 19, the draws must come out as 1, 12, 20; the 19 belongs to the hidden
  // layer.
  for (const D3D9::eCall& draw : Log().Find("DrawIndexedPrimitive")) counts.push_back(draw.args.back());
  EXPECT_EQ(counts, (std::vector<uint64_t>{1, 12, 20}));
  EXPECT_EQ(Log().Find("SetViewport")[0].args,
            (std::vector<uint64_t>{0, 0, 64, 64, D3D9::FloatBits(0.0f), D3D9::FloatBits(1.0f)}));
  for (const auto& layer : context.GetLayers()) EXPECT_FALSE(layer->HasItems()) << layer->GetId();
  context.Destroy();
}

}  // namespace

}  // namespace ContextTests

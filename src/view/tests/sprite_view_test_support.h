// What the sprite and decal view tests share: the recording device with a
// game folder of sprites and the sample game's shaders, a context to draw
// into, and the views a text makes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/quant_control.h"
#include "io/io.h"
#include "render/context.h"
#include "render/layer.h"
#include "render/primitive.h"
#include "render/sprite/sprite_mesh.h"
#include "render/tests/image_files.h"
#include "testsupport/io/text_data.h"
#include "view/services.h"
#include "view/sprite_view.h"

namespace ViewTests {

// A sprite view on the recording device, its sprites read from a game
// folder: an 8 x 4 alpha-tested picture and a blended material over it,
// with the sample game's shaders, which sprite materials compile.
class eSpriteViewTest : public RenderTests::eImageTest {
 protected:
  void SetUp() override {
    RenderTests::eImageTest::SetUp();
    RenderTests::Variable("r_cacheGeneratedShaders").SetBool(false);
    const std::filesystem::path shaders = std::filesystem::path(KESTRAND_SAMPLE_DATA) / "resource" / "shader";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(shaders)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      Put("/shader/" + entry.path().lexically_relative(shaders).generic_string(), bytes.str());
    }
    Render::CreateCommonSpriteMesh();
    Put("/texture/common/checker.dds", RenderTests::MakeDds(4, 4, 1, 0));
    Put("/fx/glow.tga", RenderTests::MakeTga(2, 8, 4, 32, 0x28, std::string(8 * 4 * 4, '\x40')));
    Put("/fx/soft.mtl", R"({material simple {Diffuse "/fx/glow.tga"} {Blend BLEND}})");
    context_.Init(true);
  }
  void TearDown() override {
    View::SceneCalls().traceLine.Unbind();
    View::SceneCalls().getGroundHeight.Unbind();
    View::SceneCalls().getTerrainKind.Unbind();
    View::SceneCalls().getWaterLevel.Unbind();
    Core::GetQuantControl().SetTime(0);
    context_.Destroy();
    Render::eMaterial::DeviceNotify(false);
    Render::ReleaseCommonSpriteMesh();
    RenderTests::eImageTest::TearDown();
  }

  template <class View = eSpriteView>
  static tRef<View> ViewOf(const std::string& text) {
    IoTests::eTextReader reader(text);
    reader->Next();
    tRef<eView> view = eView::Create(*reader);
    auto* typed = dynamic_cast<View*>(view.Get());
    EXPECT_NE(typed, nullptr) << text;
    return tRef<View>(typed);
  }

  // Sprites defer their textures: the view's restart uploads them, and the
  // sprite reads its frame from them.
  static void Upload(eSpriteView& view) {
    view.Restart();
    view.GetSprite()->Refresh();
  }

  // The primitives queued on a layer since the layers were last cleared.
  std::vector<const Render::ePrimitive*> Drawn(int32_t layer) const {
    std::vector<const Render::ePrimitive*> out;
    for (const auto& operation : context_.FindLayer(layer)->GetOperations()) {
      if (const auto* primitive = dynamic_cast<const Render::ePrimitive*>(operation.get())) out.push_back(primitive);
    }
    return out;
  }

  const CoreTests::eSavedVariable caching_{RenderTests::Variable("r_cacheGeneratedShaders")};
  Render::eContext context_;
};

}  // namespace ViewTests

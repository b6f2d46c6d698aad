// What the text tests share: a render test with one mono font of our own
// ("arial", size 8), every character a solid block of 10 x 10 pixels, and
// a target sprite to draw into.
#pragma once

#include <string>

#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "render/tests/image_files.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "render/text/text_labels.h"

namespace RenderTests {

inline std::string BlockGlyphs(int width, int height) {
  std::string file(256, static_cast<char>(width));
  for (int c = 0; c < 256; ++c) PutLong(file, 0, 2);
  PutLong(file, 1, 2);
  for (int row = 0; row < height; ++row) PutLong(file, (1u << width) - 1);
  return file;
}

class eTextTest : public eImageTest {
 protected:
  void SetUp() override {
    eImageTest::SetUp();
    Put("/interface/font/block.bin", BlockGlyphs(10, 10));
    Put("/interface/font/arial.font",
        "{font {name \"Arial\"} {size 8} {height 10} {binary_data \"/interface/font/block.bin\"}}");
    Render::LoadFonts();
    Render::CreateTextLayers();
  }
  // The labels' and dialog buffers' pages go with the layers and the fonts:
  // their pictures belong to this test's device, and a page left in the
  // pool would hand a later test on another device a buffer it cannot draw.
  void TearDown() override {
    Render::ShutdownText();
    eImageTest::TearDown();
  }

  static tRef<eSprite> Target(int width, int height) {
    tRef<eSprite> sprite(new eSprite(), kAdoptRef);
    sprite->CreateTexture({width, height}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
    sprite->Fill(0);
    return sprite;
  }
  // Lays the text out and draws it into the rectangle of the target.
  static void DrawText(const std::string& text, eSprite& target, const Rect& rect, const char* style = nullptr) {
    Render::eRichText layout(style);
    layout.Layout(text).Draw({&target, rect});
  }
};

}  // namespace RenderTests

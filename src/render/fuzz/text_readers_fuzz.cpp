// libFuzzer target: arbitrary bytes through the text system's readers. The
// first byte chooses the reader: a ".font" file over a fixed glyph file, a
// glyph file of either kind under a ".font" whose block order (and a second
// height) the next two bytes choose, a sprite's animation blocks, or rich
// text markup laid out, measured, wrapped and drawn (with the layered
// effect) into a small sprite. Every input must load or be
// refused with the program's own error; a crash, a hang or a sanitizer
// report is a finding.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "render/fuzz/fuzz_render_device.h"
#include "render/sprite/sprite.h"
#include "render/sprite/sprite_animation.h"
#include "render/surface.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"

namespace {

const bool g_prepared = [] {
  CoreTests::PrepareFuzzRun("text-readers");
  RenderFuzz::CreateQuietRenderDevice();
  // The scratch layers of the glyph effects are made once, as the program
  // makes them: made afresh per input, their first clear was most of an
  // input's time.
  Render::CreateTextLayers();
  return true;
}();

// Whether the fonts loaded are the fixed ones the markup is laid out in, so
// that a run of markup inputs loads them once.
bool g_fixedFontsLoaded = false;

// A valid mono glyph file for fonts whose text is fuzzed.
std::string MonoGlyphFile() {
  std::string file(256, '\x04');
  for (int c = 0; c < 256; ++c) file += std::string("\0\0", 2);
  file += std::string("\x01\x00", 2);
  file += std::string(4 * 12, '\x55');
  return file;
}

// The ".font" text over a fuzzed glyph file: the first byte puts its four
// blocks in one of their 24 orders, the second (when not 0) adds a second
// "height" of that value less 16 at the end, so heights before, after and
// changed once the glyphs are read all come up.
std::string FuzzedFontText(const char* kind, uint8_t order, uint8_t height) {
  std::array<std::string, 4> blocks = {"{size 8}", "{height 12}", "{style 1}", "{binary_data \"fuzz.bin\"}"};
  for (int i = 0; i < order % 24; ++i) std::next_permutation(blocks.begin(), blocks.end());
  std::string text = std::string("{") + kind;
  for (const std::string& block : blocks) text += " " + block;
  if (height != 0) text += " {height " + std::to_string(int{height} - 16) + "}";
  return text + "}";
}

void LoadFuzzedFonts(const std::string& fontText, const std::string& glyphs) {
  g_fixedFontsLoaded = false;
  IoTests::PutMemoryFile("resource/interface/font/fuzz.font", fontText);
  IoTests::PutMemoryFile("resource/interface/font/fuzz.bin", glyphs);
  Render::ReleaseFonts();
  Render::LoadFonts();
  // Draw every character of every font into a small target.
  tRef<eSprite> target(new eSprite(), kAdoptRef);
  target->CreateTexture({16, 16}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
  for (const tRef<eFont>& font : Render::GetFonts()) {
    for (int c = 0; c < 256; ++c) {
      font->DrawGlyph({c % 7 - 3, c % 5 - 2}, static_cast<uint8_t>(c), 0x80FFFFFF, *target, Rect(0, 0, 16, 16));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const Error::eQuietScope quiet;
    switch (data[0] % 5) {
      case 0:
        LoadFuzzedFonts(rest, MonoGlyphFile());
        break;
      case 1:
      case 2:
        if (rest.size() < 2) break;
        LoadFuzzedFonts(FuzzedFontText(data[0] % 5 == 1 ? "font" : "font_hq", static_cast<uint8_t>(rest[0]),
                                       static_cast<uint8_t>(rest[1])),
                        rest.substr(2));
        break;
      case 3: {
        IO::eBufferStream stream(rest.data(), static_cast<int32_t>(rest.size()));
        eSDLReader reader(stream);
        tRef<Sprite::eFXAnimator> animator(new Sprite::eFXAnimator(), kAdoptRef);
        animator->Load(reader);
        std::optional<Mat34> matrix;
        uint32_t colour = 0;
        for (int32_t ms : {0, 10, 1000}) {
          Sprite::SetAnimationTime(ms);
          (void)animator->Evaluate(matrix, colour, Sprite::eTimerState{}, animator->timer);
        }
        break;
      }
      default: {
        if (!g_fixedFontsLoaded) {
          IoTests::PutMemoryFile("resource/interface/font/fuzz.font",
                                 "{font {size 8} {height 12} {binary_data \"fuzz.bin\"}}");
          IoTests::PutMemoryFile("resource/interface/font/fuzz.bin", MonoGlyphFile());
          Render::LoadFonts();
          g_fixedFontsLoaded = true;
        }
        tRef<eSprite> target(new eSprite(), kAdoptRef);
        target->CreateTexture({64, 32}, Render::SURFACE_KIND_FORCE_32 | Render::SURFACE_MANAGED, eSprite::FlagAlpha);
        Render::eRichText layout("e(highlight)");
        layout.Layout(rest).Draw({target.Get(), Rect(-3, 2, 70, 30)});
        tPoint2<int> size;
        layout.Layout(rest).Measure(size, false);
        (void)Render::WrapRichText(rest.substr(0, 512), "p(0)", 40, data[0] % 3, (data[0] & 8) != 0);
        return 0;
      }
    }
  } catch (const Error::eError&) {
    Error::Clear();
  }
  Render::ReleaseFonts();
  g_fixedFontsLoaded = false;
  return 0;
}

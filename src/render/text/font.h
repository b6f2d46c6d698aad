// Fonts: pre-rendered bitmap fonts of 256 single-byte character codes, read
// from the ".font" files under "/interface/font/" and their binary glyph
// files, and drawn by the program glyph by glyph into the texture of a
// sprite. "font" (eFontMono) glyphs are 1-bit masks that set pixels to the
// text colour; "font_hq" (eFontHQ) glyphs are 8-bit coverage blended into
// the target with alpha. All fonts load once at start-up into one list
// sorted by size, and text asks for the nearest font by size, family and
// style (FindFont). The rich text and the text surfaces use them.
//
// Font files are outside input: the glyph tables are checked against the
// glyph data when they are read, so drawing never leaves the data; size and
// height must fit their byte, and the height may not change once the glyphs
// it sizes are read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/rect.h"
#include "core/tag.h"
#include "io/resource.h"
#include "platform/counted_ref.h"

class eSprite;

class eFont : public eResource {
 public:
  static constexpr uint8_t StyleBold = 0x1;
  static constexpr uint8_t StyleItalic = 0x2;
  static constexpr int32_t DefaultSize = 8;

  void Read(int32_t phase, eSDLReader& reader) override;
  // Fonts are never copied.
  tRef<eResource> New() const override { return nullptr; }

  // Draws one character into the target sprite's surface; the pen is
  // relative to the clip's top-left corner and nothing outside the clip
  // (nor the surface) is touched.
  virtual void DrawGlyph(const tPoint2<int>& pen, uint8_t character, uint32_t colour, eSprite& target,
                         const Rect& clip) const = 0;

  int32_t GetAdvance(uint8_t character) const { return widths_[character]; }
  int32_t GetHeight() const { return height_; }
  int32_t GetSize() const { return size_; }
  uint8_t GetStyle() const { return style_; }
  const eTag& GetFamily() const { return family_; }
  const std::string& GetFileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }

 protected:
  // Reads the glyph file of "binary_data" (the reader stands on the ".font").
  virtual void ReadGlyphs(IO::eStream& stream) = 0;
  // The glyph rectangle at the pen, and whether it lies partly or wholly in
  // the clip; false when nothing of it is inside.
  bool PlaceGlyph(const tPoint2<int>& pen, uint8_t character, int padding, const Rect& clip, Rect& glyph) const;
  // The fatal error of a bad font, with the reason when one is given.
  [[noreturn]] void Refuse(const std::string& reason = std::string()) const;

  std::string fileName_;
  eTag family_;
  uint8_t style_ = 0;
  std::array<uint8_t, 256> widths_{};
  uint8_t height_ = 0;
  uint8_t size_ = 0;
  // The glyphs were read and checked against the height: it may not change.
  bool hasGlyphs_ = false;
};

class eFontMono final : public eFont {
 public:
  void DrawGlyph(const tPoint2<int>& pen, uint8_t character, uint32_t colour, eSprite& target,
                 const Rect& clip) const override;

 private:
  void ReadGlyphs(IO::eStream& stream) override;

  std::array<uint16_t, 256> offsets_{};  // in 32-bit words
  uint16_t stride_ = 0;                  // words per row
  std::vector<uint32_t> bits_;           // stride x height words
};

class eFontHQ final : public eFont {
 public:
  void DrawGlyph(const tPoint2<int>& pen, uint8_t character, uint32_t colour, eSprite& target,
                 const Rect& clip) const override;
  uint8_t GetPadding() const { return padding_; }

 private:
  void ReadGlyphs(IO::eStream& stream) override;

  std::array<uint32_t, 256> offsets_{};  // in bytes
  std::vector<uint8_t> coverage_;
  uint8_t padding_ = 0;
};

namespace Render {

// Every ".font" below "/interface/font/"; none is the fatal error "No fonts
// found in /interface/font".
void LoadFonts();
void ReleaseFonts();
// One font file into the list (the loader of LoadFonts).
void LoadFont(const eResourceName& name);
// Inserted after the fonts of its size and below: the list stays sorted,
// equal sizes in loading order.
void AddFont(tRef<eFont> font);
// The nearest font: size first, then style, then family; null only when
// the list is empty. A size of 0 or less asks for the default size.
eFont* FindFont(int32_t size, const eTag& family, uint8_t style);
const std::vector<tRef<eFont>>& GetFonts();
// Changes whenever the list does: a layout kept by its user is made again
// after the fonts were reloaded.
uint64_t GetFontsGeneration();

// Byte-wise colour arithmetic of the glyph blend, saturated at 255.
uint32_t ScaleColor(uint32_t argb, float factor);
uint32_t AddColor(uint32_t a, uint32_t b);

}  // namespace Render

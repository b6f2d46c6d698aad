/*
 * Turns font definitions and their binary glyph data into drawable fonts, keeps them in one list
 * ordered by size, and draws single characters into 32-bit surfaces. Loading picks the font class
 * from the block's first word, lets the reader feed its keywords to the font, and appends the
 * result to the list that lookups search. The glyph readers check each table entry against the
 * data they read, and the drawing loops index that data without further checks, so both must
 * change together. Drawing places the glyph at the pen, cuts it to clip and surface, locks just
 * that rectangle and writes its pixels.
 */
#include "render/text/font.h"

#include <algorithm>
#include <memory>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/stream.h"
#include "render/sprite/sprite.h"
#include "render/surface.h"
#include "startup/services.h"

namespace {

enum eFontKeyword : int32_t { kFontName = 1, kFontSize, kFontHeight, kFontStyle, kFontBinaryData };

// Each keyword below is constructed with this head, and eFont::Read pushes it on the reader. The
// null is a constant initialiser, so it is in place before those constructors run.
eSDLKeyword* g_fontKeywords = nullptr;
const eSDLKeyword g_fontName(g_fontKeywords, "name", kFontName);
const eSDLKeyword g_fontSize(g_fontKeywords, "size", kFontSize);
const eSDLKeyword g_fontHeight(g_fontKeywords, "height", kFontHeight);
const eSDLKeyword g_fontStyle(g_fontKeywords, "style", kFontStyle);
const eSDLKeyword g_fontBinaryData(g_fontKeywords, "binary_data", kFontBinaryData);

// A function-local static is built on first use, so the list exists however early another static
// object asks for it.
std::vector<tRef<eFont>>& FontList() {
  static std::vector<tRef<eFont>> fonts;
  return fonts;
}

// Assembles a little-endian value byte by byte, whatever the machine's own order: bytes 34 12
// (hex) give 0x1234. The buffer holds four bytes, so bytes must be 1 to 4.
uint32_t ReadWord(IO::eStream& stream, int bytes) {
  uint8_t data[4] = {};
  stream.Read(data, bytes);
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | data[i];
  return value;
}

// The locked area of the glyph rectangle within the target's surface.
class eGlyphArea {
 public:
  eGlyphArea(Render::eSurface& surface, const Rect& area) : surface_(surface), origin_(area.left, area.top) {
    // Other pixel sizes are left unlocked. The area then tests false and the glyph is not drawn,
    // since At addresses whole 32-bit pixels.
    if (surface.GetBytesPerPixel() == 4) pixels_ = surface.LockArea(area, pitch_);
  }
  ~eGlyphArea() {
    if (pixels_) surface_.UnlockArea();
  }
  // A copy would unlock the same surface a second time.
  eGlyphArea(const eGlyphArea&) = delete;
  eGlyphArea& operator=(const eGlyphArea&) = delete;

  explicit operator bool() const { return pixels_ != nullptr; }
  // Takes surface coordinates, not checked here, so they must lie in the locked rectangle. The
  // pitch counts bytes and is applied before the cast, while x counts pixels: with origin (10,
  // 20), At(12, 21) is one pitch plus two pixels in.
  uint32_t* At(int x, int y) const {
    return reinterpret_cast<uint32_t*>(pixels_ + static_cast<ptrdiff_t>(y - origin_.y) * pitch_) + (x - origin_.x);
  }

 private:
  Render::eSurface& surface_;
  tPoint2<int> origin_;
  uint8_t* pixels_ = nullptr;
  int32_t pitch_ = 0;
};

// The part of the glyph that is drawn: the glyph cut to the clip and to the
// surface. Empty when nothing is left.
Rect DrawnPart(const Rect& glyph, const Rect& clip, const Render::eSurface& surface) {
  // With no overlap the edges cross instead of meeting: a glyph spanning 5 to 15 under a clip
  // starting at 20 gives left 20, right 15. Callers therefore test left >= right, not equality.
  return Rect(std::max({glyph.left, clip.left, 0}), std::max({glyph.top, clip.top, 0}),
              std::min({glyph.right, clip.right, surface.GetActualSize().x}),
              std::min({glyph.bottom, clip.bottom, surface.GetActualSize().y}));
}

// A glyph pixel over a drawn one blends channel by channel: the drawn byte
// scaled by 1 - k / 255 plus the colour's byte scaled by k / 255, k the
// coverage. Both scalings of every byte at every coverage, worked out once
// by ScaleColor itself, so that a looked-up blend is the computed one.
struct eCoverageScales {
  uint8_t kept[256][256];   // [k][byte]: ScaleColor(byte, 1 - k / 255)
  uint8_t added[256][256];  // [k][byte]: ScaleColor(byte, k / 255)
};

const eCoverageScales& CoverageScales() {
  static const std::unique_ptr<const eCoverageScales> scales = [] {
    auto made = std::make_unique<eCoverageScales>();
    for (uint32_t k = 0; k < 256; ++k) {
      // The factor is 1 / 255 rounded, so k = 255 may land slightly off 1. ScaleColor turns
      // products at or below zero into 0 and caps at 255, which keeps the entries in a byte.
      const float a = static_cast<float>(k) * 0.003921569f;
      for (uint32_t byte = 0; byte < 256; ++byte) {
        made->kept[k][byte] = static_cast<uint8_t>(Render::ScaleColor(byte, 1.0f - a));
        made->added[k][byte] = static_cast<uint8_t>(Render::ScaleColor(byte, a));
      }
    }
    return made;
  }();
  return *scales;
}

}  // namespace

// --- eFont -------------------------------------------------------------------

void eFont::Refuse(const std::string& reason) const {
  ERROR_RAISE(eFormat("Can't create font from \"%1%\"%2%") << fileName_ << (reason.empty() ? reason : ": " + reason));
}

// Handles at most one keyword per call. The font keywords must be popped again on each path that
// returns, including before the base class reads a keyword that is not one of them.
void eFont::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) {
    eResource::Read(phase, reader);
    return;
  }
  reader.PushKeywordList(g_fontKeywords);
  if (!reader.Peek(eSDLToken::Keyword)) {
    reader.PopKeywordList();
    eResource::Read(phase, reader);
    return;
  }
  const int32_t id = reader.GetKeywordId();
  switch (id) {
    case kFontName: {
      std::string name = reader.GetString();
      // Lower case matches the family names that rich text asks for, which are lowered too. The
      // cast to unsigned char is needed because tolower is undefined for negative values other
      // than EOF.
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      family_ = name.empty() ? eTag::Empty() : eTag(name);
      break;
    }
    case kFontSize: {
      const int32_t size = reader.GetInt();
      // Tested while still an int: narrowing first would turn 256 into 0 and hide the error.
      if (size < 0 || size > 255) Refuse((eFormat("size %1% is not 0 to 255") << size).GetText());
      size_ = static_cast<uint8_t>(size);
      break;
    }
    case kFontHeight: {
      const int32_t height = reader.GetInt();
      // Zero is refused because a height of 0 stands for "not read yet" when binary_data arrives.
      if (height < 1 || height > 255) Refuse((eFormat("height %1% is not 1 to 255") << height).GetText());
      // The glyphs were checked against the height they were read with; a
      // taller one would draw rows past their data.
      if (hasGlyphs_ && height != height_) Refuse("the height changes after binary_data");
      height_ = static_cast<uint8_t>(height);
      break;
    }
    case kFontStyle:
      style_ = static_cast<uint8_t>(reader.GetInt());
      break;
    case kFontBinaryData: {
      // The glyph strip is sized by the height: it must be known first.
      if (height_ == 0) Refuse();
      const eResourceName name(reader.GetString());
      std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead | IO::eStream::Strict);
      ReadGlyphs(*stream);
      hasGlyphs_ = true;
      break;
    }
    default:
      break;
  }
  reader.PopKeywordList();
}

bool eFont::PlaceGlyph(const tPoint2<int>& pen, uint8_t character, int padding, const Rect& clip, Rect& glyph) const {
  const int x0 = clip.left + pen.x - padding;
  const int y0 = clip.top + pen.y - padding;
  glyph = Rect(x0, y0, x0 + widths_[character], y0 + height_);
  return glyph.right > clip.left && glyph.left < clip.right && glyph.bottom > clip.top && glyph.top < clip.bottom;
}

// --- eFontMono -----------------------------------------------------------------

void eFontMono::ReadGlyphs(IO::eStream& stream) {
  bits_.clear();
  stream.Read(widths_.data(), 256);
  for (uint16_t& offset : offsets_) offset = static_cast<uint16_t>(ReadWord(stream, 2));
  stride_ = static_cast<uint16_t>(ReadWord(stream, 2));
  // Grown as the words arrive: a short file fails on its last byte rather
  // than after a large allocation.
  const size_t words = size_t{stride_} * height_;
  for (size_t i = 0; i < words; ++i) bits_.push_back(ReadWord(stream, 4));
  // Every glyph's bits must lie inside its rows.
  for (int c = 0; c < 256; ++c) {
    // Offsets count words but widths count bits, hence the factor 32. Offset 2 with width 40 ends
    // at bit 104, which fits a stride of 4 (128 bits) but not 3 (96). Zero-width glyphs read no
    // bits, so their offsets do not matter.
    if (widths_[c] != 0 && (size_t{offsets_[c]} * 32 + widths_[c] > size_t{stride_} * 32)) Refuse();
  }
}

void eFontMono::DrawGlyph(const tPoint2<int>& pen, uint8_t character, uint32_t colour, eSprite& target,
                          const Rect& clip) const {
  Rect glyph;
  Render::eSurface* surface = target.GetSurface();
  if (!surface || bits_.empty() || !PlaceGlyph(pen, character, 0, clip, glyph)) return;
  const Rect drawn = DrawnPart(glyph, clip, *surface);
  if (drawn.left >= drawn.right || drawn.top >= drawn.bottom) return;
  const eGlyphArea area(*surface, drawn);
  if (!area) return;
  for (int y = drawn.top; y < drawn.bottom; ++y) {
    // All glyphs share each row, side by side. Counting from glyph.top, not drawn.top, skips the
    // rows that were cut off above.
    const uint32_t* row = bits_.data() + static_cast<size_t>(y - glyph.top) * stride_ + offsets_[character];
    for (int x = drawn.left; x < drawn.right; ++x) {
      const int bit = x - glyph.left;
      // The lowest bit is the leftmost pixel: bit 35 is bit 3 of the second word. A set bit stores
      // the colour whole, alpha included, with no blending.
      if ((row[bit / 32] >> (bit % 32)) & 1u) *area.At(x, y) = colour;
    }
  }
}

// --- eFontHQ ---------------------------------------------------------------------

void eFontHQ::ReadGlyphs(IO::eStream& stream) {
  coverage_.clear();
  stream.Read(widths_.data(), 256);
  for (uint32_t& offset : offsets_) offset = ReadWord(stream, 4);
  const uint32_t size = ReadWord(stream, 4);
  if (size > 0x7FFFFFFFu) Refuse();
  // Read in chunks, so that a short file fails before a large allocation.
  constexpr uint32_t kChunk = 1u << 16;
  for (uint32_t done = 0; done < size;) {
    const uint32_t n = std::min(kChunk, size - done);
    coverage_.resize(done + n);
    stream.Read(coverage_.data() + done, static_cast<int32_t>(n));
    done += n;
  }
  padding_ = static_cast<uint8_t>(ReadWord(stream, 1));
  for (int c = 0; c < 256; ++c) {
    // Each glyph is a packed block of width x height bytes. The sum is taken in 64 bits because an
    // offset near the 32-bit limit would otherwise wrap round and pass.
    const uint64_t bytes = uint64_t{widths_[c]} * height_;
    if (bytes != 0 && uint64_t{offsets_[c]} + bytes > size) Refuse();
  }
}

void eFontHQ::DrawGlyph(const tPoint2<int>& pen, uint8_t character, uint32_t colour, eSprite& target,
                        const Rect& clip) const {
  Rect glyph;
  Render::eSurface* surface = target.GetSurface();
  if (!surface || coverage_.empty() || !PlaceGlyph(pen, character, padding_, clip, glyph)) return;
  const Rect drawn = DrawnPart(glyph, clip, *surface);
  if (drawn.left >= drawn.right || drawn.top >= drawn.bottom) return;
  const eGlyphArea area(*surface, drawn);
  if (!area) return;
  const int width = widths_[character];
  const eCoverageScales& scales = CoverageScales();
  for (int y = drawn.top; y < drawn.bottom; ++y) {
    // Rows here are as wide as the glyph itself, with no shared stride as in eFontMono.
    const uint8_t* row = coverage_.data() + offsets_[character] + static_cast<size_t>(y - glyph.top) * width;
    for (int x = drawn.left; x < drawn.right; ++x) {
      const uint32_t k = row[x - glyph.left];
      uint32_t* pixel = area.At(x, y);
      const uint32_t alpha = *pixel >> 24;
      // An undrawn pixel has no colour worth mixing, so it takes the text colour with the coverage
      // as its alpha. The alpha byte of the colour argument is ignored.
      if (alpha == 0) {
        *pixel = (colour & 0x00FFFFFFu) | (k << 24);
        continue;
      }
      // No coverage over a drawn pixel blends to that pixel itself.
      if (k == 0) continue;
      const uint8_t* kept = scales.kept[k];
      const uint8_t* added = scales.added[k];
      uint32_t blended = std::min(255u, alpha + k) << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        // With k = 128, a drawn byte of 100 and a colour byte of 200 give 49 + 100 = 149, as both
        // parts are truncated.
        const uint32_t sum = uint32_t{kept[(*pixel >> shift) & 0xFFu]} + added[(colour >> shift) & 0xFFu];
        blended |= std::min(255u, sum) << shift;
      }
      *pixel = blended;
    }
  }
}

// --- The font list -----------------------------------------------------------------

namespace Render {

// Scales all four bytes, alpha too, dropping fractions: 0x80FF4010 by 0.5 gives 0x407F2008.
uint32_t ScaleColor(uint32_t argb, float factor) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float product = static_cast<float>((argb >> shift) & 0xFFu) * factor;
    const uint32_t byte = product <= 0.0f ? 0u : std::min(255u, static_cast<uint32_t>(product));
    out |= byte << shift;
  }
  return out;
}

uint32_t AddColor(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The cap also keeps a sum from carrying into the next channel: 0xF0 + 0x20 stays 0xFF.
    out |= std::min(255u, ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu)) << shift;
  }
  return out;
}

const std::vector<tRef<eFont>>& GetFonts() { return FontList(); }

namespace {
// Only ever counts up, so a reload that ends with equally many fonts still shows as a change.
uint64_t g_fontsGeneration = 0;
}  // namespace

uint64_t GetFontsGeneration() { return g_fontsGeneration; }

void AddFont(tRef<eFont> font) {
  ++g_fontsGeneration;
  std::vector<tRef<eFont>>& fonts = FontList();
  auto it = fonts.begin();
  for (; it != fonts.end(); ++it) {
    // Stops before the first larger font, so a new 10 joins sizes 8, 10, 12 after the old 10.
    // FindFont depends on this order.
    if ((*it)->GetSize() > font->GetSize() && (it == fonts.begin() || (*it)->GetSize() >= (*(it - 1))->GetSize())) {
      break;
    }
  }
  fonts.insert(it, std::move(font));
}

void LoadFont(const eResourceName& name) {
  eSDLReader reader(name);
  reader.ExpectBlockStart();
  const std::string kind = reader.GetIdent(true);
  tRef<eFont> font;
  if (kind == "font") {
    font = tRef<eFont>(new eFontMono(), kAdoptRef);
  } else if (kind == "font_hq") {
    font = tRef<eFont>(new eFontHQ(), kAdoptRef);
  } else {
    ERROR_RAISE(eFormat("Can't create font from \"%1%\"") << name.str());
  }
  // Set before Load, because Refuse names the file in its message.
  font->SetFileName(name.str());
  font->Load(reader);
  AddFont(font);
  reader.ExpectBlockEnd();
  reader.Close();
}

void LoadFonts() {
  // The start-up's text system and its data cycle both load the fonts: a
  // second load replaces the list instead of doubling it.
  ReleaseFonts();
  for (IO::Repository::eIterator it("/interface/font/", ".font"); it.IsValid(); it.Next()) LoadFont(it.GetName());
  if (FontList().empty()) ERROR_RAISE(eFormat("No fonts found in /interface/font"));
}

void ReleaseFonts() {
  ++g_fontsGeneration;
  // Drops only the list's references; a text style that still holds a font keeps it alive.
  FontList().clear();
}

eFont* FindFont(int32_t size, const eTag& family, uint8_t style) {
  const std::vector<tRef<eFont>>& fonts = FontList();
  if (fonts.empty()) return nullptr;
  if (size <= 0) size = eFont::DefaultSize;
  // Ends on the last font no larger than the size asked, or on the first when all are larger. For
  // sizes 8, 10, 10, 14, asking 12 gives index 2 and asking 6 gives index 0.
  size_t c = 0;
  while (c + 1 < fonts.size() && fonts[c + 1]->GetSize() <= size) ++c;
  const int32_t found = fonts[c]->GetSize();
  // Walks back through the fonts of the found size, so the latest loaded match wins. Testing i-- >
  // 0 lets the unsigned index reach 0 without wrapping. No match leaves c as it was.
  for (size_t i = c + 1; i-- > 0 && fonts[i]->GetSize() == found;) {
    if (fonts[i]->GetStyle() == style) {
      c = i;
      break;
    }
  }
  if (!family.IsEmpty()) {
    // Starts from the font the style search settled on. A family match replaces it whatever its
    // style, and without one the earlier choice stands.
    for (size_t i = c + 1; i-- > 0 && fonts[i]->GetSize() == found;) {
      if (fonts[i]->GetFamily() == family) {
        c = i;
        break;
      }
    }
  }
  return fonts[c].Get();
}

namespace {

const Core::tBinding g_loadFonts(Startup::Rendering().loadFonts, &LoadFonts);
const Core::tBinding g_releaseFonts(Startup::Rendering().releaseFonts, &ReleaseFonts);

}  // namespace

}  // namespace Render

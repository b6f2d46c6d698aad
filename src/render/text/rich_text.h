// Rich text: single-byte text with markup tags in angle brackets that
// change colour, font family, size, bold and italic, glyph effects,
// letter spacing, tab width, pen position and alignment. A style text in
// the same letters (without the brackets) gives a widget its base style,
// to which closing tags return.
//
// The layout object (eRichText) turns a text into a flat command list
// (eTextCommands: font and colour changes, pen positions, offsets,
// characters and line ends), which is measured and drawn into the texture
// of a sprite (text_drawing.cpp). One program-wide command list is reused
// by every layout: a list must be drawn or measured before the next layout.
//
// Markup grammar. A tag starts with '<' and ends with '>'; "<<" is one '<'.
// Inside a tag any number of letters follow one another, each with its
// argument; an argument in parentheses runs to the next ')'. Letters that
// are not tag letters are skipped; a tag that reaches the end of the text
// without '>' ends the text.
//   b, i        "+", "-" or nothing (on): bold, italic
//   c(colour)   a colour name, hexadecimal or decimal components; c alone
//               is opaque white; c*(factor) scales red, green and blue
//   e(name)     effect: shadow, disabled, shadow_ex, highlight; "<" the
//               base style's; any other name none
//   f(name)     font family
//   s(n), s+(n), s-(n)   size
//   t(n) tab width, p(n) letter spacing
//   x(n) pen x, x(+n)/x(-n) pending offset, x+ x. x- right/centre/left
//   y ... the same vertically (bottom, centre, top)
//   /           the next letter takes its value from the base style
// Markup errors are not reported: a missing argument counts as 0 or empty;
// a name argument longer than 259 characters is cut there.
//
// Layout and drawing belong to the thread that draws the GUI and text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/rect.h"
#include "core/tag.h"
#include "platform/counted_ref.h"
#include "render/text/font.h"

class eSprite;

namespace Render {

enum eTextEffect : int32_t {
  EffectNone = 0,
  EffectShadow = 1,
  EffectDisabled = 2,
  EffectShadowEx = 3,
  EffectHighlight = 4
};

struct eTextStyle {
  static constexpr uint8_t ChangedColour = 0x1;
  static constexpr uint8_t ChangedEffect = 0x2;
  static constexpr uint8_t ChangedFont = 0x4;
  static constexpr uint8_t ChangedShadowFont = 0x8;

  eTextStyle() { Init(); }
  // The defaults (white, tab 80, spacing 1, "arial", default size), then
  // the fonts.
  void Init();
  // The fonts for size, family, bold and italic; the shadow font for
  // effects 3 and 4.
  void SelectFonts();

  int32_t x = 0;
  int32_t y = 0;
  int32_t dx = 0;
  int32_t dy = 0;
  tRef<eFont> font;
  tRef<eFont> shadowFont;
  uint32_t colour = 0xFFFFFFFF;
  int32_t effect = EffectNone;
  uint8_t changes = 0;
  int16_t tab = 80;
  int16_t spacing = 1;
  eTag family;
  int32_t size = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  int32_t verticalAlign = 0;    // 0 top, 1 centre, 2 bottom
  int32_t horizontalAlign = 0;  // 0 left, 1 centre, 2 right
};

// Where a text is drawn: the target sprite's texture and a rectangle of it.
struct eTextParams {
  eSprite* target = nullptr;
  Rect rect;
};

class eTextCommands {
 public:
  enum eKind : uint8_t { Font = 0, ShadowFont = 1, Colour = 2, Effect = 3, Char = 4, Pen = 5, Offset = 6, LineEnd = 7 };
  struct eCommand {
    eKind kind;
    uint32_t value;  // colour, effect, character, or two signed 16-bit halves (x low, y high)
    eFont* font;     // Font and ShadowFont; held by the fonts' list
  };

  static uint32_t Pack(int32_t low, int32_t high) {
    return (static_cast<uint32_t>(low) & 0xFFFFu) | (static_cast<uint32_t>(high) << 16);
  }
  static int32_t Low(uint32_t value) { return static_cast<int16_t>(value & 0xFFFFu); }
  static int32_t High(uint32_t value) { return static_cast<int16_t>(value >> 16); }
  // Offsets add up along a line; this far off the page is far enough.
  static constexpr int32_t kFarOff = 1 << 24;

  void Clear() { commands.clear(); }
  void Add(eKind kind, uint32_t value) { commands.push_back({kind, value, nullptr}); }
  void AddFont(eKind kind, eFont* font) { commands.push_back({kind, 0, font}); }

  // Width and height in pixels; without offsets the pending x and y
  // offsets are left out.
  void Measure(tPoint2<int>& size, bool withoutOffsets) const;
  // Where the text starts in the rectangle by its alignment modes.
  void GetAlignOffset(tPoint2<int>& offset, const eTextParams& params) const;
  // Draws the whole text into the parameters' target and rectangle.
  void Draw(const eTextParams& params) const;

  std::vector<eCommand> commands;
  int32_t verticalAlign = 0;
  int32_t horizontalAlign = 0;
};

// Measure one command at a time: what the commands added so far measure,
// and what they would measure closed by one more pen position. Wrapping
// walks a text's layout with it to find where a line must break without
// laying out each candidate line again.
class eTextExtent {
 public:
  explicit eTextExtent(bool withoutOffsets) : withoutOffsets_(withoutOffsets) {}

  void Add(const eTextCommands::eCommand& command) {
    switch (command.kind) {
      case eTextCommands::Font:
        font_ = command.font;
        break;
      case eTextCommands::Char:
        sawCharacter_ = true;
        break;
      case eTextCommands::Pen: {
        x_ = eTextCommands::Low(command.value);
        y_ = eTextCommands::High(command.value);
        width_ = std::max(width_, x_ + (withoutOffsets_ ? 0 : dx_));
        height_ = std::max(height_, y_ + (withoutOffsets_ ? 0 : dy_) + (font_ ? font_->GetHeight() : 0));
        break;
      }
      case eTextCommands::Offset:
        // As the pen that draws adds them.
        dx_ = std::clamp(dx_ + eTextCommands::Low(command.value), -eTextCommands::kFarOff, eTextCommands::kFarOff);
        dy_ = std::clamp(dy_ + eTextCommands::High(command.value), -eTextCommands::kFarOff, eTextCommands::kFarOff);
        break;
      case eTextCommands::LineEnd:
        dx_ = dy_ = 0;
        break;
      default:
        break;
    }
  }
  // Measure's size of the commands added.
  tPoint2<int> Size() const {
    return {sawCharacter_ ? width_ : 0, height_ == 0 && font_ ? font_->GetHeight() : height_};
  }
  // Measure's width of the commands added and then a pen at the packed
  // position: the width of a text laid out up to here (a layout ends with
  // its pen).
  int32_t WidthClosedAt(uint32_t pen) const {
    return sawCharacter_ ? std::max(width_, eTextCommands::Low(pen) + (withoutOffsets_ ? 0 : dx_)) : 0;
  }
  // Whether a character was added: before one, every width is 0.
  bool SawCharacter() const { return sawCharacter_; }

 private:
  bool withoutOffsets_;
  bool sawCharacter_ = false;
  int32_t x_ = 0, y_ = 0, dx_ = 0, dy_ = 0;
  const eFont* font_ = nullptr;
  int32_t width_ = 0, height_ = 0;
};

class eRichText {
 public:
  // A style text (or null) parsed into the base style.
  explicit eRichText(const char* styleText = nullptr);

  void SetBaseStyle(const char* styleText);
  // Lays the text out into the program-wide command list and returns it.
  eTextCommands& Layout(const std::string& text);
  // The same in steps, for wrapping: BeginLayout empties the program-wide
  // list and takes the base style; each LayoutStep lays out the character at
  // pos with the tags in front of it and moves pos past it, false once the
  // text has ended (at its end or in a tag without '>'); EndLayout adds the
  // closing commands. Layout is these three over the whole text.
  eTextCommands& BeginLayout();
  bool LayoutStep(const std::string& text, size_t& pos);
  eTextCommands& EndLayout();
  // The size Layout(text).Measure(size, false) gives, worked out without
  // the command list for the texts most widgets measure: characters other
  // than tabs, line breaks and NUL, "<<", and tags that only set the pen's
  // x ("<x(12)>"); false (size untouched) for any other text, which must be
  // laid out. Fonts are picked afresh as a layout picks them.
  bool MeasurePlain(const std::string& text, tPoint2<int>& size);
  // MeasurePlain where it can, else the layout measured.
  void Measure(const std::string& text, tPoint2<int>& size);
  // Metrics of the current font (0 without one); the advance includes the
  // letter spacing.
  int32_t GetLineHeight() const;
  int32_t GetAdvance(uint8_t character) const;

  void SetRaw(bool raw) { raw_ = raw; }
  const eTextStyle& GetStyle() const { return current_; }
  const eTextStyle& GetBaseStyle() const { return base_; }

 private:
  // The next character at pos after the tags in front of it, parsed into
  // the current style; 0 at the end of the text (pos then at the end).
  int GetChar(const std::string& text, size_t& pos);
  // The letters from pos up to '>' (or the end) into the style; false when
  // the text ended inside the tag.
  bool ParseLetters(const std::string& text, size_t& pos, eTextStyle& style, bool inTag);
  void EmitStyle(eTextCommands& commands);

  bool raw_ = false;
  bool fontDirty_ = false;
  int32_t lineHeight_ = 0;             // of the line being laid out
  eTextCommands* commands_ = nullptr;  // the program-wide list, once a layout began
  eTextStyle current_;
  eTextStyle base_;
};

// The program-wide command list.
eTextCommands& GetTextCommands();

// The text broken into lines of at most `width` pixels, with alignment
// tags (alignment 0 left, 1 centre, 2 right) or, with justify, the blanks
// of full lines widened by "<x(+%d)>" tags.
std::string WrapRichText(const std::string& text, const char* styleText, int32_t width, int32_t alignment,
                         bool justify);

// The wrapping steps, shared with their tests.
std::vector<std::string> SplitLines(const std::string& text);
std::vector<std::string> JoinSoftBreaks(const std::vector<std::string>& lines);
// Cuts the text from its last blank outside a tag; false when there is none.
bool CutLastWord(std::string& line, std::string& rest);
// The positions just after the single blanks outside tags.
std::vector<size_t> FindWordGaps(const std::string& line);

// The text layers of the glyph effects that need outlines.
void CreateTextLayers();
void ReleaseTextLayers();

}  // namespace Render

#include "render/text/rich_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/rgba_color.h"
#include "core/string_helpers.h"

namespace Render {
namespace {

// A name argument holds at most this many characters; the rest is cut.
constexpr size_t kMaxNameLength = 259;

// The argument in parentheses at pos, which moves past the ')'; false (pos
// unmoved) when no '(' follows.
bool ReadArgument(const std::string& text, size_t& pos, std::string& argument) {
  if (pos >= text.size() || text[pos] != '(') return false;
  const size_t close = text.find(')', pos + 1);
  const size_t end = close == std::string::npos ? text.size() : close;
  argument = text.substr(pos + 1, end - pos - 1);
  pos = close == std::string::npos ? text.size() : close + 1;
  return true;
}

int32_t IntArgument(const std::string& text, size_t& pos) {
  std::string argument;
  if (!ReadArgument(text, pos, argument)) return 0;
  int value = 0;
  return Core::StringToInt(value, argument.c_str());
}

std::string NameArgument(const std::string& text, size_t& pos) {
  std::string argument;
  if (!ReadArgument(text, pos, argument)) return {};
  if (argument.size() > kMaxNameLength) argument.resize(kMaxNameLength);
  return argument;
}

// Pen positions and sizes saturate instead of wrapping: markup is outside
// input.
int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int32_t EffectByName(const std::string& name, int32_t baseEffect) {
  const std::string lower = Lower(name);
  if (lower == "shadow") return EffectShadow;
  if (lower == "disabled") return EffectDisabled;
  if (lower == "shadow_ex") return EffectShadowEx;
  if (lower == "highlight") return EffectHighlight;
  if (lower == "<") return baseEffect;
  return EffectNone;
}

void SetColour(eTextStyle& style, uint32_t colour) {
  if (style.colour == colour) return;
  style.colour = colour;
  style.changes |= eTextStyle::ChangedColour;
}

void SetEffect(eTextStyle& style, int32_t effect) {
  if (style.effect == effect) return;
  style.effect = effect;
  style.changes |= eTextStyle::ChangedEffect;
}

uint32_t ScaleRgb(uint32_t colour, float factor) {
  factor = std::isnan(factor) ? 0.01f : std::clamp(factor, 0.01f, 256.0f);
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const float product = static_cast<float>((colour >> shift) & 0xFFu) * factor;
    out |= std::min(255u, static_cast<uint32_t>(product)) << shift;
  }
  return out;
}

}  // namespace

// --- Style -------------------------------------------------------------------

void eTextStyle::Init() {
  x = y = dx = dy = 0;
  colour = 0xFFFFFFFF;
  effect = EffectNone;
  tab = 80;
  spacing = 1;
  family = eTag("arial");
  size = 0;
  bold = italic = 0;
  verticalAlign = horizontalAlign = 0;
  changes = 0;
  font.Reset();  // a reset pen has no font: the first character names it
  shadowFont.Reset();
  SelectFonts();
}

void eTextStyle::SelectFonts() {
  const auto bits = static_cast<uint8_t>(bold | (italic << 1));
  eFont* found = FindFont(size, family, bits);
  if (found != font.Get()) {
    font = tRef<eFont>(found);
    changes |= ChangedFont;
  }
  eFont* shadow = nullptr;
  if (effect == EffectShadowEx || effect == EffectHighlight) {
    shadow = FindFont(size, eTag(family.GetText() + "_shadow"), bits);
  }
  if (shadow != shadowFont.Get()) {
    shadowFont = tRef<eFont>(shadow);
    changes |= ChangedShadowFont;
  }
}

// --- Layout ------------------------------------------------------------------

eTextCommands& GetTextCommands() {
  static eTextCommands commands;
  return commands;
}

eRichText::eRichText(const char* styleText) {
  if (styleText) SetBaseStyle(styleText);
}

void eRichText::SetBaseStyle(const char* styleText) {
  base_.Init();
  const std::string text = styleText ? styleText : "";
  size_t pos = 0;
  fontDirty_ = false;
  ParseLetters(text, pos, base_, false);
  if (fontDirty_) base_.SelectFonts();
  fontDirty_ = false;
  current_ = base_;
}

bool eRichText::ParseLetters(const std::string& text, size_t& pos, eTextStyle& style, bool inTag) {
  bool closing = false;
  auto sign = [&](uint8_t& flag) {
    if (closing) return;
    if (pos < text.size() && text[pos] == '-') {
      flag = 0;
      ++pos;
    } else {
      if (pos < text.size() && text[pos] == '+') ++pos;
      flag = 1;
    }
  };
  // x and y: a pen position, a pending offset or an alignment.
  auto axis = [&](int32_t& pen, int32_t& offset, int32_t& align) {
    if (pos < text.size() && text[pos] == '(') {
      std::string argument;
      ReadArgument(text, pos, argument);
      int value = 0;
      Core::StringToInt(value, argument.c_str());
      const size_t first = argument.find_first_not_of(' ');
      if (first != std::string::npos && (argument[first] == '+' || argument[first] == '-')) {
        offset = value;
      } else {
        pen = value;
      }
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '.' || text[pos] == '-')) {
      align = text[pos] == '+' ? 2 : text[pos] == '.' ? 1 : 0;
      ++pos;
    }
  };
  while (pos < text.size()) {
    const char letter = text[pos++];
    if (inTag && letter == '>') return true;
    switch (letter) {
      case '/':
        closing = true;
        continue;
      case 'b':
        if (closing) style.bold = base_.bold;
        sign(style.bold);
        fontDirty_ = true;
        break;
      case 'i':
        if (closing) style.italic = base_.italic;
        sign(style.italic);
        fontDirty_ = true;
        break;
      case 'c':
        if (closing) {
          SetColour(style, base_.colour);
        } else if (pos < text.size() && text[pos] == '*') {
          ++pos;
          std::string argument;
          float factor = 0.0f;
          if (ReadArgument(text, pos, argument)) Core::StringToFloat(factor, argument.c_str());
          SetColour(style, ScaleRgb(style.colour, factor));
        } else {
          std::string argument;
          if (ReadArgument(text, pos, argument)) {
            if (argument.size() > kMaxNameLength) argument.resize(kMaxNameLength);
            eRGBAColor colour;
            colour.FromString(argument.c_str());
            SetColour(style, colour.GetValue());
          } else {
            SetColour(style, 0xFFFFFFFF);
          }
        }
        break;
      case 'e':
        SetEffect(style, closing ? base_.effect : EffectByName(NameArgument(text, pos), base_.effect));
        fontDirty_ = true;  // the shadow font follows the effect
        break;
      case 'f':
        if (closing) {
          style.family = base_.family;
        } else {
          const std::string name = Lower(NameArgument(text, pos));
          style.family = name.empty() ? eTag::Empty() : eTag(name);
        }
        fontDirty_ = true;
        break;
      case 's':
        if (closing) {
          style.size = base_.size;
        } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
          const bool up = text[pos++] == '+';
          const int32_t n = IntArgument(text, pos);
          style.size = Saturate(int64_t{style.size} + (up ? int64_t{n} : -int64_t{n}));
        } else {
          style.size = IntArgument(text, pos);
        }
        fontDirty_ = true;
        break;
      case 't':
        style.tab = static_cast<int16_t>(closing ? base_.tab : IntArgument(text, pos));
        break;
      case 'p':
        style.spacing = static_cast<int16_t>(closing ? base_.spacing : IntArgument(text, pos));
        break;
      case 'x':
        axis(style.x, style.dx, style.horizontalAlign);
        break;
      case 'y':
        axis(style.y, style.dy, style.verticalAlign);
        break;
      default:
        break;  // not a tag letter: skipped
    }
    closing = false;
  }
  return !inTag;
}

int eRichText::GetChar(const std::string& text, size_t& pos) {
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (raw_ || c != '<') {
      ++pos;
      return c;
    }
    if (pos + 1 < text.size() && text[pos + 1] == '<') {
      pos += 2;
      return '<';
    }
    ++pos;
    if (!ParseLetters(text, pos, current_, true)) {
      pos = text.size();  // a tag without its '>' ends the text
      return 0;
    }
  }
  return 0;
}

void eRichText::EmitStyle(eTextCommands& commands) {
  if (fontDirty_) {
    current_.SelectFonts();
    fontDirty_ = false;
  }
  uint8_t& changes = current_.changes;
  if (changes & eTextStyle::ChangedFont) commands.AddFont(eTextCommands::Font, current_.font.Get());
  if (changes & eTextStyle::ChangedShadowFont) commands.AddFont(eTextCommands::ShadowFont, current_.shadowFont.Get());
  if (changes & eTextStyle::ChangedEffect) commands.Add(eTextCommands::Effect, static_cast<uint32_t>(current_.effect));
  if (changes & eTextStyle::ChangedColour) commands.Add(eTextCommands::Colour, current_.colour);
  changes = 0;
}

eTextCommands& eRichText::Layout(const std::string& text) {
  BeginLayout();
  size_t pos = 0;
  while (LayoutStep(text, pos)) {
  }
  return EndLayout();
}

eTextCommands& eRichText::BeginLayout() {
  commands_ = &GetTextCommands();
  eTextCommands& commands = *commands_;
  commands.Clear();
  // The base style's change flags say what differs from a reset pen.
  current_ = base_;
  fontDirty_ = false;
  current_.SelectFonts();
  lineHeight_ = GetLineHeight();
  return commands;
}

bool eRichText::LayoutStep(const std::string& text, size_t& pos) {
  if (pos >= text.size()) return false;
  eTextCommands& commands = *commands_;
  const int c = GetChar(text, pos);
  if (c == 0 && pos >= text.size()) return false;
  eTextStyle& s = current_;
  if (c == '\t') {
    if (s.tab > 0) s.x = Saturate(int64_t{s.x} + s.tab - (s.x % s.tab));
  } else if (c == '\n') {
    commands.Add(eTextCommands::Pen, eTextCommands::Pack(s.x, s.y));
    commands.Add(eTextCommands::LineEnd, 0);
    s.x = 0;
    s.y = Saturate(int64_t{s.y} + lineHeight_);
    lineHeight_ = GetLineHeight();
  } else if (c == '\r') {
    commands.Add(eTextCommands::Pen, eTextCommands::Pack(s.x, s.y));
    commands.Add(eTextCommands::LineEnd, 0);
    s.x = 0;
  } else {
    EmitStyle(commands);
    commands.Add(eTextCommands::Pen, eTextCommands::Pack(s.x, s.y));
    if (s.dx != 0 || s.dy != 0) {
      commands.Add(eTextCommands::Offset, eTextCommands::Pack(s.dx, s.dy));
      s.dx = s.dy = 0;
    }
    commands.Add(eTextCommands::Char, static_cast<uint32_t>(c));
    s.x = Saturate(int64_t{s.x} + GetAdvance(static_cast<uint8_t>(c)));
  }
  return true;
}

eTextCommands& eRichText::EndLayout() {
  eTextCommands& commands = *commands_;
  EmitStyle(commands);
  commands.Add(eTextCommands::Pen, eTextCommands::Pack(current_.x, current_.y));
  commands.verticalAlign = current_.verticalAlign;
  commands.horizontalAlign = current_.horizontalAlign;
  return commands;
}

namespace {

// The pen x of a tag that holds only "x(" with up to six decimal digits
// and ")>" (the digits parse as the layout parses them), and the position
// after it; false for any other tag.
bool PlainPenTag(const std::string& text, size_t& pos, int32_t& x) {
  size_t at = pos + 1;
  if (at + 1 >= text.size() || text[at] != 'x' || text[at + 1] != '(') return false;
  at += 2;
  int32_t value = 0;
  size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (++digits > 6) return false;
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (digits == 0 || at + 1 >= text.size() || text[at] != ')' || text[at + 1] != '>') return false;
  x = value;
  pos = at + 2;
  return true;
}

}  // namespace

bool eRichText::MeasurePlain(const std::string& text, tPoint2<int>& size) {
  // A base style with a pending offset adds it at the first character:
  // left to the layout.
  if (raw_ || base_.dx != 0 || base_.dy != 0) return false;
  // Checked first: the layout's own state stays as it was for any text the
  // layout has to take.
  for (size_t pos = 0; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') return false;
    if (c != '<') continue;
    if (pos + 1 < text.size() && text[pos + 1] == '<') {
      ++pos;
      continue;
    }
    int32_t ignored = 0;
    if (!PlainPenTag(text, pos, ignored)) return false;
    --pos;
  }
  // As BeginLayout: the base style with its fonts picked again.
  current_ = base_;
  fontDirty_ = false;
  current_.SelectFonts();
  const eFont* font = current_.font.Get();
  // The measure's font is the one the first style change names; without
  // that change it has none.
  const eFont* measured = (current_.changes & eTextStyle::ChangedFont) ? font : nullptr;
  const int32_t lineHeight = measured ? measured->GetHeight() : 0;
  const int32_t spacing = current_.spacing;
  // Pens hold 16 bits a coordinate, as the commands do.
  const int32_t y = eTextCommands::High(eTextCommands::Pack(0, current_.y));
  int32_t x = current_.x;
  int32_t width = 0;
  bool sawCharacter = false;
  auto pen = [&] { width = std::max(width, eTextCommands::Low(eTextCommands::Pack(x, 0))); };
  for (size_t pos = 0; pos < text.size();) {
    auto c = static_cast<uint8_t>(text[pos]);
    if (c == '<') {
      if (text[pos + 1] != '<') {
        PlainPenTag(text, pos, x);
        continue;
      }
      ++pos;
    }
    ++pos;
    pen();
    sawCharacter = true;
    x = Saturate(int64_t{x} + (font ? font->GetAdvance(c) + spacing : 0));
  }
  pen();
  current_.x = x;
  current_.changes = 0;
  const int32_t height = std::max(0, y + lineHeight);
  size = {sawCharacter ? width : 0, height == 0 && measured ? measured->GetHeight() : height};
  return true;
}

void eRichText::Measure(const std::string& text, tPoint2<int>& size) {
  if (!MeasurePlain(text, size)) Layout(text).Measure(size, false);
}

int32_t eRichText::GetLineHeight() const { return current_.font ? current_.font->GetHeight() : 0; }

int32_t eRichText::GetAdvance(uint8_t character) const {
  return current_.font ? current_.font->GetAdvance(character) + current_.spacing : 0;
}

// --- Wrapping ----------------------------------------------------------------

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t feed = text.find('\n', from);
    const size_t end = feed == std::string::npos ? text.size() : feed;
    std::string line(text, from, end - from);
    std::erase(line, '\r');
    // The text after the last line feed is a line only when it holds more
    // than carriage returns.
    if (feed != std::string::npos || !line.empty()) lines.push_back(std::move(line));
    from = end + 1;
  }
  return lines;
}

std::vector<std::string> JoinSoftBreaks(const std::vector<std::string>& lines) {
  std::vector<std::string> joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    while (i + 1 < lines.size() && !line.empty() && !lines[i + 1].empty() && lines[i + 1][0] != ' ' &&
           lines[i + 1][0] != '\t') {
      line += ' ';
      line += lines[++i];
    }
    joined.push_back(line);
  }
  return joined;
}

namespace {

// The positions of the blanks outside tags (a tag runs from '<' to '>';
// "<<" is no tag).
std::vector<size_t> BlanksOutsideTags(const std::string& line) {
  std::vector<size_t> blanks;
  bool tag = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (tag) {
      tag = c != '>';
    } else if (c == ' ') {
      blanks.push_back(i);
    } else if (c == '<') {
      if (i + 1 < line.size() && line[i + 1] == '<') {
        ++i;
      } else {
        tag = true;
      }
    }
  }
  return blanks;
}

// "<x(+7)>" and the like: the opening, the number, ")>".
void AppendTag(std::string& text, const char* opening, int value) {
  char digits[16];
  char* end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  text += opening;
  text.append(digits, static_cast<size_t>(end - digits));
  text += ")>";
}

int32_t MeasureLine(eRichText& layout, const std::string& line) {
  tPoint2<int> size;
  layout.Layout(line).Measure(size, false);
  return size.x;
}

// Where a line of a paragraph breaks. A line may break before any blank
// outside a tag (a candidate); it takes the longest candidate line no wider
// than the width, else the shortest, unless the whole rest fits.
//
// The lines a break would leave are never laid out one by one. The rest of
// the paragraph is laid out once, a character at a time, and measured as it
// grows: the width of a line that breaks before a blank is the width of the
// layout so far closed by the pen (a layout of the line alone makes the same
// commands, since it starts from the base style too). That width never
// shrinks as the layout grows, so the walk ends at the first candidate too
// wide, or as soon as the layout is too wide once a candidate is known.
//
// Markup can fool the candidates: they are found by the brackets alone,
// while the layout reads a tag's arguments in parentheses, '>' and all. A
// candidate the layout reads inside a tag is measured by laying out its
// line alone, as is a candidate past a tag that ends the text. Neither is
// narrower than the layout before its tag, so the walk's end holds for them.
class eLineBreaker {
 public:
  eLineBreaker(eRichText& layout, const std::string& paragraph)
      : layout_(layout), paragraph_(paragraph), candidates_(BlanksOutsideTags(paragraph)) {}

  // The end of the line from `start` (the paragraph's size when the whole
  // rest is the line) and its width.
  size_t Break(size_t start, int32_t width, int32_t& lineWidth) {
    measured_.clear();
    size_t next =
        static_cast<size_t>(std::lower_bound(candidates_.begin(), candidates_.end(), start) - candidates_.begin());
    eTextCommands& commands = layout_.BeginLayout();
    eTextExtent extent(false);
    size_t pos = start;
    bool ended = false;  // the whole rest was laid out
    while (true) {
      // Candidates the last step passed inside a tag.
      for (; next < candidates_.size() && candidates_[next] < pos; ++next) {
        measured_.push_back({candidates_[next], kUnknown});
      }
      if (next < candidates_.size() && candidates_[next] == pos) {
        const int32_t closed = extent.WidthClosedAt(Pen());
        measured_.push_back({pos, closed});
        ++next;
        if (closed > width) break;
      }
      if (!measured_.empty() && extent.SawCharacter() && extent.Size().x > width) break;
      if (!layout_.LayoutStep(paragraph_, pos)) {
        ended = true;
        break;
      }
      for (const eTextCommands::eCommand& command : commands.commands) extent.Add(command);
      commands.Clear();
    }
    if (ended) {
      // A tag that ended the text hides the candidates after it.
      for (; next < candidates_.size(); ++next) measured_.push_back({candidates_[next], kUnknown});
      lineWidth = extent.WidthClosedAt(Pen());
      if (lineWidth <= width || measured_.empty()) return paragraph_.size();
    }
    // The longest line that fits, else the shortest.
    for (size_t i = measured_.size(); i-- > 0;) {
      if (measured_[i].width == kUnknown) {
        measured_[i].width = MeasureLine(layout_, paragraph_.substr(start, measured_[i].end - start));
      }
      if (measured_[i].width <= width) {
        lineWidth = static_cast<int32_t>(measured_[i].width);
        return measured_[i].end;
      }
    }
    lineWidth = static_cast<int32_t>(measured_.front().width);
    return measured_.front().end;
  }

  // FindWordGaps of the line from `start` to `end`, as positions in the
  // paragraph: the line's blanks outside tags are the paragraph's, since a
  // line starts after a blank outside a tag.
  void WordGaps(size_t start, size_t end, std::vector<size_t>& gaps) const {
    gaps.clear();
    auto blank = std::lower_bound(candidates_.begin(), candidates_.end(), start);
    for (; blank != candidates_.end() && *blank < end; ++blank) {
      const size_t i = *blank;
      if ((i == start || paragraph_[i - 1] != ' ') && (i + 1 >= end || paragraph_[i + 1] != ' ')) gaps.push_back(i + 1);
    }
  }

 private:
  static constexpr int64_t kUnknown = INT64_MIN;
  struct eCandidate {
    size_t end;
    int64_t width;
  };

  uint32_t Pen() const { return eTextCommands::Pack(layout_.GetStyle().x, layout_.GetStyle().y); }

  eRichText& layout_;
  const std::string& paragraph_;
  const std::vector<size_t> candidates_;
  std::vector<eCandidate> measured_;
};

}  // namespace

bool CutLastWord(std::string& line, std::string& rest) {
  const std::vector<size_t> blanks = BlanksOutsideTags(line);
  if (blanks.empty()) return false;
  rest = line.substr(blanks.back()) + rest;
  line.resize(blanks.back());
  return true;
}

std::vector<size_t> FindWordGaps(const std::string& line) {
  std::vector<size_t> gaps;
  for (const size_t i : BlanksOutsideTags(line)) {
    const bool single = (i == 0 || line[i - 1] != ' ') && (i + 1 >= line.size() || line[i + 1] != ' ');
    if (single) gaps.push_back(i + 1);
  }
  return gaps;
}

std::string WrapRichText(const std::string& text, const char* styleText, int32_t width, int32_t alignment,
                         bool justify) {
  const std::vector<std::string> lines = JoinSoftBreaks(SplitLines(text));
  eRichText layout(styleText);
  std::string result;
  result.reserve(text.size() + text.size() / 4 + 16);  // room for the tags of most texts
  bool first = true;
  // Whether the text from `at` goes on with a word.
  auto followed = [](const std::string& rest, size_t at) {
    return at < rest.size() && rest[at] != ' ' && rest[at] != '\t';
  };
  std::vector<size_t> gaps;
  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& paragraph = lines[index];
    eLineBreaker breaker(layout, paragraph);
    size_t start = 0;
    do {
      int32_t lineWidth = 0;
      const size_t lineStart = start;
      const size_t end = breaker.Break(start, width, lineWidth);
      // The blank the line broke before goes with the break.
      start = end < paragraph.size() ? end + 1 : end;
      const bool continues = followed(paragraph, start) ||
                             (start >= paragraph.size() && index + 1 < lines.size() && followed(lines[index + 1], 0));
      if (!first) result += '\n';
      first = false;
      if (justify) {
        size_t from = lineStart;
        if (continues && lineWidth < width) {
          // The line's word gaps: single blanks outside tags, the line's
          // share of the paragraph's.
          breaker.WordGaps(lineStart, end, gaps);
          float remaining = static_cast<float>(width - lineWidth);
          float sum = 0.0f;
          for (size_t i = 0; i < gaps.size(); ++i) {
            const float share = remaining / static_cast<float>(gaps.size() - i);
            remaining -= share;
            sum += share;
            result.append(paragraph, from, gaps[i] - from);
            from = gaps[i];
            if (sum >= 1.0f) {
              const int whole = static_cast<int>(sum);
              AppendTag(result, "<x(+", whole);
              sum -= static_cast<float>(whole);
            }
          }
        }
        result.append(paragraph, from, end - from);
        continue;
      }
      if (lineWidth != width && alignment != 0) {
        const int32_t shift = alignment == 1 ? (width - lineWidth) / 2 : width - lineWidth;
        AppendTag(result, "<x(", shift);
      }
      result.append(paragraph, lineStart, end - lineStart);
    } while (start < paragraph.size());
  }
  return result;
}

}  // namespace Render

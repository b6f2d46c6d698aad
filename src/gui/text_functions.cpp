#include "gui/text_functions.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/text/rich_text.h"

namespace GUI {

namespace {

// The layouts of the styles measured so far: a style is parsed (and its
// fonts looked up by name) once, not for every text. A layout picks its
// fonts afresh whenever it lays a text out, so fonts loaded since it was
// made measure as they should.
Render::eRichText& MeasuringLayout(const std::string& style) {
  static std::unordered_map<std::string, std::unique_ptr<Render::eRichText>> layouts;
  auto found = layouts.find(style);
  if (found != layouts.end()) return *found->second;
  // A runaway source of styles starts the table afresh.
  if (layouts.size() >= 256) layouts.clear();
  return *layouts.emplace(style, std::make_unique<Render::eRichText>(style.c_str())).first->second;
}

}  // namespace

void MeasureText(tPoint2<int>& out, const std::string& text, const std::string& style) {
  MeasuringLayout(style).Measure(text, out);
}

int GetLineHeight(const std::string& style) { return Render::eRichText(style.c_str()).GetLineHeight(); }

int GetCharWidth(char c, const std::string& style) {
  return Render::eRichText(style.c_str()).GetAdvance(static_cast<uint8_t>(c));
}

namespace {

int MeasuredWidth(const std::string& text, const std::string& style) {
  tPoint2<int> size;
  MeasureText(size, text, style);
  return size.x;
}

// Fitting keeps the longest part of the text that measures at most the
// width left beside the ellipsis. Measuring every candidate again made long
// texts cost the square of their length; instead each character is measured
// once, by the ways below, with the result a measure of each candidate gives.

// Mode 1: the longest prefix that fits (0 when none does). The text is laid
// out once, a character at a time: a prefix that ends right after a laid-out
// character lays out the same steps and then closes with the pen, so its
// width is the layout's so far closed by the pen. A prefix that ends inside
// the tags in front of a character (or on a NUL, which ends a text) reads its
// last tag cut short; it measures at least what the characters before it
// did, and only one not excluded by that is measured on its own.
size_t LongestFittingPrefix(const std::string& text, int limit, const std::string& style) {
  constexpr uint8_t kInsideTags = 0;  // measured on its own when needed
  constexpr uint8_t kAfterCharacter = 1;
  constexpr uint8_t kInsidePair = 2;  // between the two '<' of "<<"
  struct ePrefix {
    int32_t width = 0;    // after a character: the prefix's width
    int32_t atLeast = 0;  // inside tags: what its width is not below
    uint8_t kind = kInsideTags;
  };
  const size_t n = text.size();
  std::vector<ePrefix> prefixes(n + 1);
  prefixes[0].kind = kAfterCharacter;  // the empty text measures 0
  Render::eRichText& layout = MeasuringLayout(style);
  Render::eTextCommands& commands = layout.BeginLayout();
  Render::eTextExtent extent(false);
  size_t pos = 0;
  while (pos < n) {
    const size_t from = pos;
    const int32_t before = extent.Size().x;
    const bool stepped = layout.LayoutStep(text, pos);
    const size_t to = stepped ? pos : n;
    for (size_t k = from + 1; k <= to; ++k) prefixes[k].atLeast = before;
    if (!stepped) break;
    for (const Render::eTextCommands::eCommand& command : commands.commands) extent.Add(command);
    commands.Clear();
    // The character laid out is the step's last byte ('<' only as "<<").
    if (text[pos - 1] == '\0') continue;
    const Render::eTextStyle& pen = layout.GetStyle();
    prefixes[pos].width = extent.WidthClosedAt(Render::eTextCommands::Pack(pen.x, pen.y));
    prefixes[pos].kind = kAfterCharacter;
    if (text[pos - 1] == '<') prefixes[pos - 1].kind = kInsidePair;
  }
  for (size_t k = n; k > 0; --k) {
    const ePrefix& prefix = prefixes[k];
    bool fits = false;
    if (prefix.kind == kAfterCharacter) {
      fits = prefix.width <= limit;
    } else if (prefix.atLeast <= limit) {
      fits = MeasuredWidth(text.substr(0, k), style) <= limit;
    }
    if (!fits) continue;
    // Half of "<<" would open a tag that swallows the ellipsis; without it
    // the text measures the same.
    return prefix.kind == kInsidePair ? k - 1 : k;
  }
  return 0;
}

// Modes -1 and 0 over a text whose width is its characters' advances added
// up: no markup, tabs, line breaks or NUL, advances that are not negative and
// a pen that never passes what a pen position holds. False (the text
// untouched) for any other text.
bool FitPlainText(std::string& text, int limit, const std::string& style, int mode) {
  for (char c : text) {
    if (c == '<' || c == '\t' || c == '\n' || c == '\r' || c == '\0') return false;
  }
  Render::eRichText& layout = MeasuringLayout(style);
  (void)layout.BeginLayout();  // the base style with its fonts picked afresh
  const Render::eTextStyle& base = layout.GetStyle();
  if (base.dx != 0 || base.dy != 0 || base.x < 0) return false;
  const int64_t start = base.x;
  std::vector<int32_t> advances(text.size());
  int64_t total = start;
  for (size_t i = 0; i < text.size(); ++i) {
    advances[i] = layout.GetAdvance(static_cast<uint8_t>(text[i]));
    if (advances[i] < 0) return false;
    total += advances[i];
  }
  if (total > INT16_MAX) return false;
  // The width of a non-empty piece: the pen after its last character.
  const size_t n = text.size();
  if (mode < 0) {
    size_t kept = 0;
    int64_t width = start;
    while (kept < n && width + advances[n - kept - 1] <= limit) width += advances[n - ++kept];
    text.erase(0, n - kept);
    return true;
  }
  // Taking the middle character again and again removes one run: the text
  // keeps [0, p) and [p + removed, n), and the next middle lies at either
  // end of the run.
  size_t p = n / 2;
  size_t removed = 0;
  int64_t width = total;
  while (removed < n && width > limit) {
    const size_t middle = (n - removed) / 2;
    size_t taken = p + removed;  // the first character after the run
    if (middle + 1 == p) {
      taken = --p;  // the last character before it
    } else if (middle != p) {
      return false;
    }
    width -= advances[taken];
    ++removed;
  }
  text.erase(p, removed);
  return true;
}

}  // namespace

void FitText(std::string& text, int width, const std::string& style, int mode, const char* ellipsis) {
  if (MeasuredWidth(text, style) <= width) return;
  const std::string dots = ellipsis ? ellipsis : "..";
  const int limit = width - MeasuredWidth(dots, style);
  if (mode > 0) {
    text.resize(LongestFittingPrefix(text, limit, style));
  } else if (!FitPlainText(text, limit, style, mode)) {
    // Markup can make a shorter piece measure wider: each candidate is
    // measured as it stands.
    while (!text.empty() && MeasuredWidth(text, style) > limit) {
      if (mode < 0) {
        text.erase(0, 1);
      } else {
        text.erase(text.size() / 2, 1);
      }
    }
  }
  if (dots.empty() || text.empty()) return;
  if (mode < 0) {
    text.insert(0, dots);
  } else if (mode > 0) {
    text += dots;
  } else {
    text.insert((text.size() + 1) / 2, dots);
  }
}

void StripLeadingTag(std::string& text) {
  // "<<" is a '<' shown, not a tag.
  if (text.size() < 2 || text[0] != '<' || text[1] == '<') return;
  const size_t close = text.find('>', 1);
  if (close == std::string::npos) return;
  text.erase(0, close + 1);
}

std::string ShownAsItStands(std::string_view text) {
  std::string shown;
  AppendShownAsItStands(shown, text);
  return shown;
}

void AppendShownAsItStands(std::string& markup, std::string_view text) {
  // The runs between the '<' go whole: most names hold none.
  markup.reserve(markup.size() + text.size());
  for (size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<')) {
    markup.append(text.substr(0, open + 1));
    markup += '<';
    text.remove_prefix(open + 1);
  }
  markup.append(text);
}

}  // namespace GUI

#include "gui/text_functions.h"

#include <memory>
#include <unordered_map>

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

}  // namespace

void FitText(std::string& text, int width, const std::string& style, int mode, const char* ellipsis) {
  if (MeasuredWidth(text, style) <= width) return;
  const std::string dots = ellipsis ? ellipsis : "..";
  const int dotsWidth = MeasuredWidth(dots, style);
  while (!text.empty() && MeasuredWidth(text, style) > width - dotsWidth) {
    if (mode < 0) {
      text.erase(0, 1);
    } else if (mode > 0) {
      text.pop_back();
    } else {
      text.erase(text.size() / 2, 1);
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
  if (text.size() < 2 || text[0] != '<') return;
  const size_t close = text.find('>', 1);
  if (close == std::string::npos) return;
  text.erase(0, close + 1);
}

}  // namespace GUI

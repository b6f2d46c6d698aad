// The console's text buffer and command history, the log's sink, the
// completion of console commands and the history's state node.
#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "core/console.h"
#include "core/core_services.h"
#include "core/eventable.h"
#include "core/patterned_text.h"
#include "core/tags.h"
#include "dda/handlers.h"
#include "gui/console.h"
#include "gui/desktop.h"
#include "gui/input_root.h"
#include "gui/skins.h"
#include "gui/text_functions.h"
#include "render/text/font.h"
#include "render/text/rich_text.h"
#include "startup/core_init.h"
#include "startup/headless_pump.h"

namespace GUI {

namespace {

// Where a line's running width stands against its tags: plain text, a '<'
// that may open a tag (or be the first of "<<"), inside a tag.
enum class eTagState : uint8_t { kPlain, kOpening, kInside };

struct eConsoleBuffer {
  std::deque<eConsoleLine> lines{{kConsoleLineStart, 0}};
  bool linePending = false;
  int32_t lastWidth = 0;  // of the last line, in the text style
  eTagState tagState = eTagState::kPlain;
  std::vector<std::string> history{std::string()};
  int32_t historyPosition = 0;
  // Text written off the main thread, appended there later: measuring
  // shares the text layouts of the main thread.
  std::string deferred;
};

// Both live to the very end: the log writes until the process exits, from
// the destructors of other statics too.
std::mutex& BufferMutex() {
  static std::mutex& mutex = *new std::mutex();
  return mutex;
}

eConsoleBuffer& Buffer() {
  static eConsoleBuffer& buffer = *new eConsoleBuffer();
  return buffer;
}

std::atomic<uint64_t> g_consoleGeneration{0};

// Static initialisation runs on the main thread.
const std::thread::id g_consoleMainThread = std::this_thread::get_id();

void AddConsoleLine(eConsoleBuffer& buffer) {
  buffer.lines.push_back({kConsoleLineStart, 0});
  // Room for a line of the console's width, grown once.
  buffer.lines.back().text.reserve(128);
  if (buffer.lines.size() > kConsoleMaxLines) buffer.lines.pop_front();
  buffer.linePending = false;
  buffer.lastWidth = 0;
  buffer.tagState = eTagState::kPlain;
}

// The last "<c(" up to and including the next ")>", or "".
std::string LastColourTag(const std::string& text) {
  const size_t open = text.rfind("<c(");
  if (open == std::string::npos) return {};
  const size_t close = text.find(")>", open);
  if (close == std::string::npos) return {};
  return text.substr(open, close + 2 - open);
}

int32_t MeasuredLineWidth(const std::string& text, const std::string& style) {
  tPoint2<int> size;
  MeasureText(size, text, style);
  return size.x;
}

// The console's text style in "default_skin" and a layout of it for the
// characters' advances, kept from one write to the next (a flood of log
// lines must not look them up for each line); made again once the key tree
// or the fonts were loaded again.
class eConsoleStyle : public eEventable {
 public:
  eConsoleStyle() { Subscribe(Core::kEventRegistryLoaded); }
  void HandleEvent(eEvent&) override { fontsGeneration_.reset(); }

  void Refresh() {
    if (fontsGeneration_ == Render::GetFontsGeneration()) return;
    // Lines are written from the start, before the key tree with the skins
    // is read: until then the current skin's style (none) measures them.
    std::optional<eSkinSelector> skin;
    if (HasSkin("default_skin")) skin.emplace("default_skin");
    style = GetSkinString("console/text_style");
    advances = std::make_unique<Render::eRichText>(style.c_str());
    fontsGeneration_ = Render::GetFontsGeneration();
  }

  std::string style;
  std::unique_ptr<Render::eRichText> advances;

 private:
  std::optional<uint64_t> fontsGeneration_;
};

eConsoleStyle& ConsoleStyle() {
  static eConsoleStyle& style = *new eConsoleStyle();
  return style;
}

void AppendLocked(eConsoleBuffer& buffer, const std::string& text) {
  eConsoleStyle& look = ConsoleStyle();
  look.Refresh();
  const std::string& style = look.style;
  const Render::eRichText& advances = *look.advances;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      if (buffer.linePending) AddConsoleLine(buffer);
      buffer.linePending = true;
      continue;
    }
    if (c == '\r') {
      buffer.lines.back().text.clear();
      buffer.lastWidth = 0;
      buffer.tagState = eTagState::kPlain;
      continue;
    }
    if (buffer.linePending) AddConsoleLine(buffer);
    std::string& line = buffer.lines.back().text;
    // The characters of a tag take no room of their own: the line is
    // measured whole once the tag is closed.
    if (buffer.tagState != eTagState::kPlain || c == '<') {
      line += c;
      if (buffer.tagState == eTagState::kPlain) {
        buffer.tagState = eTagState::kOpening;
      } else if (buffer.tagState == eTagState::kOpening && c != '<' && c != '>') {
        buffer.tagState = eTagState::kInside;
      } else if (buffer.tagState == eTagState::kOpening || c == '>') {
        // "<<" (one '<') or the tag's end.
        buffer.tagState = eTagState::kPlain;
        buffer.lastWidth = MeasuredLineWidth(line, style);
      }
      continue;
    }
    // The run of plain characters that still fits goes in at once.
    size_t end = i;
    int32_t width = buffer.lastWidth;
    for (; end < text.size(); ++end) {
      const char d = text[end];
      if (d == '\n' || d == '\r' || d == '<') break;
      const int32_t next = width + advances.GetAdvance(static_cast<uint8_t>(d));
      if (next > kConsoleWidth) break;
      width = next;
    }
    if (end > i) {
      line.append(text, i, end - i);
      buffer.lastWidth = width;
      i = end - 1;
      continue;
    }
    const std::string tag = LastColourTag(line);
    AddConsoleLine(buffer);
    std::string& next = buffer.lines.back().text;
    next += tag;
    if (c == ' ') {
      while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    } else {
      next += c;
      buffer.lastWidth = advances.GetAdvance(static_cast<uint8_t>(c));
    }
  }
}

bool OnMainThread() { return std::this_thread::get_id() == g_consoleMainThread; }

// Appends what other threads left; the caller holds the lock.
void TakeDeferred(eConsoleBuffer& buffer) {
  while (!buffer.deferred.empty()) {
    const std::string text = std::move(buffer.deferred);
    buffer.deferred.clear();
    AppendLocked(buffer, text);
  }
}

// A log line written while the text is measured (a font reporting itself)
// waits for the text before it instead of re-entering the buffer.
thread_local bool t_consoleAppending = false;

}  // namespace

void AppendConsoleText(const std::string& text) {
  eConsoleBuffer& buffer = Buffer();
  if (t_consoleAppending) {
    // This thread holds the lock already, further up.
    buffer.deferred += text;
    return;
  }
  const std::lock_guard lock(BufferMutex());
  if (!OnMainThread()) {
    buffer.deferred += text;
  } else {
    t_consoleAppending = true;
    try {
      TakeDeferred(buffer);
      AppendLocked(buffer, text);
      TakeDeferred(buffer);
    } catch (...) {
      t_consoleAppending = false;
      throw;
    }
    t_consoleAppending = false;
  }
  g_consoleGeneration.fetch_add(1);
}

void WriteConsole(int channel, const std::string& text) {
  AppendConsoleText(text);
  if (Startup::IsTerminalConsole()) Startup::PrintToTerminal(channel, text);
  if (!OnMainThread() || t_consoleAppending) return;
  if (eDesktop* desktop = GetDesktop()) {
    if (auto* console = dynamic_cast<eConsole*>(desktop->FindByPath("console"))) {
      console->Refresh();
    }
  }
}

void AddHistory(const std::string& command) {
  const std::lock_guard lock(BufferMutex());
  std::vector<std::string>& history = Buffer().history;
  if (auto found = std::find(history.begin(), history.end(), command); found != history.end()) history.erase(found);
  history.push_back(command);
  if (history.size() > kConsoleMaxHistory) history.erase(history.begin());
}

std::vector<eConsoleLine> ConsoleLines() {
  const std::lock_guard lock(BufferMutex());
  return {Buffer().lines.begin(), Buffer().lines.end()};
}

std::vector<std::string> ConsoleHistory() {
  const std::lock_guard lock(BufferMutex());
  return Buffer().history;
}

int32_t ConsoleHistoryPosition() {
  const std::lock_guard lock(BufferMutex());
  return Buffer().historyPosition;
}

void ResetConsoleBuffer() {
  const std::lock_guard lock(BufferMutex());
  Buffer() = eConsoleBuffer();
  g_consoleGeneration.fetch_add(1);
}

// --- What the window reads ---------------------------------------------------------------

uint64_t ConsoleGeneration() { return g_consoleGeneration.load(); }

void SetConsoleHistoryPosition(int32_t position) {
  const std::lock_guard lock(BufferMutex());
  Buffer().historyPosition = position;
}

int32_t ConsoleLineCount() {
  const std::lock_guard lock(BufferMutex());
  return static_cast<int32_t>(Buffer().lines.size());
}

void TakeDeferredConsoleText() {
  if (!OnMainThread() || t_consoleAppending) return;
  const std::lock_guard lock(BufferMutex());
  if (Buffer().deferred.empty()) return;
  t_consoleAppending = true;
  TakeDeferred(Buffer());
  t_consoleAppending = false;
  g_consoleGeneration.fetch_add(1);
}

void StampConsoleLines(uint64_t expiry) {
  const std::lock_guard lock(BufferMutex());
  for (eConsoleLine& line : Buffer().lines) {
    if (line.expiry == 0 && line.text != kConsoleLineStart) line.expiry = expiry;
  }
}

int32_t FindFirstFreshLine(uint64_t now) {
  const std::lock_guard lock(BufferMutex());
  const std::deque<eConsoleLine>& lines = Buffer().lines;
  const auto count = static_cast<int32_t>(lines.size());
  if (lines.front().expiry == 0 || now < lines.front().expiry) return 0;
  int32_t looked = 0;
  for (int32_t i = count - 1; i >= 0; --i) {
    const eConsoleLine& line = lines[static_cast<size_t>(i)];
    if (line.expiry != 0 && now >= line.expiry) return i == count - 1 ? -1 : i + 1;
    if (++looked == 16) return count - 16;
  }
  return -1;
}

std::vector<eConsoleLine> ConsoleLineRange(int32_t first, int32_t last) {
  const std::lock_guard lock(BufferMutex());
  const std::deque<eConsoleLine>& lines = Buffer().lines;
  first = std::max(first, 0);
  last = std::min(last, static_cast<int32_t>(lines.size()) - 1);
  if (first > last) return {};
  return {lines.begin() + first, lines.begin() + last + 1};
}

// --- Completion -------------------------------------------------------------------------

void eATCompletter::Complete(int32_t mode, const std::string& text, std::vector<std::string>& out) {
  out.clear();
  if (text.find(' ') != std::string::npos) return;
  if ((mode != 0 && mode != 1) || text.empty()) return;
  ActiveTemplate::ePatternedText pattern(text);
  Core::CompleteCommands(pattern);
  pattern.Sort();
  for (const ActiveTemplate::ePatternedText::eCandidate& candidate : pattern.Candidates()) {
    out.push_back(candidate.text);
  }
}

// --- The history's state node -----------------------------------------------------------------

namespace {

// The list the history node handled, as the history when it was read.
void TakeHistory(const std::vector<std::string>& history, std::vector<std::string> after) {
  const std::lock_guard lock(BufferMutex());
  eConsoleBuffer& buffer = Buffer();
  if (after != history) {
    // A longer list keeps its newest entries.
    if (after.empty()) after.emplace_back();
    if (after.size() > kConsoleMaxHistory) after.erase(after.begin(), after.end() - kConsoleMaxHistory);
    buffer.history = std::move(after);
  }
  buffer.historyPosition = static_cast<int32_t>(buffer.history.size());
}

}  // namespace

void eCommandsSerializer::DDA_Handle() {
  eDesktop* desktop = GetDesktop();
  if (!desktop || !desktop->FindByPath("console")) return;
  const std::vector<std::string> history = ConsoleHistory();
  // Plain texts, not interned keys: a command comes back as it was typed.
  std::vector<std::string> keys = history;
  // The first entry alone, empty: nothing was typed.
  const bool typed = history.size() > 1 || (history.size() == 1 && !history.front().empty());
  const DDA::eParamHints hints(DDA::eParamHints::FlagWrite, typed);
  // Whatever a damaged node gave before its damage is kept.
  try {
    DDA::Parameter<std::vector<std::string>>("history", &keys, &hints);
  } catch (...) {
    TakeHistory(history, keys);
    throw;
  }
  TakeHistory(history, keys);
}

eCommandsSerializer& CommandsSerializer() {
  static eCommandsSerializer serializer;
  return serializer;
}

namespace {

const Core::tBinding g_consolePrint(Core::GuiCalls().printToConsole, &WriteConsole);

}  // namespace

}  // namespace GUI

// The console window: its keys, scrolling, opening and closing, and the
// canvas its lines are drawn into.
#include "gui/console.h"

#include "core/log_message.h"
#include "core/rgba_color.h"
#include "gui/dialog_factory.h"
#include "gui/draw_context.h"
#include "gui/input_root.h"
#include "gui/text_functions.h"
#include "io/active_template.h"
#include "platform/clock.h"
#include "render/material/material.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"

namespace GUI {

namespace {

constexpr int32_t kConsoleEnter = 28;
constexpr int32_t kConsoleKeypadEnter = 156;
constexpr int32_t kConsoleHome = 199;
constexpr int32_t kConsoleUp = 200;
constexpr int32_t kConsolePageUp = 201;
constexpr int32_t kConsoleEnd = 207;
constexpr int32_t kConsoleDown = 208;
constexpr int32_t kConsolePageDown = 209;
constexpr int32_t kConsoleRows = 16;  // 15 of log and the input line's
constexpr int32_t kConsolePageStep = 7;
constexpr uint32_t kCanvasKind = 145;
constexpr uint32_t kCanvasFlags = 0x100040;

// Constructed during static initialisation, which registers the class name with its factory
// function; whoever calls the factory receives the new dialog.
const eDialogRegistrar g_consoleClass("console", [] {
  eDialog* console = new eConsole();
  console->SetName("console");
  return console;
});

}  // namespace

eConsole::eConsole() = default;

eConsole::~eConsole() {
  canvas_.Reset();
  previousFocus_.Set(nullptr);
}

// --- Skin ----------------------------------------------------------------------------

GUI::eSkinner* eConsole::GetDefaultSkinner() {
  // Built on the first call and shared by all consoles.
  static GUI::eStaticSkinner skinner(&eConsole::LoadSkinParameters);
  return &skinner;
}

// The numbers are the indices GetSkinParameter is asked for: 0 fills the open canvas, 2 styles the
// measured and drawn text, and 4 is passed on to the input line.
void eConsole::LoadSkinParameters(GUI::eStaticSkinner& skinner) {
  eDialog::LoadSkinParameters(skinner);
  skinner.AddColor(0, "console/face_color");
  skinner.AddColor(4, "console/sel_text_color");
  skinner.AddTextStyle(2, "console/text_style");
}

// The console is the skinner of its input line, so the line's lookups arrive here. Its index 2 is
// answered with the console's 2 and its index 10 with the console's 4; other indices use the
// line's own defaults. The null test keeps a null dialog from matching an input line that does not
// exist yet.
const GUI::eSkinParameter* eConsole::GetParameter(const eDialog* dialog, int32_t index) {
  if (dialog && dialog == inputLine_) {
    if (index == 2) return GetSkinParameter(2);
    if (index == 10) return GetSkinParameter(4);
    return inputLine_->GetDefaultSkinParameter(index);
  }
  return eDialog::GetParameter(dialog, index);
}

// --- Creation ------------------------------------------------------------------------

void eConsole::Create() {
  eDialog::Create();
  flags2 = static_cast<uint16_t>((flags2 | kFocusable | kTakesRepeats) & ~kHitTestable);
  interpreter_ = std::make_unique<ActiveTemplate::eContext>();
  inputLine_ = CreateInputLine(this, 0, {0, 0});
  inputLine_->SetCompleter(new eATCompletter());
  inputLine_->SetVisible(false);
  inputLine_->SetEnabled(false);
  inputLine_->SetSkinner(this);
  inputLine_->SetFilled(false);
  inputLine_->flags2 = static_cast<uint16_t>(inputLine_->flags2 & ~kHitTestable);
  // The prompt's size sets the layout, so it is measured before anything is resized: its height
  // becomes the row height and its width the indent of the input line.
  tPoint2<int> prompt;
  MeasureText(prompt, "> ", GetSkinParameter(2)->text);
  promptWidth_ = prompt.x;
  lineHeight_ = prompt.y;
  Resize(kConsoleWidth, kConsoleRows * lineHeight_);
  const tPoint2<int> size = GetSize();
  // With a row height of 12 the window is 192 high, and the input line starts at 179 and is 13
  // high, ending exactly at the bottom edge.
  inputLine_->SetLocation({promptWidth_ + 1, size.y - lineHeight_ - 1});
  inputLine_->Resize(size.x - promptWidth_ - 2, lineHeight_ + 1);
  SetEnabled(false);
}

// The canvas has to match the window's size, so it is replaced on each change. Without a device or
// with an empty size there is none, and Paint then skips the drawing.
void eConsole::OnSize() {
  eDialog::OnSize();
  canvas_.Reset();
  const tPoint2<int> size = GetSize();
  if (!Render::GetDevice() || size.x <= 0 || size.y <= 0) return;
  canvas_ = tRef<eSprite>(new eSprite(), kAdoptRef);
  canvas_->CreateTexture(size, kCanvasKind, kCanvasFlags);
  // Drawn pixel for pixel: no filtering.
  if (Render::eMaterial* material = canvas_->GetMaterial()) material->flags &= ~Render::eMaterial::FlagFiltered;
  dirty_ = true;
}

// --- Opening, closing and the focus ---------------------------------------------------------

void eConsole::OnEnableChanged() {
  eDialog::OnEnableChanged();
  // The enabled state can change before Create has made the input line.
  if (!inputLine_) return;
  if (flags & kEnabled) {
    inputLine_->SetVisible(true);
    inputLine_->SetEnabled(true);
    // The old focus is stored before it is taken; the other way round the console would remember
    // its own input line.
    previousFocus_.Set(GetKeyboardFocus());
    SetKeyboardFocus(inputLine_);
  } else {
    eDialog* previous = previousFocus_.Get();
    // The focus goes back only to a dialog that still exists and can be used.
    if (previous && previous != inputLine_ && previous->IsEnabledInChain()) SetKeyboardFocus(previous);
    inputLine_->SetVisible(false);
    inputLine_->SetEnabled(false);
  }
  if (frozen_) {
    // Must be cleared first, since FollowEnd does nothing while frozen. Opening and closing both
    // return the view to the newest line.
    frozen_ = false;
    FollowEnd();
  }
  Refresh();
}

// While the console is open, focus that moves elsewhere is remembered and pulled back. The test
// for the input line ends the round that this call to SetKeyboardFocus may start, and the test for
// kEnabled lets OnEnableChanged give the focus away when closing.
void eConsole::OnFocusChanged() {
  eDialog::OnFocusChanged();
  if ((flags & kEnabled) == 0 || !inputLine_) return;
  eDialog* focus = GetKeyboardFocus();
  if (focus == inputLine_) return;
  previousFocus_.Set(focus);
  SetKeyboardFocus(inputLine_);
}

// --- Commands and keys ----------------------------------------------------------------------

void eConsole::Execute(const std::string& line) {
  if (line.empty()) return;
  if (line.back() == '\\') {
    pendingText_.append(line, 0, line.size() - 1);
    pendingText_ += ' ';
    Core::eLogMessage(Core::eLogMessage::Message).AppendColour(Colors::DYellow) << "> " << line << "\n";
    return;
  }
  pendingText_ += line;
  const std::string command = std::move(pendingText_);
  // A moved-from string has unspecified contents, so it is cleared explicitly, and before the
  // command runs.
  pendingText_.clear();
  AddHistory(command);
  Core::eLogMessage(Core::eLogMessage::Message).AppendColour(Colors::DYellow) << "> " << line << "\n";
  // The context outlives the command, so an old error would otherwise be printed again.
  interpreter_->error.clear();
  ActiveTemplate::Execute(*interpreter_, command);
  if (!interpreter_->error.empty()) {
    Core::eLogMessage(Core::eLogMessage::Message).AppendColour(Colors::Red) << interpreter_->error << "\n";
  }
}

// The position is stored even when it names no entry; the input text then stays as it was.
void eConsole::PutHistoryEntry(int32_t position) {
  SetConsoleHistoryPosition(position);
  const std::vector<std::string> history = ConsoleHistory();
  if (position < 0 || position >= static_cast<int32_t>(history.size())) return;
  const std::string& entry = history[static_cast<size_t>(position)];
  if (entry != inputLine_->GetCaption()) inputLine_->SetText(entry);
}

// Handles key presses. Returning true keeps a key from the base class, while a break passes it on.
// Ctrl counts only without Shift and Alt.
bool eConsole::OnMouseDown(const eInputEvent& message) {
  const uint32_t modifiers = message.modifiers & (Device::Input::kShift | Device::Input::kCtrl | Device::Input::kAlt);
  const bool none = modifiers == 0;
  const bool ctrl = modifiers == Device::Input::kCtrl;
  const int32_t historyCount = static_cast<int32_t>(ConsoleHistory().size());
  const int32_t position = ConsoleHistoryPosition();
  switch (message.key) {
    case kConsoleEnter:
    case kConsoleKeypadEnter:
      if (inputLine_ && !inputLine_->GetCaption().empty()) {
        const std::string line = inputLine_->GetCaption();
        // Cleared as the user clears it: the completion list of the old
        // text goes too, so that Up and Down walk the history again.
        inputLine_->Clear();
        Execute(line);
        // One past the last entry, so the next Up fetches the newest: with 3 entries the position
        // is 3 and Up shows entry 2.
        SetConsoleHistoryPosition(static_cast<int32_t>(ConsoleHistory().size()));
        if (frozen_) {
          frozen_ = false;
          FollowEnd();
        }
      }
      break;
    case kConsoleHome:
      if (ctrl) {
        // Frozen before Refresh, whose FollowEnd would otherwise undo the scrolling.
        frozen_ = true;
        Scroll(kOldest);
        Refresh();
      }
      break;
    case kConsoleUp:
      if (none) {
        if (position > 0 && inputLine_) PutHistoryEntry(position - 1);
        return true;
      }
      if (ctrl) {
        frozen_ = true;
        Scroll(kOlder);
        Refresh();
        return true;
      }
      break;
    case kConsolePageUp:
      frozen_ = true;
      Scroll(ctrl ? kOldest : kPageOlder);
      Refresh();
      break;
    case kConsoleEnd:
      if (ctrl) {
        frozen_ = false;
        FollowEnd();
        Refresh();
      }
      break;
    case kConsoleDown:
      if (none) {
        // Down stops at the newest entry, and the key is consumed even when nothing changes.
        if (position >= 0 && position < historyCount - 1 && inputLine_) PutHistoryEntry(position + 1);
        return true;
      }
      if (ctrl) {
        frozen_ = true;
        Scroll(kNewer);
        Refresh();
        return true;
      }
      break;
    case kConsolePageDown:
      frozen_ = true;
      Scroll(ctrl ? kNewest : kPageNewer);
      Refresh();
      break;
    default:
      break;
  }
  return eDialog::OnMouseDown(message);
}

// --- Scrolling and refreshing ---------------------------------------------------------------

void eConsole::FollowEnd() {
  // The scroll position is the index of the bottom line shown, or -1 for an empty log.
  if (!frozen_) scrollPosition_ = ConsoleLineCount() - 1;
}

void eConsole::Refresh() {
  FollowEnd();
  dirty_ = true;
  // Clearing kValid here means that further refreshes do not invalidate again until the flag is
  // set once more.
  if (flags & kValid) {
    flags &= ~kValid;
    Invalidate();
  }
}

// Moves one line at a time, so each step obeys the limits: the position stays between 14, where
// the first 15 lines fill the view, and the last line. With 20 lines and position 19, a page of 7
// steps stops at 14. For the two ends, count - 1 steps are enough from anywhere.
void eConsole::Scroll(int32_t kind) {
  const int32_t count = ConsoleLineCount();
  auto newer = [&] {
    if (count >= kConsoleRows && scrollPosition_ < count - 1) ++scrollPosition_;
  };
  auto older = [&] {
    if (count > kConsoleRows - 1 && scrollPosition_ > kConsoleRows - 2) --scrollPosition_;
  };
  const int32_t steps = kind == kNewer || kind == kOlder           ? 1
                        : kind == kPageNewer || kind == kPageOlder ? kConsolePageStep
                                                                   : count - 1;
  const bool towardsNewer = kind == kNewer || kind == kPageNewer || kind == kNewest;
  for (int32_t i = 0; i < steps; ++i) towardsNewer ? newer() : older();
}

// --- Painting -------------------------------------------------------------------------------

void eConsole::DrawCanvas(GUI::eDrawContext& context, int32_t firstFresh) {
  const bool open = (flags & kEnabled) != 0;
  const std::string style = GetSkinParameter(2)->text;
  const tPoint2<int> size = GetSize();
  context.PushSurface(*canvas_);
  context.Clear(open ? static_cast<uint32_t>(GetSkinParameter(0)->value) : 0u);
  overlayHasText_ = false;
  auto row = [&](const std::string& text, int32_t top, int32_t right) {
    // DrawText gets no position, so the pushed rectangle places the row as well as clipping it.
    context.PushClip(Rect(0, top, right, top + lineHeight_), false);
    context.DrawText(text, style);
    context.Pop();
  };
  if (open) {
    const int32_t inputTop = size.y - lineHeight_ - 1;
    const std::vector<eConsoleLine> lines = ConsoleLineRange(scrollPosition_ - (kConsoleRows - 2), scrollPosition_);
    int32_t bottom = size.y - lineHeight_;
    for (auto line = lines.rbegin(); line != lines.rend() && bottom - lineHeight_ >= 0; ++line) {
      bottom -= lineHeight_;
      row(line->text, bottom, size.x);
    }
    row("> ", inputTop, promptWidth_ + 1);
  } else if (firstFresh >= 0) {
    const std::vector<eConsoleLine> lines = ConsoleLineRange(firstFresh, ConsoleLineCount() - 1);
    int32_t top = 0;
    for (const eConsoleLine& line : lines) {
      if (top >= size.y) break;
      // Lines holding nothing but the line start do not count as text, so Paint can leave out the
      // whole sprite.
      overlayHasText_ = overlayHasText_ || line.text != kConsoleLineStart;
      row(line.text, top, size.x);
      top += lineHeight_;
    }
  }
  context.Pop();
}

void eConsole::Paint(GUI::eDrawContext& context, int pass) {
  if ((flags & kVisible) == 0) return;
  if (pass == 0) {
    // Deferred text is taken in before the generation is compared, so that it can show in this
    // same frame.
    TakeDeferredConsoleText();
    if (const uint64_t generation = ConsoleGeneration(); generation != seenGeneration_) {
      // Lines written off the main thread, or before this window existed.
      seenGeneration_ = generation;
      FollowEnd();
      dirty_ = true;
    }
    const auto now = static_cast<uint64_t>(Platform::QueryPerformanceCounter());
    // Counter ticks per millisecond: a frequency of 10000000 gives 10000. The show time is
    // converted to ticks because it is added to a counter value.
    const auto perMs = static_cast<uint64_t>(Platform::QueryPerformanceFrequency()) / 1000;
    StampConsoleLines(now + static_cast<uint64_t>(kConsoleShowMs) * perMs);
    const int32_t firstFresh = FindFirstFreshLine(now);
    // A line that ages out changes the first fresh index without any new text, so this too needs a
    // redraw.
    if (firstFresh != lastFirstFresh_) dirty_ = true;
    const bool show = (flags & kEnabled) || firstFresh >= 0;
    lastFirstFresh_ = firstFresh;
    if (canvas_) {
      if (dirty_) {
        DrawCanvas(context, firstFresh);
        dirty_ = false;
      }
      // A closed console without text to show is a clear canvas: not drawn.
      if (show && (overlayHasText_ || (flags & kEnabled))) context.DrawSprite(*canvas_, {0, 0});
    }
  }
  eDialog::Paint(context, pass);
}

}  // namespace GUI

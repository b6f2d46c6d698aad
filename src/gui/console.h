// The console window: the program's command line and log view, the
// desktop's child "console". Closed, it is a transparent overlay on which
// each log line shows for five seconds after it is first drawn; open (the
// grave key), an 800-pixel panel with 15 rows of scrollable log, a "> "
// prompt and an input line that runs console commands, with a command
// history and completion of the first word.
//
// The text buffer behind it is program-wide and exists before any console
// window does: the log writes every line of an echoed channel into it
// (GUI::WriteConsole, bound as the core's "GUI::eConsole::Print"). Lines
// carry colour tags "<c(rrggbb)>"; every line starts white, a line wider
// than 800 pixels in the console's text style continues on a new line in
// its last colour, and only the newest 500 lines are kept. Widths are kept
// as a running sum of the characters' advances, with a full measure only
// after a tag, so that a flood of warnings costs little.
//
// The log may write from any thread: the buffer is locked, and a line
// written off the main thread reaches the window at its next paint. When
// the program also asked for the terminal (Startup::UseTerminalAsConsole),
// every line is handed to the terminal as well: headless runs and piped
// scripts keep their output.
//
// The command history (at most 128 entries, the oldest dropped first) is
// saved as the node "console" of the editor's state tree, its list
// "history" written only when a command was typed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "dda/server.h"
#include "gui/dialog.h"
#include "gui/widgets/input_line.h"
#include "platform/counted_ref.h"

class eSprite;
class eSDLReader;

namespace ActiveTemplate {
class eContext;
}

namespace GUI {

inline constexpr int32_t kConsoleWidth = 800;
inline constexpr size_t kConsoleMaxLines = 500;
inline constexpr size_t kConsoleMaxHistory = 128;
inline constexpr int64_t kConsoleShowMs = 5000;
// The tag every line starts with.
inline constexpr const char* kConsoleLineStart = "<c(ffffff)>";

struct eConsoleLine {
  std::string text;
  uint64_t expiry = 0;  // performance-counter time; 0 = not shown yet
};

// Writes the text into the buffer: a newline ends the line (the next
// character opens a new one), a carriage return empties the last line
// (its tag too), a character that would make the line wider than 800
// pixels starts a new line in the same colour (a space there is dropped,
// with the spaces after it).
void AppendConsoleText(const std::string& text);
// The log's sink: the text into the buffer, to the terminal when it is a
// second display, and the desktop's console refreshed.
void WriteConsole(int channel, const std::string& text);
// Removes the first equal entry, appends the command, keeps 128 entries.
void AddHistory(const std::string& command);

// Copies of the buffer's state (locked).
std::vector<eConsoleLine> ConsoleLines();
std::vector<std::string> ConsoleHistory();
int32_t ConsoleHistoryPosition();
// Back to one empty white line and an empty history entry (tests).
void ResetConsoleBuffer();

// What the window reads of the buffer. The generation grows with every
// write; text written off the main thread is appended by the next paint.
uint64_t ConsoleGeneration();
int32_t ConsoleLineCount();
void SetConsoleHistoryPosition(int32_t position);
void TakeDeferredConsoleText();
// Every line not shown yet, but for a bare white one, expires then.
void StampConsoleLines(uint64_t expiry);
// The first line the closed overlay shows at that time, or -1 for none.
int32_t FindFirstFreshLine(uint64_t now);
// Copies of the lines first..last (clamped).
std::vector<eConsoleLine> ConsoleLineRange(int32_t first, int32_t last);

// Completes the first word from the console commands: nothing once the text
// holds a space; mode 0 lists, mode 1 takes; best matches first.
class eATCompletter : public eInputCompletter {
 public:
  void Complete(int32_t mode, const std::string& text, std::vector<std::string>& out) override;
};

// The node "console" of the editor's state tree: the command history.
class eCommandsSerializer : public DDA::eServer {
 public:
  const char* GetServerName() const override { return "console"; }
  // Only while the desktop has a console: the list "history", written when
  // a command was typed; afterwards the history position is at the end.
  void DDA_Handle() override;
};
eCommandsSerializer& CommandsSerializer();

class eConsole : public eDialog {
 public:
  // Scroll kinds.
  enum eScroll : int32_t { kNewer = 0, kPageNewer = 1, kOlder = 2, kPageOlder = 3, kNewest = 4, kOldest = 5 };

  eConsole();
  ~eConsole() override;
  eConsole(const eConsole&) = delete;
  eConsole& operator=(const eConsole&) = delete;

  // Opening and closing: the input line shown and given the focus, or the
  // focus given back and the line hidden.
  void OnEnableChanged() override;
  // A canvas of the console's size.
  void OnSize() override;
  void Create() override;
  void Paint(GUI::eDrawContext& context, int pass) override;
  // Enter runs the line; Up and Down walk the history; Ctrl+Home, Ctrl+Up,
  // Page Up, Ctrl+End, Ctrl+Down and Page Down scroll.
  bool OnMouseDown(const eInputEvent& message) override;
  // While open, the focus stays on the input line.
  void OnFocusChanged() override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // For the input line: its text style is the console's, its selected-text
  // colour the console's (4); the rest its own class's.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operation ---------------------------------------------------------------
  // Unless frozen, the newest line is the one shown last.
  virtual void FollowEnd();

  // The dialog keys, then 0 "console/face_color", 4 "console/sel_text_color",
  // 2 "console/text_style".
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);

  // Runs one typed line; a line ending in a backslash continues on the next.
  void Execute(const std::string& line);
  void Refresh();
  void Scroll(int32_t kind);

  eInputLine* GetInputLine() const { return inputLine_; }
  eSprite* GetCanvas() const { return canvas_.Get(); }
  int32_t GetScrollPosition() const { return scrollPosition_; }
  bool IsFrozen() const { return frozen_; }
  int32_t GetPromptWidth() const { return promptWidth_; }
  int32_t GetLineHeight() const { return lineHeight_; }
  const std::string& GetPendingText() const { return pendingText_; }

 private:
  void PutHistoryEntry(int32_t position);
  void DrawCanvas(GUI::eDrawContext& context, int32_t firstFresh);

  int32_t promptWidth_ = 0;
  int32_t lineHeight_ = 0;
  eInputLine* inputLine_ = nullptr;
  tRef<eSprite> canvas_;
  int32_t scrollPosition_ = -1;
  std::unique_ptr<ActiveTemplate::eContext> interpreter_;
  std::string pendingText_;
  bool dirty_ = true;
  bool frozen_ = false;
  SoftLink<eDialog> previousFocus_;
  uint64_t seenGeneration_ = 0;
  int32_t lastFirstFresh_ = -1;
  bool overlayHasText_ = false;
};

}  // namespace GUI

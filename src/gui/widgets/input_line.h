// The input line: the one-line text editor of the toolkit (the console,
// combo boxes, browsers, value editors, editor bars). It edits its own
// dialog text with a cursor, a selection, word-wise movement and deletion,
// the clipboard, an optional completion list and a character filter (an
// input validator, which also bounds the length).
//
// It draws only the selection's background: four static-text children show
// the text before the selection, the selection, the text after it and the
// cursor character, each as "<style>text" with the colour of its state.
//
// Notify codes: 3 the user changed the text (code that sets the text raises
// nothing), 4 Enter, Escape or a click outside on a plain line, 5 activated
// by a click, 7 editing accepted, 8 editing cancelled, 9 three seconds after
// the last key (with kIdleNotify). Command 6 from the completion list (its
// accept) takes the selected candidate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/soft_link.h"
#include "gui/dialog.h"

class eListbox;
class eListboxItem;
class eStaticText;

namespace GUI {

class eInputValidator;

// Where an input line's completion candidates come from.
class eInputCompletter {
 public:
  eInputCompletter() = default;
  virtual ~eInputCompletter() = default;
  eInputCompletter(const eInputCompletter&) = delete;
  eInputCompletter& operator=(const eInputCompletter&) = delete;

  // Mode 0 after every change by the user (and when the line is enabled),
  // 1 for Tab.
  virtual void Complete(int32_t mode, const std::string& text, std::vector<std::string>& out) = 0;
};

}  // namespace GUI

class eInputLine : public eDialog {
 public:
  // Flag bits (inputFlags).
  static constexpr uint8_t kModalEdit = 0x1;  // activation captures and selects all; finishing lets go
  static constexpr uint8_t kReadOnly = 0x2;
  static constexpr uint8_t kDrawnReadOnly = 0x4;  // copied from kReadOnly by ApplyReadOnly
  static constexpr uint8_t kCursorShown = 0x8;    // the blink phase
  static constexpr uint8_t kMouseSelecting = 0x10;
  static constexpr uint8_t kPassword = 0x20;             // shown and measured as '*'
  static constexpr uint8_t kIdleNotify = 0x40;           // 9 after 3 s; Enter and Escape always consumed
  static constexpr uint8_t kClickOutsideAccepts = 0x80;  // 7 instead of 8

  static constexpr int32_t kCommandAcceptCompletion = 6;

  eInputLine();
  ~eInputLine() override;
  eInputLine(const eInputLine&) = delete;
  eInputLine& operator=(const eInputLine&) = delete;

  // Timer 1 blinks the cursor, timer 2 raises 9.
  void OnTimer(int key) override;
  void OnVisibilityChanged() override;
  // Enabled, completes (mode 0); disabled, hides the completion list.
  void OnEnableChanged() override;
  void ReleaseSurface() override;
  // Set by code: filtered and cut to the maximum, the cursor at the end, no
  // selection, no notify.
  void OnTextChanged() override;
  void Create() override;
  // The current width and the text style's line height.
  tPoint2<int> GetPreferredSize() override;
  void OnNotify(eNotifyInfo& info) override;
  void OnMouseMove(const eInputEvent& message) override;
  // The editing keys and the left and right buttons.
  bool OnMouseDown(const eInputEvent& message) override;
  // The selection's background; lays out the four text children.
  void DrawContent(GUI::eDrawContext& context) override;
  void OnLeftRelease(const eInputEvent& message) override;
  void OnFocusChanged() override;
  // Leaves modal edit and hides the completion list first.
  void Detach() override;
  GUI::eSkinner* GetDefaultSkinner() override;
  // The frame colour (1) is the modal frame colour (7) while the line edits
  // modally with the focus; the frame around the line asks here too.
  const GUI::eSkinParameter* GetParameter(const eDialog* dialog, int32_t index) override;

  // --- Added operations, in this order ------------------------------------------------
  virtual void ApplyReadOnly();
  // Cuts the text to the effective maximum (characters at the end go).
  virtual void ApplyMaxLength();

  // The dialog keys, then 2 "inputline/text_style", 4 "inputline/cursor_char",
  // colours 5-7 (read-only and disabled text, modal frame), 8 the blink
  // period in seconds, colours 9-12 of the selection.
  static void LoadSkinParameters(GUI::eStaticSkinner& skinner);
  // A frame panel around the line, in the line's look.
  static eDialog* CreateFrame(eInputLine* line, int32_t margin);

  // --- Configuration -----------------------------------------------------------------
  // Null selects the default validator; the text is filtered again.
  void SetValidator(const GUI::eInputValidator* validator);
  const GUI::eInputValidator& GetValidator() const { return *validator_; }
  // Owned; the previous one is deleted.
  void SetCompleter(GUI::eInputCompletter* completer);
  // 0: only the validator's.
  void SetMaxLength(int32_t length);
  void SetFrame(eDialog* frame);
  eDialog* GetFrame() const { return frame_.Get(); }
  // The four children buffered or not.
  void SetTextChildrenFlag(bool buffered);

  // --- Editing -------------------------------------------------------------------------
  void Revalidate();
  // Complete (mode 0), then notify 3.
  void OnUserTextChanged();
  // Empties the text (notify 3 when it was not empty).
  void Clear();
  void SetCursor(int32_t position);
  void ClampCursor();
  // Moves the first visible character so the cursor shows; a jump shows 8
  // more characters to the left when the cursor reached the left edge.
  void ScrollToCursor(bool jump);
  void RestartBlink();
  // Parameter 8 in whole milliseconds; 0 or less: the cursor does not blink.
  int32_t GetBlinkPeriod();
  void UpdateFocusState();
  void Activate();
  // The key is consumed when this says so.
  bool Finish(int32_t code);
  int32_t FindWordBoundary(bool forward) const;
  void DeleteWord(bool forward);
  void CopySelection();
  void Paste();
  // Notifies a change unless the caller will (a key's edit notifies once).
  void DeleteSelection(bool notify = true);
  int32_t CursorFromMouse();
  void Complete(int32_t mode);
  void ShowCompletionList(bool show);
  bool IsCompletionListShown() const;
  eListbox* GetCompletionList() const;
  // (smaller, larger); false without a selection.
  bool GetSelection(int32_t& from, int32_t& to) const;
  void SelectAll();
  void ClearSelection();
  // The width of the character in the text style ('*' in password mode).
  int GetCharWidth(char c);
  // The text as shown: '*' for every character in password mode.
  std::string GetShownText() const;

  eStaticText* beforeText = nullptr;
  eStaticText* selectedText = nullptr;
  eStaticText* afterText = nullptr;
  eStaticText* cursorText = nullptr;
  int32_t cursor = 0;
  int32_t firstVisible = 0;
  int32_t selectionAnchor = -1;
  int32_t selectionEnd = -1;
  int32_t maxLength = 0;
  uint8_t inputFlags = 0;

 private:
  // The user's edit: replaces the text without the programmatic reaction.
  void SetUserText(const std::string& text);
  int TextWidth(const std::string& shown, int32_t from, int32_t to);
  std::string Styled(const std::string& text, int32_t colourIndex);
  void ShowChild(eStaticText* child, bool show);
  bool MousePress(const eInputEvent& message);
  // Hidden or disabled, the line let go of the mouse: a selection by the
  // mouse ends with it.
  void EndSelectingWithoutCapture();

  std::unique_ptr<GUI::eInputCompletter> completer_;
  SoftLink<eDialog> completionList_;
  const GUI::eInputValidator* validator_;
  SoftLink<eDialog> frame_;
  bool userEdit_ = false;
  bool activating_ = false;
};

namespace GUI {

// Created, sized to (width, the text's line height), placed and attached.
eInputLine* CreateInputLine(eDialog* parent, int32_t width, const tPoint2<int>& location);
// The list the menus and the input line's completion use: rows of 27, an
// alpha surface, no fill, the scroll bar shown when the rows do not fit.
eListbox* CreateMenuListbox(eDialog* parent, const tPoint2<int>& size, const tPoint2<int>& location);
eListboxItem* AddListboxItem(eListbox* list, const std::string& text);

}  // namespace GUI

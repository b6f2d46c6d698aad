// Property windows: a reflected object shown in a dialog box.
//
// eDDAServerBox is a dialog box with an embedded property editor and OK and
// Cancel; OK writes every edited value back into the object. The box is a
// reflected object itself: its property "value" is the object it shows.
// eWindow<eDDAServerBox> adds a child layout, the resize grip and a saved
// window state; eDDAServerWindow<eServerWindowDesc> shares one window state
// named "server_box", so every such window opens where the last one closed;
// eServerWindow is the modal window the dialog name "server_box" creates
// (the browser that edits a nested object), and eDDAServerWindowWithApply
// ("server_box_with_apply") applies every committed value at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/dda/dda_editor.h"
#include "gui/widgets/child_layout.h"
#include "gui/widgets/dialog_box.h"

namespace GUI {

// The saved state of a window: whether it is open, its place and size, and
// the tree states of its property editors, each found by child name.
class eWindowState : public DDA::eServer {
 public:
  explicit eWindowState(std::string name) : name_(std::move(name)) {}
  const char* GetServerName() const override { return name_.c_str(); }
  // "opened", "location", "size", then a group per editor state.
  void DDA_Handle() override;

  void AddEditorState(int32_t index, const std::string& child);
  // The window's place and size and its editors' tree states.
  void SaveFrom(eDialog& window);
  // ApplyLocation, then ApplySize.
  void ApplyTo(eDialog& window);
  // The location, kept inside the desktop less 15 pixels (the centring pair
  // stays as it is).
  void ApplyLocation(eDialog& window);
  // With saved values: the size when one was recorded, and each editor
  // refreshed with its saved state.
  void ApplySize(eDialog& window);
  bool HasValues() const { return hasValues_; }
  // Forgets what was saved, as a run starts: closed, centred, no size and
  // no editor state; the next opening is a first one. For tests, which share
  // the run's window states.
  virtual void ForgetForTests();

  struct eEditorState {
    int32_t index = 0;
    std::string child;
    eDDAEditor::eState state;
  };

  bool opened = false;
  tPoint2<int> location{eDialog::kCentre, eDialog::kCentre};
  tPoint2<int> size{0, 0};
  std::vector<std::unique_ptr<eEditorState>> editors;

 private:
  std::string name_;
  bool hasValues_ = false;
};

// The window state of every "server_box" and "server_box_with_apply".
eWindowState& ServerWindowState();

class eDDAServerBox : public eDialogBox {
 public:
  eDDAServerBox();

  void Create() override;
  // OK writes every entry back first.
  void OnNotify(eNotifyInfo& info) override;
  // "value": the object shown.
  void DDA_Handle() override;

  void SetServer(DDA::eServer* server);

  eDDAEditor::eDesc desc;
  bool activateOnce = true;
  eDDAEditor* editor = nullptr;
};

template <class T>
class eWindow;

template <>
class eWindow<eDDAServerBox> : public eDDAServerBox {
 public:
  static constexpr int32_t kCommandResized = 9;

  eWindow();
  ~eWindow() override;

  void Create() override;
  // 9: the layout applied keeping the editors' tree states.
  void OnNotify(eNotifyInfo& info) override;
  void Detach() override;

  // --- Added operations, in this order ----------------------------------------------------
  virtual void SetupLayout() {}
  virtual void RestoreWindowState();
  virtual void SaveWindowState();

  std::unique_ptr<eChildLayout> layout;
  eWindowState* windowState = nullptr;

 protected:
  // The property editors the window state names.
  void SaveEditorStates();
  void RefreshEditors();
};

struct eServerWindowDesc {};

template <class D>
class eDDAServerWindow;

template <>
class eDDAServerWindow<eServerWindowDesc> : public eWindow<eDDAServerBox> {
 public:
  explicit eDDAServerWindow(DDA::eServer* server = nullptr);
  void SetupLayout() override;
  void RestoreWindowState() override;

  DDA::eServer* initialServer = nullptr;
};

class eServerWindow : public eDDAServerWindow<eServerWindowDesc> {
 public:
  explicit eServerWindow(DDA::eServer* server = nullptr) : eDDAServerWindow(server) {}
  // Modal again.
  void SetupLayout() override;
  // Also records the window as closed.
  void SaveWindowState() override;
};

class eDDAServerWindowWithApply : public eServerWindow {
 public:
  explicit eDDAServerWindowWithApply(DDA::eServer* server = nullptr);
};

eDialog* CreateServerWindow();
eDialog* CreateServerWindowWithApply();

}  // namespace GUI

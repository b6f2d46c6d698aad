// What the GUI tests share: a recording render device in a temporary game
// folder with the block font of the text tests, virtual windows, device
// reads the test answers (a 640 x 480 screen, the mouse where the test puts
// it, an active main window), and a probe dialog that writes what reaches
// it into one log. Tear-down destroys whatever GUI state a test left.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/window_system.h"
#include "gui/console.h"
#include "gui/cursors.h"
#include "gui/desktop.h"
#include "gui/device_state.h"
#include "gui/dialog.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/event_queue.h"
#include "gui/input_root.h"
#include "platform/window/virtual_window_system.h"
#include "render/tests/text_fixture.h"

namespace GuiTests {

using eMessage = Device::Input::eInputEvent;

inline std::vector<std::string>& Heard() {
  static std::vector<std::string> heard;
  return heard;
}

// Writes "<name>:<what>" for what reaches it; hooks let a test act inside.
class eProbe : public eDialog {
 public:
  explicit eProbe(const std::string& name, bool* deleted = nullptr) : deleted_(deleted) { SetName(name); }
  ~eProbe() override {
    if (deleted_) *deleted_ = true;
  }
  void OnNotify(eNotifyInfo& info) override {
    Heard().push_back(GetName() + ":notify " + std::to_string(info.command) + " code " + std::to_string(info.code));
    if (onNotify) onNotify(info);
    eDialog::OnNotify(info);
  }
  void OnLeftPress(const eInputEvent&) override { Heard().push_back(GetName() + ":left press"); }
  void OnLeftRelease(const eInputEvent&) override { Heard().push_back(GetName() + ":left release"); }
  void OnFocusChanged() override { Heard().push_back(GetName() + ":focus"); }
  void OnWheel(int32_t steps) override { Heard().push_back(GetName() + ":wheel " + std::to_string(steps)); }
  void BeginDrag(int32_t button, const tPoint2<int>& start) override {
    Heard().push_back(GetName() + ":drag " + std::to_string(button) + " from " + std::to_string(start.x) + "," +
                      std::to_string(start.y));
  }
  bool UpdateCursor() override {
    Heard().push_back(GetName() + ":cursor");
    return updateCursor ? updateCursor() : false;
  }

  std::function<void(eNotifyInfo&)> onNotify;
  std::function<bool()> updateCursor;

 private:
  bool* deleted_;
};

class eGuiTest : public RenderTests::eTextTest {
 protected:
  void SetUp() override {
    eTextTest::SetUp();
    auto windows = std::make_unique<Platform::Window::eVirtualWindowSystem>();
    windows_ = windows.get();
    Device::SetWindowSystem(std::move(windows));
    reads_.screenSize = [this] { return screen_; };
    reads_.mousePosition = [this] { return mouse_; };
    reads_.mainWindowActive = [this] { return active_; };
    reads_.keyModifiers = [] { return 0u; };
    reads_.mouseButtons = [] { return 0u; };
    GUI::SetDeviceReadsForTests(&reads_);
    // What earlier tests logged would show on the console's overlay.
    GUI::ResetConsoleBuffer();
    Heard().clear();
  }
  void TearDown() override {
    GUI::ClearDispatchStack();
    GUI::DestroyDeferredDialogs();
    if (GUI::eDesktop* desktop = GUI::GetDesktop()) desktop->Destroy();
    GUI::SetDesktop(nullptr);
    GUI::ModalDialogs().Clear();
    GUI::ClearEvents();
    GUI::ReleaseCursors();
    GUI::SetDeviceReadsForTests(nullptr);
    Device::SetWindowSystem(nullptr);
    Heard().clear();
    eTextTest::TearDown();
  }

  GUI::eDesktop& MakeDesktop() {
    auto* desktop = static_cast<GUI::eDesktop*>(GUI::CreateDialog("desktop", nullptr));
    GUI::SetDesktop(desktop);
    return *desktop;
  }
  // A probe created and attached to the parent at the rectangle.
  static eProbe* Probe(eDialog* parent, const std::string& name, const Rect& rect, bool* deleted = nullptr) {
    auto* probe = new eProbe(name, deleted);
    probe->Create();
    probe->SetParent(parent);
    probe->Resize(rect.right - rect.left, rect.bottom - rect.top);
    probe->SetLocation({rect.left, rect.top});
    return probe;
  }
  static eMessage Key(int32_t key, uint16_t flags, uint32_t modifiers = 0) {
    eMessage message;
    message.kind = eMessage::kKeyboard;
    message.key = key;
    message.flags = flags;
    message.modifiers = modifiers;
    return message;
  }
  static eMessage Mouse(uint16_t flags, int32_t key = 0, int32_t dx = 0, int32_t dy = 0) {
    eMessage message;
    message.kind = eMessage::kMouse;
    message.flags = flags;
    message.key = key;
    message.dx = dx;
    message.dy = dy;
    return message;
  }
  // Moves the mouse there and routes the move.
  void MoveTo(int x, int y) {
    const int dx = x - mouse_.x;
    const int dy = y - mouse_.y;
    mouse_ = {x, y};
    GUI::SendInputToDesktop(Mouse(eMessage::kMotion, 0, dx, dy));
  }
  void Click(int x, int y) {
    MoveTo(x, y);
    GUI::SendInputToDesktop(Mouse(eMessage::kPress, 0x100));
    GUI::SendInputToDesktop(Mouse(eMessage::kRelease, 0x100));
  }

  Platform::Window::eVirtualWindowSystem* windows_ = nullptr;
  GUI::eDeviceReads reads_;
  tPoint2<int> screen_{640, 480};
  tPoint2<int> mouse_{320, 240};
  bool active_ = true;
};

}  // namespace GuiTests

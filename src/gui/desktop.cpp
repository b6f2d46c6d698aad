/*
 * Routes input messages to the dialogs that handle them and keeps a few special windows in front.
 * HandleInput splits messages by kind: keys walk up from the focus and then down the input root's
 * subtree, while mouse messages go to a running drag, the capture holder or the dialog found under
 * the pointer. Handlers may destroy dialogs on the way, so key walks hold dispatch scopes and
 * mouse targets sit in weak links. The pressed key stays in repeatKey_, and a timer feeds it
 * through DispatchKey again until it is cleared.
 */
#include "gui/desktop.h"

#include <memory>
#include <vector>

#include "device/key_code.h"
#include "gui/device_state.h"
#include "gui/dialog_factory.h"
#include "gui/dispatch_stack.h"
#include "gui/drag_drop.h"
#include "gui/event_queue.h"
#include "gui/focus_order.h"
#include "gui/input_root.h"
#include "gui/screen_calls.h"
#include "render/render_device.h"
#include "render/sprite/sprite.h"

namespace GUI {
namespace {

using eMessage = Device::Input::eInputEvent;

constexpr int32_t kKeyEscape = 1;
constexpr int32_t kKeyTab = 15;
constexpr int32_t kKeyGrave = 41;
constexpr int32_t kKeyX = 45;
constexpr int32_t kKeyPrintScreen = 183;

bool IsPress(const eMessage& message) { return (message.flags & (eMessage::kPress | eMessage::kDoublePress)) != 0; }

// Keeps every dialog of a walk on the dispatch stack for the walk's length,
// so that a handler destroying one of them (or an ancestor) cannot delete
// what the walk reads next.
class eChainScope {
 public:
  explicit eChainScope(eDialog* from) {
    for (eDialog* p = from; p; p = p->GetParent()) scopes_.push_back(std::make_unique<eDispatchScope>(p));
  }
  // Ends the scopes in the reverse of the order they were opened, which a vector's own destructor
  // does not promise.
  ~eChainScope() {
    while (!scopes_.empty()) scopes_.pop_back();
  }
  eChainScope(const eChainScope&) = delete;
  eChainScope& operator=(const eChainScope&) = delete;

 private:
  std::vector<std::unique_ptr<eDispatchScope>> scopes_;
};

}  // namespace

eDesktop::eDesktop() = default;
eDesktop::~eDesktop() = default;

void eDesktop::Create() {
  eDialog::Create();
  if (!GetDesktop()) SetDesktop(this);
  SetLocation({0, 0});
  const tPoint2<int> screen = GetScreenSize();
  Resize(screen.x, screen.y);
  Subscribe(kEventScreenReset);
  Subscribe(kEventModalChanged);
  flags2 |= kSnap;
  // The label a drag shows beside the cursor.
  if (Render::GetDevice()) {
    dragLabel_ = tRef<eSprite>(new eSprite(), kAdoptRef);
    dragLabel_->CreateTexture({256, 16}, 145, 0x100000);
  }
  console_.Set(CreateDialog("console", this));
  debugView_.Set(CreateDialog("debug_view", this));
  hint_.Set(CreateDialog("hint", this));
}

void eDesktop::Detach() {
  dragLabel_.Reset();
  eDialog::Detach();
}

// Bringing a child to the front adds it again and so calls this method again; arranging_ stops
// that recursion. The last one moved ends in front: W added to hint, debug view, console gives W,
// hint, debug view, console.
void eDesktop::OnChildAdded(eDialog* child) {
  if (arranging_) return;
  arranging_ = true;
  auto toFront = [this](eDialog* dialog) {
    if (dialog && dialog->GetParent() == this) BringChildToFront(dialog);
  };
  toFront(hint_.Get());
  toFront(debugView_.Get());
  if (child && child->GetName() == "input_completter") toFront(child);
  toFront(console_.Get());
  arranging_ = false;
}

void eDesktop::HandleEvent(eEvent& event) {
  switch (event.id) {
    // A synthetic move repeats the target search with the mouse at rest, so a dialog that appeared
    // or vanished under the pointer changes the hover without real movement.
    case kEventUpdate: {
      eMessage message;
      message.kind = eMessage::kMouse;
      message.flags = eMessage::kMotion | eMessage::kSynthetic;
      HandleInput(message);
      return;
    }
    case kEventScreenReset: {
      const tPoint2<int> screen = GetScreenSize();
      if (screen.x != GetSize().x || screen.y != GetSize().y) SetSize(screen.x, screen.y);
      return;
    }
    // The held key was pressed for the former input root, and its repeats must not run on into the
    // new one.
    case kEventModalChanged:
      StopKeyRepeat();
      return;
    default:
      eDialog::HandleEvent(event);
  }
}

void eDesktop::OnSize() {
  eDialog::OnSize();
  eEvent event;
  event.id = kEventDesktopSized;
  eEvent::Send(event);
}

// Plays the held key again through DispatchKey. The kRepeat flag keeps that from starting the 500
// ms delay anew, and the modifiers are read now, so a Shift pressed since then counts.
void eDesktop::OnTimer(int key) {
  if (key != kRepeatTimer) return;
  // The key's release may go to another window, and nothing would then end the repeat.
  if (!IsMainWindowActive()) {
    StopKeyRepeat();
    return;
  }
  const eBusyScope busy;
  const eDispatchScope scope(this);
  eMessage message;
  message.kind = eMessage::kKeyboard;
  message.flags = eMessage::kPress | eMessage::kRepeat;
  message.key = repeatKey_;
  message.modifiers = GetKeyModifiers();
  DispatchKey(message);
  // A handler may have stopped the repeat meanwhile.
  if (repeatKey_ != 0) SetTimer(kRepeatTimer, kRepeatPeriodMs);
}

void eDesktop::StartKeyRepeat(int32_t key) {
  repeatKey_ = key;
  SetTimer(kRepeatTimer, kRepeatDelayMs);
}

void eDesktop::StopKeyRepeat() {
  repeatKey_ = 0;
  KillTimer(kRepeatTimer);
}

void eDesktop::HandleInput(eInputEvent& message) {
  const eDispatchScope scope(this);
  switch (message.kind) {
    case eMessage::kKeyboard:
      DispatchKey(message);
      break;
    case eMessage::kMouse:
      if (IsDragRunning()) {
        DispatchDragMouse(message);
      } else if (!DispatchMouse(message)) {
        // A false result gets one second pass, which looks up capture and target afresh; its own
        // result is ignored.
        DispatchMouse(message);
      }
      break;
    case eMessage::kWheel: {
      if (message.dx == 0) break;
      SoftLink<eDialog> receiver;
      for (eDialog* p = GetHover(); p; p = p->GetParent()) {
        if (p->flags2 & kWheelReceiver) {
          receiver.Set(p);
          break;
        }
      }
      if (receiver) receiver->OnWheel(message.dx);
      break;
    }
    default:
      break;
  }
}

// Taking x alone on a screen 800 wide, 0 and 799 are the edge and 5 to 794 is inside. In the
// strips between them neither event is sent, so a pointer trembling near the edge does not
// alternate between the two. An axis away from its edge reports 0.
bool eDesktop::DispatchMouse(eInputEvent& message) {
  tPoint2<int> mouse;
  GetMousePosition(mouse);
  const tPoint2<int> screen = GetScreenSize();
  const bool edgeX = mouse.x < 1 || mouse.x >= screen.x - 1;
  const bool edgeY = mouse.y < 1 || mouse.y >= screen.y - 1;
  if (edgeX || edgeY) {
    eEvent edge;
    edge.id = kEventScreenEdge;
    edge.data = edgeX ? message.dx : 0;
    edge.extra1 = edgeY ? message.dy : 0;
    eEvent::Send(edge);
  } else if (mouse.x >= 5 && mouse.x < screen.x - 5 && mouse.y >= 5 && mouse.y < screen.y - 5) {
    eEvent inside;
    inside.id = kEventScreenInside;
    eEvent::Send(inside);
  }
  SoftLink<eDialog> target(GetMouseCapture());
  if (!target) {
    eDialog* root = GetInputRoot(kRootDesktop);
    if (!root) return true;
    eDialog* found = root->FindDialogAt(root->ToLocal(mouse));
    if (!found) {
      // Tells the receiver that nothing was hit and that it stands in as the input root.
      message.reserved = 1;
      found = root;
    }
    target.Set(found);
  }
  if (message.flags & eMessage::kMotion) SetHover(target.Get());
  // The hover's leave and enter handlers may have destroyed the target.
  eDialog* dialog = target.Get();
  return dialog ? dialog->OnInput(message) : true;
}

void eDesktop::DispatchKey(const eInputEvent& message) {
  const bool press = IsPress(message);
  if (press) {
    if (HandleGlobalKey(message)) return;
    // Started ahead of the handlers, so that one which stops the repeat while handling this press
    // has the last word.
    if ((message.flags & eMessage::kRepeat) == 0) StartKeyRepeat(message.key);
  }
  eDialog* root = GetInputRoot(kRootConsole | kRootDesktop | kRootDialogBox);
  bool consumed = false;
  {
    const eChainScope chain(GetKeyboardFocus());
    for (eDialog* p = GetKeyboardFocus(); p; p = p->GetParent()) {
      if ((p->flags2 & kFocusable) && p->HandleKey(message)) {
        consumed = true;
        break;
      }
      // The root's own bindings are left to MatchKeyBindInSubtree, which begins with them;
      // otherwise they would be tried twice.
      if (p == root) break;
      if (press && p->MatchKeyBind(message)) {
        consumed = true;
        break;
      }
    }
  }
  if (press && !consumed && root) {
    const eDispatchScope scope(root);
    if (!MatchKeyBindInSubtree(*root, message) && message.key == kKeyTab &&
        (message.modifiers & (Device::Input::kCtrl | Device::Input::kAlt)) == 0) {
      MoveFocus((message.modifiers & Device::Input::kShift) != 0);
    }
  }
  // With A held and then B pressed, releasing A changes nothing, because repeatKey_ is already B.
  if ((message.flags & eMessage::kRelease) && message.key == repeatKey_ && repeatKey_ != 0) StopKeyRepeat();
}

bool eDesktop::HandleGlobalKey(const eInputEvent& message) {
  switch (message.key) {
    case kKeyEscape:
      if (!IsDragRunning()) return false;
      CancelRunningDrag();
      return true;
    // Returning true also skips StartKeyRepeat, so no repeat toggles the console over and over
    // while the key is held.
    case kKeyGrave:
      ToggleConsole();
      return true;
    case kKeyX:
      if ((message.modifiers & Device::Input::kAlt) == 0) return false;
      SendNotify(2, nullptr);
      return true;
    case kKeyPrintScreen:
      TakeScreenshot();
      return true;
    default:
      return false;
  }
}

// A disabled child hides its whole subtree from the search, while the root's own enabled flag is
// not looked at.
bool MatchKeyBindInSubtree(eDialog& root, const Device::Input::eInputEvent& message) {
  if (root.MatchKeyBind(message)) return true;
  for (int i = 0; i < root.GetChildCount(); ++i) {
    eDialog* child = root.GetChild(i);
    if (child && (child->flags & eDialog::kEnabled) && MatchKeyBindInSubtree(*child, message)) return true;
  }
  return false;
}

void DispatchDragMouse(Device::Input::eInputEvent& message) {
  if (message.flags & eMessage::kRelease) {
    DropDrag(message);
  } else if (message.flags & eMessage::kMotion) {
    eDialog* root = GetInputRoot(kRootDesktop);
    if (!root) return;
    tPoint2<int> mouse;
    GetMousePosition(mouse);
    eDialog* found = root->FindDialogAt(root->ToLocal(mouse));
    // While a modal dialog is open, a point that hits nothing still targets the root; otherwise
    // null leaves the drag without a target.
    if (!found && !ModalDialogs().Empty()) found = root;
    SetDragTarget(found);
  }
}

void SendInputToDesktop(const Device::Input::eInputEvent& message) {
  eDesktop* desktop = GetDesktop();
  if (!desktop) return;
  const eBusyScope busy;
  Device::Input::eInputEvent copy = message;
  desktop->HandleInput(copy);
}

void ToggleConsole() {
  eDesktop* desktop = GetDesktop();
  if (!desktop) return;
  if (eDialog* console = desktop->FindByPath("console")) console->SetEnabled((console->flags & eDialog::kEnabled) == 0);
}

}  // namespace GUI

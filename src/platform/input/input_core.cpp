#include "platform/input/input_core.h"

#include <array>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>

#include "platform/result_code_names.h"

namespace Platform::Input {
namespace {

const Platform::eResultCode kResults[] = {
    {kErrOtherAppHasPrio, "Input::ERR_OTHERAPPHASPRIO", "another program has the input (the window is not in front)"},
    {kErrNotAcquired, "Input::ERR_NOTACQUIRED", "the device is not acquired"},
    {kErrNotInitialized, "Input::ERR_NOTINITIALIZED", "the device has no data format or cooperative level yet"},
    {kErrInputLost, "Input::ERR_INPUTLOST", "the device lost its acquisition"},
    {kErrAcquired, "Input::ERR_ACQUIRED", "the call is not allowed while the device is acquired"},
    {kErrOldVersion, "Input::ERR_OLDDIRECTINPUTVERSION", "the version asked for is not offered"},
    {kErrDeviceNotReg, "Input::ERR_DEVICENOTREG", "the device is not present"},
};
const Platform::eResultCodeRegistrar registrar(kResults, std::size(kResults));

const char* KindName(eDeviceKind kind) { return kind == eDeviceKind::Mouse ? "mouse" : "keyboard"; }

}  // namespace

struct eInputCore::eShared {
  struct eDeviceState {
    bool created = false;
    bool hasFormat = false;
    eDataFormat format = eDataFormat::Mouse;
    Window::eHandle window = 0;
    uint32_t flags = 0;
    uint32_t bufferSize = 0;
    bool acquired = false;
    uint32_t sequence = 0;
    std::deque<eDeviceObjectData> ring;
    eMouseState mouse;
    std::array<uint8_t, kKeyboardStateSize> keys{};
  };

  explicit eShared(Window::eWindowSystem& w) : windows(w) {}

  Window::eWindowSystem& windows;
  mutable std::mutex lock;
  eDeviceState devices[2];
  bool failCreate[2] = {false, false};
  int loseOnAcquire = 0;
  bool record = false;
  std::vector<std::string> calls;

  eDeviceState& Of(eDeviceKind kind) { return devices[kind == eDeviceKind::Mouse ? 0 : 1]; }

  void Log(eDeviceKind kind, const std::string& call) {
    if (record) calls.push_back(std::string(KindName(kind)) + " " + call);
  }

  // Whether the device may hold acquisition now: a foreground device only
  // while its window has the focus. Asked before the lock is taken, since
  // the window layer has a lock of its own.
  bool InFront(Window::eHandle foreground, const eDeviceState& device) const {
    return (device.flags & kCoopForeground) == 0 || foreground == device.window;
  }

  void Push(eDeviceKind kind, Window::eHandle foreground, uint32_t offset, uint32_t data, uint32_t time) {
    eDeviceState& device = Of(kind);
    if (!device.acquired || !InFront(foreground, device) || device.bufferSize == 0) return;
    while (device.ring.size() >= device.bufferSize) device.ring.pop_front();
    device.ring.push_back({offset, data, time == 0 ? 1u : time, device.sequence++, 0});
  }

  // A device whose window lost the focus loses its acquisition and what it
  // buffered; true when that happened now.
  bool CheckLost(eDeviceState& device, Window::eHandle foreground) {
    if (!device.acquired || InFront(foreground, device)) return false;
    Drop(device);
    return true;
  }

  // Out of acquisition, or out of the focus, the device hears nothing: a key
  // or button let go meanwhile (or whose release the desktop reported after
  // the focus moved) would stay held for good. So it forgets what is held,
  // and a device acquired again starts with nothing down.
  static void Forget(eDeviceState& device) {
    device.keys.fill(0);
    device.mouse = eMouseState{};
  }
  static void Drop(eDeviceState& device) {
    device.acquired = false;
    device.ring.clear();
    Forget(device);
  }
  // Whether an event of the desktop counts for an acquired device. One that
  // arrives after the focus moved (the release of the key that moved it, as
  // often as not) does not, and the device forgets what it held: the next
  // acquisition or read of the buffer finds the loss.
  bool Hears(eDeviceState& device, Window::eHandle foreground) {
    if (!device.acquired) return false;
    if (InFront(foreground, device)) return true;
    Forget(device);
    return false;
  }
};

namespace {

using eDeviceState = eInputCore::eShared::eDeviceState;

class eCoreDevice : public eInputDevice {
 public:
  eCoreDevice(std::shared_ptr<eInputCore::eShared> shared, eDeviceKind kind)
      : shared_(std::move(shared)), kind_(kind) {}

  ~eCoreDevice() override {
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    device = eDeviceState{};
    shared_->Log(kind_, "release");
  }

  eResult SetDataFormat(eDataFormat format) override {
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    shared_->Log(kind_, "format");
    if (device.acquired) return kErrAcquired;
    device.format = format;
    device.hasFormat = true;
    return kOk;
  }

  eResult SetCooperativeLevel(Window::eHandle window, uint32_t flags) override {
    const bool exclusive = (flags & kCoopExclusive) != 0, shared = (flags & kCoopNonExclusive) != 0;
    const bool front = (flags & kCoopForeground) != 0, back = (flags & kCoopBackground) != 0;
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    shared_->Log(kind_, "cooperative " + std::to_string(flags));
    if (exclusive == shared || front == back || window == 0) return kErrInvalidParam;
    if (device.acquired) return kErrAcquired;
    device.window = window;
    device.flags = flags;
    return kOk;
  }

  eResult SetBufferSize(uint32_t events) override {
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    shared_->Log(kind_, "buffer " + std::to_string(events));
    if (device.acquired) return kErrAcquired;
    device.bufferSize = events;
    return kOk;
  }

  eResult Acquire() override {
    const Window::eHandle foreground = shared_->windows.GetForegroundWindow();
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    shared_->Log(kind_, "acquire");
    if (!device.hasFormat) return kErrInvalidParam;
    if (shared_->loseOnAcquire > 0) {
      --shared_->loseOnAcquire;
      return kErrInputLost;
    }
    if (!shared_->InFront(foreground, device)) {
      eInputCore::eShared::Drop(device);
      return kErrOtherAppHasPrio;
    }
    device.acquired = true;
    return kOk;
  }

  eResult Unacquire() override {
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    shared_->Log(kind_, "unacquire");
    eInputCore::eShared::Drop(device);
    return kOk;
  }

  // A focus change is noticed by the next acquisition or read of the buffer,
  // not here: a state read right after a successful buffer read must not
  // fail because the focus moved in between.
  eResult GetDeviceState(uint32_t size, void* state) override {
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    shared_->Log(kind_, "state");
    if (!device.hasFormat || !state) return kErrInvalidParam;
    const uint32_t expected = device.format == eDataFormat::Mouse ? kMouseStateSize : kKeyboardStateSize;
    if (size != expected) return kErrInvalidParam;
    if (!device.acquired) return kErrNotAcquired;
    if (device.format == eDataFormat::Mouse) {
      std::memcpy(state, &device.mouse, size);
      // Motion is relative: what was read is consumed.
      device.mouse.x = device.mouse.y = device.mouse.z = 0;
    } else {
      std::memcpy(state, device.keys.data(), size);
    }
    return kOk;
  }

  eResult GetDeviceData(uint32_t recordSize, eDeviceObjectData* records, uint32_t& count) override {
    const Window::eHandle foreground = shared_->windows.GetForegroundWindow();
    std::lock_guard guard(shared_->lock);
    eDeviceState& device = shared_->Of(kind_);
    shared_->Log(kind_, "data");
    if (recordSize != sizeof(eDeviceObjectData) || (!records && count != 0)) {
      count = 0;
      return kErrInvalidParam;
    }
    if (shared_->CheckLost(device, foreground)) {
      count = 0;
      return kErrInputLost;
    }
    if (!device.acquired) {
      count = 0;
      return kErrNotAcquired;
    }
    uint32_t taken = 0;
    while (taken < count && !device.ring.empty()) {
      records[taken++] = device.ring.front();
      device.ring.pop_front();
    }
    count = taken;
    return kOk;
  }

 private:
  std::shared_ptr<eInputCore::eShared> shared_;
  eDeviceKind kind_;
};

}  // namespace

eInputCore::eInputCore(Window::eWindowSystem& windows) : shared_(std::make_shared<eShared>(windows)) {}

eInputCore::~eInputCore() = default;

eResult eInputCore::CreateDevice(eDeviceKind kind, std::unique_ptr<eInputDevice>& device) {
  std::lock_guard guard(shared_->lock);
  shared_->Log(kind, "create");
  eDeviceState& state = shared_->Of(kind);
  if (shared_->failCreate[kind == eDeviceKind::Mouse ? 0 : 1]) return kErrDeviceNotReg;
  // One object per system device at a time, as the engine uses them.
  if (state.created) return kErrAcquired;
  state = eDeviceState{};
  state.created = true;
  device = std::make_unique<eCoreDevice>(shared_, kind);
  return kOk;
}

void eInputCore::eFeeder::Key(uint8_t scanCode, bool down, uint32_t time) const {
  if (scanCode == 0) return;
  const Window::eHandle foreground = shared_->windows.GetForegroundWindow();
  std::lock_guard guard(shared_->lock);
  eDeviceState& keyboard = shared_->Of(eDeviceKind::Keyboard);
  if (!shared_->Hears(keyboard, foreground)) return;
  keyboard.keys[scanCode] = down ? 0x80 : 0;
  shared_->Push(eDeviceKind::Keyboard, foreground, scanCode, down ? 0x80 : 0, time);
}

void eInputCore::eFeeder::Motion(int dx, int dy, uint32_t time) const {
  const Window::eHandle foreground = shared_->windows.GetForegroundWindow();
  std::lock_guard guard(shared_->lock);
  eDeviceState& mouse = shared_->Of(eDeviceKind::Mouse);
  if (!shared_->Hears(mouse, foreground)) return;
  mouse.mouse.x += dx;
  mouse.mouse.y += dy;
  if (dx != 0) shared_->Push(eDeviceKind::Mouse, foreground, kMouseX, static_cast<uint32_t>(dx), time);
  if (dy != 0) shared_->Push(eDeviceKind::Mouse, foreground, kMouseY, static_cast<uint32_t>(dy), time);
}

void eInputCore::eFeeder::Wheel(int delta, uint32_t time) const {
  const Window::eHandle foreground = shared_->windows.GetForegroundWindow();
  std::lock_guard guard(shared_->lock);
  eDeviceState& mouse = shared_->Of(eDeviceKind::Mouse);
  if (!shared_->Hears(mouse, foreground) || delta == 0) return;
  mouse.mouse.z += delta;
  shared_->Push(eDeviceKind::Mouse, foreground, kMouseWheel, static_cast<uint32_t>(delta), time);
}

void eInputCore::eFeeder::Button(int button, bool down, uint32_t time) const {
  if (button < 0 || button >= kMouseButtons) return;
  const Window::eHandle foreground = shared_->windows.GetForegroundWindow();
  std::lock_guard guard(shared_->lock);
  eDeviceState& mouse = shared_->Of(eDeviceKind::Mouse);
  if (!shared_->Hears(mouse, foreground)) return;
  if (button < 4) mouse.mouse.buttons[button] = down ? 0x80 : 0;
  shared_->Push(eDeviceKind::Mouse, foreground, kMouseButton0 + static_cast<uint32_t>(button), down ? 0x80 : 0, time);
}

void eInputCore::FailCreate(eDeviceKind kind, bool fail) {
  std::lock_guard guard(shared_->lock);
  shared_->failCreate[kind == eDeviceKind::Mouse ? 0 : 1] = fail;
}

void eInputCore::LoseInputOnAcquire(int times) {
  std::lock_guard guard(shared_->lock);
  shared_->loseOnAcquire = times;
}

void eInputCore::Record(bool on) {
  std::lock_guard guard(shared_->lock);
  shared_->record = on;
}

std::vector<std::string> eInputCore::Calls() const {
  std::lock_guard guard(shared_->lock);
  return shared_->calls;
}

void eInputCore::ClearCalls() {
  std::lock_guard guard(shared_->lock);
  shared_->calls.clear();
}

}  // namespace Platform::Input

// The input layer: the system keyboard and mouse as the engine's input
// devices were written to read them, as one interface with two back ends (the
// desktop's events through the window layer's SDL2 back end, and a virtual
// one for tests and headless runs into which events are injected with chosen
// time stamps), chosen once at start-up by the devices area.
//
// What the engine calls:
// - one input object (CreateInput, version 0x0800), which creates the two
//   system devices;
// - per device: the data format (mouse or keyboard), the cooperative level
//   (a window and foreground/background, exclusive/non-exclusive flags), the
//   size of the event buffer, Acquire and Unacquire, the immediate state
//   (16 bytes for the mouse: x, y and wheel motion since the last read and
//   four button bytes; 256 bytes for the keyboard, one per scan code, bit 7
//   set while held) and the buffered events (20-byte records).
//
// Buffered events: a key's record has the offset of its scan code (the
// set-1 codes of a PC keyboard, extended keys with bit 7: right Ctrl 0x9D,
// right Alt 0xB8, keypad Enter 0x9C, Delete 0xD3 ...) and data 0x80 when it
// goes down, 0 when it comes up. A mouse record has offset 0 (x), 4 (y) or
// 8 (wheel) with the relative motion as a signed value in data (the wheel in
// multiples of 120, positive away from the user), or 12 to 19 for buttons
// 0 to 7 with data 0x80 or 0. Each record carries a time stamp in
// milliseconds, never 0, and a sequence number growing by one per event of
// the device. A device buffers only while it is acquired; when more events
// wait than the buffer holds, the oldest are dropped without a word.
//
// Acquisition of a foreground device succeeds only while its window has the
// focus (otherwise kErrOtherAppHasPrio); when the focus leaves, the device
// loses acquisition: its next buffer read answers kErrInputLost, its buffered
// events dropped. The immediate state stays readable until then.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window/window_messages.h"

namespace Platform::Input {

// Result codes, with the numeric values the engine's checks know.
using eResult = int32_t;
inline constexpr eResult kOk = 0;
inline constexpr eResult kErrOtherAppHasPrio = static_cast<eResult>(0x80070005);
inline constexpr eResult kErrNotAcquired = static_cast<eResult>(0x8007000C);
inline constexpr eResult kErrNotInitialized = static_cast<eResult>(0x80070015);
inline constexpr eResult kErrInputLost = static_cast<eResult>(0x8007001E);
inline constexpr eResult kErrInvalidParam = static_cast<eResult>(0x80070057);
inline constexpr eResult kErrAcquired = static_cast<eResult>(0x800700AA);
inline constexpr eResult kErrOldVersion = static_cast<eResult>(0x8007047E);
inline constexpr eResult kErrDeviceNotReg = static_cast<eResult>(0x80040154);

inline constexpr bool Failed(eResult result) { return result < 0; }

inline constexpr uint32_t kVersion = 0x0800;

// Cooperative flags.
inline constexpr uint32_t kCoopExclusive = 1;
inline constexpr uint32_t kCoopNonExclusive = 2;
inline constexpr uint32_t kCoopForeground = 4;
inline constexpr uint32_t kCoopBackground = 8;

enum class eDeviceKind { Mouse, Keyboard };
enum class eDataFormat { Mouse, Keyboard };

// Mouse record offsets.
inline constexpr uint32_t kMouseX = 0;
inline constexpr uint32_t kMouseY = 4;
inline constexpr uint32_t kMouseWheel = 8;
inline constexpr uint32_t kMouseButton0 = 12;  // buttons 0-7 at 12-19
inline constexpr int kMouseButtons = 8;
inline constexpr int kWheelDelta = 120;

// Sizes of the immediate states.
inline constexpr uint32_t kMouseStateSize = 16;
inline constexpr uint32_t kKeyboardStateSize = 256;

struct eMouseState {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint8_t buttons[4] = {};
};
static_assert(sizeof(eMouseState) == kMouseStateSize);

// One buffered event.
struct eDeviceObjectData {
  uint32_t offset = 0;
  uint32_t data = 0;
  uint32_t timeStamp = 0;  // milliseconds
  uint32_t sequence = 0;
  uint32_t appData = 0;
};
static_assert(sizeof(eDeviceObjectData) == 20);

class eInputDevice {
 public:
  virtual ~eInputDevice() = default;

  [[nodiscard]] virtual eResult SetDataFormat(eDataFormat format) = 0;
  [[nodiscard]] virtual eResult SetCooperativeLevel(Window::eHandle window, uint32_t flags) = 0;
  // The event buffer's size in events (0, the start, buffers nothing).
  [[nodiscard]] virtual eResult SetBufferSize(uint32_t events) = 0;
  [[nodiscard]] virtual eResult Acquire() = 0;
  virtual eResult Unacquire() = 0;
  // `size` must be the format's state size.
  [[nodiscard]] virtual eResult GetDeviceState(uint32_t size, void* state) = 0;
  // Takes up to `count` events (records of `recordSize` bytes, 20) from the
  // buffer, oldest first; `count` becomes how many were taken.
  [[nodiscard]] virtual eResult GetDeviceData(uint32_t recordSize, eDeviceObjectData* records, uint32_t& count) = 0;
};

class eInput {
 public:
  virtual ~eInput() = default;
  [[nodiscard]] virtual eResult CreateDevice(eDeviceKind kind, std::unique_ptr<eInputDevice>& device) = 0;
};

}  // namespace Platform::Input

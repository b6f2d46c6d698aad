/*
 * Checks the shared device machinery through the virtual back end, with no display. The fixture
 * owns a virtual window system, an input object on top of it and one focused window; tests open
 * devices against that window, inject events with chosen times and compare the buffered records
 * and immediate states. Focus is moved between the window and another program to exercise loss and
 * recovery of acquisition. The last test stands apart and checks the table from USB usages to scan
 * codes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/input/scan_codes.h"
#include "platform/input/virtual_input.h"
#include "platform/window/virtual_window_system.h"

namespace SystemInputTests {

namespace {

using namespace Platform::Input;
using Platform::Window::eHandle;

intptr_t Procedure(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Lets the context-free window procedure reach the fixture's window system. SetUp points it there
// before the class is registered, and TearDown clears it after the window is gone.
Platform::Window::eWindowSystem* g_windows = nullptr;
intptr_t Procedure(eHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return g_windows->DefWindowProc(window, message, wParam, lParam);
}

class Input : public testing::Test {
 protected:
  void SetUp() override {
    g_windows = &windows_;
    ASSERT_TRUE(windows_.RegisterClass({"INPUT_TEST", 0, &Procedure}));
    window_ = windows_.CreateWindow("INPUT_TEST", "input", 0, 0, 0, 100, 100);
    windows_.FocusWindow(window_);
  }
  // Devices go before the window they are bound to, and the window before the global its procedure
  // reads.
  void TearDown() override {
    keyboard_.reset();
    mouse_.reset();
    windows_.DestroyWindow(window_);
    g_windows = nullptr;
  }

  // A device set up as the engine sets it up, acquired.
  std::unique_ptr<eInputDevice> Open(eDeviceKind kind, uint32_t buffer) {
    // The checks are EXPECT, not ASSERT, because a fatal assertion cannot be used in a function
    // that returns a value.
    std::unique_ptr<eInputDevice> device;
    EXPECT_EQ(input_.CreateDevice(kind, device), kOk);
    EXPECT_EQ(device->SetDataFormat(kind == eDeviceKind::Mouse ? eDataFormat::Mouse : eDataFormat::Keyboard), kOk);
    EXPECT_EQ(device->SetCooperativeLevel(window_, kCoopNonExclusive | kCoopForeground), kOk);
    // The size has to be set before Acquire: an acquired device refuses it with kErrAcquired.
    EXPECT_EQ(device->SetBufferSize(buffer), kOk);
    EXPECT_EQ(device->Acquire(), kOk);
    return device;
  }

  // Takes up to `most` records out of the buffer, so a second call sees only what came later. The
  // vector is cut to the count the device hands back.
  static std::vector<eDeviceObjectData> Read(eInputDevice& device, uint32_t most = 64) {
    std::vector<eDeviceObjectData> records(most);
    uint32_t count = most;
    EXPECT_EQ(device.GetDeviceData(sizeof(eDeviceObjectData), records.data(), count), kOk);
    records.resize(count);
    return records;
  }

  // Declared before input_, which is built on it and must be destroyed first.
  Platform::Window::eVirtualWindowSystem windows_;
  eVirtualInput input_{windows_};
  eHandle window_ = 0;
  std::unique_ptr<eInputDevice> mouse_, keyboard_;
};

TEST_F(Input, KeysAreBufferedWithStampsAndSequenceAndTheStateFollowsThem) {
  keyboard_ = Open(eDeviceKind::Keyboard, 512);
  // Time 0 is injected on purpose: the feeder turns it into 1.
  input_.InjectKey(0x1D, true, 0);
  input_.InjectKey(0x1E, true, 20);
  input_.InjectKey(0x1E, false, 30);
  const auto records = Read(*keyboard_);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].offset, 0x1Du);
  EXPECT_EQ(records[0].data, 0x80u);
  EXPECT_EQ(records[0].timeStamp, 1u) << "0 is never a real event's time";
  EXPECT_EQ(records[2].data, 0u);
  // The sequence grows by one per event, so the third record is two past the first. Its starting
  // value is left open.
  EXPECT_EQ(records[2].sequence, records[0].sequence + 2);

  uint8_t keys[256];
  EXPECT_EQ(keyboard_->GetDeviceState(sizeof(keys), keys), kOk);
  EXPECT_EQ(keys[0x1D], 0x80);
  EXPECT_EQ(keys[0x1E], 0);
  // The size is checked against the data format, and 16 would be right only for a mouse.
  EXPECT_EQ(keyboard_->GetDeviceState(16, keys), kErrInvalidParam) << "the keyboard's state is 256 bytes";
}

TEST_F(Input, AFullBufferDropsTheOldestEvents) {
  keyboard_ = Open(eDeviceKind::Keyboard, 4);
  // Six presses, scan codes 2 to 7, go into a buffer of four. Codes 2 and 3 are pushed out,
  // leaving 4, 5, 6 and 7 in order.
  for (uint8_t scan = 2; scan < 8; ++scan) input_.InjectKey(scan, true, scan);
  const auto records = Read(*keyboard_);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records.front().offset, 4u);
  EXPECT_EQ(records.back().offset, 7u);
}

TEST_F(Input, TheMouseReportsMotionWheelAndButtons) {
  mouse_ = Open(eDeviceKind::Mouse, 512);
  // One motion with both axes moved makes two records, x and then y, so four injections give five
  // records.
  input_.InjectMotion(5, -3, 10);
  input_.InjectWheel(120, 11);
  input_.InjectButton(1, true, 12);
  input_.InjectButton(7, true, 13);
  const auto records = Read(*mouse_);
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].offset, kMouseX);
  EXPECT_EQ(static_cast<int32_t>(records[1].data), -3);
  EXPECT_EQ(records[2].offset, kMouseWheel);
  EXPECT_EQ(records[3].offset, kMouseButton0 + 1);
  // Button 7 is buffered at offset 19, though the immediate state has bytes for buttons 0 to 3
  // only.
  EXPECT_EQ(records[4].offset, kMouseButton0 + 7);

  eMouseState state;
  EXPECT_EQ(mouse_->GetDeviceState(sizeof(state), &state), kOk);
  EXPECT_EQ(state.x, 5);
  EXPECT_EQ(state.z, 120);
  EXPECT_EQ(state.buttons[1], 0x80);
  // The first read took the motion and reset it, so the same call now finds none.
  EXPECT_EQ(mouse_->GetDeviceState(sizeof(state), &state), kOk);
  EXPECT_EQ(state.x, 0) << "motion is relative to the last read";
}

TEST_F(Input, AcquisitionFollowsTheFocus) {
  keyboard_ = Open(eDeviceKind::Keyboard, 512);
  input_.InjectKey(0x1E, true, 10);
  windows_.FocusOtherProgram();
  input_.InjectKey(0x1F, true, 20);
  // No room and no records are needed, since only the result codes matter here. The loss is
  // reported once as kErrInputLost; after that the device is simply not acquired until Acquire
  // succeeds.
  uint32_t count = 0;
  EXPECT_EQ(keyboard_->GetDeviceData(sizeof(eDeviceObjectData), nullptr, count), kErrInputLost);
  EXPECT_EQ(keyboard_->GetDeviceData(sizeof(eDeviceObjectData), nullptr, count), kErrNotAcquired);
  EXPECT_EQ(keyboard_->Acquire(), kErrOtherAppHasPrio);

  windows_.FocusWindow(window_);
  EXPECT_EQ(keyboard_->Acquire(), kOk);
  EXPECT_TRUE(Read(*keyboard_).empty()) << "what was buffered before the loss is gone";
  EXPECT_EQ(keyboard_->SetBufferSize(8), kErrAcquired);
}

TEST_F(Input, WhatIsHeldIsForgottenWhenTheFocusOrTheAcquisitionIsLost) {
  keyboard_ = Open(eDeviceKind::Keyboard, 512);
  mouse_ = Open(eDeviceKind::Mouse, 512);
  input_.InjectKey(0x38, true, 10);  // Alt, on the way to another program
  input_.InjectButton(0, true, 11);
  windows_.FocusOtherProgram();
  // Let go while another program has the focus: never heard.
  input_.InjectKey(0x38, false, 20);
  // These releases do not reach the devices, so the cleared key and button below must come from
  // the focus loss itself and not from an up event.
  input_.InjectButton(0, false, 21);
  windows_.FocusWindow(window_);
  uint8_t keys[256];
  // No Acquire is made after the focus returns: the state is still readable, as no device call in
  // between noticed the loss.
  ASSERT_EQ(keyboard_->GetDeviceState(sizeof(keys), keys), kOk);
  EXPECT_EQ(keys[0x38], 0);
  eMouseState state;
  ASSERT_EQ(mouse_->GetDeviceState(sizeof(state), &state), kOk);
  EXPECT_EQ(state.buttons[0], 0);

  // Nothing heard while away, but the acquisition given up: the device
  // acquired again starts with nothing held as well.
  input_.InjectKey(0x1D, true, 30);
  // Here the device is given up while the focus is away, so the held Ctrl has to be gone after
  // Unacquire and a fresh Acquire.
  windows_.FocusOtherProgram();
  EXPECT_EQ(keyboard_->Unacquire(), kOk);
  windows_.FocusWindow(window_);
  EXPECT_EQ(keyboard_->Acquire(), kOk);
  ASSERT_EQ(keyboard_->GetDeviceState(sizeof(keys), keys), kOk);
  EXPECT_EQ(keys[0x1D], 0);
}

TEST_F(Input, KeyboardUsagesBecomeScanCodes) {
  // Covers plain keys, extended keys with bit 7 and values with no key. 300 lies beyond a byte:
  // cut to eight bits it would be 0x2C, the space bar, so the range must be checked before any
  // narrowing.
  const std::pair<int, uint8_t> cases[] = {
      {0x04, 0x1E}, {0x16, 0x1F}, {0x29, 0x01}, {0x44, 0x57}, {0x58, 0x9C}, {0x4C, 0xD3},
      {0xE4, 0x9D}, {0xE6, 0xB8}, {0x65, 0xDD}, {0x00, 0},    {0xFF, 0},    {300, 0},
  };
  for (const auto& [usage, scan] : cases) EXPECT_EQ(ScanCodeOfUsage(usage), scan) << usage;
}

}  // namespace

}  // namespace SystemInputTests

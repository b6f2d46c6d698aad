// A voice: one slot of the manager's voice array, a buffer that plays a
// folder entry, with its handle (the slot index in the low 16 bits, the
// manager's allocation sequence in the high 16 bits, so that a handle kept
// after its slot was reused finds nothing) and its state. The free slots wait
// in a ring, first in first out.
#pragma once

#include <cstdint>
#include <vector>

#include "device/sound/sound_buffer.h"
#include "device/sound/sound_folder.h"

namespace Device::Sound {

class eVoice : public eBuffer {
 public:
  // State bits.
  static constexpr uint8_t kPlayRequested = 0x01;
  static constexpr uint8_t kLoop = 0x02;
  static constexpr uint8_t kWaiting = 0x04;
  static constexpr uint8_t kPausedByManager = 0x08;
  static constexpr uint8_t kAllocated = 0x10;

  eVoice() { Reset(); }

  // The empty voice: level 1, minimum distance 1, no handle or sound, handle
  // -1, requested volume 0, no state.
  void Reset();
  // Stores the requested volume; a 3D voice is shaded by the scene's
  // audibility at its position between its folder's distances.
  void SetVolume(float volume);
  void RefreshVolume() { SetVolume(requestedVolume_); }
  // Stops it; requested volume 0; play, loop and waiting cleared.
  void Halt();
  // Halt, handle -1, the sound dropped.
  void Clear();

  eEntry* entry = nullptr;
  int32_t handle = -1;
  uint8_t state = 0;

  float RequestedVolume() const { return requestedVolume_; }

 private:
  float requestedVolume_ = 0.0f;
};

// A first-in-first-out ring of free voice indexes that doubles when full,
// keeping its order.
class eFreeSlotRing {
 public:
  eFreeSlotRing() : slots_(8) {}
  void Push(int32_t index);
  // The oldest index; the ring must not be empty.
  int32_t Pop();
  // Empty, capacity and storage kept.
  void Clear();
  bool IsEmpty() const { return count_ == 0; }
  int32_t Count() const { return count_; }
  int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }
  // The indexes from the oldest on.
  std::vector<int32_t> InOrder() const;

 private:
  std::vector<int32_t> slots_;
  int32_t head_ = 0;
  int32_t tail_ = -1;
  int32_t count_ = 0;
};

}  // namespace Device::Sound

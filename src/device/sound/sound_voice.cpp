/*
 * Sets voice levels and lends out voice slots under handles that go stale once the slot is
 * released. AllocateVoice takes the longest-free index from the ring, or grows the array when the
 * ring is empty; ReleaseVoice gives the index back and wipes the handle. Growing the array can
 * move the voices, so a caller keeps the handle, not an eVoice pointer, across an allocation.
 */
#include "device/sound/sound_voice.h"

#include <algorithm>

#include "device/services.h"
#include "device/sound/sound_manager.h"

namespace Device::Sound {

void eVoice::Reset() {
  ResetBuffer();
  entry = nullptr;
  handle = -1;
  requestedVolume_ = 0.0f;
  state = 0;
}

// Keeps the unshaded volume, so that a refresh starts from it and not from an already shaded
// level: 0.8 at audibility 0.5 gives level 0.4, and 0.4 again on the next refresh.
void eVoice::SetVolume(float volume) {
  requestedVolume_ = volume;
  if (!IsTwoD() && entry && entry->folder) {
    const eChannel& channel = entry->folder->channel;
    volume *= Services::Scene().audibility(GetStoredPosition(), channel.minDistance, channel.maxDistance);
  }
  SetLevel(volume);
}

void eVoice::Halt() {
  Stop();
  requestedVolume_ = 0.0f;
  state &= static_cast<uint8_t>(~(kPlayRequested | kLoop | kWaiting));
}

void eVoice::Clear() {
  Halt();
  handle = -1;
  ReleaseData();
}

void eFreeSlotRing::Push(int32_t index) {
  // A full ring is unrolled oldest first: with capacity 8 and head_ 3, slots 3 to 7 and then 0 to
  // 2 become 0 to 7, and the new index lands in slot 8.
  if (count_ == Capacity()) {
    std::vector<int32_t> grown(slots_.size() * 2);
    for (int32_t i = 0; i < count_; ++i)
      grown[static_cast<size_t>(i)] = slots_[static_cast<size_t>((head_ + i) % Capacity())];
    slots_.swap(grown);
    head_ = 0;
    tail_ = count_ - 1;
  }
  tail_ = (tail_ + 1) % Capacity();
  slots_[static_cast<size_t>(tail_)] = index;
  ++count_;
}

int32_t eFreeSlotRing::Pop() {
  const int32_t index = slots_[static_cast<size_t>(head_)];
  head_ = (head_ + 1) % Capacity();
  --count_;
  return index;
}

void eFreeSlotRing::Clear() {
  head_ = 0;
  tail_ = -1;
  count_ = 0;
}

std::vector<int32_t> eFreeSlotRing::InOrder() const {
  std::vector<int32_t> order;
  for (int32_t i = 0; i < count_; ++i) order.push_back(slots_[static_cast<size_t>((head_ + i) % Capacity())]);
  return order;
}

int32_t eManager::AllocateVoice() {
  int32_t index = 0;
  if (!freeSlots_.IsEmpty()) {
    index = freeSlots_.Pop();
  } else {
    voices_.emplace_back();
    index = static_cast<int32_t>(voices_.size() - 1);
  }
  eVoice& voice = voices_[static_cast<size_t>(index)];
  // Slot 3 with sequence 2 gives 0x00020003; the sequence wraps to 0 after 65535.
  voice.handle = static_cast<int32_t>(static_cast<uint32_t>(index) | (static_cast<uint32_t>(sequence_) << 16));
  ++sequence_;
  voice.state |= eVoice::kAllocated;
  return voice.handle;
}

void eManager::ReleaseVoice(eVoice& voice) {
  if (!(voice.state & eVoice::kAllocated)) return;
  // These two steps read the handle, which Clear sets to -1, so they come first.
  RemoveSignal(voice);
  freeSlots_.Push(voice.handle & 0xFFFF);
  voice.state &= static_cast<uint8_t>(~eVoice::kAllocated);
  voice.Clear();
}

eVoice* eManager::FindVoice(int32_t handle) {
  if (handle == -1) return nullptr;
  const size_t index = static_cast<size_t>(handle & 0xFFFF);
  if (index >= voices_.size()) return nullptr;
  eVoice& voice = voices_[index];
  return voice.handle == handle ? &voice : nullptr;
}

void eManager::StopVoice(int32_t handle) {
  if (eVoice* voice = FindVoice(handle)) ReleaseVoice(*voice);
}

void eManager::RemoveSignal(eVoice& voice) {
  const auto found = std::find_if(signals_.begin(), signals_.end(),
                                  [&voice](const eSignal& signal) { return signal.voice == voice.handle; });
  if (found != signals_.end()) signals_.erase(found);
}

}  // namespace Device::Sound

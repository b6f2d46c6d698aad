/*
 * Plays the samples of a WAV stream as signed 16-bit frames. OpenWavDecoder has the headers parsed
 * first and makes a decoder just for a layout that was accepted, so Read may divide by the block
 * size. Read and Seek share one frame position, from which Read works out absolute offsets in the
 * stream.
 */
#include <vector>

#include "platform/little_endian.h"
#include "platform/sound/stream_decoder.h"
#include "platform/sound/wav_file.h"

namespace Platform::Sound {
namespace {

class eWavDecoder final : public eDecoder {
 public:
  eWavDecoder(std::unique_ptr<eStreamFile> file, const eWavLayout& layout) : file_(std::move(file)), layout_(layout) {}

  int32_t Rate() const override { return layout_.rate; }
  int32_t Channels() const override { return layout_.channels; }
  uint32_t Frames() const override { return layout_.Frames(); }

  uint32_t Read(int16_t* frames, uint32_t count) override {
    const uint32_t left = layout_.Frames() - frame_;
    if (count > left) count = left;
    if (count == 0) return 0;
    bytes_.resize(static_cast<size_t>(count) * layout_.blockSize);
    const size_t got = file_->ReadAt(layout_.dataOffset + static_cast<uint64_t>(frame_) * layout_.blockSize,
                                     bytes_.data(), bytes_.size());
    // A read that ends inside a frame counts its whole frames: 10 bytes of 4-byte blocks give 2.
    // The position moves by 2, so the next call fetches the cut frame from its start.
    const uint32_t whole = static_cast<uint32_t>(got / layout_.blockSize);
    const size_t values = static_cast<size_t>(whole) * layout_.channels;
    for (size_t i = 0; i < values; ++i) {
      // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
      // 32512.
      frames[i] = layout_.bits == 8 ? static_cast<int16_t>((bytes_[i] - 128) << 8)
                                    : static_cast<int16_t>(LoadLe16(&bytes_[i * 2]));
    }
    frame_ += whole;
    return whole;
  }

  bool Seek(uint32_t frame) override {
    // The end itself is a valid position; Read gives 0 there.
    if (frame > layout_.Frames()) return false;
    frame_ = frame;
    return true;
  }

 private:
  std::unique_ptr<eStreamFile> file_;
  eWavLayout layout_;
  uint32_t frame_ = 0;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<eDecoder> OpenWavDecoder(std::unique_ptr<eStreamFile> file, std::string& error) {
  eStreamFile* raw = file.get();
  const eReadAt read = [raw](uint64_t offset, void* buffer, size_t bytes) {
    return raw->ReadAt(offset, buffer, bytes);
  };
  eWavLayout layout;
  // The reader borrows the stream, so the move into the decoder has to wait until parsing is over.
  if (!ReadWavLayout(read, raw->Size(), layout, error)) return nullptr;
  return std::make_unique<eWavDecoder>(std::move(file), layout);
}

}  // namespace Platform::Sound

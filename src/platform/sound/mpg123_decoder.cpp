// The ".mp3" decoder over mpg123, which reads the file through the stream's
// file (and so through the file callbacks).
#include <mpg123.h>

#include <cstdint>
#include <mutex>

#include "platform/sound/stream_decoder.h"

namespace Platform::Sound {
namespace {

// Feeds mpg123 from a file it owns. Open must succeed before Read or Seek is called, since they
// use the handle and channel count it sets.
class eMpg123Decoder final : public eDecoder {
 public:
  explicit eMpg123Decoder(std::unique_ptr<eStreamFile> file) : file_(std::move(file)) {}
  ~eMpg123Decoder() override {
    if (handle_) {
      mpg123_close(handle_);
      mpg123_delete(handle_);
    }
  }

  // On failure the handle may already exist; it is left for the destructor to release.
  [[nodiscard]] bool Open(std::string& error) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int result = MPG123_OK;
    handle_ = mpg123_new(nullptr, &result);
    if (!handle_) {
      error = std::string("mpg123: ") + mpg123_plain_strerror(result);
      return false;
    }
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears mpg123's own list of output formats, then allows 16-bit mono and stereo at each rate
    // it supports, because Read delivers int16_t values only.
    mpg123_format_none(handle_);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      mpg123_format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // The callbacks get this object as their handle, so it must stay at one address while the
    // handle is open. No cleanup callback is given, as file_ is owned here.
    if (mpg123_replace_reader_handle(handle_, &ReadCallback, &SeekCallback, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle_, this) != MPG123_OK) {
      error = std::string("mpg123: ") + mpg123_strerror(handle_);
      return false;
    }
    long rate = 0;
    int encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels_, &encoding) != MPG123_OK || rate <= 0) {
      error = "not an MPEG audio file";
      return false;
    }
    rate_ = static_cast<int32_t>(rate);
    // Narrows the output to the format just found, so that a later change in the file cannot make
    // rate_ and channels_ untrue.
    mpg123_format_none(handle_);
    mpg123_format(handle_, rate, channels_, MPG123_ENC_SIGNED_16);
    // The length is exact only once every MPEG frame has been looked at;
    // the file is in memory, so that costs little, and positions past the
    // end can then be refused as a ".wav" stream's are.
    if (mpg123_scan(handle_) == MPG123_OK) {
      const off_t length = mpg123_length(handle_);
      // A length that is unknown or does not fit 32 bits leaves frames_ at 0, which also turns off
      // the range check in Seek.
      if (length > 0 && length <= static_cast<off_t>(UINT32_MAX)) frames_ = static_cast<uint32_t>(length);
    }
    return true;
  }

  int32_t Rate() const override { return rate_; }
  int32_t Channels() const override { return channels_; }
  uint32_t Frames() const override { return frames_; }

  uint32_t Read(int16_t* frames, uint32_t count) override {
    // A frame holds one value per channel, 4 bytes in stereo: asking for 1024 frames asks for 4096
    // bytes, and 2048 bytes decoded are returned as 512 frames.
    const size_t frameBytes = sizeof(int16_t) * static_cast<size_t>(channels_);
    size_t done = 0;
    int result = mpg123_read(handle_, reinterpret_cast<unsigned char*>(frames), count * frameBytes, &done);
    // mpg123 can announce the format before it delivers any data. Without the second read that
    // notice would look like the end of the stream.
    if (result == MPG123_NEW_FORMAT && done == 0) {
      result = mpg123_read(handle_, reinterpret_cast<unsigned char*>(frames), count * frameBytes, &done);
    }
    // The end of the file can arrive together with the last frames, so MPG123_DONE still returns
    // what was decoded.
    if (result != MPG123_OK && result != MPG123_DONE && result != MPG123_NEW_FORMAT) return 0;
    return static_cast<uint32_t>(done / frameBytes);
  }

  bool Seek(uint32_t frame) override {
    // A seek to exactly frames_, the end, is allowed.
    if (frames_ > 0 && frame > frames_) return false;
    return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) >= 0;
  }

 private:
  static ssize_t ReadCallback(void* self, void* buffer, size_t bytes) {
    auto* decoder = static_cast<eMpg123Decoder*>(self);
    const size_t got = decoder->file_->ReadAt(decoder->position_, buffer, bytes);
    decoder->position_ += got;
    return static_cast<ssize_t>(got);
  }
  // In a file of 1000 bytes, SEEK_END with -128 moves to 872. A target outside the file returns -1
  // and keeps the old position.
  static off_t SeekCallback(void* self, off_t offset, int whence) {
    auto* decoder = static_cast<eMpg123Decoder*>(self);
    const int64_t size = static_cast<int64_t>(decoder->file_->Size());
    int64_t target = offset;
    if (whence == SEEK_CUR) target += static_cast<int64_t>(decoder->position_);
    if (whence == SEEK_END) target += size;
    if (target < 0 || target > size) return -1;
    decoder->position_ = static_cast<uint64_t>(target);
    return static_cast<off_t>(target);
  }

  std::unique_ptr<eStreamFile> file_;
  mpg123_handle* handle_ = nullptr;
  // Byte offset of the next read in the file, moved only by the two callbacks; it is not a playing
  // position.
  uint64_t position_ = 0;
  int32_t rate_ = 0;
  int channels_ = 0;
  uint32_t frames_ = 0;  // 0: not known
};

}  // namespace

std::unique_ptr<eDecoder> OpenMp3Decoder(std::unique_ptr<eStreamFile> file, std::string& error) {
  auto decoder = std::make_unique<eMpg123Decoder>(std::move(file));
  // Returning null destroys the decoder and the file it took over, so the caller does not get the
  // file back.
  if (!decoder->Open(error)) return nullptr;
  return decoder;
}

}  // namespace Platform::Sound

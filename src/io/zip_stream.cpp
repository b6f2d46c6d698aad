#include "io/zip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/crc32.h"
#include "core/error.h"
#include "core/format.h"

namespace IO {

struct eZipStream::eReadState {
  ~eReadState() {
    if (inflating) inflateEnd(&inflater);
  }

  z_stream inflater{};
  bool inflating = false;  // inflater set up (deflated members)
  int64_t dataOffset = 0;  // archive offset of the member's data
  uint32_t consumed = 0;   // compressed bytes taken from the archive
  uint32_t decoded = 0;    // member bytes produced
  uint32_t crc = 0;
  std::vector<uint8_t> input;  // compressed bytes not yet inflated
};

namespace {

constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint32_t kInputSize = 0x4000;

}  // namespace

eZipStream::eZipStream(const eZipMember& member, uint16_t mode)
    : member_(member), archive_(member.archive), read_(std::make_unique<eReadState>()) {
  flags_ = static_cast<uint16_t>(ModeRead | (mode & Strict));
  // A member longer than a stream can address was refused when it was mounted.
  const auto size = static_cast<int32_t>(std::min<uint32_t>(member_.size, INT32_MAX));
  Allocate(std::min(size, WindowSize), size);
  if (!OpenMember()) {
    dataEnd_ = 0;
    return;
  }
  if (!held_) Fill(0);
}

eZipStream::~eZipStream() {
  if (held_) {
    // The base class would free the buffer: the thread keeps it instead.
    GiveBack(std::unique_ptr<uint8_t[]>(buffer_));
    buffer_ = nullptr;
  }
}

int32_t eZipStream::GetDecoded() const { return static_cast<int32_t>(read_->decoded); }

int64_t eZipStream::GetDataOffset() const { return failed_ ? -1 : read_->dataOffset; }

bool eZipStream::OpenMember() {
  eReadState& read = *read_;
  if (!archive_.Get()) {
    Fail("it has no archive");
    return false;
  }
  // An intact member the reader cannot decode is not damage: the message
  // says what it is instead.
  if (member_.flags & 0x1) {
    Unsupported("it is enciphered with a zip password; members must be stored or deflated without one");
    return false;
  }
  if (member_.method != kStored && member_.method != kDeflated) {
    Unsupported("its compression method is " + std::to_string(member_.method) +
                "; members must be stored (0) or deflated (8)");
    return false;
  }
  if (member_.method == kStored && member_.compressedSize != member_.size) {
    Fail("its stored and original sizes differ");
    return false;
  }
  read.dataOffset = member_.dataOffset >= 0 ? member_.dataOffset : archive_->FindData(member_);
  if (read.dataOffset < 0) {
    Fail("its local header is damaged");
    return false;
  }
  if (!StartDecoder(read)) return false;
  // A member that does not fit one window is checked whole first, so that
  // no window of a damaged member is ever handed out.
  if (member_.size > static_cast<uint32_t>(bufferSize_)) {
    if (member_.size <= WholeLimit) {
      DecodeWhole();
    } else {
      Verify();
    }
  }
  return !failed_;
}

bool eZipStream::StartDecoder(eReadState& read) {
  if (member_.method != kDeflated) return true;
  if (inflateInit2(&read.inflater, -MAX_WBITS) != Z_OK) {
    Fail("its decoder could not be set up");
    return false;
  }
  read.inflating = true;
  read.input.resize(std::min(member_.compressedSize, kInputSize));
  return true;
}

void eZipStream::Verify() {
  eReadState check;
  check.dataOffset = read_->dataOffset;
  if (!StartDecoder(check)) return;
  std::vector<uint8_t> scratch(kInputSize);
  while (!failed_ && check.decoded < member_.size) Decode(check, scratch.data(), static_cast<int32_t>(scratch.size()));
}

namespace {

// The decoded memory of the thread's last closed whole member, kept for the
// next one: loaders open members one after another, and fresh memory costs a
// page fault per page on its first use.
constexpr uint32_t kSpareLimit = 16u << 20;
struct eSpare {
  std::unique_ptr<uint8_t[]> memory;
  uint32_t size = 0;
};
thread_local eSpare t_spare;

// Compressed input of whole members is read in one piece up to this size,
// so that one inflate call decodes the member without keeping a window;
// larger ones in pieces of it.
constexpr int32_t kWholeInputPiece = 0x400000;

}  // namespace

void eZipStream::DecodeWhole() {
  const uint32_t size = member_.size;
  std::unique_ptr<uint8_t[]> whole;
  if (t_spare.memory && t_spare.size >= size) {
    whole = std::move(t_spare.memory);
    wholeSize_ = t_spare.size;
    t_spare.size = 0;
  } else {
    // Not zeroed: every byte is written by the decoder, or the member
    // failed and none of it is handed out.
    whole.reset(new (std::nothrow) uint8_t[size]);
    if (!whole) ERROR_RAISE(eFormat("Not enough memory!"));
    wholeSize_ = size;
  }
  eReadState& read = *read_;
  if (member_.method == kStored) {
    Decode(read, whole.get(), static_cast<int32_t>(size));
  } else {
    // As few inflate calls as the input pieces: the output has room for
    // the whole member, so the decoder never stops to keep its window.
    z_stream& inflater = read.inflater;
    thread_local std::vector<uint8_t> input;
    input.resize(std::min<size_t>(member_.compressedSize, kWholeInputPiece));
    inflater.next_out = whole.get();
    inflater.avail_out = size;
    while (!failed_) {
      const uint32_t remaining = member_.compressedSize - read.consumed;
      if (remaining == 0) {
        Fail("its compressed data ends early");
        break;
      }
      const auto chunk = static_cast<int32_t>(std::min<uint32_t>(remaining, kWholeInputPiece));
      if (!archive_->ReadAt(read.dataOffset + read.consumed, input.data(), chunk)) {
        Fail("its data runs past the end of the pack");
        break;
      }
      read.consumed += static_cast<uint32_t>(chunk);
      inflater.next_in = input.data();
      inflater.avail_in = static_cast<uInt>(chunk);
      uint8_t* const produced = inflater.next_out;
      const int result = inflate(&inflater, read.consumed == member_.compressedSize ? Z_FINISH : Z_NO_FLUSH);
      // Checked while the bytes are still in the cache.
      read.crc = ~Core::Crc32Update(produced, static_cast<size_t>(inflater.next_out - produced), ~read.crc);
      if (inflater.avail_out == 0) break;  // the member is whole; bytes after it are not its
      if (result == Z_STREAM_END) {
        Fail("its compressed data ends early");
        break;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        Fail("its compressed data is corrupt");
        break;
      }
    }
    if (!failed_) {
      read.decoded = size;
      if (read.crc != member_.crc) Fail("its CRC-32 does not match");
    }
  }
  if (failed_) {
    GiveBack(std::move(whole));
    return;
  }
  // The decoded member is the stream's buffer from here on: reads and seeks
  // anywhere in it need no refill.
  delete[] buffer_;
  buffer_ = whole.release();
  bufferSize_ = static_cast<int32_t>(size);
  dataEnd_ = static_cast<int32_t>(size);
  cursor_ = 0;
  held_ = true;
}

void eZipStream::GiveBack(std::unique_ptr<uint8_t[]> memory) {
  if (!memory || wholeSize_ > kSpareLimit || t_spare.size >= wholeSize_) return;
  t_spare.memory = std::move(memory);
  t_spare.size = wholeSize_;
}

void eZipStream::Restart() {
  eReadState& read = *read_;
  if (read.inflating) inflateReset(&read.inflater);
  read.inflater.avail_in = 0;
  read.consumed = 0;
  read.decoded = 0;
  read.crc = 0;
}

int32_t eZipStream::Decode(eReadState& read, uint8_t* out, int32_t n) {
  n = std::clamp<int32_t>(n, 0, static_cast<int32_t>(member_.size - read.decoded));
  int32_t produced = 0;
  while (produced < n && !failed_) {
    if (member_.method == kStored) {
      const int32_t chunk = n - produced;
      if (!archive_->ReadAt(read.dataOffset + read.consumed, out + produced, chunk)) {
        Fail("its data runs past the end of the pack");
        break;
      }
      read.consumed += static_cast<uint32_t>(chunk);
      produced += chunk;
      continue;
    }
    z_stream& inflater = read.inflater;
    if (inflater.avail_in == 0) {
      const uint32_t remaining = member_.compressedSize - read.consumed;
      if (remaining == 0) {
        Fail("its compressed data ends early");
        break;
      }
      const auto chunk = static_cast<int32_t>(std::min(remaining, kInputSize));
      if (!archive_->ReadAt(read.dataOffset + read.consumed, read.input.data(), chunk)) {
        Fail("its data runs past the end of the pack");
        break;
      }
      read.consumed += static_cast<uint32_t>(chunk);
      inflater.next_in = read.input.data();
      inflater.avail_in = static_cast<uInt>(chunk);
    }
    inflater.next_out = out + produced;
    inflater.avail_out = static_cast<uInt>(n - produced);
    // When this output ends the member, the decoder need not keep its
    // window of the last 32 KB (a member that ends within one call never
    // allocates one).
    const bool last = read.decoded + static_cast<uint32_t>(n) == member_.size;
    const int result = inflate(&inflater, last ? Z_FINISH : Z_NO_FLUSH);
    produced = n - static_cast<int32_t>(inflater.avail_out);
    if (result == Z_STREAM_END) {
      if (produced < n) Fail("its compressed data ends early");
      break;
    }
    if (result != Z_OK && result != Z_BUF_ERROR) {
      Fail("its compressed data is corrupt");
      break;
    }
  }
  read.crc = ~Core::Crc32Update(out, static_cast<size_t>(produced), ~read.crc);
  read.decoded += static_cast<uint32_t>(produced);
  if (!failed_ && read.decoded == member_.size && read.crc != member_.crc) Fail("its CRC-32 does not match");
  return produced;
}

void eZipStream::Discard(int64_t n) {
  uint8_t scratch[4096];
  while (n > 0 && !failed_) {
    const auto piece = static_cast<int32_t>(std::min<int64_t>(n, sizeof scratch));
    if (Decode(*read_, scratch, piece) < piece) break;
    n -= piece;
  }
}

void eZipStream::Fill(int32_t kept) {
  const int32_t want = std::min(bufferSize_ - kept, static_cast<int32_t>(member_.size - read_->decoded));
  Decode(*read_, buffer_ + kept, want);
  // A damaged member ends at the cursor: nothing decoded with the damage,
  // nor after it, is read.
  if (failed_) dataEnd_ = std::max(cursor_, 0);
}

void eZipStream::Underflow() {
  if (held_) {
    // The buffer is the whole member: only a place outside it gets here.
    if (cursor_ < 0 || cursor_ > dataEnd_) {
      SetFlags(PastEnd);
      FailStrict("Invalid read location!");
    }
    return;
  }
  // Inside the buffer (or at its end) the window moves forward keeping the
  // bytes after the cursor; anywhere else its old contents are no use.
  const bool keeps = cursor_ >= 0 && cursor_ <= bufferSize_;
  eStream::Underflow();
  if (failed_) {
    dataEnd_ = std::min(dataEnd_, 0);
    SetFlags(PastEnd);
    return;
  }
  const int64_t window = windowOffset_;
  const int64_t decoded = read_->decoded;
  int32_t kept = 0;
  if (keeps && decoded >= window) {
    kept = static_cast<int32_t>(std::min<int64_t>(decoded - window, bufferSize_));
  } else {
    if (decoded > window) Restart();
    Discard(window - read_->decoded);
    if (failed_) {
      dataEnd_ = 0;
      return;
    }
  }
  Fill(kept);
}

void eZipStream::Skip(int32_t n) {
  if (held_ && n >= 0) {
    // As a read of n bytes would: to the end at most, PastEnd beyond it.
    if (cursor_ <= dataEnd_ && n <= dataEnd_ - cursor_) {
      cursor_ += n;
      return;
    }
    cursor_ = std::max(cursor_, dataEnd_);
    SetFlags(PastEnd);
    FailStrict("Attempt to read beyond the stream!");
    return;
  }
  if (n < 0) {
    eStream::Skip(n);
    return;
  }
  thread_local uint8_t scratch[SkipPiece];
  while (n > 0) {
    const int32_t before = GetPosition();
    const int32_t piece = std::min(n, SkipPiece);
    Read(scratch, piece);
    if (GetPosition() == before) break;  // at the end: nothing more to skip
    n -= piece;
  }
}

std::string eZipStream::Describe() const { return "ZipStream" + eStream::Describe(); }

void eZipStream::Fail(const char* what) { Refuse("Damaged pack member %1% in %2%: %3%", what); }

void eZipStream::Unsupported(const std::string& what) { Refuse("Pack member %1% in %2% cannot be read: %3%", what); }

void eZipStream::Refuse(const char* text, const std::string& what) {
  failed_ = true;
  SetFlags(PastEnd);
  const eFormat message = eFormat(text) << member_.name << (archive_.Get() ? archive_->GetPath() : std::string())
                                        << what;
  if (HasFlags(Strict)) ERROR_RAISE(message);
  ERROR_WARNING_FMT(message);
}

}  // namespace IO

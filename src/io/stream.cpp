/*
 * Moves bytes between callers and a buffer that slides over the data. Reads and writes work at
 * cursor_; when it leaves the buffer they call the virtual Underflow or Overflow, which here slide
 * the window through PlaceBuffer (Overflow flushes pending bytes first) and fetch nothing
 * themselves. Offsets are relative to the buffer, so a slide shifts cursor_, dataEnd_ and
 * dirtyBegin_ together. A buffer has to be allocated before data can pass. The string calls sit on
 * top and share one table per stream.
 */
#include "io/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "core/error.h"
#include "core/format.h"

namespace IO {

// Strings entered by the compact encoding: index by text, and text by index.
class eStringTable {
 public:
  std::unordered_map<std::string, uint16_t> index;
  std::vector<std::string> strings;

  // An id is the text's place in order of entry, so a reader that enters the same strings in the
  // same order gets the same ids. Callers check MaxTableStrings first, which keeps ids within 14
  // bits.
  uint16_t Enter(const std::string& text) {
    const auto id = static_cast<uint16_t>(strings.size());
    strings.push_back(text);
    index.emplace(text, id);  // a repeated text keeps its first index
    return id;
  }
};

eStream::eStream() = default;

eStream::~eStream() { delete[] buffer_; }

// Pointer and size are cleared before anything can raise, so a failed call keeps no pointer to
// freed memory. A size of 0 still allocates one byte, and windowOffset_ is left as it was.
void eStream::Allocate(int32_t size, int32_t valid) {
  delete[] buffer_;
  buffer_ = nullptr;
  bufferSize_ = 0;
  if (size < 0) ERROR_RAISE(eFormat("Not enough memory!"));
  // Zeroed, so that bytes never read from anywhere are never handed out as
  // data (a direct read past the end, a gap left by a seek).
  buffer_ = new (std::nothrow) uint8_t[size > 0 ? size : 1]();
  if (!buffer_) ERROR_RAISE(eFormat("Not enough memory!"));
  bufferSize_ = size;
  cursor_ = 0;
  dataEnd_ = valid;
  dirtyBegin_ = 0;
}

void eStream::FailStrict(const char* message) {
  if (HasFlags(Strict)) ERROR_RAISE(eFormat(message));
}

// The first write after a flush sets dirtyBegin_ and later ones only lower it: writes at 40, 10
// and 60 leave 10.
void eStream::MarkWritten(int32_t from) {
  if (!HasFlags(Dirty) || from < dirtyBegin_) dirtyBegin_ = from;
  SetFlags(Dirty);
}

void eStream::SetEnd() { dataEnd_ = cursor_; }

// The base has nowhere to send the bytes. WriteFailed is not cleared here, so an earlier failure
// is reported again.
bool eStream::Flush() {
  ClearFlags(Dirty);
  return !HasFlags(WriteFailed);
}

void eStream::Overflow() {
  // Here and below a failed flush stays in the WriteFailed flag, which the
  // stream's close reports.
  if (HasFlags(Dirty)) static_cast<void>(Flush());
  if (HasFlags(ModeRead)) {
    Underflow();
  } else {
    PlaceBuffer();
  }
}

void eStream::Underflow() {
  PlaceBuffer();
  if (dataEnd_ < 0) {
    SetFlags(PastEnd);
    FailStrict("Invalid read location!");
  }
}

void eStream::Skip(int32_t n) { Seek(n, 1); }

void eStream::GrowFor(int32_t) {}

std::string eStream::Describe() const {
  char text[128];
  std::snprintf(text, sizeof text, "(off:%d, ptr:%d, end:%d, eos:%d, buff:%d)", windowOffset_, cursor_, bufferSize_,
                dataEnd_, bufferSize_);
  return text;
}

uint8_t* eStream::Access(int32_t n, bool write) {
  if (n < 0) n = 0;
  const auto fits = [&] { return cursor_ >= 0 && int64_t{cursor_} + n <= bufferSize_; };
  // A field ending exactly at the buffer end also moves the window: with bufferSize_ 16, cursor_
  // 12 and n 4, 16 >= 16 calls Overflow. Since that may change cursor_ and the buffer, the pointer
  // is formed only afterwards.
  if (cursor_ < 0 || int64_t{cursor_} + n >= bufferSize_) {
    int32_t size = bufferSize_;
    Overflow();
    // A growing stream may need more than one step for a wide field.
    while (!fits() && bufferSize_ > size) {
      size = bufferSize_;
      Overflow();
    }
  }
  if (fits()) return buffer_ + cursor_;
  SetFlags(PastEnd);
  FailStrict(write ? "Attempt to write beyond the stream!" : "Attempt to read beyond the stream!");
  // Zeroed, so a failed read yields zeros; the extra byte keeps the pointer usable for n = 0. The
  // next failed access overwrites this area.
  scratch_.assign(static_cast<size_t>(n) + 1, 0);
  return nullptr;
}

// Bounded by the buffer size, not by dataEnd_. On failure the cursor stays where it was.
uint8_t* eStream::ReadDirect(int32_t n) {
  uint8_t* field = Access(n, false);
  if (!field) return scratch_.data();
  cursor_ += std::max(n, 0);
  return field;
}

uint8_t* eStream::WriteDirect(int32_t n) {
  uint8_t* field = Access(n, true);
  if (!field) return scratch_.data();
  // The range is marked before the caller fills it, so the caller must store its bytes before any
  // call that can flush or move the window.
  MarkWritten(cursor_);
  cursor_ += std::max(n, 0);
  if (cursor_ > dataEnd_) dataEnd_ = cursor_;
  return field;
}

uint8_t* eStream::Peek(int32_t n) {
  uint8_t* field = Access(n, false);
  return field ? field : scratch_.data();
}

// Copies window by window: with bufferSize_ 100, dataEnd_ 250, cursor_ 90 and n 30, 10 bytes are
// copied, Underflow slides the window, and 20 follow. After a short read the rest of the target is
// untouched.
void eStream::Read(void* target, int32_t n) {
  if (n <= 0) return;
  auto* out = static_cast<uint8_t*>(target);
  int32_t remaining = n;
  while (remaining > 0 && cursor_ < dataEnd_) {
    if (!CursorInBuffer()) {
      Underflow();
      if (!CursorInBuffer()) break;
    }
    const int32_t chunk = std::min(remaining, std::min(bufferSize_, dataEnd_) - cursor_);
    if (chunk <= 0) break;
    std::memcpy(out, buffer_ + cursor_, static_cast<size_t>(chunk));
    out += chunk;
    cursor_ += chunk;
    remaining -= chunk;
  }
  if (remaining > 0) {
    SetFlags(PastEnd);
    FailStrict("Attempt to read beyond the stream!");
  }
}

void eStream::Write(const void* source, int32_t n) {
  if (n <= 0) return;
  const auto* in = static_cast<const uint8_t*>(source);
  if (cursor_ >= 0 && int64_t{cursor_} + n > bufferSize_) GrowFor(n);
  int32_t remaining = n;
  while (remaining > 0) {
    if (!CursorInBuffer()) {
      int32_t size = bufferSize_;
      Overflow();
      // Repeats only while each step enlarges the buffer, so a stream that stops growing ends the
      // loop.
      while (!CursorInBuffer() && bufferSize_ > size) {
        size = bufferSize_;
        Overflow();
      }
      // A fixed buffer that is full drops the rest (Overflow set PastEnd).
      if (!CursorInBuffer()) break;
    }
    const int32_t chunk = std::min(remaining, bufferSize_ - cursor_);
    std::memcpy(buffer_ + cursor_, in, static_cast<size_t>(chunk));
    // Marked per chunk, because an Overflow between chunks may have flushed and cleared Dirty.
    MarkWritten(cursor_);
    in += chunk;
    cursor_ += chunk;
    remaining -= chunk;
    if (cursor_ > dataEnd_) dataEnd_ = cursor_;
  }
  if (remaining > 0) {
    SetFlags(PastEnd);
    FailStrict("Attempt to write beyond the stream!");
  }
}

// Shifting makes the byte order independent of the host: 0x1234 at width 2 is stored as 34 12.
void eStream::WriteInt(int width, uint32_t value) {
  width = std::clamp(width, 1, 4);
  uint8_t* field = WriteDirect(width);
  for (int i = 0; i < width; ++i) field[i] = static_cast<uint8_t>(value >> (8 * i));
}

void eStream::Seek(int32_t position, int origin) {
  // HasFlags matches either bit, so a write-mode stream flushes here even when clean. It must
  // happen before cursor_ changes.
  if (cursor_ != 0 && HasFlags(Dirty | ModeWrite)) static_cast<void>(Flush());
  int64_t target = 0;
  switch (origin) {
    case 0:
      if (position == GetPosition()) return;
      // Made relative to the window: position 5000 with windowOffset_ 4096 gives 904.
      target = int64_t{position} - windowOffset_;
      break;
    case 1:
      target = int64_t{cursor_} + position;
      break;
    case 2:
      target = int64_t{dataEnd_} - position;
      break;
    default:
      SetFlags(PastEnd);
      FailStrict("Invalid seek location!");
      return;
  }
  // A stream position before the start (or beyond what 32 bits count) is
  // refused here: the cursor must never point before any buffer.
  const int64_t absolute = target + windowOffset_;
  if (absolute < 0 || absolute > std::numeric_limits<int32_t>::max()) {
    SetFlags(PastEnd);
    FailStrict("Invalid seek location!");
    return;
  }
  if (target > dataEnd_) {
    // A lenient stream only records the bad seek; the window stays where it
    // is, and a read from there finds nothing.
    SetFlags(PastEnd);
    FailStrict("Invalid seek location!");
    cursor_ = static_cast<int32_t>(target);
    return;
  }
  cursor_ = static_cast<int32_t>(target);
  // A cursor exactly at bufferSize_ is left there; the next access moves the window.
  if (cursor_ < 0 || cursor_ > bufferSize_) Overflow();
}

// Keeps stream position and length unchanged: windowOffset_ 1000, cursor_ 60 and dataEnd_ 300
// become 1060, 0 and 240. Buffered bytes are kept only when the cursor lies inside the buffer;
// otherwise the old contents no longer match the window and a stream with a backing source has to
// reload them.
void eStream::PlaceBuffer() {
  if (cursor_ == 0) return;
  if (int64_t{cursor_} < -int64_t{windowOffset_} || cursor_ > dataEnd_) {
    ERROR_RAISE(eFormat("Stream.PlaceBuffer: %1%") << Describe());
  }
  if (cursor_ > 0 && cursor_ < bufferSize_) {
    std::memmove(buffer_, buffer_ + cursor_, static_cast<size_t>(bufferSize_ - cursor_));
  }
  const int32_t d = cursor_;
  cursor_ = 0;
  dataEnd_ -= d;
  windowOffset_ += d;
  if (HasFlags(Dirty)) dirtyBegin_ = std::max(0, dirtyBegin_ - d);
}

// Writes straight from this stream's buffer. A source that runs out ends the loop early, and the
// loop itself sets no flag for it.
void eStream::CopyTo(eStream& target, int32_t n) {
  if (n == 0) n = dataEnd_ - cursor_;
  while (n > 0) {
    if (!CursorInBuffer()) Underflow();
    const int32_t available = CursorInBuffer() ? std::min(bufferSize_, dataEnd_) - cursor_ : 0;
    const int32_t chunk = std::min(n, available);
    if (chunk <= 0) break;
    target.Write(buffer_ + cursor_, chunk);
    Skip(chunk);
    n -= chunk;
  }
}

eStream& eStream::WriteFrom(eStream& source, int32_t n) {
  source.CopyTo(*this, n);
  return *this;
}

// The top two bits of the first byte give the form: 00 a short length, 01 a full string that
// enters the table, 10 a table index, 11 a long string that does not. Length 300 is 0x12C, so its
// head is C1 2C, or 41 2C with the table; index 5 is 80 05.
void eStream::WriteString(std::string_view text) {
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  if (text.size() > static_cast<size_t>(MaxStringLength)) {
    ERROR_RAISE(eFormat("Cannot write a string of %1% bytes: at most 16383 fit!")
                << static_cast<int32_t>(std::min<size_t>(text.size(), std::numeric_limits<int32_t>::max())));
  }
  const auto length = static_cast<int32_t>(text.size());
  // An index takes two bytes, so strings of up to one byte gain nothing from the table.
  if (!HasFlags(StringTable) || length <= 1) {
    if (length <= 63) {
      WriteInt(1, static_cast<uint32_t>(length));
    } else {
      const uint8_t head[2] = {static_cast<uint8_t>(0xC0 | (length >> 8)), static_cast<uint8_t>(length & 0xFF)};
      Write(head, 2);
    }
    Write(text.data(), length);
    return;
  }
  if (!strings_) strings_ = std::make_unique<eStringTable>();
  const std::string key(text);
  const auto known = strings_->index.find(key);
  if (known != strings_->index.end()) {
    const uint16_t id = known->second;
    const uint8_t head[2] = {static_cast<uint8_t>(0x80 | (id >> 8)), static_cast<uint8_t>(id & 0xFF)};
    Write(head, 2);
    return;
  }
  if (strings_->strings.size() >= static_cast<size_t>(MaxTableStrings)) {
    ERROR_RAISE(eFormat("Cannot write more than %1% different strings through the string table!") << MaxTableStrings);
  }
  strings_->Enter(key);
  const uint8_t head[2] = {static_cast<uint8_t>(0x40 | (length >> 8)), static_cast<uint8_t>(length & 0xFF)};
  Write(head, 2);
  Write(text.data(), length);
}

// The form comes from the data, not from the StringTable flag. At the end of a lenient stream the
// zeroed head reads as an empty string.
void eStream::ReadString(std::string& text) {
  uint8_t head[2] = {0, 0};
  Read(head, 1);
  const int form = head[0] >> 6;
  int32_t length = head[0] & 0x3F;
  if (form != 0) {
    Read(head + 1, 1);
    length = (length << 8) | head[1];
  }
  if (form == 2) {
    // A corrupt file must never index outside the table.
    if (!strings_ || length >= static_cast<int32_t>(strings_->strings.size())) {
      ERROR_RAISE(eFormat("Invalid string table index %1% in %2%") << length << Describe());
    }
    text = strings_->strings[static_cast<size_t>(length)];
    return;
  }
  text.assign(static_cast<size_t>(length), '\0');
  Read(text.data(), length);
  // Only this form is entered, matching WriteString, or later indexes would name the wrong
  // strings.
  if (form == 1) {
    if (!strings_) strings_ = std::make_unique<eStringTable>();
    if (strings_->strings.size() >= static_cast<size_t>(MaxTableStrings)) {
      ERROR_RAISE(eFormat("More than %1% strings in the string table of %2%") << MaxTableStrings << Describe());
    }
    strings_->Enter(text);
  }
}

std::string eStream::ReadString() {
  std::string text;
  ReadString(text);
  return text;
}

int32_t eStream::LineLength() {
  int32_t p = cursor_;
  while (p < dataEnd_) {
    if (p < 0 || p >= bufferSize_) {
      const int32_t before = cursor_;
      Underflow();
      // Underflow moved cursor_, so p shifts equally: cursor_ 80 and p 100 become 0 and 20.
      p -= before - cursor_;
      // The window could not move on: the line is longer than the buffer.
      if (p < 0 || p >= bufferSize_) break;
      continue;  // the same position, examined again
    }
    if (buffer_[p] == '\n') return p + 1 - cursor_;
    ++p;
  }
  return std::max(0, std::min(p, bufferSize_) - std::max(cursor_, 0));
}

// LineLength may slide the window, so cursor_ is used only after it; its n bytes then all lie in
// the buffer. Carriage returns are dropped anywhere in the line. An empty line and the end of data
// both give empty text, but only the former advances the cursor.
void eStream::ReadLine(std::string& line) {
  const int32_t n = LineLength();
  line.clear();
  if (n <= 0) return;
  for (int32_t i = 0; i < n; ++i) {
    const char c = static_cast<char>(buffer_[cursor_ + i]);
    if (c != '\r' && c != '\n') line.push_back(c);
  }
  cursor_ += n;
}

}  // namespace IO

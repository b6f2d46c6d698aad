// The byte-stream interface through which every file, pack member, undo
// record, save block and text buffer is read and written.
//
// A stream owns one buffer that is a window onto the data: the window starts
// at a stream offset, holds up to the buffer size, and a few virtual
// operations move, fill and empty it. The cursor and the data end are kept
// relative to the buffer start: the data end may lie beyond the buffer (a
// file longer than the window), and the cursor may lie outside the buffer
// until the next access moves the window.
//
// Errors: without Strict a failed read or seek only sets PastEnd and a failed
// open only OpenFailed; with Strict they raise. A failed write always sets
// WriteFailed and raises under Strict, so a failed save never looks like a
// successful one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace IO {

class eStringTable;

class eStream {
 public:
  enum : uint16_t {
    // Open mode, given by the caller.
    ModeRead = 0x0001,     // a refill reads data
    ModeWrite = 0x0002,    // write mode
    ModeCreate = 0x0004,   // with ModeWrite: create the file and cut it to length 0
    StringTable = 0x0080,  // WriteString enters strings in the string table
    Strict = 0x0200,       // read, seek, open and write errors raise instead of only setting a state bit
    NoBackup = 0x0400,     // no ".backup" copy before writing
    // State.
    WriteFailed = 0x1000,  // a write, flush or close of the data failed: what was written is not stored
    OpenFailed = 0x2000,   // a non-strict open failed; the stream is empty
    Dirty = 0x4000,        // the buffer holds written bytes not yet flushed
    PastEnd = 0x8000,      // a read, seek or refill went past the data
  };

  // Longest string the compact encoding holds, and the size of the table.
  static constexpr int32_t MaxStringLength = 0x3FFF;
  static constexpr int32_t MaxTableStrings = 0x4000;

  eStream();
  virtual ~eStream();
  eStream(const eStream&) = delete;
  eStream& operator=(const eStream&) = delete;

  // Cuts the data at the cursor.
  virtual void SetEnd();
  // Hands written bytes on; false when writing them failed.
  [[nodiscard]] virtual bool Flush();
  // The cursor needs room (a write or a direct access reached the buffer end).
  virtual void Overflow();
  // The cursor needs data (a read reached the buffer end).
  virtual void Underflow();
  virtual void Skip(int32_t n);
  virtual std::string Describe() const;

  // Direct access to n bytes at the cursor for fixed-size fields (n is at
  // most the buffer size). The window is moved first when the n bytes reach
  // the buffer end. A request that still does not fit sets PastEnd (raises
  // when Strict) and gets a scratch area, so nothing outside the buffer is
  // ever touched. ReadDirect and WriteDirect advance the cursor; Peek does not.
  uint8_t* ReadDirect(int32_t n);
  uint8_t* WriteDirect(int32_t n);
  uint8_t* Peek(int32_t n);

  void Read(void* target, int32_t n);
  void Write(const void* source, int32_t n);
  // The low `width` bytes (1 to 4) of the value, least significant first.
  void WriteInt(int width, uint32_t value);

  // origin 0: from the start; 1: from the cursor; 2: back from the data end.
  void Seek(int32_t position, int origin = 0);
  // Moves the window so that the cursor is at the buffer start.
  void PlaceBuffer();

  // Copies n bytes (0: all that remain) into the target.
  void CopyTo(eStream& target, int32_t n = 0);
  eStream& WriteFrom(eStream& source, int32_t n = 0);

  // The compact string encoding: a short form for up to 63 bytes, a long
  // form for up to 16,383, and with StringTable each string once in full and
  // then as a 14-bit table index. A string stops at its first zero byte.
  // A string or table that does not fit the encoding is refused (raised);
  // a table index the table does not hold is refused when read.
  void WriteString(std::string_view text);
  void ReadString(std::string& text);
  std::string ReadString();

  // Bytes from the cursor up to and including the next line feed, or up to
  // the data end. A line longer than the buffer is cut at the buffer size.
  int32_t LineLength();
  // The next line without its carriage returns and line feed.
  void ReadLine(std::string& line);

  uint16_t GetFlags() const { return flags_; }
  [[nodiscard]] bool HasFlags(uint16_t bits) const { return (flags_ & bits) != 0; }
  void SetFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ | bits); }
  void ClearFlags(uint16_t bits) { flags_ = static_cast<uint16_t>(flags_ & ~bits); }

  int32_t GetPosition() const { return windowOffset_ + cursor_; }
  int32_t GetLength() const { return windowOffset_ + dataEnd_; }
  int32_t GetBufferSize() const { return bufferSize_; }
  // The buffer start; for buffer and memory streams the whole data.
  const uint8_t* GetBuffer() const { return buffer_; }

 protected:
  // Frees the owned buffer and allocates `size` bytes, `valid` of them data.
  void Allocate(int32_t size, int32_t valid);
  // Write calls this before it copies n bytes that do not fit the buffer: a
  // stream that grows may grow to its final size in one step instead of one
  // Overflow per step. The base does nothing.
  virtual void GrowFor(int32_t n);
  // Raises for a strict stream; the message is a fixed text.
  void FailStrict(const char* message);
  [[nodiscard]] bool CursorInBuffer() const { return cursor_ >= 0 && cursor_ < bufferSize_; }
  void MarkWritten(int32_t from);

  uint8_t* buffer_ = nullptr;
  int32_t bufferSize_ = 0;
  int32_t windowOffset_ = 0;
  int32_t dataEnd_ = 0;  // relative to the buffer start
  int32_t cursor_ = 0;   // relative to the buffer start
  uint16_t flags_ = 0;
  // Lowest buffer offset written since the last flush (valid while Dirty):
  // a flush writes from here, never bytes it did not write.
  int32_t dirtyBegin_ = 0;

 private:
  uint8_t* Access(int32_t n, bool write);

  std::unique_ptr<eStringTable> strings_;
  std::vector<uint8_t> scratch_;
};

}  // namespace IO

// A stream on one member of a zip archive, read-only and decoded forward.
//
// The buffer holds up to 32 KB of the member's bytes: a small member is
// decoded whole by the constructor, a large one piece by piece as it is read.
// Each open member keeps its own read state (inflate state, how much of its
// compressed data it has taken, running CRC) and reads its compressed bytes
// from the archive stream it shares with the other members, seeking to its
// own place before every read.
//
// Damaged data (corrupt deflate data, a local header that does not fit, a
// CRC-32 mismatch) is never handed out: with Strict the stream raises naming
// the member and the pack; without it a warning is logged, PastEnd is set and
// the stream holds no data. The CRC-32 needs every byte, so a member larger
// than one window is decoded whole when it is opened, and that memory becomes
// the stream's buffer: the member is inflated once, and every place in it is
// at hand without a refill. One that fits a window is checked by its first
// fill.
//
// A member above WholeLimit is not held in memory: it is decoded once
// through without keeping the bytes to check it, then again window by
// window as it is read. There, moving backward before the buffer decodes
// the member again from its start, and moving forward past the buffer
// decodes and drops the bytes in between.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/stream.h"
#include "io/zip_info.h"

namespace IO {

class eZipStream : public eStream {
 public:
  static constexpr int32_t WindowSize = 0x8000;
  // Skip decodes in pieces of at most this many bytes.
  static constexpr int32_t SkipPiece = 512;
  // Largest member decoded whole into memory when it is opened.
  static constexpr uint32_t WholeLimit = 64u << 20;

  // Opens the member and decodes its first piece. The mode's Strict bit is
  // kept; the member is read-only whatever else the mode asks.
  explicit eZipStream(const eZipMember& member, uint16_t mode = ModeRead);
  ~eZipStream() override;

  void Underflow() override;
  // Reads and drops n bytes (a member cannot be positioned without
  // decoding); a negative n moves back as Seek does.
  void Skip(int32_t n) override;
  std::string Describe() const override;

  const eZipMember& GetMember() const { return member_; }
  // The archive offset of the member's data; -1 when the member failed.
  int64_t GetDataOffset() const;
  // Member bytes decoded so far.
  int32_t GetDecoded() const;

 private:
  struct eReadState;

  [[nodiscard]] bool OpenMember();
  [[nodiscard]] bool StartDecoder(eReadState& read);
  // Decodes the whole member once without keeping it, to find damage before
  // any of it is read.
  void Verify();
  // Decodes the whole member into memory that becomes the buffer (checked
  // by its CRC-32 first).
  void DecodeWhole();
  // Keeps decoded memory of wholeSize_ bytes for the thread's next member.
  void GiveBack(std::unique_ptr<uint8_t[]> memory);
  // Decodes the next n member bytes into out (at most what remains).
  // Fewer come back only when the data is damaged (see Fail).
  int32_t Decode(eReadState& read, uint8_t* out, int32_t n);
  void Discard(int64_t n);
  void Restart();
  // Decodes into the buffer after the first `kept` bytes.
  void Fill(int32_t kept);
  // Gives the member up: its data is damaged (Fail), or intact in a form
  // this reader does not decode (Unsupported). A strict stream raises, a
  // lenient one warns and holds no data.
  void Fail(const char* what);
  void Unsupported(const std::string& what);
  void Refuse(const char* text, const std::string& what);

  eZipMember member_;
  tRef<eZipInfo> archive_;  // the archive stays open while the member is read
  std::unique_ptr<eReadState> read_;
  bool held_ = false;       // the buffer holds the whole decoded member (see WholeLimit)
  uint32_t wholeSize_ = 0;  // bytes of the memory decoded into
  bool failed_ = false;
};

}  // namespace IO

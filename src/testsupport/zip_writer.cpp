/*
 * Builds a zip archive in memory. Add appends each member's local header and data to one growing
 * string and remembers its sizes, checksum and offsets; Bytes copies that string and writes the
 * central directory and end records from what was remembered. Bytes changes nothing in the writer,
 * so members can still be added after a call to it. Save puts the same bytes on the disk, and
 * PatternedBytes supplies repeatable content.
 */
#include "testsupport/zip_writer.h"

#include <zlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/little_endian.h"
#include "testsupport/temp_folder.h"

namespace TestSupport {
namespace {

// Negative window bits give a raw deflate stream without zlib's header and checksum, which is the
// form a zip member holds.
std::string Deflate(const std::string& content) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives the largest size the output can take, so one call with Z_FINISH is enough
  // to end the stream; the string is then cut to what was produced.
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked after deflateEnd, so zlib's state is released on the failing path too.
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

void AppendLe64(std::string& out, uint64_t value) {
  Platform::AppendLe32(out, static_cast<uint32_t>(value));
  Platform::AppendLe32(out, static_cast<uint32_t>(value >> 32));
}

// Hours start at bit 11 and minutes at bit 5, which gives 0x63C0; the date packs to 0x50CF. Being
// fixed, they let the same members give the same archive on every run.
constexpr uint32_t kDosTime = (12u << 11) | (30u << 5);                  // 12:30:00
constexpr uint32_t kDosDate = ((2020u - 1980u) << 9) | (6u << 5) | 15u;  // 2020-06-15

}  // namespace

// The returned reference points into members_, so a later Add may leave it dangling; copy the
// member to keep it longer.
const eZipWriter::eMember& eZipWriter::Add(const std::string& name, const std::string& content, eMethod method) {
  eMember member;
  member.name = name;
  member.method = method;
  member.size = static_cast<uint32_t>(content.size());
  // The checksum and size describe the content before compression, whichever method is used.
  member.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  const std::string data = method == eMethod::Deflated ? Deflate(content) : content;
  member.compressedSize = static_cast<uint32_t>(data.size());
  // Taken before the header is appended. The header is 30 bytes plus the name, so a first member
  // "a.txt" has its header at 0 and its data at 35.
  member.headerOffset = static_cast<uint32_t>(local_.size());

  Platform::AppendLe32(local_, 0x04034b50);
  Platform::AppendLe16(local_, 20);  // version needed
  Platform::AppendLe16(local_, 0);   // flags
  Platform::AppendLe16(local_, method == eMethod::Deflated ? 8 : 0);
  Platform::AppendLe16(local_, kDosTime);
  Platform::AppendLe16(local_, kDosDate);
  Platform::AppendLe32(local_, member.crc);
  Platform::AppendLe32(local_, member.compressedSize);
  Platform::AppendLe32(local_, member.size);
  Platform::AppendLe16(local_, static_cast<uint32_t>(name.size()));
  Platform::AppendLe16(local_, 0);  // extra length
  local_ += name;
  member.dataOffset = static_cast<uint32_t>(local_.size());
  local_ += data;
  members_.push_back(member);
  return members_.back();
}

std::string eZipWriter::Bytes() const {
  std::string out = local_;
  // The local part opens the archive, so the offsets Add recorded hold here unchanged.
  const auto directoryOffset = static_cast<uint32_t>(out.size());
  for (const eMember& member : members_) {
    Platform::AppendLe32(out, 0x02014b50);
    Platform::AppendLe16(out, 20);  // version made by
    Platform::AppendLe16(out, 20);  // version needed
    Platform::AppendLe16(out, 0);
    Platform::AppendLe16(out, member.method == eMethod::Deflated ? 8 : 0);
    Platform::AppendLe16(out, kDosTime);
    Platform::AppendLe16(out, kDosDate);
    Platform::AppendLe32(out, member.crc);
    Platform::AppendLe32(out, member.compressedSize);
    Platform::AppendLe32(out, member.size);
    Platform::AppendLe16(out, static_cast<uint32_t>(member.name.size()));
    Platform::AppendLe16(out, 0);                                                               // extra length
    Platform::AppendLe16(out, 0);                                                               // comment length
    Platform::AppendLe16(out, 0);                                                               // disk number
    Platform::AppendLe16(out, 0);                                                               // internal attributes
    // The test for an empty name comes first because back() needs at least one character.
    Platform::AppendLe32(out, member.name.empty() || member.name.back() != '/' ? 0x20 : 0x10);  // archive / folder
    Platform::AppendLe32(out, member.headerOffset);
    out += member.name;
  }
  const auto directorySize = static_cast<uint32_t>(out.size()) - directoryOffset;
  // A count that fills the 16-bit field goes to the 64-bit end records, as
  // common zip tools write it; the 16-bit field then says only 0xFFFF.
  const bool zip64 = members_.size() >= 0xFFFF;
  if (zip64) {
    const auto recordOffset = static_cast<uint32_t>(out.size());
    Platform::AppendLe32(out, 0x06064b50);
    // The record is 56 bytes long, less the 4 of its signature and the 8 of this field.
    AppendLe64(out, 44);            // the bytes of the record after this field
    Platform::AppendLe16(out, 45);  // version made by
    Platform::AppendLe16(out, 45);  // version needed
    Platform::AppendLe32(out, 0);   // this disk
    Platform::AppendLe32(out, 0);   // the disk of the directory
    AppendLe64(out, members_.size());
    AppendLe64(out, members_.size());
    AppendLe64(out, directorySize);
    AppendLe64(out, directoryOffset);
    Platform::AppendLe32(out, 0x07064b50);  // the locator of that record
    Platform::AppendLe32(out, 0);
    AppendLe64(out, recordOffset);
    Platform::AppendLe32(out, 1);  // disks
  }
  // 65534 members are still written as they are; from 65535 on the field holds 0xFFFF.
  const uint32_t count = zip64 ? 0xFFFF : static_cast<uint32_t>(members_.size());
  Platform::AppendLe32(out, 0x06054b50);
  Platform::AppendLe16(out, 0);
  Platform::AppendLe16(out, 0);
  Platform::AppendLe16(out, count);
  Platform::AppendLe16(out, count);
  Platform::AppendLe32(out, directorySize);
  Platform::AppendLe32(out, directoryOffset);
  Platform::AppendLe16(out, 0);  // comment length
  return out;
}

std::string eZipWriter::Save(const std::string& path) const {
  // A bare file name has an empty parent, and there is then no folder to create.
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  WriteFile(path, Bytes());
  return path;
}

std::string PatternedBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t state = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < size; ++i) {
    // The state wraps modulo 2^32 and moves on at line breaks too, so with one seed a shorter
    // result is the start of a longer one. Line breaks fall at 0, 37, 74 and so on. Letters come
    // from the bits from 16 up, as the low bits of such a generator repeat quickly.
    state = state * 1103515245u + 12345u;
    // Letters and line breaks: deflate shrinks it, yet no two pieces repeat.
    out[i] = static_cast<char>((i % 37 == 0) ? '\n' : 'a' + ((state >> 16) % 26));
  }
  return out;
}

}  // namespace TestSupport

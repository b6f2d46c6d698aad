#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

// Builds zip archives in memory for tests: stored and deflated members with
// any names (folder entries, upper case, '\' separators, '..'), written as a
// plain zip (local headers, central directory, end record; before it the
// 64-bit end records once the member count fills 16 bits). The offsets of
// each member's data are kept so that a test can damage exactly the bytes it
// means to.
class eZipWriter {
 public:
  enum class eMethod { Stored, Deflated };

  struct eMember {
    std::string name;
    eMethod method;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t size;
    uint32_t headerOffset;  // where the local header starts
    uint32_t dataOffset;    // where the stored bytes or the deflate stream start
  };

  // Appends a member and returns it. A name ending in '/' makes a folder entry.
  const eMember& Add(const std::string& name, const std::string& content, eMethod method = eMethod::Deflated);

  // The whole archive: members, central directory and end record.
  std::string Bytes() const;
  // Writes Bytes() to the path (creating its folders) and returns the path.
  std::string Save(const std::string& path) const;

  const std::vector<eMember>& Members() const { return members_; }

 private:
  std::string local_;  // local headers and data so far
  std::vector<eMember> members_;
};

// A deterministic, compressible but not trivial test content of `size` bytes.
std::string PatternedBytes(size_t size, uint32_t seed = 1);

}  // namespace TestSupport

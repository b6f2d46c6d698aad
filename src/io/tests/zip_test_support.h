// Helpers of the pack tests: read every member of a pack.
#pragma once

#include <map>
#include <string>

#include "io/zip_info.h"
#include "io/zip_stream.h"

namespace IoTests {

// Name (as the archive spells it) -> bytes, for every member of the pack.
inline std::map<std::string, std::string> ReadPack(const std::string& path) {
  std::map<std::string, std::string> members;
  const tRef<IO::eZipInfo> archive(new IO::eZipInfo(path), kAdoptRef);
  archive->ForEachMember([&](const IO::eZipMember& member) {
    IO::eZipStream stream(member, IO::eStream::ModeRead | IO::eStream::Strict);
    std::string bytes(member.size, '\0');
    stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    members[member.name] = bytes;
  });
  return members;
}

}  // namespace IoTests

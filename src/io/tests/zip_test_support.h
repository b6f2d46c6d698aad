// Helpers of the pack tests: read every member of a pack, and capture the
// boxes of raised errors.
#pragma once

#include <map>
#include <string>

#include "core/error.h"
#include "io/zip_info.h"
#include "io/zip_stream.h"
#include "testsupport/scripted_message_box.h"

namespace IoTests {

// Name (as the archive spells it) -> bytes, for every member of the pack.
inline std::map<std::string, std::string> ReadPack(const std::string& path) {
  std::map<std::string, std::string> members;
  const IO::eZipInfoRef archive = IO::eZipInfoRef::Adopt(new IO::eZipInfo(path));
  archive->ForEachMember([&](const IO::eZipMember& member) {
    IO::eZipStream stream(member, IO::eStream::ModeRead | IO::eStream::Strict);
    std::string bytes(member.size, '\0');
    stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    members[member.name] = bytes;
  });
  return members;
}

// Runs the action, which must raise, and returns the text of its error box.
template <class Action>
std::string RaisedMessage(Action&& action) {
  TestSupport::eScriptedMessageBox boxes;
  std::string text;
  try {
    action();
    text = "<nothing raised>";
  } catch (const Error::eFatal&) {
    text = boxes.Shown().empty() ? "<no box>" : boxes.Shown().back().text;
  }
  Error::Clear();
  return text;
}

}  // namespace IoTests

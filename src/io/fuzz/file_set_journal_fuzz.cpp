// libFuzzer target: arbitrary bytes read as the journal a set of files
// leaves beside its files while it is put in place. Every input must end
// normally; a crash, a hang or a sanitizer report is a finding, and so is a
// complete journal whose changes, written again, read back otherwise, or a
// change whose temporary is not its target's name with the temporary
// suffix.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/file_set.h"
#include "io/file_stream.h"

namespace {

void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<IO::eFileSet::eChange> changes;
  const bool complete = IO::eFileSet::ReadJournal(bytes, changes);
  for (const IO::eFileSet::eChange& change : changes) {
    if (change.target.empty()) Finding("a change without a target");
    if (!change.temporary.empty() && change.temporary != change.target + IO::eFileStream::TemporarySuffix) {
      Finding("a temporary that is not its target's");
    }
  }
  if (!complete) return 0;
  std::vector<IO::eFileSet::eChange> again;
  if (!IO::eFileSet::ReadJournal(IO::eFileSet::WriteJournal(changes), again) || again.size() != changes.size()) {
    Finding("a complete journal written again does not read back");
  }
  for (size_t i = 0; i < changes.size(); ++i) {
    if (again[i].temporary != changes[i].temporary || again[i].target != changes[i].target ||
        again[i].key != changes[i].key) {
      Finding("a change reads back otherwise");
    }
  }
  return 0;
}

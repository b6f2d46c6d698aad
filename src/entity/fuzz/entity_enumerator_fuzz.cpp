// libFuzzer target: arbitrary bytes read as "/set/enumerator.set" (the outer
// block "enumerator_groups"); every group read is then refilled and asked
// for numbers, so that any range a file can give is drawn from, taken from
// and given back to. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang or a sanitizer report is a finding. The
// groups are emptied after each input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.h"
#include "entity/files/enumerators.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("entity-enumerator");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  try {
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    if (reader.GetIdent(true) == "enumerator_groups") {
      Entity::eEnumeratorGroups::Read(reader);
      reader.ExpectBlockEnd();
    }
    reader.Close();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  for (Entity::eEnumeratorGroup* group : Entity::EnumeratorGroups()) {
    group->Reset();
    const int32_t first = group->Allocate();
    (void)group->Take(group->minimum);
    (void)group->Take(group->maximum);
    group->Release(first);
    group->Release(group->maximum);
    (void)group->Allocate();
  }
  Entity::eEnumeratorGroups::Clear();
  return 0;
}

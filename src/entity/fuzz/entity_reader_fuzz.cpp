// libFuzzer target: arbitrary bytes read as a model (the body of a "bone"
// block, first byte 0) or as an entity description (first byte 1), then the
// entity written against its prototype, read into a fresh copy of the
// prototype and written again, twice. Every input must end normally or with
// a fatal error (Error::eError); a crash, a hang, a sanitizer report, a work
// context left on the thread's stack, or a second write that differs from
// the third (what the format writes must read back to itself) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bone/skeleton.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "entity/descriptions.h"
#include "entity/entity.h"
#include "entity/services.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"

namespace {

std::string WriteEntity(eEntity& entity, const eEntity& prototype) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    entity.Write(writer, prototype);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

// A copy of the prototype with the text's keys read into it, as a scene
// file's entity is read.
tRef<eEntity> ReadCopy(eEntity& prototype, std::string text) {
  tRef<eResource> instance = prototype.Instance(eResource::CopyFlag);
  tRef<eEntity> copy(static_cast<eEntity*>(instance.Get()));
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  copy->Load(reader);
  reader.Close();
  if (eSkeleton* skeleton = copy->GetSkeleton()) skeleton->ApplySavedStates(false);
  return copy;
}

tRef<eEntity> ReadInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  tRef<eEntity> prototype;
  if (data[0] % 2 == 0) {
    prototype = tRef<eEntity>(new eEntity(), kAdoptRef);
    prototype->SetDescName("model");
    prototype->GetOrCreateSkeleton().Load(reader);
    prototype->GetOrCreateSkeleton().FinishOwnerRead(false);  // as an entity's reading ends
  } else {
    Entity::Raw::Parse(reader, prototype, "description");
  }
  reader.Close();
  return prototype;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("entity");
  // A full save: placement, layer and the skeleton's states.
  Entity::SceneCalls().getSaveOptions.Bind([] { return 0x13Fu; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  try {
    tRef<eEntity> prototype = ReadInput(data, size);
    tRef<eResource> instance = prototype->Instance(eResource::CopyFlag);
    tRef<eEntity> entity(static_cast<eEntity*>(instance.Get()));
    entity->Spawn();
    const std::string first = WriteEntity(*entity, *prototype);
    const std::string second = WriteEntity(*ReadCopy(*prototype, first), *prototype);
    const std::string third = WriteEntity(*ReadCopy(*prototype, second), *prototype);
    if (second != third) std::abort();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  if (!eDebugStack::Current()->Entries().empty()) std::abort();
  return 0;
}

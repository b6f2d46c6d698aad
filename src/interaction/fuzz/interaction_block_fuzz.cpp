// libFuzzer target: arbitrary text read as the body of a game entity's
// "Interaction" block ("Flags", "Effects", "Calls" with their "Info"
// contexts, "Datas" of a counter kind registered here) into the interaction
// state of an entity whose type has a small table of the fuzz words; then
// the state written, its work run for three quants (delayed calls and
// effects come due), written again and read into a fresh state, which must
// write the same text. Every input must end normally or with a fatal error
// (Error::eError); a crash, a hang, a sanitizer report or a state that does
// not read back to itself is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/data_storage.h"
#include "core/error.h"
#include "core/quant_control.h"
#include "interaction/entity_handler.h"
#include "interaction/entity_info.h"
#include "interaction/fuzz/fuzz_words.h"
#include "io/buffer_stream.h"
#include "io/memory_stream.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"

namespace {

class eCounter : public DataStorage::eDataGeneric {
 public:
  void Load(eSDLReader& reader) override { count = reader.GetInt(); }
  void Save(eSDLWriter& writer) const override { writer.Stream().WriteInt(count); }
  const char* KindName() const override { return "fuzz_counter"; }

  int32_t count = 0;
};

const char* const kTable = R"({"generic" {on "a" {mark} {later 0.5}} {on spawn {later 1} {mark "b"}} {on "b" {do {mark}}}})";

const Interaction::eEntityInfo* g_table = nullptr;

std::string Written(const Interaction::eEntityHandler& state) {
  IO::eMemoryStream memory;
  {
    eSDLWriter writer(memory);
    state.Write(writer);
    writer.Close();
  }
  return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<size_t>(memory.GetLength()));
}

void Read(Interaction::eEntityHandler& state, std::string& text) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  state.Read(reader);
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("interaction-block");
  DataStorage::RegisterKind("fuzz_counter",
                            []() -> std::unique_ptr<DataStorage::eDataGeneric> { return std::make_unique<eCounter>(); });
  std::string table = kTable;
  IO::eBufferStream stream(table.data(), static_cast<int32_t>(table.size()));
  eSDLReader reader(stream);
  Interaction::ReadEntityBlocks(reader);
  reader.Close();
  g_table = Interaction::GetEntityInfo(eTags());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Core::GetQuantControl().SetTime(1000);
  tRef<eGameEntity> entity(new eGameEntity(), kAdoptRef);
  entity->SendEvent(eEntity::EventLoadBegin);  // its type data
  entity->GetGeneric()->interactionType = g_table;
  try {
    Interaction::eEntityHandler& state = *entity->CreateInteractionHandler();
    Read(state, text);
    std::string first = Written(state);
    for (int quant = 0; quant < 3; ++quant) {
      Core::GetQuantControl().SetTime(Core::GetQuantControl().GetTime() + 500);
      if (state.NeedsUpdate()) state.Update();
    }
    std::string second = Written(state);
    tRef<eGameEntity> copy(new eGameEntity(), kAdoptRef);
    copy->SendEvent(eEntity::EventLoadBegin);
    copy->GetGeneric()->interactionType = g_table;
    Interaction::eEntityHandler& back = *copy->CreateInteractionHandler();
    Read(back, second);
    if (Written(back) != second) std::abort();
  } catch (const Error::eError&) {
    // The readers' fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  return 0;
}

// libFuzzer target: arbitrary bytes read by the vision readers. The first
// byte chooses (its value modulo 2), the rest is the text:
//   0  a visions file ("{visions {"eyes" {h_fov 120} ...} ...}") read into
//      the named profiles, each then checked: found again by its name, its
//      range at least 1 m and finite, a wide profile's power in (1, 10];
//   1  a visor block ("{visor {bone "head"} {vision "eyes"}}") read over
//      two fixed named profiles, then copied into a list, the copy checked
//      to share the visor's profile, and both asked whether they see.
// Every input must end normally or with a fatal error (Error::eError: the
// text reader's and the vision readers' format errors); a crash, a hang, a
// leak or a sanitizer report is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "perception/vision.h"
#include "perception/visor.h"
#include "testsupport/core/fuzz_run.h"

namespace {

constexpr const char* kFuzzVisions = R"({visions
  {"eyes" {h_fov 120} {v_fov 90} {uncover 5} {human 40 still {stay 40} {crawl 10}} {actor "tank" 100}}
  {"cover-detector" {h_fov 360} {v_fov 180} {actor 60}}})";

// Reads the text's one block: its first name, then the reader's body.
template <class Body>
void ReadBlock(std::string text, Body body) {
  IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
  eSDLReader reader(stream);
  reader.ExpectBlockStart();
  (void)reader.GetIdent();
  body(reader);
  reader.ExpectBlockEnd();
  reader.Close();
}

void CheckVisions() {
  for (const tRef<Actor::eVision>& vision : Actor::GetVisions()) {
    if (Actor::FindVision(vision->name) != vision.Get()) __builtin_trap();
    if (!std::isfinite(vision->range) || vision->range < 20.0f) __builtin_trap();
    if (vision->wide && !(vision->power > 1.0f && vision->power <= 10.0f)) __builtin_trap();
    (void)vision->GetRangeFor(nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("vision-readers");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (data[0] % 2 == 0) {
      ReadBlock(text, [](eSDLReader& reader) { Actor::ReadVisions(reader); });
      CheckVisions();
    } else {
      ReadBlock(kFuzzVisions, [](eSDLReader& reader) { Actor::ReadVisions(reader); });
      Actor::eVisorList list;
      list.push_back(std::make_unique<Actor::eVisor>());
      ReadBlock(text, [&](eSDLReader& reader) { list.back()->Read(reader); });
      Actor::eVisorList copy;
      Actor::Visors::Copy(copy, list);
      if (copy.size() != 1 || copy[0]->GetVision() != list[0]->GetVision()) __builtin_trap();
      if (list[0]->IsActive() != copy[0]->IsActive()) __builtin_trap();
      if (list[0]->GetVision() && list[0]->GetVision()->RefCount() < 2) __builtin_trap();
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Actor::ReleaseVisions();
  Error::Clear();
  return 0;
}

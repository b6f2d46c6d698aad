// libFuzzer target: the first byte selects what the rest is.
//   0: an FX template (the text inside its outer block), read into an
//      emptied template tree;
//   1: an FX definition, read against the test template, written, read
//      again and written twice more.
// Every error is fatal and must come out as Error::eFatal with the flags
// cleared afterwards (the template is a game data file; the window reads
// definitions under a quiet scope); a crash, a hang, a sanitizer report or
// a third write that differs from the second is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/error.h"
#include "efx/efx_model.h"
#include "efx/efx_template.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/text_data.h"

namespace {

const char* const kTemplate = R"(
  {Param "common_size" Float {Min 0} {Default 1}}
  {Block "shared" {Param "a" Int} {Param "b" Optional String}}
  {Block "fx"
    {Param "rate" Float {Min 0} {Max 100} {Default 10}}
    {Param "count" Int {Min 1} {Max 8}}
    {Param "label" Optional String}
    {Param "sound" Optional Resource Sound}
    {Param "kind" Optional Enum {Values "point" "box" "two words"}}
    {Param "flags" Optional Set {Values "glow" "fade"}}
    {Param "tint" Optional Color}
    {Param "delay" Optional RandomParameter}
    {Param "size" Optional Defined "common_size"}
    {Block "emitter" Multi Optional
      {Param "shape" BlockInfo Enum {Values "point" "box"}}
      {Block "particle" {Param "life" Float {Default 2}}}
      {Param "offset" Optional Vector3}
      {Param "drift" Optional Vector2}
    }
    {Block "burst" Multi Casegroup 2 Optional {Param "n" Int}}
    {Block "shared" Defined Optional}
  }
})";

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

// Runs the action; a fatal error is the expected way to refuse the input.
template <class Action>
bool Run(Action&& action) {
  try {
    action();
    return true;
  } catch (const Error::eFatal&) {
    Error::Clear();
    return false;
  }
}

void ReadTemplate(const std::string& items) {
  IoTests::eTextReader reader(items);
  EFX::eTemplateItem::Read(*reader);
  reader->Close();
}

std::string Write() {
  return IoTests::Written([](eSDLWriter& writer) { EFX::Model::eBase::Get().Write(writer); });
}

void Read(const std::string& text) {
  IoTests::eTextReader reader(text);
  EFX::Model::eBase::Get().Read(*reader);
  reader->Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool prepared = [] {
    CoreTests::PrepareFuzzRun("efx_files");
    return true;
  }();
  (void)prepared;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  EFX::eTemplateItem& root = EFX::eTemplateItem::Root();
  EFX::Model::eBase& model = EFX::Model::eBase::Get();
  root.Clear();
  model.Clear();
  if (data[0] % 2 == 0) {
    (void)Run([&] { ReadTemplate(text); });
  } else {
    ReadTemplate(kTemplate);
    std::string first;
    std::string second;
    if (Run([&] {
          Read(text);
          first = Write();
        })) {
      if (!Run([&] {
            Read(first);
            second = Write();
            Read(second);
          })) {
        Finding("a written definition does not read back", first);
      }
      if (Write() != second) Finding("the written definition is not stable", second);
    }
  }
  model.Clear();
  root.Clear();
  if (Error::IsReported()) Finding("error flags left set", text);
  return 0;
}

// libFuzzer target: arbitrary bytes as "/set/interface.set", read into the
// interface settings as the start-up reads it. Every input must end normally
// or with the reader's fatal error (Error::eError); a crash, a hang, a
// sanitizer report (a read past the input among them) or an unbalanced
// work-context stack is a finding. Property: the settings a file gave,
// written in the block form and read again, are the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/debug_stack.h"
#include "core/error.h"
#include "dda/server.h"
#include "gamecontrol/interface_settings.h"
#include "io/repository.h"
#include "io/sdl_lexer.h"
#include "io/sdl_writer.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/io/memory_storage.h"
#include "testsupport/io/text_data.h"

namespace {

using GameControl::eSettings;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "finding: %s\n", what);
  std::abort();
}

// The settings as the file form writes them: the marks' names, the scales,
// the colours and the cell size.
std::string Written(eSettings& settings) {
  return IoTests::Written([&settings](eSDLWriter& writer) {
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.Stream().WriteIdent(eSettings::kSignature, -1);
    writer << eSDLWriter::NewLine;
    DDA::Pack(settings, writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  });
}

void Load(const std::string& bytes) {
  IO::Repository::Clear();
  IoTests::PutMemoryFile("resource/set/interface.set", bytes);
  GameControl::LoadInterfaceSettings();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)CoreTests::PrepareFuzzRun("interface_settings");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    Load(std::string(reinterpret_cast<const char*>(data), size));
    const std::string first = Written(GameControl::GetSettings());
    Load(first);
    if (Written(GameControl::GetSettings()) != first) Finding("the settings written and read again differ");
  } catch (const Error::eError&) {
    // The reader's fatal errors: the clean way for bad input to end.
  }
  Error::Clear();
  GameControl::ReleaseInterfaceSettings();
  IO::Repository::Clear();
  if (!eDebugStack::Current()->Entries().empty()) Finding("the work-context stack is unbalanced");
  return 0;
}

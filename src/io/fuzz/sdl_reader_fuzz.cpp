// libFuzzer target: arbitrary bytes through the text data reader. Every input
// must end either normally or with the reader's fatal error (Error::eError);
// a crash, a hang, a sanitizer report or a work-context or current-folder
// stack left unbalanced is a finding.
//
// The first byte chooses how the rest is read: bit 0 makes the mod "x"
// active, bit 1 keeps tagged blocks, bit 2 pushes a keyword list, bits 3-4
// choose a reader over a caller's stream, a named file, or a named file with
// the signature "a"; the bits above shift which tokens are read again
// through put-back and the typed getters. A few files are in the repository
// for includes to find, one of them including itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/debug_stack.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/storage.h"
#include "platform/message_box.h"
#include "testsupport/io/memory_storage.h"

namespace {

eSDLKeyword* g_keywords = nullptr;
const eSDLKeyword g_key(g_keywords, "key", 1);
const eSDLKeyword g_value(g_keywords, "Value", 2);
const eSDLKeyword g_args(g_keywords, "args", 3);
const eSDLKeyword g_component(g_keywords, "Component", 93);

// Reads the current token again through the getter of its kind.
void ReadAgain(eSDLReader& reader, int32_t kind) {
  reader.PutBack();
  switch (kind) {
    case eSDLToken::Int:
      reader.GetInt();
      break;
    case eSDLToken::Float:
      reader.GetFloat();
      break;
    case eSDLToken::String:
      reader.GetString();
      break;
    case eSDLToken::Ident:
      reader.GetIdent(true);
      break;
    case eSDLToken::Keyword:
      reader.GetKeywordId();
      break;
    case eSDLToken::BlockStart:
      if (reader.Peek(eSDLToken::BlockStart)) reader.ExpectBlockStart();
      reader.GetBool();
      break;
    case eSDLToken::BlockEnd:
      reader.ExpectBlockEnd();
      break;
    default:
      reader.Next();
      break;
  }
}

void Read(eSDLReader& reader, uint8_t mode) {
  if (mode & 2) reader.PushKeepTags(1);
  if (mode & 4) reader.PushKeywordList(g_keywords);
  const unsigned every = 2u + (mode >> 5);
  for (unsigned i = 0; i < 1000000; ++i) {
    const int32_t kind = reader.Next().kind;
    if (kind == eSDLToken::End) break;
    // An error token is not consumed: reading on would deliver it forever.
    if (kind == eSDLToken::Error) break;
    if (i % every == 0) ReadAgain(reader, kind);
  }
  if (mode & 4) reader.PopKeywordList();
  if (mode & 2) reader.PopKeepTags();
  reader.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No boxes and no log file: errors are expected by the thousand.
  Platform::SetMessageBoxHandler([](const Platform::eMessageBoxRequest&) { return Platform::eAnswer::Ok; });
  if (Core::eConsoleVariable* file = Core::FindVariable("con_file")) file->SetInt(0);
  IoTests::PutMemoryFile("resource/set/a.set", "{a %0 %1 %size (include \"b.set\" args 1 \"two\") (\"d\")}");
  IoTests::PutMemoryFile("resource/set/b.set", "%0 (define \"d\" %1 0x10 (+ 1 2.5)) {#t b} {##h (x)}");
  IoTests::PutMemoryFile("resource/set/self.set", "(include \"self.set\")");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  eSDLReader::GetActiveMods().clear();
  if (mode & 1) eSDLReader::GetActiveMods().push_back("x");
  try {
    switch ((mode >> 3) & 3) {
      case 0:
      case 3: {
        IO::eBufferStream stream(text.data(), static_cast<int32_t>(text.size()));
        eSDLReader reader(stream);
        Read(reader, mode);
        break;
      }
      case 1: {
        IoTests::PutMemoryFile("resource/set/fuzz.set", text);
        eSDLReader reader("/set/fuzz.set");
        Read(reader, mode);
        break;
      }
      case 2: {
        IoTests::PutMemoryFile("resource/set/fuzz.set", text);
        eSDLReader reader("/set/fuzz.set", "a");
        Read(reader, mode);
        break;
      }
    }
  } catch (const Error::eError&) {
    // The reader's fatal error: the clean way for bad input to end.
  }
  if (!eDebugStack::Current()->Entries().empty() || !IO::System::CurrentPath().empty()) std::abort();
  return 0;
}

// libFuzzer target: arbitrary bytes read as the talk table
// ("{talks {talk "<name>" {freq f} {phrase {language "l"} {text "t"} {voice n}...}...}...}"),
// then every entry asked for a line in each of its languages with a few
// voice variants. Every input must end normally or with a fatal error
// (Error::eError: the reader's and the table's format errors); a crash, a
// hang, a leak or a sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "actor/talk.h"
#include "actor/talk_table.h"
#include "core/error.h"
#include "io/buffer_stream.h"
#include "io/sdl_reader.h"
#include "testsupport/core/fuzz_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  CoreTests::PrepareFuzzRun("talk-set");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IO::eBufferStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    eSDLReader reader(stream);
    reader.ExpectBlockStart();
    (void)reader.GetIdent();
    Actor::LoadTalkEntries(reader);
    reader.ExpectBlockEnd();
    reader.Close();
    Actor::SeedTalkRandom();
    const Actor::eTalkRandomScope scope;
    for (const std::string& name : Actor::ListTalkNames()) {
      const Actor::eTalk* talk = Actor::FindTalk(name);
      if (!talk) __builtin_trap();
      for (const Actor::eTalk::eLanguage& language : talk->languages) {
        for (const int32_t variant : {-1, 0, 1, 7, 15}) {
          const Actor::eTalkPhrase* phrase = Actor::ChoosePhrase(*talk, language.name, variant);
          if (phrase && phrase->voice <= 0) __builtin_trap();
        }
      }
    }
  } catch (const Error::eError&) {
    // Fatal errors: the clean way for bad input to end.
  }
  Actor::ClearTalkTable();
  Error::Clear();
  return 0;
}

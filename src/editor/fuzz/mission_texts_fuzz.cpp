// libFuzzer target: arbitrary bytes as the mission text browser's edits of
// the text table (add, rename, delete and edit, each with its typed text),
// then the mission's texts saved to its language file and every language
// file read again into an emptied table. Every tag the browser accepted must
// come back with its text, and nothing else may change: the mission has
// exactly the tags the edits left, and the texts of another file stay. A
// refused tag must change nothing. A crash, a raised error or a sanitizer
// report is a finding.
//
// Input: records of an operation byte, a length byte and that many bytes of
// typed text; rename, delete and edit pick their tag by the text's first
// byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/string_helpers.h"
#include "editor/mission/text_browser.h"
#include "io/key_tree.h"
#include "io/localised_text.h"
#include "io/repository.h"
#include "testsupport/core/fuzz_run.h"
#include "testsupport/temp_folder.h"

namespace {

constexpr const char* kPrefix = "mission/m1/";

void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) Finding("can't write", path);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

std::map<std::string, std::string> MissionTexts() {
  std::map<std::string, std::string> texts;
  for (const std::string& key : Core::TextKeys(kPrefix)) texts[key] = Core::GetText(key.c_str());
  return texts;
}

std::string g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = CoreTests::PrepareFuzzRun("mission_texts");
  if (std::system(("mkdir -p " + g_folder + "interface/text/mission").c_str()) != 0) std::abort();
  eRegistry::eKey("editor/text_path").GetOrCreateNode()->value = "/interface/text/";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using SceneEditor::MissionTexts::eResult;
  WriteFile(g_folder + "interface/text/mission/m1.lng", "{tags {\"00\" \"zero\"} {\"g\" {\"01\" \"one\"}}}");
  WriteFile(g_folder + "interface/text/menu.lng", "{tags {\"title\" \"Start\"}}");
  IO::Repository::Clear();
  IO::Repository::Mount(g_folder, "resource/");
  Core::ReloadTexts();

  std::map<std::string, std::string> expected = MissionTexts();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t op = data[at] % 4;
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    // Typed text holds no NUL: the input line takes no such character.
    std::string typed;
    for (size_t i = 0; i < length; ++i) {
      if (data[at + 2 + i] != 0) typed.push_back(static_cast<char>(data[at + 2 + i]));
    }
    at += 2 + length;

    const std::vector<std::string> keys = Core::TextKeys(kPrefix);
    const std::string picked =
        keys.empty() ? std::string() : keys[(typed.empty() ? 0 : static_cast<uint8_t>(typed[0])) % keys.size()];
    std::string tag;
    switch (op) {
      case 0: {
        const eResult result = SceneEditor::MissionTexts::Add(kPrefix, typed, tag);
        if (result == eResult::Done) expected[tag] = "";
        if (result != eResult::Refused && expected.count(tag) == 0) Finding("added tag missing", tag);
        break;
      }
      case 1: {
        if (picked.empty()) break;
        const std::string text = expected[picked];
        const eResult result = SceneEditor::MissionTexts::Rename(kPrefix, picked, typed.empty() ? typed : typed.substr(1), tag);
        if (result == eResult::Done) {
          expected.erase(picked);
          expected[tag] = text;
        }
        break;
      }
      case 2:
        if (!picked.empty()) {
          (void)Core::EraseText(picked);
          expected.erase(picked);
        }
        break;
      default:
        if (!picked.empty()) {
          std::string raw = typed.substr(typed.empty() ? 0 : 1);
          Core::EscapeText(raw, false);
          Core::SetText(picked, raw);
          expected[picked] = raw;
        }
        break;
    }
    if (MissionTexts() != expected) Finding("the table differs from the edits", typed);
  }

  try {
    const Error::eQuietScope quiet;
    Core::SaveTexts(kPrefix);
    Core::ReloadTexts();
  } catch (const Error::eCustom& error) {
    Finding("saving or reading back raised", error.message);
  }
  if (Error::IsReported()) Finding("an error was reported", "");
  const std::map<std::string, std::string> reloaded = MissionTexts();
  if (reloaded != expected) {
    std::string detail;
    for (const auto& [key, text] : expected) {
      if (!reloaded.count(key) || reloaded.at(key) != text) detail += key + " ";
    }
    for (const auto& [key, text] : reloaded) {
      if (!expected.count(key)) detail += "+" + key + " ";
    }
    Finding("saved texts read back differently", detail);
  }
  const char* title = Core::FindText("menu/title");
  if (!title || std::string(title) != "Start") Finding("another file's text changed", "menu/title");
  return 0;
}

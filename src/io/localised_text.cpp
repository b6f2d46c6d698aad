#include "io/localised_text.h"

#include <algorithm>
#include <map>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "core/string_helpers.h"
#include "core/tokenizer.h"
#include "io/key_tree.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "io/services.h"
#include "platform/char_table.h"

namespace Core {

namespace {

constexpr int kMonthCount = 12;
constexpr const char* kTextFolder = "/interface/text/";
// How deeply groups may nest in a language file, so that a damaged file ends
// in an error rather than a stack overflow.
constexpr int kMaxGroupDepth = 256;

// Made before the program's own code runs and never destroyed, so that texts
// handed out stay readable while statics are torn down.
std::map<std::string, std::string>& Table() {
  static auto* table = new std::map<std::string, std::string>;
  return *table;
}

std::vector<std::string>& MonthNames() {
  static auto* months = new std::vector<std::string>;
  return *months;
}

// The key of an entry: the prefix and the name joined by '/'. A name may hold
// '/' itself, and a group's name may be empty: the empty parts that leaves
// ("a//b", "/a") are dropped, because a save writes a group only for a named
// part, so a key that kept them would come back elsewhere once saved and read
// again. A '/' at the end stays: it is the key of an entry named "".
std::string EntryKey(const std::string& prefix, const std::string& name) {
  const std::string joined = prefix.empty() ? name : prefix + "/" + name;
  std::string key;
  key.reserve(joined.size());
  for (const char c : joined) {
    if (c == '/' && (key.empty() || key.back() == '/')) continue;
    key.push_back(c);
  }
  return key;
}

void ReadEntries(eSDLReader& reader, const std::string& prefix, int depth) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    std::string name = reader.GetString();
    ToLower(name);
    const std::string key = EntryKey(prefix, name);
    if (reader.Peek(eSDLToken::String)) {
      Table()[key] = reader.GetString();
    } else {
      if (depth >= kMaxGroupDepth) ERROR_RAISE(eFormat("text groups nested deeper than %1% levels") << kMaxGroupDepth);
      ReadEntries(reader, key, depth + 1);
    }
    reader.ExpectBlockEnd();
  }
}

// The key prefix of a language file: its folder below the text folder, and
// its base name unless that begins with '#'.
std::string KeyPrefix(const eResourceName& file) {
  std::string prefix = file.GetPart(eResourceName::PartFolder);
  if (std::string_view(prefix).starts_with(kTextFolder)) prefix.erase(0, std::string_view(kTextFolder).size());
  const std::string base = file.GetPart(eResourceName::PartBase);
  if (base.starts_with('#')) {
    RemoveTrailingSlash(prefix);
  } else {
    prefix += base;
  }
  return prefix;
}

// The names of a group path "a/b/" ("a", "b"); empty parts are left out (the
// one before the first name, when the path follows a prefix).
std::vector<std::string> GroupNames(std::string_view groups) {
  std::vector<std::string> names;
  ForEachToken(groups, "/", [&](std::string_view name) { names.emplace_back(name); });
  return names;
}

}  // namespace

void LoadTexts() {
  for (IO::Repository::eIterator it(kTextFolder, ".lng"); it.IsValid(); it.Next()) {
    const eResourceName file = it.GetName();
    eSDLReader reader(file, "tags");
    if (reader.Peek(eSDLToken::String)) reader.GetString();  // a header, not used
    ReadTextBlock(reader, KeyPrefix(file));
    reader.Close();
  }
  IO::Services::Actors().loadTalkTable();
}

void ReloadTexts() {
  Table().clear();
  LoadTexts();
}

void SetText(const std::string& key, const std::string& text) { Table()[Platform::ToLowerCopy(key)] = text; }

bool EraseText(const std::string& key) { return Table().erase(Platform::ToLowerCopy(key)) != 0; }

std::vector<std::string> TextKeys(const std::string& prefix) {
  const std::string lowered = Platform::ToLowerCopy(prefix);
  std::vector<std::string> keys;
  for (auto it = Table().lower_bound(lowered); it != Table().end() && it->first.starts_with(lowered); ++it) {
    keys.push_back(it->first);
  }
  return keys;
}

void ReadTextBlock(eSDLReader& reader, const std::string& prefix) { ReadEntries(reader, prefix, 0); }

const char* FindText(const char* key) {
  if (!key) return nullptr;
  const auto found = Table().find(Platform::ToLowerCopy(key));
  return found == Table().end() ? nullptr : found->second.c_str();
}

const char* GetText(const char* key) {
  if (!key) return "";
  const char* text = FindText(key);
  return text ? text : key;
}

std::string GetProgramName() { return std::string(GetText("product_name")) + " " + GetText("editor_name"); }

std::string TimeToText(const time_t* t) {
  if (!t) return std::string();
  std::vector<std::string>& months = MonthNames();
  if (months.empty()) {
    if (const char* list = FindText("time/month")) {
      ForEachToken(list, " \t\r\n", [&](std::string_view name) { months.emplace_back(name); });
      if (static_cast<int>(months.size()) != kMonthCount) {
        // A date is only shown: a wrong list is worth a warning, not the
        // end of the program. The month numbers stand in for every name.
        ERROR_WARNING("Must be 12 months in localization \"time/month\"");
        months.clear();
        for (int number = 1; number <= kMonthCount; ++number) months.push_back(std::to_string(number));
      }
    }
  }

  tm local{};
  if (!localtime_r(t, &local)) return std::string();
  if (months.empty()) {
    char text[64];
    if (!asctime_r(&local, text)) return std::string();
    std::string result(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r')) result.pop_back();
    return result;
  }

  const size_t month = static_cast<size_t>(local.tm_mon);
  const std::string monthName = month < months.size() ? months[month] : std::to_string(local.tm_mon + 1);
  // The format comes from a data file: eFormat checks every printf conversion
  // against its argument, so a wrong one can never read a wrong argument.
  eFormat format(GetText("time/format"));
  format << static_cast<int32_t>(local.tm_year + 1900) << monthName << static_cast<int32_t>(local.tm_mday)
         << static_cast<int32_t>(local.tm_hour) << static_cast<int32_t>(local.tm_min)
         << static_cast<int32_t>(local.tm_sec);
  return format.GetText();
}

std::string TextFilePath(const std::string& name) {
  const eRegistry::eKey key("editor/text_path");
  std::string path = eResourceName(key.GetNode()->value + name).str();
  RemoveTrailingSlash(path);
  return path + ".lng";
}

void SaveTexts(const char* prefix) {
  const std::string lowered = Platform::ToLowerCopy(prefix ? prefix : "");
  eSDLWriter writer{eResourceName(TextFilePath(lowered))};
  eSDLWriter::eWriteStream& sink = writer.Stream();
  sink.WriteToken(eSDLToken::BlockStart);
  sink.WriteIdent("tags", -1);

  std::vector<std::string> open;  // the groups written and not closed yet
  auto closeGroup = [&] {
    writer << eSDLWriter::NewLine << eSDLWriter::EndBlock;
    open.pop_back();
  };
  // The prefix names a group: "menu" takes "menu" and "menu/..." but not
  // "menus/...", which has a file of its own.
  const bool wholeGroups = !lowered.empty() && lowered.back() != '/';
  for (auto it = Table().lower_bound(lowered); it != Table().end() && it->first.starts_with(lowered); ++it) {
    const std::string_view rest = std::string_view(it->first).substr(lowered.size());
    if (wholeGroups && !rest.empty() && rest.front() != '/') continue;
    const size_t slash = rest.rfind('/');
    const std::vector<std::string> target =
        GroupNames(slash == std::string_view::npos ? std::string_view() : rest.substr(0, slash + 1));
    const std::string name(slash == std::string_view::npos ? rest : rest.substr(slash + 1));

    while (open != target) {
      const bool isPrefix = open.size() < target.size() && std::equal(open.begin(), open.end(), target.begin());
      if (isPrefix) {
        writer << eSDLWriter::NewLine;
        sink.WriteToken(eSDLToken::BlockStart);
        writer.WriteString(target[open.size()]);
        open.push_back(target[open.size()]);
      } else {
        closeGroup();
      }
    }
    writer << eSDLWriter::NewLine;
    sink.WriteToken(eSDLToken::BlockStart);
    writer.WriteString(name).WriteString(it->second) << eSDLWriter::EndBlock;
  }
  while (!open.empty()) closeGroup();
  writer << eSDLWriter::NewLine << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  writer.Close();
}

void ResetTextsForTests() {
  Table().clear();
  MonthNames().clear();
}

}  // namespace Core

#include "startup/command_line.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "core/tokenizer.h"
#include "io/key_tree.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"
#include "platform/process.h"

namespace Core {
namespace {

struct eViewerPaths {
  std::string startResource;
  std::string startDirectory;
};

eViewerPaths& ViewerPaths() {
  static eViewerPaths paths;
  return paths;
}

// Lower case with '/' separators.
std::string NormalisePath(std::string path) {
  Platform::ToLowerInPlace(path);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The command line without the program's name.
std::string StripProgramName(const std::string& line) {
  std::string rest;
  if (line.size() >= 2 && line[0] == '"') {
    const size_t close = line.find('"', 1);
    // Without a closing quote nothing is taken off, so the first token draws
    // the warning below.
    rest = close == std::string::npos ? line : line.substr(close + 1);
    size_t start = 0;
    while (start < rest.size() && IsBlank(rest[start])) ++start;
    rest.erase(0, start);
  } else {
    size_t blank = 0;
    while (blank < line.size() && !IsBlank(line[blank])) ++blank;
    rest = blank < line.size() ? line.substr(blank + 1) : std::string();
  }
  return rest;
}

// A switch's name becomes a key below "cmdline": it must name exactly one
// node.
bool IsValidOptionName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

void WarnWrongParameter(const std::string& token) {
  ERROR_WARNING_FMT(eFormat("Wrong command line parameter \"%1%\"") << token);
}

// The tokens of a command line that make keys, the others warned about and
// dropped. The subtree is rebuilt with every rebuild of the key tree, but a
// wrong token is the user's one mistake: the line is read, and warned about,
// once.
struct eReadCommandLine {
  bool read = false;
  std::string line;
  std::vector<std::string> tokens;
};

eReadCommandLine& ReadLine() {
  static eReadCommandLine read;
  return read;
}

std::vector<std::string> UsableTokens(const std::string& commandLine) {
  std::vector<std::string> usable;
  bool inOption = false;
  ForEachToken(StripProgramName(commandLine), " \t", [&](std::string_view piece) {
    const std::string token(piece);
    if (token[0] == '-') {
      inOption = IsValidOptionName(token.substr(1));
      // "-" alone or a name with '/' would make no key or a nested one:
      // warned about like a stray value, and its values with it.
      if (!inOption) {
        WarnWrongParameter(token);
        return;
      }
    } else if (!inOption) {
      WarnWrongParameter(token);
      return;
    }
    usable.push_back(token);
  });
  return usable;
}

}  // namespace

void ParseCommandLine() { ParseCommandLine(Platform::GetCommandLine()); }

void ParseCommandLine(const std::string& commandLine) {
  eReadCommandLine& read = ReadLine();
  if (!read.read || read.line != commandLine) {
    read.tokens = UsableTokens(commandLine);
    read.line = commandLine;
    read.read = true;
  }

  eRegistry::eKey root("cmdline");
  eRegistry::eNode* node = root.GetOrCreateNode();
  node->Clear();
  node->value = GetModulePath();
  eRegistry::eNode* option = nullptr;
  for (const std::string& token : read.tokens) {
    if (token[0] == '-') {
      option = node->AddChild(token.substr(1), false);
      option->value.clear();
    } else if (option->value.empty()) {
      option->value = token;
    } else {
      option->AddChild(std::to_string(option->ChildCount()), true)->value = token;
    }
  }
}

std::string GetModulePath() { return NormalisePath(Platform::GetModulePath()); }

bool CheckViewerMode() {
  ParseCommandLine();
  return eRegistry::eKey("cmdline/view").Exists();
}

void PrepareViewerPaths() {
  eViewerPaths& paths = ViewerPaths();
  const eRegistry::eKey view("cmdline/view");
  const std::string typed = view.Exists() ? view.GetNode()->value : std::string();
  // Said before anything moves, from the folder the user named it in: the
  // viewer would otherwise open on nothing without a word.
  if (typed.empty()) {
    ERROR_WARNING("The switch -view names no file to view");
  } else {
    std::string disk = typed;
    std::replace(disk.begin(), disk.end(), '\\', '/');
    if (!Platform::FileExists(disk)) ERROR_WARNING_FMT(eFormat("The file to view does not exist: \"%1%\"") << typed);
  }
  const std::string name = NormalisePath(typed);
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    paths.startResource = name;
    return;
  }
  std::string current = Platform::GetCurrentDirectory();
  // The current folder comes without a trailing '/': with one, a viewer
  // started in the resource folder itself finds it too.
  if (current.empty() || current.back() != '/') current += '/';
  const std::string lowered = NormalisePath(current);
  const size_t position = lowered.find("resource/");
  if (position == std::string::npos) return;
  const std::string gameFolder = current.substr(0, position);
  const std::string startDirectory = Platform::GetCurrentDirectory();
  // Without the change the viewer would look for the resource in the wrong
  // tree: it starts as if no resource had been named.
  if (!Platform::SetCurrentDirectory(gameFolder)) {
    Core::eLogMessage(Core::eLogMessage::Error) << "Can't change to the game folder " << gameFolder << "\n";
    return;
  }
  paths.startResource = lowered.substr(position) + name;
  paths.startDirectory = startDirectory;
}

void RestoreStartDirectory() {
  eViewerPaths& paths = ViewerPaths();
  if (paths.startDirectory.empty()) return;
  if (!Platform::SetCurrentDirectory(paths.startDirectory)) {
    Core::eLogMessage(Core::eLogMessage::Error) << "Can't change back to the folder " << paths.startDirectory << "\n";
  }
}

const std::string& GetViewerStartResource() { return ViewerPaths().startResource; }
const std::string& GetStartDirectory() { return ViewerPaths().startDirectory; }

void ResetViewerPaths() { ViewerPaths() = eViewerPaths(); }

}  // namespace Core

#include "startup/command_line.h"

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

}  // namespace

void ParseCommandLine() { ParseCommandLine(Platform::GetCommandLine()); }

void ParseCommandLine(const std::string& commandLine) {
  eRegistry::eKey root("cmdline");
  eRegistry::eNode* node = root.GetOrCreateNode();
  node->Clear();
  node->value = GetModulePath();

  const std::string rest = StripProgramName(commandLine);
  eRegistry::eNode* option = nullptr;
  ForEachToken(rest, " \t", [&](std::string_view piece) {
    const std::string token(piece);
    if (token[0] == '-') {
      const std::string name = token.substr(1);
      if (!IsValidOptionName(name)) {
        // "-" alone or a name with '/' would make no key or a nested one:
        // warned about like a stray value, and its values with it.
        WarnWrongParameter(token);
        option = nullptr;
        return;
      }
      option = node->AddChild(name, false);
      option->value.clear();
    } else if (option) {
      if (option->value.empty()) {
        option->value = token;
      } else {
        option->AddChild(std::to_string(option->ChildCount()), true)->value = token;
      }
    } else {
      WarnWrongParameter(token);
    }
  });
}

std::string GetModulePath() { return NormalisePath(Platform::GetModulePath()); }

bool CheckViewerMode() {
  ParseCommandLine();
  return eRegistry::eKey("cmdline/view").Exists();
}

void PrepareViewerPaths() {
  eViewerPaths& paths = ViewerPaths();
  const eRegistry::eKey view("cmdline/view");
  const std::string name = NormalisePath(view.Exists() ? view.GetNode()->value : std::string());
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

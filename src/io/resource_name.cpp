#include "io/resource_name.h"

#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/file_system.h"
#include "io/stream.h"
#include "platform/char_table.h"
#include "platform/user_folder.h"

namespace {

constexpr std::string_view kUserPrefix = "@";
constexpr std::string_view kWorkingPrefix = "//";
constexpr std::string_view kModsFolder = "mods/";
constexpr std::string_view kMapsFolder = "maps/";
constexpr std::string_view kMapsKey = "resource/map/multi";
constexpr std::string_view kResourceFolder = "/resource/";

// Whether a path stays inside the folder it is relative to: it is not
// absolute and its ".." components never climb above where it starts.
bool StaysInside(std::string_view path) {
  if (!path.empty() && path.front() == '/') return false;
  int depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (--depth < 0) return false;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

void CheckInside(std::string_view rest, const std::string& name) {
  if (!StaysInside(rest)) ERROR_RAISE(eFormat("Resource name leaves its root folder - %1%") << name);
}

// The documents folder is asked for once per run.
const std::string& UserFolder() {
  static const std::string folder = Platform::GetUserFolder();
  return folder;
}

// "@" and a '/' directly after it removed.
std::string_view UserPart(std::string_view name) {
  name.remove_prefix(kUserPrefix.size());
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

}  // namespace

eResourceName::eResourceName(std::string text) : text_(std::move(text)) { Normalize(); }

eResourceName& eResourceName::operator=(std::string text) {
  text_ = std::move(text);
  Normalize();
  return *this;
}

void eResourceName::Assign(const char* text) {
  if (text) {
    text_ = text;
  } else {
    text_.clear();
  }
  Normalize();
}

void eResourceName::Normalize() {
  for (char& c : text_) {
    c = c == '\\' ? '/' : static_cast<char>(Platform::ToLowerChar(static_cast<unsigned char>(c)));
  }
}

std::string eResourceName::GetPartOf(std::string_view path, int part) {
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view last = path.substr(nameStart);
  const size_t lastDot = last.rfind('.');
  switch (part) {
    case PartFolder:
      return std::string(path.substr(0, nameStart));
    case PartBase:
      return std::string(last.substr(0, last.find('.')));
    case PartExtension:
      return lastDot == std::string_view::npos ? std::string() : std::string(last.substr(lastDot));
    case PartNoExtension:
      return std::string(lastDot == std::string_view::npos ? path : path.substr(0, nameStart + lastDot));
    case PartFileName:
      return std::string(last);
    default:
      return std::string();
  }
}

void eResourceName::TrimRoot(std::string_view root) {
  if (std::string_view(text_).starts_with(root)) {
    text_.erase(0, root.size());
  } else {
    ERROR_WARNING_FMT(eFormat("Cannot trim root \"%s\" from path \"%s\"") << std::string(root) << text_);
  }
}

std::string eResourceName::ToFileName() const {
  const std::string_view name = text_;
  if (name.starts_with(kUserPrefix)) {
    const std::string_view rest = UserPart(name);
    CheckInside(rest, text_);
    return UserFolder() + std::string(rest);
  }
  if (name.starts_with(kWorkingPrefix)) {
    const std::string_view rest = name.substr(kWorkingPrefix.size());
    CheckInside(rest, text_);
    return std::string(rest);
  }
  if (name.starts_with('/')) {
    const std::string_view rest = name.substr(1);
    CheckInside(rest, text_);
    return GetResourceRoot() + std::string(rest);
  }
  // Relative to the folder of the file being read. The folder is the
  // program's (a data file's folder, possibly in the user folder): only what
  // the name adds is checked, against the root the folder lies in. A folder
  // that is some other absolute path was pushed by the program itself.
  std::string folder = IO::System::CurrentPath();
  const std::string& user = UserFolder();
  std::string_view inRoot = folder;
  if (!user.empty() && inRoot.starts_with(user)) inRoot.remove_prefix(user.size());
  if (!inRoot.starts_with('/')) CheckInside(std::string(inRoot) + text_, text_);
  // Each leading "../" cuts one folder off.
  std::string_view rest = name;
  while (rest.starts_with("../") && !folder.empty()) {
    rest.remove_prefix(3);
    if (folder.back() == '/') folder.pop_back();
    folder = GetPartOf(folder, PartFolder);
  }
  return folder + std::string(rest);
}

std::string eResourceName::GetRepositoryKey() const {
  if (std::string_view(text_).starts_with(kUserPrefix)) {
    const std::string_view rest = UserPart(text_);
    CheckInside(rest, text_);
    return std::string(rest);
  }
  std::string path = ToFileName();
  Platform::ToLowerInPlace(path);
  const std::string_view view = path;
  if (view.starts_with(kModsFolder)) {
    const size_t resource = view.find(kResourceFolder);
    if (resource != std::string_view::npos) return std::string(view.substr(resource + 1));
  } else if (view.starts_with(kMapsFolder)) {
    const size_t resource = view.find(kResourceFolder);
    if (resource != std::string_view::npos) path.erase(resource, kResourceFolder.size() - 1);
    return std::string(kMapsKey) + path.substr(kMapsFolder.size() - 1);
  }
  return path;
}

eResourceName eResourceName::FromFileName(std::string_view path) {
  // Only the folder "resource/" itself is game data; "resources/x" is not.
  constexpr std::string_view root = "resource";
  if (path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/')) {
    std::string name(path.substr(root.size()));
    if (name.empty()) name = "/";
    return eResourceName(std::move(name));
  }
  return eResourceName(std::string(kWorkingPrefix) + std::string(path));
}

bool eResourceName::MatchMask(std::string_view mask) const {
  const std::string_view name = text_;
  size_t m = 0;
  size_t n = 0;
  while (true) {
    if (m == mask.size()) return n == name.size();
    if (mask[m] == '*') {
      if (m + 1 == mask.size()) return true;
      const size_t runEnd = mask.find('*', m + 1);
      const std::string_view run =
          mask.substr(m + 1, runEnd == std::string_view::npos ? std::string_view::npos : runEnd - m - 1);
      if (runEnd == std::string_view::npos) return name.size() - n >= run.size() && name.substr(n).ends_with(run);
      const size_t found = name.find(run, n);
      if (found == std::string_view::npos) return false;
      n = found + run.size();
      m = runEnd;
      continue;
    }
    if (n == name.size() || mask[m] != name[n]) return false;
    ++m;
    ++n;
  }
}

bool eResourceName::MatchFilter(std::string_view filter) const {
  // Masks compare as interned names do: lower case.
  auto split = [](std::string_view part) {
    std::vector<std::string> masks;
    size_t start = 0;
    while (start <= part.size()) {
      size_t end = part.find(';', start);
      if (end == std::string_view::npos) end = part.size();
      if (end > start) masks.push_back(Platform::ToLowerCopy(part.substr(start, end - start)));
      start = end + 1;
    }
    return masks;
  };
  const size_t bar = filter.find('|');
  const std::vector<std::string> include = split(filter.substr(0, bar));
  const std::vector<std::string> exclude =
      bar == std::string_view::npos ? std::vector<std::string>() : split(filter.substr(bar + 1));
  if (include.empty()) return false;
  bool included = false;
  for (const std::string& mask : include) included = included || MatchMask(mask);
  if (!included) return false;
  for (const std::string& mask : exclude) {
    if (MatchMask(mask)) return false;
  }
  return true;
}

bool eResourceName::IsValidChar(unsigned char c) {
  static constexpr std::string_view kExtra = "[](){}@$%^-+._ !";
  return Platform::IsAlphaNumericChar(c) || kExtra.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string eResourceName::GetUserRoot() {
  const std::string& folder = UserFolder();
  if (!folder.empty()) IO::CreateDirectories(folder);
  return folder;
}

const eResourceName& eResourceName::NoOrigin() {
  static const eResourceName name("no origin");
  return name;
}

IO::eStream& operator<<(IO::eStream& stream, const eResourceName& name) {
  stream.WriteString(name.str());
  return stream;
}

#include "io/resource_name.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/file_system.h"
#include "io/stream.h"
#include "platform/char_table.h"
#include "platform/posix_files.h"
#include "platform/user_folder.h"

namespace {

constexpr std::string_view kUserPrefix = "@";
constexpr std::string_view kWorkingPrefix = "//";
constexpr std::string_view kModsFolder = "mods/";
constexpr std::string_view kMapsFolder = "maps/";
constexpr std::string_view kMapsKey = "resource/map/multi";
constexpr std::string_view kResourceFolder = "/resource/";
// GetResourceRoot() as a view: keys are built from it without measuring it.
constexpr std::string_view kResourceRoot = "resource/";

// Walks the components of a path from `depth` folders down; -1 once a ".."
// climbs above the start.
int Climb(std::string_view path, int depth) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (component == "..") {
      if (--depth < 0) return -1;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth;
}

// Whether the path holds "..". Most names hold one '.' at most, before
// their extension: one memchr finds it and a short walk checks the rest.
bool HasDotDot(std::string_view path) {
  const char* end = path.data() + path.size();
  const auto* dot = static_cast<const char*>(std::memchr(path.data(), '.', path.size()));
  if (!dot) return false;
  for (const char* c = dot + 1; c < end; ++c) {
    if (*c == '.' && c[-1] == '.') return true;
  }
  return false;
}

// Whether a path stays inside the folder it is relative to: it is not
// absolute, holds no NUL byte, and its ".." components never climb above where it starts. Most
// names hold no ".." at all and need no walk.
bool StaysInside(std::string_view path) {
  if (!path.empty() && path.front() == '/') return false;
  // The system would end the path at a NUL byte: what it names is not what
  // was checked.
  if (std::memchr(path.data(), '\0', path.size())) return false;
  return !HasDotDot(path) || Climb(path, 0) >= 0;
}

[[noreturn]] void RefuseName(const std::string& name) {
  ERROR_RAISE(eFormat("Resource name leaves its root folder - %1%") << name);
}

void CheckInside(std::string_view rest, const std::string& name) {
  if (!StaysInside(rest)) RefuseName(name);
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

// The names' byte mapping: lower case in the code page's table and '\\'
// turned into '/'. Below 0x80 only 'A'-'Z' change case, so plain ASCII needs
// no table.
inline char NormalChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80) {
    if (static_cast<unsigned>(byte - 'A') < 26u) return static_cast<char>(byte + ('a' - 'A'));
    return c == '\\' ? '/' : c;
  }
  return static_cast<char>(Platform::ToLowerChar(byte));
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

void eResourceName::Assign(std::string_view text) {
  text_.assign(text);
  Normalize();
}

void eResourceName::Normalize() { NormalizeBytes(text_.data(), text_.size()); }

void eResourceName::NormalizeBytes(char* bytes, size_t count) { NormalizeBytes(bytes, bytes, count); }

void eResourceName::NormalizeBytes(const char* from, char* to, size_t count) {
  // Eight ASCII bytes at a time: no byte carries into the next in any of the
  // sums below, as every byte is below 0x80. A word with a byte of the upper
  // half goes byte by byte through the table.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = kOnes * 0x80;
  const auto normalWord = [](uint64_t word) {
    const uint64_t atLeastA = word + kOnes * (0x80 - 'A');    // high bit where byte >= 'A'
    const uint64_t aboveZ = word + kOnes * (0x80 - 'Z' - 1);  // high bit where byte > 'Z'
    word |= (atLeastA & ~aboveZ & kHigh) >> 2;                // + 0x20 for 'A'-'Z'
    const uint64_t diff = word ^ (kOnes * '\\');              // zero where '\\'
    const uint64_t backslash = ~(((diff & ~kHigh) + ~kHigh) | diff) & kHigh;
    return word ^ ((backslash >> 7) * ('\\' ^ '/'));
  };
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t word;
    std::memcpy(&word, from + i, 8);
    if (word & kHigh) {
      for (size_t j = i; j < i + 8; ++j) to[j] = NormalChar(from[j]);
      continue;
    }
    word = normalWord(word);
    std::memcpy(to + i, &word, 8);
  }
  // The last three to seven bytes of a longer name go with the last eight:
  // the ones mapped already (in place) are plain ASCII that the mapping
  // leaves as they are, and (copied) get the same bytes again. One or two
  // are mapped on their own.
  if (count >= 8 && count - i >= 3) {
    uint64_t word;
    std::memcpy(&word, from + count - 8, 8);
    if ((word & kHigh) == 0) {
      word = normalWord(word);
      std::memcpy(to + count - 8, &word, 8);
      return;
    }
  }
  for (; i < count; ++i) to[i] = NormalChar(from[i]);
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
  std::string path;
  ToFileName(path);
  return path;
}

bool eResourceName::TryToFileName(std::string& path) const {
  const std::string_view name = text_;
  if (name.starts_with(kUserPrefix)) {
    const std::string_view rest = UserPart(name);
    if (!StaysInside(rest)) return false;
    path.assign(UserFolder()).append(rest);
    return true;
  }
  if (name.starts_with(kWorkingPrefix)) {
    const std::string_view rest = name.substr(kWorkingPrefix.size());
    if (!StaysInside(rest)) return false;
    path.assign(rest);
    return true;
  }
  if (name.starts_with('/')) {
    const std::string_view rest = name.substr(1);
    if (!StaysInside(rest)) return false;
    path.assign(kResourceRoot).append(rest);
    return true;
  }
  // Relative to the folder of the file being read. The folder is the
  // program's (a data file's folder, possibly in the user folder). What is
  // checked is the path the join below builds, against the root the folder
  // lies in: the join cuts folders off lexically, so an empty component
  // behind the "../" run ("..//x") would otherwise turn into an absolute
  // path once the folder is used up. A folder that is some other absolute
  // path was pushed by the program itself.
  std::string folder = IO::System::CurrentPath();
  const std::string& user = UserFolder();
  const bool inUser = !user.empty() && folder.starts_with(user);
  const bool checked = inUser || !folder.starts_with('/');
  // Each leading "../" cuts one folder off.
  std::string_view rest = name;
  while (rest.starts_with("../") && !folder.empty()) {
    rest.remove_prefix(3);
    if (folder.back() == '/') folder.pop_back();
    folder = GetPartOf(folder, PartFolder);
  }
  path.assign(folder).append(rest);
  if (checked) {
    std::string_view inRoot = path;
    if (inUser) {
      if (!inRoot.starts_with(user)) return false;
      inRoot.remove_prefix(user.size());
    }
    if (!StaysInside(inRoot)) return false;
  }
  return true;
}

void eResourceName::ToFileName(std::string& path) const {
  if (!TryToFileName(path)) RefuseName(text_);
}

std::string eResourceName::GetRepositoryKey() const {
  std::string key;
  GetRepositoryKey(key);
  return key;
}

void eResourceName::GetRepositoryKey(std::string& key) const {
  const std::string_view name = text_;
  // One '/' and no second one (kWorkingPrefix), as two bytes looked at.
  if (!name.empty() && name[0] == '/' && (name.size() == 1 || name[1] != '/')) {
    // Game data, the common case: the disk path is the key ("resource/..."
    // is neither a mod's nor a map's file).
    const std::string_view rest(name.data() + 1, name.size() - 1);
    CheckInside(rest, text_);
    key.assign(kResourceRoot).append(rest);
    return;
  }
  if (name.starts_with(kUserPrefix)) {
    const std::string_view rest = UserPart(name);
    CheckInside(rest, text_);
    key.assign(rest);
    return;
  }
  ToFileName(key);
  // The name is lower case already and so is "resource/": only the current
  // folder in front of a relative name may not be.
  if (!name.starts_with('/')) Platform::ToLowerInPlace(key);
  const std::string_view view = key;
  if (view.starts_with(kModsFolder)) {
    const size_t resource = view.find(kResourceFolder);
    if (resource != std::string_view::npos) key.erase(0, resource + 1);
  } else if (view.starts_with(kMapsFolder)) {
    const size_t resource = view.find(kResourceFolder);
    if (resource != std::string_view::npos) key.erase(resource, kResourceFolder.size() - 1);
    key.replace(0, kMapsFolder.size() - 1, kMapsKey);
  }
}

eResourceName eResourceName::FromFileName(std::string_view path) {
  eResourceName name;
  FromFileName(path, name);
  return name;
}

void eResourceName::FromFileName(std::string_view path, eResourceName& name) {
  // Only the folder "resource/" itself is game data; "resources/x" is not.
  constexpr std::string_view root = "resource";
  std::string& text = name.text_;
  if (path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/')) {
    text.assign(path.substr(root.size()));
    if (text.empty()) text = "/";
  } else {
    text.assign(kWorkingPrefix).append(path);
  }
  name.Normalize();
}

bool eResourceName::MatchMaskOf(std::string_view name, std::string_view mask) {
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
  // A folder that cannot be made fails the writes into it, which report
  // their own paths.
  if (!folder.empty()) static_cast<void>(Platform::MakeDirectories(folder));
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

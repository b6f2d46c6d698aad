/*
 * Names shader cache files and decides whether one still matches its sources. MakeCacheHeader puts
 * an MD5 digest and the include names above a disassembly; IsCacheCurrent parses those lines back,
 * reads the effect and the listed includes afresh and compares a new digest with the stored one.
 * Both sides go through Digest, so a change to what it feeds, or in which order, makes existing
 * cache files stale.
 */
#include "render/shader_cache.h"

#include <cstdio>
#include <memory>

#include "io/md5.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"

namespace Render::Shader {
namespace {

constexpr std::string_view kSourceLine = "// source ";
constexpr std::string_view kIncludeLine = "// include ";

void Feed(MD5::eContext& context, std::string_view bytes) {
  // The length first, so that no two lists of texts run together alike.
  const uint64_t length = bytes.size();
  // Without it "ab", "c" and "a", "bc" would feed the same bytes; the lengths 2, 1 and 1, 2 keep
  // them apart.
  MD5::Update(context, &length, sizeof length);
  MD5::Update(context, bytes.data(), bytes.size());
}

std::string Digest(const eShaderSources& sources) {
  MD5::eContext context;
  MD5::Init(context);
  Feed(context, sources.effectText);
  for (const D3DX::eMacro* macro = sources.macros; macro && macro->name; ++macro) {
    Feed(context, macro->name);
    // A null definition counts as an empty one, just as MakeCacheName gives both the same name.
    Feed(context, macro->definition ? macro->definition : "");
  }
  for (const auto& [name, bytes] : sources.includes) {
    Feed(context, name);
    Feed(context, bytes);
  }
  uint8_t digest[MD5::DigestSize];
  MD5::Final(context, digest);
  std::string text;
  for (uint8_t byte : digest) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  return text;
}

// The whole text of a resource, or nothing when it does not exist.
bool ReadIfExists(const eResourceName& name, std::string& text) {
  // Asked before opening, because a source that has gone only makes the cache file stale and is no
  // fatal error here.
  if (!IO::Repository::Exists(name)) return false;
  const std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead);
  if (!stream || stream->HasFlags(IO::eStream::OpenFailed)) return false;
  text.resize(static_cast<size_t>(stream->GetLength()));
  stream->Read(text.data(), stream->GetLength());
  return true;
}

}  // namespace

std::string MakeCacheName(const char* effectName, const D3DX::eMacro* macros, const char* extension) {
  std::string name(kCacheFolder);
  name += eResourceName::GetPartOf(effectName ? effectName : "", eResourceName::PartBase);
  // For effect "Skin", macros FOO = "1" and BAR = null and extension ".vsh", the name ends in
  // "skin$foo#1$bar.vsh".
  for (const D3DX::eMacro* macro = macros; macro && macro->name; ++macro) {
    if (macro->name[0] == '\0') continue;
    name += '$';
    name += macro->name;
    if (macro->definition && macro->definition[0] != '\0') {
      name += '#';
      name += macro->definition;
    }
  }
  name += extension ? extension : "";
  eResourceName::NormalizeBytes(name.data(), name.size());
  return name;
}

std::string MakeCacheHeader(const eShaderSources& sources) {
  std::string header = std::string(kSourceLine) + Digest(sources) + "\n";
  for (const auto& include : sources.includes) header += std::string(kIncludeLine) + include.first + "\n";
  return header;
}

bool IsCacheCurrent(std::string_view cachedText, const std::string& effectResource, const D3DX::eMacro* macros) {
  std::string digest;
  eShaderSources sources;
  sources.macros = macros;
  size_t position = 0;
  // Stops at the first line that is no comment; comment lines with neither prefix are passed over.
  while (position < cachedText.size() && cachedText.substr(position, 2) == "//") {
    size_t end = cachedText.find('\n', position);
    if (end == std::string_view::npos) end = cachedText.size();
    std::string_view line = cachedText.substr(position, end - position);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with(kSourceLine)) {
      digest = line.substr(kSourceLine.size());
    } else if (line.starts_with(kIncludeLine)) {
      // The bytes are read further down; the lines keep their order, since Digest depends on it.
      sources.includes.emplace_back(std::string(line.substr(kIncludeLine.size())), std::string());
    }
    // After a last line without a newline this is one past the size, so the loop must test the
    // size before calling substr, which would throw there.
    position = end + 1;
  }
  if (digest.empty()) return false;
  if (!ReadIfExists(eResourceName(effectResource), sources.effectText)) return false;
  for (auto& [name, bytes] : sources.includes) {
    // A damaged file may name anything: a name that would leave the game
    // tree makes it stale instead of raising.
    const eResourceName include("/shader/" + name);
    std::string path;
    if (!include.TryToFileName(path)) return false;
    if (!ReadIfExists(include, bytes)) return false;
  }
  return Digest(sources) == digest;
}

}  // namespace Render::Shader

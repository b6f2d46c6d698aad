#include "render/shader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "io/file_stream.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/d3dx/shader_assembly.h"
#include "platform/posix_files.h"
#include "render/render_device.h"

namespace Render::Shader {
namespace {

using D3DX::eBuffer;
using D3DX::eEffect;

Core::eConsoleVariable r_cacheGeneratedShaders("r_cacheGeneratedShaders", false);

// "/shader/" + name, unless the name is a full resource name.
eResourceName ShaderResource(const std::string& name) {
  if (!name.empty() && name[0] == '/') return eResourceName(name);
  return eResourceName("/shader/" + name);
}

eResourceName EffectResource(const char* effectName) {
  return ShaderResource(std::string(effectName ? effectName : "") + ".fx");
}

// The whole file; a missing one is the repository's fatal error.
std::string ReadWhole(const eResourceName& name) {
  const std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead | IO::eStream::Strict);
  std::string text(static_cast<size_t>(stream->GetLength()), '\0');
  stream->Read(text.data(), stream->GetLength());
  return text;
}

std::string BufferText(eBuffer* buffer) {
  if (!buffer) return {};
  const char* text = static_cast<const char*>(buffer->GetBufferPointer());
  return std::string(text, strnlen(text, buffer->GetBufferSize()));
}

void WarnCompile(const std::string& source, eBuffer* errors) {
  ERROR_WARNING_FMT(eFormat("Can't compile shader \"%1%\" : %2%") << source << BufferText(errors));
}

// The function of an assembly text; null after the warning when it does not
// assemble.
tRef<eBuffer> AssembleText(const std::string& text, const std::string& source) {
  tRef<eBuffer> function;
  tRef<eBuffer> errors;
  if (D3D9::Failed(D3DX::AssembleShader(text.data(), static_cast<uint32_t>(text.size()), nullptr, nullptr, 0, function,
                                        &errors)) ||
      !function) {
    WarnCompile(source, errors.Get());
    return {};
  }
  return function;
}

const uint32_t* Tokens(eBuffer& function) { return static_cast<const uint32_t*>(function.GetBufferPointer()); }

// What differs between the two stages.
template <class Shader>
struct tStage;

template <>
struct tStage<D3D9::eVertexShader9> {
  static constexpr const char* kExtension = ".vsh";
  static constexpr const char* kMissing = "No vertex shader '%1%' in effect '%2%'";
  static constexpr D3DX::eShaderStage kStage = D3DX::eShaderStage::Vertex;
  static void Create(eDevice& device, eBuffer& function, tRef<D3D9::eVertexShader9>& out) {
    device.CreateVertexShader(Tokens(function), out);
  }
  static D3D9::eResult Take(eEffect& effect, D3DX::eHandle entry, tRef<D3D9::eVertexShader9>& out) {
    return effect.GetVertexShader(entry, out);
  }
};

template <>
struct tStage<D3D9::ePixelShader9> {
  static constexpr const char* kExtension = ".psh";
  static constexpr const char* kMissing = "No pixel shader '%1%' in effect '%2%'";
  static constexpr D3DX::eShaderStage kStage = D3DX::eShaderStage::Pixel;
  static void Create(eDevice& device, eBuffer& function, tRef<D3D9::ePixelShader9>& out) {
    device.CreatePixelShader(Tokens(function), out);
  }
  static D3D9::eResult Take(eEffect& effect, D3DX::eHandle entry, tRef<D3D9::ePixelShader9>& out) {
    return effect.GetPixelShader(entry, out);
  }
};

template <class Shader>
tRef<Shader> CreateShader(eBuffer& function) {
  tRef<Shader> shader;
  eDevice* device = GetDevice();
  if (!device) {
    Core::NoteStandIn("Render: no render device: shaders are not created");
    return shader;
  }
  tStage<Shader>::Create(*device, function, shader);
  return shader;
}

template <class Shader>
tRef<Shader> Assemble(const char* name) {
  std::string fileName = name ? name : "";
  if (eResourceName::GetPartOf(fileName, eResourceName::PartExtension).empty()) fileName += tStage<Shader>::kExtension;
  const tRef<eBuffer> function = AssembleFile(fileName.c_str());
  if (!function) return {};
  return CreateShader<Shader>(*function);
}

// Serves includes through the program's handler and keeps what they read,
// for the digest of a cache file.
class eRecordingInclude final : public D3DX::eInclude {
 public:
  explicit eRecordingInclude(eShaderSources& sources) : sources_(sources) {}

  D3DX::eResult Open(D3DX::eIncludeType type, const char* fileName, const void* parentData, const void** data,
                     uint32_t* bytes) override {
    const D3DX::eResult result = IncludeHandler().Open(type, fileName, parentData, data, bytes);
    if (D3D9::Succeeded(result)) {
      std::string name = fileName ? fileName : "";
      eResourceName::NormalizeBytes(name.data(), name.size());
      sources_.includes.emplace_back(std::move(name), std::string(static_cast<const char*>(*data), *bytes));
    }
    return result;
  }
  D3DX::eResult Close(const void* data) override { return IncludeHandler().Close(data); }

 private:
  eShaderSources& sources_;
};

// The effect compiled whole, or for the one entry of one stage a request
// asks for (then only that stage's includes are read and recorded).
tRef<eEffect> CompileEffect(const char* effectName, const D3DX::eMacro* macros, bool quiet, eShaderSources& sources,
                            const D3DX::eEffectRequest* request) {
  const eResourceName resource = EffectResource(effectName);
  sources.effectText = ReadWhole(resource);
  const std::string text = sources.effectText + '\0';  // the compiler reads up to the zero
  eDevice* device = GetDevice();
  if (!device) {
    Core::NoteStandIn("Render: no render device: effects are not compiled");
    return {};
  }
  eRecordingInclude include(sources);
  tRef<eEffect> effect;
  tRef<eBuffer> errors;
  const auto bytes = static_cast<uint32_t>(text.size());
  const D3D9::eResult result =
      request
          ? D3DX::CreateEffect(device->GetDevice(), text.data(), bytes, macros, &include, *request, effect, &errors)
          : D3DX::CreateEffect(device->GetDevice(), text.data(), bytes, macros, &include, 0, nullptr, effect, &errors);
  if (D3D9::Failed(result) || !effect) {
    if (!quiet && errors) WarnCompile(resource.str(), errors.Get());
    return {};
  }
  return effect;
}

// A trouble with the cache is told once for each name or place: materials ask
// for their shaders again and again.
void WarnCacheOnce(const std::string& text) {
  static std::mutex lock;
  static std::set<std::string> told;
  {
    const std::lock_guard guard(lock);
    if (!told.insert(text).second) return;
  }
  ERROR_WARNING(text.c_str());
}

// Whether a place in the cache is a link that leads outside the game folder
// (the working folder), or nowhere; `target` is where it leads.
bool LeadsOutOfGameFolder(const std::string& place, std::string& target) {
  if (!Platform::Stat(place).isSymlink) return false;
  target = Platform::RealPath(place);
  if (target.empty()) {
    target = Platform::FollowLinks(place);
    return true;
  }
  std::string game = Platform::RealPath(".");
  if (game.empty()) return true;
  if (game.back() != '/') game += '/';
  return !target.starts_with(game);
}

// The disk path of a cache file; false when the cache cannot hold it: its name
// leaves the cache folder, or a link in the cache (the folder, a folder in it,
// the file) leads outside the game folder, as one planted there would, so that
// shaders would be read from and written to wherever it points. Saves never
// write through links either.
bool CacheFilePath(const std::string& cacheName, std::string& path) {
  const std::string_view inFolder =
      cacheName.starts_with(kCacheFolder) ? std::string_view(cacheName).substr(kCacheFolder.size()) : "..";
  if (!IO::StaysInsideFolder(inFolder) || !eResourceName(cacheName).TryToFileName(path) || !path.ends_with(inFolder) ||
      path.size() <= inFolder.size()) {
    WarnCacheOnce("Shader cache name \"" + cacheName + "\" leaves the cache folder: the shader is not cached");
    return false;
  }
  // The places from the cache folder down to the file.
  size_t end = path.size() - inFolder.size() - 1;
  for (;;) {
    const std::string place = path.substr(0, end);
    std::string target;
    if (LeadsOutOfGameFolder(place, target)) {
      WarnCacheOnce("Shader cache \"" + place + "\" is a link leading outside the game folder (to \"" + target +
                    "\"): it is not used");
      return false;
    }
    if (end == path.size()) return true;
    end = std::min(path.find('/', end + 1), path.size());
  }
}

// The shader of a current cache file; null when there is none, it is stale
// or it does not assemble (the warning says so), so the effect is compiled.
template <class Shader>
tRef<Shader> FromCache(const std::string& cacheName, const eResourceName& effect, const D3DX::eMacro* macros) {
  std::string path;
  if (!CacheFilePath(cacheName, path)) return {};
  const Platform::eFileInfo info = Platform::Stat(path);
  if (!info.exists || info.isDirectory) return {};
  IO::eFileStream stream(path, IO::eStream::ModeRead);
  if (stream.HasFlags(IO::eStream::OpenFailed)) return {};
  std::string text(static_cast<size_t>(stream.GetLength()), '\0');
  stream.Read(text.data(), stream.GetLength());
  if (!IsCacheCurrent(text, effect.str(), macros)) return {};
  const tRef<eBuffer> function = AssembleText(text, cacheName);
  if (!function) return {};
  return CreateShader<Shader>(*function);
}

template <class Shader>
void WriteCache(const std::string& cacheName, Shader& shader, const eShaderSources& sources) {
  uint32_t size = 0;
  if (D3D9::Failed(shader.GetFunction(nullptr, size)) || size == 0) return;
  std::vector<uint32_t> function((size + 3) / 4);
  if (D3D9::Failed(shader.GetFunction(function.data(), size))) return;
  tRef<eBuffer> disassembly;
  if (D3D9::Failed(D3DX::DisassembleShader(function.data(), false, nullptr, disassembly))) return;
  const std::string content = MakeCacheHeader(sources) + BufferText(disassembly.Get());

  std::string path;
  if (!CacheFilePath(cacheName, path)) return;
  (void)Platform::MakeDirectories(eResourceName::GetPartOf(path, eResourceName::PartFolder));
  IO::eFileStream stream(path, IO::eStream::ModeWrite | IO::eStream::ModeCreate | IO::eStream::NoBackup);
  if (!stream.HasFlags(IO::eStream::OpenFailed)) stream.Write(content.data(), static_cast<int32_t>(content.size()));
  if (stream.HasFlags(IO::eStream::OpenFailed) || !stream.Close()) {
    ERROR_WARNING_FMT(eFormat("Can't write shader cache file \"%1%\"") << path);
  }
}

template <class Shader>
tRef<Shader> GetShader(const char* effectName, const char* function, const D3DX::eMacro* macros, bool quiet) {
  const std::string cacheName = MakeCacheName(effectName, macros, tStage<Shader>::kExtension);
  if (tRef<Shader> cached = FromCache<Shader>(cacheName, EffectResource(effectName), macros)) return cached;

  eShaderSources sources;
  sources.macros = macros;
  const D3DX::eEffectRequest request{tStage<Shader>::kStage, function ? function : ""};
  tRef<eEffect> effect = CompileEffect(effectName, macros, quiet, sources, &request);
  if (!effect) return {};
  tRef<Shader> shader;
  const D3DX::eHandle entry = effect->GetParameterByName(nullptr, function);
  if (!entry || D3D9::Failed(tStage<Shader>::Take(*effect, entry, shader)) || !shader) {
    ERROR_RAISE(eFormat(tStage<Shader>::kMissing) << (function ? function : "") << (effectName ? effectName : ""));
  }
  effect.Reset();
  if (r_cacheGeneratedShaders.GetBool()) WriteCache(cacheName, *shader, sources);
  return shader;
}

}  // namespace

tRef<D3D9::eVertexShader9> AssembleVertexShader(const char* name) { return Assemble<D3D9::eVertexShader9>(name); }

tRef<D3D9::ePixelShader9> AssemblePixelShader(const char* name) { return Assemble<D3D9::ePixelShader9>(name); }

tRef<eBuffer> AssembleFile(const char* name) {
  const eResourceName resource = ShaderResource(name ? name : "");
  return AssembleText(ReadWhole(resource), resource.str());
}

tRef<D3D9::eVertexShader9> GetVertexShader(const char* effectName, const char* function, const D3DX::eMacro* macros,
                                           bool quiet) {
  return GetShader<D3D9::eVertexShader9>(effectName, function, macros, quiet);
}

tRef<D3D9::ePixelShader9> GetPixelShader(const char* effectName, const char* function, const D3DX::eMacro* macros,
                                         bool quiet) {
  return GetShader<D3D9::ePixelShader9>(effectName, function, macros, quiet);
}

tRef<eEffect> CreateEffect(const char* name, const D3DX::eMacro* macros, bool quiet) {
  eShaderSources sources;
  return CompileEffect(name, macros, quiet, sources, nullptr);
}

}  // namespace Render::Shader

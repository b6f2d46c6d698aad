// libFuzzer target: arbitrary effect and assembly texts through the D3DX
// layer's preprocessor, effect compiler, assembler and disassembler, with
// include files cut from the same input. Every input must end in a result
// code, and every function made must survive its own round trip:
// assemble(disassemble(f)) == f. A crash, a hang, a sanitizer report or a
// broken round trip is a finding.
//
// Input: one selector byte (bit 0: assembly instead of an effect; bit 1:
// the caller defines LEVEL as 2; bit 2: a name the handler cannot serve
// raises, as the program's handler does, instead of failing), then the top
// text; bytes of value 1 cut off include files 1 to 7, which an include
// names by its first character: `#include "1"` .. `#include "7"`, or
// "a.fxh" .. "g.fxh" (or <1> ..). A raised include must leave every file
// opened closed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/recording_direct3d.h"
#include "platform/d3dx/d3dx.h"

namespace {

using namespace D3D9;

eDevice9* Device() {
  static tRef<eDevice9> device = [] {
    tRef<eDevice9> made;
    auto direct3d = tRef<eRecordingDirect3D>(new eRecordingDirect3D(), kAdoptRef);
    direct3d->Log().SetRecording(false);  // a log of every run would only grow
    ePresentParameters parameters;
    parameters.backBufferWidth = 16;
    parameters.backBufferHeight = 16;
    parameters.backBufferFormat = FMT_X8R8G8B8;
    parameters.windowed = 1;
    parameters.deviceWindow = 1;
    if (Failed(direct3d->CreateDevice(0, DEVTYPE_HAL, 1, CREATE_HARDWARE_VERTEXPROCESSING, parameters, made))) abort();
    return made;
  }();
  return device.Get();
}

// What the handler raises for a name it cannot serve.
struct eMissingPart {};

class eParts final : public D3DX::eInclude {
 public:
  eParts(std::vector<std::string_view> parts, bool raises) : parts_(std::move(parts)), raises_(raises) {}

  eResult Open(D3DX::eIncludeType, const char* fileName, const void*, const void** data, uint32_t* bytes) override {
    const char first = fileName[0];
    const size_t index = first >= '1' && first <= '7'   ? static_cast<size_t>(first - '0')
                         : first >= 'a' && first <= 'g' ? static_cast<size_t>(first - 'a' + 1)
                                                        : 0;
    if (index == 0 || index >= parts_.size()) {
      if (raises_) throw eMissingPart();
      return E_FAIL;
    }
    *data = parts_[index].data();
    *bytes = static_cast<uint32_t>(parts_[index].size());
    ++open_;
    return OK;
  }
  eResult Close(const void*) override {
    if (open_-- == 0) abort();  // a Close without its Open
    return OK;
  }
  ~eParts() {
    if (open_ != 0) abort();  // an Open never closed
  }

 private:
  std::vector<std::string_view> parts_;
  bool raises_;
  int open_ = 0;
};

std::vector<uint32_t> Words(D3DX::eBuffer* buffer) {
  std::vector<uint32_t> words(buffer->GetBufferSize() / 4);
  std::memcpy(words.data(), buffer->GetBufferPointer(), words.size() * 4);
  return words;
}

// assemble(disassemble(f)) must give f back.
void CheckRoundTrip(const std::vector<uint32_t>& function) {
  tRef<D3DX::eBuffer> text;
  if (Failed(D3DX::DisassembleShader(function.data(), false, nullptr, text))) abort();
  tRef<D3DX::eBuffer> again;
  if (Failed(D3DX::AssembleShader(static_cast<const char*>(text->GetBufferPointer()), text->GetBufferSize(), nullptr,
                                  nullptr, 0, again, nullptr))) {
    abort();
  }
  if (Words(again.Get()) != function) abort();
}

template <class tShader>
std::vector<uint32_t> FunctionOf(tShader* shader) {
  uint32_t size = 0;
  if (Failed(shader->GetFunction(nullptr, size))) abort();
  std::vector<uint32_t> function(size / 4);
  if (Failed(shader->GetFunction(function.data(), size))) abort();
  return function;
}

// The function of an effect's entry of a stage; it must have one.
std::vector<uint32_t> EntryFunction(D3DX::eEffect& effect, const std::string& name, bool vertex) {
  const D3DX::eHandle handle = effect.GetParameterByName(nullptr, name.c_str());
  if (!handle) abort();
  if (vertex) {
    tRef<eVertexShader9> shader;
    if (Failed(effect.GetVertexShader(handle, shader))) abort();
    return FunctionOf(shader.Get());
  }
  tRef<ePixelShader9> shader;
  if (Failed(effect.GetPixelShader(handle, shader))) abort();
  return FunctionOf(shader.Get());
}

// The assembly or the effect of the top text; aborts where a result breaks
// the layer's promises.
void Compile(uint8_t selector, const std::vector<std::string_view>& parts, const D3DX::eMacro* defines,
             eParts& include) {
  const auto bytes = static_cast<uint32_t>(parts[0].size());
  if (selector & 1) {
    tRef<D3DX::eBuffer> shader;
    tRef<D3DX::eBuffer> errors;
    if (Succeeded(D3DX::AssembleShader(parts[0].data(), bytes, defines, &include, 0, shader, &errors))) {
      CheckRoundTrip(Words(shader.Get()));
    } else if (!errors || errors->GetBufferSize() == 0) {
      abort();  // a failure must say why
    }
    return;
  }

  tRef<D3DX::eEffect> effect;
  tRef<D3DX::eBuffer> errors;
  if (Failed(D3DX::CreateEffect(Device(), parts[0].data(), bytes, defines, &include, 0, nullptr, effect, &errors))) {
    if (!errors || errors->GetBufferSize() == 0) abort();
    return;
  }
  // The entries the effect must hold, from the preprocessor's own view.
  // Each stage's entries as its pass of the preprocessor sees them.
  for (const D3DX::eShaderStage stage : {D3DX::eShaderStage::Vertex, D3DX::eShaderStage::Pixel}) {
    const bool vertex = stage == D3DX::eShaderStage::Vertex;
    std::vector<D3DX::ePreprocessorMacro> macros = D3DX::MacroList(defines);
    macros.push_back({vertex ? "VERTEX_SHADER" : "PIXEL_SHADER", "1"});
    const D3DX::ePreprocessed output = D3DX::Preprocess(parts[0], "effect", macros, &include);
    if (!output.ok) abort();  // the effect compiled the same text
    if (D3DX::Preprocess(output.text, "again", {}, nullptr, 1, D3DX::eStartMarkers::Omit).text != output.text) {
      abort();
    }
    for (const D3DX::eShaderEntry& entry : output.entries) {
      if (entry.stage != stage) continue;
      const std::vector<uint32_t> function = EntryFunction(*effect, entry.name, vertex);
      CheckRoundTrip(function);
      // Asked for alone, the entry compiles to the same function.
      tRef<D3DX::eEffect> alone;
      if (Failed(D3DX::CreateEffect(Device(), parts[0].data(), bytes, defines, &include,
                                    D3DX::eEffectRequest{stage, entry.name.c_str()}, alone, nullptr))) {
        abort();
      }
      if (EntryFunction(*alone, entry.name, vertex) != function) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string_view> parts;
  for (std::string_view rest = input;;) {
    const size_t cut = rest.find('\x01');
    if (cut == std::string_view::npos || parts.size() == 7) {
      parts.push_back(rest);
      break;
    }
    parts.push_back(rest.substr(0, cut));
    rest.remove_prefix(cut + 1);
  }
  eParts include(parts, (selector & 4) != 0);
  const D3DX::eMacro level[] = {{"LEVEL", "2"}, {nullptr, nullptr}};
  const D3DX::eMacro* defines = (selector & 2) ? level : nullptr;
  try {
    Compile(selector, parts, defines, include);
  } catch (const eMissingPart&) {
    // The handler's destructor checks that every file opened was closed.
  }
  return 0;
}

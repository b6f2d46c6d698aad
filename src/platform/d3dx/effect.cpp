/*
 * Compiles an effect text into device shaders and hands them out by entry name. Both forms of
 * CreateEffect go through MakeEffect, which runs CompileStage for the vertex stage and then the
 * pixel stage, or only for the one requested. The stages fill one shared list of entries, so a
 * name declared for both ends up with two shaders in a single entry. Only when every stage has
 * succeeded does the list move into an eCompiledEffect; the first failure ends the work and leaves
 * the caller's effect null.
 */
#include "platform/d3dx/effect.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/shader_text.h"
#include "platform/d3dx/last_error.h"
#include "platform/d3dx/source_names.h"

namespace D3DX {
namespace {

// A name with its shaders. The one for a stage that was not compiled, or does not declare the
// name, stays null, and the getters answer that with ERR_INVALIDCALL.
struct eEntry {
  std::string name;
  tRef<D3D9::eVertexShader9> vertex;
  tRef<D3D9::ePixelShader9> pixel;
};

// The finished effect, a fixed list of entries under a reference count. The count starts at 0, so
// the first holder has to add its own reference. The destructor is private, which leaves Release
// as the way to destroy it.
class eCompiledEffect final : public eEffect {
 public:
  // The entries are fixed from here on: their names are the handles.
  explicit eCompiledEffect(std::vector<eEntry> entries) : entries_(std::move(entries)) {}

  uint32_t AddRef() override { return ++references_; }
  uint32_t Release() override {
    // Without this a surplus Release would wrap the count to 0xFFFFFFFF.
    if (references_ == 0) return 0;
    const uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }

  eHandle GetParameterByName(eHandle parent, const char* name) override {
    if (parent || !name) return nullptr;
    for (const eEntry& entry : entries_) {
      // The handle points at the entry's own characters, so it is valid only as long as the effect
      // lives.
      if (entry.name == name) return entry.name.c_str();
    }
    return nullptr;
  }

  eResult GetVertexShader(eHandle parameter, tRef<D3D9::eVertexShader9>& shader) override {
    const eEntry* entry = Find(parameter);
    if (!entry || !entry->vertex) return Fail(D3D9::ERR_INVALIDCALL, "effect: no vertex shader of that name");
    shader = entry->vertex;
    return D3D9::OK;
  }

  eResult GetPixelShader(eHandle parameter, tRef<D3D9::ePixelShader9>& shader) override {
    const eEntry* entry = Find(parameter);
    if (!entry || !entry->pixel) return Fail(D3D9::ERR_INVALIDCALL, "effect: no pixel shader of that name");
    shader = entry->pixel;
    return D3D9::OK;
  }

 private:
  ~eCompiledEffect() override = default;

  // A handle this effect gave out, or an entry's name.
  const eEntry* Find(eHandle parameter) const {
    if (!parameter) return nullptr;
    // Compares addresses first, which finds a handle from GetParameterByName without reading its
    // text. Another string falls through to the comparison by content. Names are unique in the
    // list, so both ways lead to the same entry.
    for (const eEntry& entry : entries_) {
      if (entry.name.c_str() == parameter) return &entry;
    }
    for (const eEntry& entry : entries_) {
      if (entry.name == parameter) return &entry;
    }
    return nullptr;
  }

  // Must not grow or be reordered: a short name may be stored inside its string object, so moving
  // an entry could invalidate handles already given out.
  std::vector<eEntry> entries_;
  uint32_t references_ = 0;
};

// Reports one text twice, as a zero-terminated buffer when the caller wants one and through Fail.
// The buffer takes its copy before text is moved away.
eResult Failure(eResult result, std::string text, tRef<eBuffer>* errors) {
  if (errors) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    *errors = tRef<eBuffer>(new eBuffer(std::move(bytes)));
  }
  return Fail(result, std::move(text));
}

// The pointer holds only until entries grows.
eEntry* FindEntry(std::vector<eEntry>& entries, const std::string& name) {
  for (eEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// One stage of an effect: its text preprocessed once, with the caller's
// macros and the stage's own, its declarations checked, and the entry
// `wanted` (every entry when null) compiled through the device into
// `entries`.
eResult CompileStage(D3D9::eDevice9& device, std::string_view text, std::vector<ePreprocessorMacro> macros,
                     eInclude* include, eShaderStage stage, const char* wanted, std::vector<eEntry>& entries,
                     tRef<eBuffer>* errors) {
  const bool vertex = stage == eShaderStage::Vertex;
  // macros is a copy, so the stage's own definition does not reach the other stage's pass.
  macros.push_back({vertex ? "VERTEX_SHADER" : "PIXEL_SHADER", "1"});
  const ePreprocessed output = Preprocess(text, "effect", macros, include);
  if (!output.ok) return Failure(ERR_INVALIDDATA, output.error, errors);
  // All declarations of the stage are checked before any is compiled, so a duplicate fails the
  // call even when wanted names another entry. The list is per stage: the same name may serve once
  // as vertex and once as pixel entry.
  std::vector<std::string> seen;
  for (const eShaderEntry& declared : output.entries) {
    if (declared.stage != stage) continue;
    const std::string where = declared.file + "(" + std::to_string(declared.line) + "): ";
    // The name is taken by the main appended to each body below.
    if (declared.name == "main") return Failure(ERR_INVALIDDATA, where + "an entry cannot be called main", errors);
    if (std::find(seen.begin(), seen.end(), declared.name) != seen.end()) {
      return Failure(ERR_INVALIDDATA, where + "entry '" + declared.name + "' is declared twice", errors);
    }
    seen.push_back(declared.name);
  }
  // When no declaration matches wanted, nothing is compiled and the result is still OK.
  for (const eShaderEntry& declared : output.entries) {
    if (declared.stage != stage || (wanted && declared.name != wanted)) continue;
    std::string body = output.text;
    // A line marker has to start on a line of its own.
    if (!body.empty() && body.back() != '\n') body.push_back('\n');
    // The call of the entry counts as its declaration's line, so an entry
    // declared but never defined is reported there.
    const auto source = std::find(output.sources.begin() + 1, output.sources.end(), declared.file);
    if (source != output.sources.end()) {
      body += LineMarker(declared.line, static_cast<uint32_t>(source - output.sources.begin())) + "\n";
    }
    body += "void main() { " + declared.name + "(); }\n";
    // Whatever a back end adds after the text is none of the effect's lines.
    body += LineMarker(1, 0) + "\n";
    const std::vector<uint32_t> function =
        D3D9::MakeShaderFunction(vertex ? D3D9::VS_VERSION(2, 0) : D3D9::PS_VERSION(2, 0), body);
    eEntry* entry = FindEntry(entries, declared.name);
    // In the pixel pass the name may already be there from the vertex pass; its entry then gains
    // the second shader. The pointer is fetched anew in each round, because push_back can move the
    // entries.
    if (!entry) {
      entries.push_back({declared.name, {}, {}});
      entry = &entries.back();
    }
    (void)D3D9::TakeShaderTextMessages();  // what an earlier refusal left
    const eResult created = vertex ? device.CreateVertexShader(function.data(), entry->vertex)
                                   : device.CreatePixelShader(function.data(), entry->pixel);
    if (D3D9::Failed(created)) {
      std::string message = declared.file + "(" + std::to_string(declared.line) + "): the device refused the " +
                            (vertex ? "vertex" : "pixel") + " shader of entry '" + declared.name + "'";
      // The messages have to be translated with this stage's sources, as the numbers mean nothing
      // outside this one preprocessor run.
      std::string compiler = NameSources(D3D9::TakeShaderTextMessages(), output.sources);
      while (!compiler.empty() && (compiler.back() == '\n' || compiler.back() == '\0')) compiler.pop_back();
      if (!compiler.empty()) message += "\n" + compiler;
      return Failure(created, std::move(message), errors);
    }
  }
  return D3D9::OK;
}

// Both forms of CreateEffect: every entry of both stages when request is
// null.
eResult MakeEffect(D3D9::eDevice9* device, const void* srcData, uint32_t srcDataLen, const eMacro* defines,
                   eInclude* include, const eEffectRequest* request, tRef<eEffect>& effect,
                   tRef<eBuffer>* compilationErrors) {
  // Both outputs are cleared before any check, so nothing from an earlier call survives a failure.
  effect.Reset();
  if (compilationErrors) compilationErrors->Reset();
  // A null text is accepted with length 0 and treated as empty; a request must name its entry.
  if (!device || (!srcData && srcDataLen != 0) || (request && !request->entry)) {
    return Failure(D3D9::ERR_INVALIDCALL, "effect: no device, no text or no entry asked for", compilationErrors);
  }
  const std::string_view text(static_cast<const char*>(srcData), srcData ? srcDataLen : 0);
  const std::vector<ePreprocessorMacro> macros = MacroList(defines);
  std::vector<eEntry> entries;
  for (const eShaderStage stage : {eShaderStage::Vertex, eShaderStage::Pixel}) {
    if (request && request->stage != stage) continue;
    const eResult compiled = CompileStage(*device, text, macros, include, stage, request ? request->entry : nullptr,
                                          entries, compilationErrors);
    if (D3D9::Failed(compiled)) return compiled;
  }
  effect = tRef<eEffect>(new eCompiledEffect(std::move(entries)));
  return D3D9::OK;
}

}  // namespace

eResult CreateEffect(D3D9::eDevice9* device, const void* srcData, uint32_t srcDataLen, const eMacro* defines,
                     eInclude* include, uint32_t /*flags*/, void* /*pool*/, tRef<eEffect>& effect,
                     tRef<eBuffer>* compilationErrors) {
  return MakeEffect(device, srcData, srcDataLen, defines, include, nullptr, effect, compilationErrors);
}

// The request is only read during the call, so a temporary will do.
eResult CreateEffect(D3D9::eDevice9* device, const void* srcData, uint32_t srcDataLen, const eMacro* defines,
                     eInclude* include, const eEffectRequest& request, tRef<eEffect>& effect,
                     tRef<eBuffer>* compilationErrors) {
  return MakeEffect(device, srcData, srcDataLen, defines, include, &request, effect, compilationErrors);
}

}  // namespace D3DX

// The device's vertex input, shaders and draws: the stream layout set up as
// vertex attributes at the locations gl_conventions.h fixes, and the linked
// program of the bound stages with the uniforms that keep the platform's
// conventions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/gl/gl_conventions.h"
#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/gl/gl_fixed_function.h"
#include "platform/d3d9/gl/gl_vertex_input.h"
#include "platform/d3d9/matrix.h"

namespace D3D9::Gl {
namespace {

// Converts a primitive count into the vertex count that OpenGL's draw calls take. Lists multiply,
// strips and fans add: 10 triangles are 30 vertices as a list but 12 as a strip or fan. An unknown
// type returns false and leaves both outputs untouched.
bool PrimitiveOf(ePrimitiveType type, uint32_t count, GLenum& mode, uint32_t& vertices) {
  switch (type) {
    case PT_POINTLIST:
      mode = GL_POINTS;
      vertices = count;
      return true;
    case PT_LINELIST:
      mode = GL_LINES;
      vertices = count * 2;
      return true;
    case PT_LINESTRIP:
      mode = GL_LINE_STRIP;
      vertices = count + 1;
      return true;
    case PT_TRIANGLELIST:
      mode = GL_TRIANGLES;
      vertices = count * 3;
      return true;
    case PT_TRIANGLESTRIP:
      mode = GL_TRIANGLE_STRIP;
      vertices = count + 2;
      return true;
    case PT_TRIANGLEFAN:
      mode = GL_TRIANGLE_FAN;
      vertices = count + 2;
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- Vertex input and shaders ---------------------------------------------------------------

eResult eGlDevice::SetVertexDeclaration(eVertexDeclaration9* declaration) {
  auto* ours = dynamic_cast<eGlDeclaration*>(declaration);
  // A null declaration is valid and unbinds; only a non-null one that fails the cast is refused.
  if (declaration && !ours) return ERR_INVALIDCALL;
  declaration_ = tRef<eGlDeclaration>(ours);
  // A declaration and an FVF replace each other, and the last one set wins. Setting null here
  // leaves an earlier FVF in force.
  if (ours) {
    fvf_ = 0;
    fvfElements_.clear();
  }
  return OK;
}

eResult eGlDevice::SetFVF(uint32_t fvf) {
  fvf_ = fvf;
  // FVF 0 drops neither a bound declaration nor the old element list. With no declaration bound,
  // the draw calls then refuse because fvf_ is 0.
  if (fvf) {
    declaration_.Reset();
    fvfElements_ = DeclarationOfFvf(fvf);
  }
  return OK;
}

eResult eGlDevice::SetStreamSource(uint32_t stream, eVertexBuffer9* buffer, uint32_t offset, uint32_t stride) {
  // BindVertexInput casts the stored buffer statically, so this check is what makes that cast
  // valid. A null buffer is accepted and empties the stream.
  if (stream >= MAX_STREAMS || (buffer && !dynamic_cast<eGlVertexBuffer*>(buffer))) return ERR_INVALIDCALL;
  streams_[stream] = tRef<eVertexBuffer9>(buffer);
  offsets_[stream] = offset;
  strides_[stream] = stride;
  return OK;
}

eResult eGlDevice::SetIndices(eIndexBuffer9* buffer) {
  // Draw and BindVertexInput cast the stored index buffer statically and rely on this check.
  if (buffer && !dynamic_cast<eGlIndexBuffer*>(buffer)) return ERR_INVALIDCALL;
  indices_ = tRef<eIndexBuffer9>(buffer);
  return OK;
}

eResult eGlDevice::SetVertexShader(eVertexShader9* shader) {
  auto* ours = dynamic_cast<eGlVertexShader*>(shader);
  if (shader && !ours) return ERR_INVALIDCALL;
  // Null selects the fixed-function vertex stage, which MakeProgram then generates from the key's
  // states.
  vertexShader_ = tRef<eGlVertexShader>(ours);
  return OK;
}

eResult eGlDevice::SetPixelShader(ePixelShader9* shader) {
  auto* ours = dynamic_cast<eGlPixelShader*>(shader);
  if (shader && !ours) return ERR_INVALIDCALL;
  pixelShader_ = tRef<eGlPixelShader>(ours);
  return OK;
}

eResult eGlDevice::SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
  // A register is four floats: start 10 with count 2 fills floats 40 to 47 of the array.
  if (!data || startRegister + count > MAX_VERTEX_SHADER_CONSTANTS) return ERR_INVALIDCALL;
  std::copy(data, data + count * 4, vertexConstants_.begin() + startRegister * 4);
  // Programs hold their own copy of the constants. A new version number marks those copies as
  // stale, and UseProgram uploads again when it next selects each program.
  ++vertexConstantsVersion_;
  return OK;
}

eResult eGlDevice::SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
  if (!data || startRegister + count > MAX_PIXEL_SHADER_CONSTANTS) return ERR_INVALIDCALL;
  std::copy(data, data + count * 4, pixelConstants_.begin() + startRegister * 4);
  ++pixelConstantsVersion_;
  return OK;
}

// --- Programs ---------------------------------------------------------------------------------

eGlProgram eGlDevice::MakeProgram(const eProgramKey& key) {
  const eGlFunctions& gl = Gl();
  std::string log;
  // The bound shaders come from the device and only the fixed stages from the key, so the key must
  // describe the shaders bound at this moment.
  GLuint vertex = vertexShader_ ? vertexShader_->stage.shader : 0;
  GLuint pixel = pixelShader_ ? pixelShader_->stage.shader : 0;
  GLuint fixedVertex = 0, fixedPixel = 0;
  if (!vertex) {
    fixedVertex = CompileStage(gl, GL_VERTEX_SHADER, VertexStageSource(FixedFunctionVertexBody(key.fixed)), log);
    vertex = fixedVertex;
  }
  // With no vertex stage there is nothing to link, so the pixel stage is not compiled either.
  if (!pixel && vertex) {
    fixedPixel = CompileStage(gl, GL_FRAGMENT_SHADER, PixelStageSource(FixedFunctionPixelBody(key.fixed)), log);
    pixel = fixedPixel;
  }
  eGlProgram program;
  if (vertex && pixel) program = LinkProgram(gl, vertex, pixel, log);
  if (!program.program) Note("OpenGL device: a program cannot be made: " + log);
  // Only the stages compiled here are deleted; bound shaders belong to their own objects and can
  // serve other programs. OpenGL keeps a deleted shader alive while it is still attached to a
  // program.
  if (fixedVertex) gl.DeleteShader(fixedVertex);
  if (fixedPixel) gl.DeleteShader(fixedPixel);
  return program;
}

// Finds or builds the program for the bound stages, makes it current and brings its uniforms up to
// date. The result points into programs_; null means the program could not be made.
eGlProgram* eGlDevice::UseProgram() {
  eProgramKey key;
  if (vertexShader_) key.vertex = vertexShader_->stage.serial;
  if (pixelShader_) key.pixel = pixelShader_->stage.serial;
  // With both shaders bound the fixed part of the key keeps its default, so changes of render
  // state do not lead to further programs.
  if (!vertexShader_ || !pixelShader_) {
    // The kind of texture at each stage enters the key only where the pixel stage is generated.
    // Empty stages keep the value-initialised kind.
    eTextureKinds kinds{};
    for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
      const eGlTextureStore* store = textures_[stage] ? StoreOf(textures_[stage].Get()) : nullptr;
      if (!store) continue;
      kinds[stage] = store->Target() == GL_TEXTURE_CUBE_MAP ? eTextureKind::Cube
                     : store->Target() == GL_TEXTURE_3D     ? eTextureKind::Volume
                                                            : eTextureKind::Flat;
    }
    if (!vertexShader_) {
      const eVertexInputs inputs =
          declaration_ ? VertexInputsOfDeclaration(declaration_->elements.data()) : VertexInputsOfFvf(fvf_);
      key.fixed = pixelShader_ ? MakeFixedVertexKey(states_, inputs) : MakeFixedFunctionKey(states_, inputs, kinds);
    } else {
      key.fixed = MakeFixedPixelKey(states_, kinds, VaryingsWrittenBy(vertexShader_->stage.body));
    }
  }
  auto found = programs_.find(key);
  const eGlFunctions& gl = Gl();
  // A failed program is stored as well, so it is compiled and reported once and later draws with
  // the same key return null at once.
  if (found == programs_.end()) found = programs_.emplace(key, MakeProgram(key)).first;
  eGlProgram& program = found->second;
  if (!program.program) return nullptr;
  gl.UseProgram(program.program);
  // Uniforms are kept per program, so each remembers the version it last received. One last used
  // at version 5 uploads when the device is at 7, and a second draw at 7 uploads nothing.
  if (program.vertexConstants != vertexConstantsVersion_ && program.vc >= 0) {
    gl.Uniform4fv(program.vc, VERTEX_CONSTANT_REGISTERS, vertexConstants_.data());
  }
  program.vertexConstants = vertexConstantsVersion_;
  if (program.pixelConstants != pixelConstantsVersion_ && program.pc >= 0) {
    gl.Uniform4fv(program.pc, PIXEL_CONSTANT_REGISTERS, pixelConstants_.data());
  }
  program.pixelConstants = pixelConstantsVersion_;
  const auto& rs = states_.renderStates;
  // Half a pixel right and down puts the platform's pixel centres on whole
  // coordinates; y is flipped so that row 0 is the picture's top.
  const eViewport& viewport = states_.viewport;
  // Clip space spans 2 across the viewport, so half a pixel is 1/width: 1/640 for a width of 640.
  // It is sent on each use because the viewport may have changed since this program last ran.
  gl.Uniform4f(program.clipAdjust, 1.0f / static_cast<float>(viewport.width),
               -1.0f / static_cast<float>(viewport.height), -1.0f, 0.0f);
  // The reference stays on the 0 to 255 scale, cut to its low byte. With the test off, the
  // "always" comparison lets every pixel through without a second program.
  if (rs[RS_ALPHATESTENABLE]) {
    gl.Uniform4f(program.alphaTest, static_cast<float>(rs[RS_ALPHAFUNC]), static_cast<float>(rs[RS_ALPHAREF] & 0xFF),
                 0.0f, 0.0f);
  } else {
    gl.Uniform4f(program.alphaTest, static_cast<float>(CMP_ALWAYS), 0.0f, 0.0f, 0.0f);
  }
  // A zero plane gives distance 0 everywhere and so cuts nothing. ApplyStates switches the clip
  // distance itself on from the same bit.
  std::array<float, 4> plane{};
  if (rs[RS_CLIPPLANEENABLE] & 1) {
    plane = states_.clipPlanes[0];
    if (!vertexShader_) {
      // Fixed-function planes are in world space: carried into clip space
      // by the inverse of view and projection.
      const eMatrix inverse = Inverse(Multiply(states_.transforms[TS_VIEW], states_.transforms[TS_PROJECTION]));
      // Points are row vectors, so a plane goes through the inverse as a column: clip[r] is the
      // sum over c of inverse[r][c] * plane[c]. That keeps the distance of every point to the
      // plane unchanged.
      std::array<float, 4> clip{};
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) clip[r] += inverse.m[r][c] * plane[c];
      }
      plane = clip;
    }
  }
  gl.Uniform4f(program.clipPlane, plane[0], plane[1], plane[2], plane[3]);
  if (!vertexShader_ || !pixelShader_) {
    for (const eUniformValue& value : FixedFunctionUniforms(key.fixed, states_)) {
      // Locations are looked up once per name and program. A location of -1 is remembered too, and
      // its value is then skipped.
      auto place = program.fixedUniforms.find(value.name);
      if (place == program.fixedUniforms.end()) {
        place =
            program.fixedUniforms.emplace(value.name, gl.GetUniformLocation(program.program, value.name.c_str())).first;
      }
      if (place->second >= 0 && !value.vec4s.empty()) {
        // The count is in vectors, not floats: a matrix of 16 floats is sent as 4.
        gl.Uniform4fv(place->second, static_cast<GLsizei>(value.vec4s.size() / 4), value.vec4s.data());
      }
    }
  }
  return &program;
}

// --- Draws ---------------------------------------------------------------------------------------

bool eGlDevice::BindVertexInput(const void* upData, uint32_t upStride, uint32_t upBytes) {
  const eGlFunctions& gl = Gl();
  // The vertex array records the attribute setup and the index buffer binding, so it must be bound
  // before any of the calls below.
  gl.BindVertexArray(vertexArray_);
  const std::vector<eVertexElement>& elements = declaration_ ? declaration_->elements : fvfElements_;
  std::array<bool, ATTRIBUTE_COUNT> used{};
  if (upData) {
    gl.BindBuffer(GL_ARRAY_BUFFER, upBuffer_);
    // Specifying the whole store anew lets the driver give fresh memory while earlier draws still
    // read the old contents.
    gl.BufferData(GL_ARRAY_BUFFER, upBytes, upData, GL_STREAM_DRAW);
  }
  for (const eVertexElement& element : elements) {
    if (element == DECL_END) break;
    const uint32_t location = AttributeLocation(element.usage, element.usageIndex);
    eGlAttributeFormat format;
    // The first element to claim a location wins; later duplicates, unknown usages and types
    // without an OpenGL format are passed over.
    if (location >= ATTRIBUTE_COUNT || used[location] || !AttributeFormatOf(element.type, format)) continue;
    GLuint buffer = 0;
    uint32_t stride = 0, offset = element.offset;
    if (upData) {
      // Caller-supplied vertices stand for stream 0 alone, so elements of other streams fall to
      // the default value below.
      if (element.stream != 0) continue;
      buffer = upBuffer_;
      stride = upStride;
    } else {
      auto* stream = static_cast<eGlVertexBuffer*>(streams_[element.stream].Get());
      if (!stream) continue;
      buffer = stream->store.Name();
      stride = strides_[element.stream];
      offset += offsets_[element.stream];
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.EnableVertexAttribArray(location);
    // With a buffer bound the pointer argument is a byte offset: a stream offset of 256 and an
    // element offset of 12 give 268. The call also captures the bound buffer, so the binding can
    // change afterwards.
    gl.VertexAttribPointer(location, format.size, format.type, format.normalized, static_cast<GLsizei>(stride),
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
    used[location] = true;
  }
  for (uint32_t location = 0; location < ATTRIBUTE_COUNT; ++location) {
    // The vertex array keeps attributes enabled by earlier draws, so unused ones are turned off.
    // The shader then reads the constant (0, 0, 0, 1).
    if (used[location]) continue;
    gl.DisableVertexAttribArray(location);
    gl.VertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  auto* indices = static_cast<eGlIndexBuffer*>(indices_.Get());
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices && !upData ? indices->store.Name() : 0);
  return true;
}

eResult eGlDevice::Draw(ePrimitiveType type, uint32_t primitiveCount, int32_t baseVertex, uint32_t startVertex,
                        uint32_t startIndex, const void* upData, uint32_t upStride) {
  GLenum mode = 0;
  uint32_t vertices = 0;
  if (!PrimitiveOf(type, primitiveCount, mode, vertices)) return ERR_INVALIDCALL;
  if (vertices == 0) return OK;
  BindTargets();
  ApplyStates();
  ApplySamplers();
  // The failure was noted when the program was first tried; the draw is dropped and the caller
  // sees success.
  if (!UseProgram()) return OK;
  const eGlFunctions& gl = Gl();
  // UINT32_MAX as the start index is how the callers ask for a draw without indices.
  const bool indexed = startIndex != UINT32_MAX;
  BindVertexInput(upData, upStride, upData ? vertices * upStride : 0);
  if (indexed) {
    auto* indices = static_cast<eGlIndexBuffer*>(indices_.Get());
    const bool wide = indices->format == FMT_INDEX32;
    // Start 6 and 12 indices of 16 bits end at byte 36, which must lie within the buffer; the draw
    // then begins at byte 12. The sum is taken in 64 bits so that it cannot wrap.
    const uint64_t end = (static_cast<uint64_t>(startIndex) + vertices) * (wide ? 4 : 2);
    if (end > indices->store.bytes.size()) return ERR_INVALIDCALL;
    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(vertices), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * (wide ? 4 : 2)),
                              baseVertex);
  } else {
    gl.DrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
  }
  gl.BindVertexArray(0);
  return OK;
}

eResult eGlDevice::DrawPrimitive(ePrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
  // Until the device is reset, draws are accepted and dropped before their arguments are checked.
  if (notReset_) return OK;
  if (!inScene_ || (!declaration_ && fvf_ == 0) || !streams_[0]) return ERR_INVALIDCALL;
  return Draw(type, primitiveCount, 0, startVertex, UINT32_MAX, nullptr, 0);
}

eResult eGlDevice::DrawIndexedPrimitive(ePrimitiveType type, int32_t baseVertexIndex, uint32_t, uint32_t,
                                        uint32_t startIndex, uint32_t primitiveCount) {
  // The two unnamed parameters, the range of vertices used, are not needed: OpenGL adds the base
  // vertex to each index itself.
  if (notReset_) return OK;
  if (!inScene_ || (!declaration_ && fvf_ == 0) || !streams_[0] || !indices_) return ERR_INVALIDCALL;
  return Draw(type, primitiveCount, baseVertexIndex, 0, startIndex, nullptr, 0);
}

eResult eGlDevice::DrawPrimitiveUP(ePrimitiveType type, uint32_t primitiveCount, const void* vertexData,
                                   uint32_t stride) {
  if (notReset_) return OK;
  if (!inScene_ || (!declaration_ && fvf_ == 0) || !vertexData || stride == 0) return ERR_INVALIDCALL;
  const eResult result = Draw(type, primitiveCount, 0, 0, UINT32_MAX, vertexData, stride);
  // The caller's vertices replace stream 0, which is empty afterwards.
  streams_[0].Reset();
  strides_[0] = 0;
  offsets_[0] = 0;
  return result;
}

}  // namespace D3D9::Gl

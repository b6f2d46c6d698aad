// The OpenGL GPU's draws: the parts of the draw state the core marked
// changed, translated into OpenGL state through the state cache, the linked
// program of the bound stages (fixed-function stages where none is bound)
// with its uniforms, and the vertex input at the locations gl_conventions.h
// fixes.
#include <algorithm>
#include <cmath>

#include "platform/d3d9/gl/gl_conventions.h"
#include "platform/d3d9/gl/gl_gpu.h"
#include "platform/d3d9/gl/gl_vertex_input.h"
#include "platform/d3d9/matrix.h"
#include "platform/d3d9/state_bits.h"

namespace D3D9::Gl {
namespace {

GLenum CompareOf(uint32_t compare) {
  switch (compare) {
    case CMP_NEVER:
      return GL_NEVER;
    case CMP_LESS:
      return GL_LESS;
    case CMP_EQUAL:
      return GL_EQUAL;
    case CMP_LESSEQUAL:
      return GL_LEQUAL;
    case CMP_GREATER:
      return GL_GREATER;
    case CMP_NOTEQUAL:
      return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

GLenum BlendOf(uint32_t blend, bool alpha) {
  switch (blend) {
    case BLEND_ZERO:
      return GL_ZERO;
    case BLEND_SRCCOLOR:
      return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
      return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
    case BLEND_BOTHSRCALPHA:
      return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
    case BLEND_BOTHINVSRCALPHA:
      return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
      return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
      return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
      return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
      return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT:
      return GL_SRC_ALPHA_SATURATE;
    case BLEND_BLENDFACTOR:
      return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR:
      return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
    default:
      return GL_ONE;
  }
}

// The destination factor the two "both" source factors imply.
GLenum BothDestination(uint32_t source, uint32_t destination, bool alpha) {
  if (source == BLEND_BOTHSRCALPHA) return GL_ONE_MINUS_SRC_ALPHA;
  if (source == BLEND_BOTHINVSRCALPHA) return GL_SRC_ALPHA;
  return BlendOf(destination, alpha);
}

GLenum BlendOpOf(uint32_t op) {
  switch (op) {
    case BLENDOP_SUBTRACT:
      return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
      return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
      return GL_MIN;
    case BLENDOP_MAX:
      return GL_MAX;
    default:
      return GL_FUNC_ADD;
  }
}

GLenum StencilOpOf(uint32_t op) {
  switch (op) {
    case STENCILOP_ZERO:
      return GL_ZERO;
    case STENCILOP_REPLACE:
      return GL_REPLACE;
    case STENCILOP_INCRSAT:
      return GL_INCR;
    case STENCILOP_DECRSAT:
      return GL_DECR;
    case STENCILOP_INVERT:
      return GL_INVERT;
    case STENCILOP_INCR:
      return GL_INCR_WRAP;
    case STENCILOP_DECR:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

GLenum AddressOf(uint32_t address) {
  switch (address) {
    case TADDRESS_MIRROR:
      return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP:
      return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER:
      return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE:
      return GL_MIRROR_CLAMP_TO_EDGE;
    default:
      return GL_REPEAT;
  }
}

GLenum ModeOf(ePrimitiveType type) {
  switch (type) {
    case PT_POINTLIST:
      return GL_POINTS;
    case PT_LINELIST:
      return GL_LINES;
    case PT_LINESTRIP:
      return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP:
      return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN:
      return GL_TRIANGLE_FAN;
    default:
      return GL_TRIANGLES;
  }
}

// The sampler a texture of the bound kind and format wants.
eSamplerDeclaration WantedSampler(const eGlStorage& storage) {
  switch (storage.spec.kind) {
    case eStorageKind::Cube:
      return eSamplerDeclaration::Cube;
    case eStorageKind::Volume:
      return eSamplerDeclaration::Volume;
    default:
      return storage.format.depth ? eSamplerDeclaration::Shadow : eSamplerDeclaration::Flat;
  }
}

eVec4 ArgbVec4(uint32_t argb) {
  return {static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
          static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f};
}

// The wrapping's work the states call for: clip plane 0 and the alpha test
// (a test whose comparison is ALWAYS passes every pixel: it is left out as
// one that is off).
uint8_t VariantOf(const eDrawState& state) {
  const auto& rs = state.states.renderStates;
  uint8_t variant = VARIANT_PLAIN;
  if (rs[RS_CLIPPLANEENABLE] & 1) variant |= VARIANT_CLIP_PLANE;
  if (rs[RS_ALPHATESTENABLE] && rs[RS_ALPHAFUNC] != CMP_ALWAYS) variant |= VARIANT_ALPHA_TEST;
  return variant;
}

// Sends a vec4 uniform when the program's value differs.
void SendVec4(const eGlFunctions& gl, GLint location, eVec4& sent, const eVec4& value) {
  if (location < 0 || sent == value) return;
  gl.Uniform4fv(location, 1, value.data());
  sent = value;
}

}  // namespace

// --- Targets and render states ----------------------------------------------------------------------

void eGlGpu::ApplyTargets(eDrawState& state) {
  cache_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  if (!(state.dirty & DIRTY_TARGETS)) return;
  const auto* color = static_cast<const eGlStorage*>(state.colorTarget.storage);
  const eGlAttachment colorWanted =
      color ? color->AttachmentOf(state.colorTarget.face, state.colorTarget.level) : eGlAttachment{};
  if (colorWanted != colorAttached_) {
    cache_.AttachColor(GL_DRAW_FRAMEBUFFER, colorWanted);
    const bool has = colorWanted.texture || colorWanted.renderbuffer;
    cache_.DrawBuffer(has ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    colorAttached_ = colorWanted;
  }
  const auto* depth = static_cast<const eGlStorage*>(state.depthTarget.storage);
  const eGlAttachment depthWanted =
      depth ? depth->AttachmentOf(state.depthTarget.face, state.depthTarget.level) : eGlAttachment{};
  if (depthWanted != depthAttached_) {
    cache_.AttachDepth(GL_DRAW_FRAMEBUFFER, depthWanted);
    depthAttached_ = depthWanted;
  }
}

void eGlGpu::ApplyRenderStates(const eDrawState& state, bool all) {
  const auto& rs = state.states.renderStates;
  if (all || (state.dirty & DIRTY_VIEWPORT)) {
    // Row 0 of every target is the picture's top row, so the viewport and
    // scissor need no flip.
    const eViewport& viewport = state.states.viewport;
    cache_.Viewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y),
                    static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height));
    cache_.DepthRange(viewport.minZ, viewport.maxZ);
  }
  if (all || (state.dirty & DIRTY_SCISSOR) || state.renderDirty.test(RS_SCISSORTESTENABLE)) {
    const bool scissor = rs[RS_SCISSORTESTENABLE] != 0;
    cache_.Enable(eGlStateCache::CAP_SCISSOR_TEST, scissor);
    if (scissor) {
      const eRect& r = state.scissor;
      cache_.Scissor(r.left, r.top, std::max(r.right - r.left, 0), std::max(r.bottom - r.top, 0));
    }
  }
  if (!all && state.renderDirty.none() && !(state.dirty & DIRTY_TARGETS)) return;

  const bool depthTest = rs[RS_ZENABLE] != ZB_FALSE && depthAttached_.depth;
  cache_.Enable(eGlStateCache::CAP_DEPTH_TEST, depthTest);
  if (depthTest) cache_.DepthFunc(CompareOf(rs[RS_ZFUNC]));
  cache_.DepthMask(depthTest && rs[RS_ZWRITEENABLE]);

  const uint32_t write = rs[RS_COLORWRITEENABLE];
  cache_.ColorMask((write & COLORWRITEENABLE_RED) != 0, (write & COLORWRITEENABLE_GREEN) != 0,
                   (write & COLORWRITEENABLE_BLUE) != 0, (write & COLORWRITEENABLE_ALPHA) != 0);

  const bool blend = rs[RS_ALPHABLENDENABLE] != 0;
  cache_.Enable(eGlStateCache::CAP_BLEND, blend);
  if (blend) {
    const uint32_t source = rs[RS_SRCBLEND], destination = rs[RS_DESTBLEND];
    uint32_t sourceAlpha = source, destinationAlpha = destination, alphaOp = rs[RS_BLENDOP];
    if (rs[RS_SEPARATEALPHABLENDENABLE]) {
      sourceAlpha = rs[RS_SRCBLENDALPHA];
      destinationAlpha = rs[RS_DESTBLENDALPHA];
      alphaOp = rs[RS_BLENDOPALPHA];
    }
    cache_.BlendFunc(BlendOf(source, false), BothDestination(source, destination, false), BlendOf(sourceAlpha, true),
                     BothDestination(sourceAlpha, destinationAlpha, true));
    cache_.BlendEquation(BlendOpOf(rs[RS_BLENDOP]), BlendOpOf(alphaOp));
    cache_.BlendColor(rs[RS_BLENDFACTOR]);
  }

  const bool stencil = rs[RS_STENCILENABLE] && depthAttached_.stencil;
  cache_.Enable(eGlStateCache::CAP_STENCIL_TEST, stencil);
  if (stencil) {
    const GLint reference = static_cast<GLint>(rs[RS_STENCILREF] & 0xFF);
    const GLuint mask = rs[RS_STENCILMASK] & 0xFF;
    // The platform's clockwise faces are OpenGL's front faces here (see the
    // culling below); without two-sided stencil both take the one set.
    const bool twoSided = rs[RS_TWOSIDEDSTENCILMODE] != 0;
    cache_.StencilFunc(false, CompareOf(rs[RS_STENCILFUNC]), reference, mask);
    cache_.StencilOp(false, StencilOpOf(rs[RS_STENCILFAIL]), StencilOpOf(rs[RS_STENCILZFAIL]),
                     StencilOpOf(rs[RS_STENCILPASS]));
    cache_.StencilFunc(true, CompareOf(rs[twoSided ? RS_CCW_STENCILFUNC : RS_STENCILFUNC]), reference, mask);
    cache_.StencilOp(true, StencilOpOf(rs[twoSided ? RS_CCW_STENCILFAIL : RS_STENCILFAIL]),
                     StencilOpOf(rs[twoSided ? RS_CCW_STENCILZFAIL : RS_STENCILZFAIL]),
                     StencilOpOf(rs[twoSided ? RS_CCW_STENCILPASS : RS_STENCILPASS]));
    cache_.StencilMask(rs[RS_STENCILWRITEMASK] & 0xFF);
  }

  // Clip space is flipped in y, which turns a triangle the platform sees
  // clockwise into one OpenGL sees counter-clockwise: its front faces.
  const uint32_t cull = rs[RS_CULLMODE];
  cache_.Enable(eGlStateCache::CAP_CULL_FACE, cull == CULL_CW || cull == CULL_CCW);
  if (cull == CULL_CW) cache_.CullFace(GL_FRONT);
  if (cull == CULL_CCW) cache_.CullFace(GL_BACK);
  cache_.PolygonMode(rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE : rs[RS_FILLMODE] == FILL_POINT ? GL_POINT : GL_FILL);
  const float slope = FloatOf(rs[RS_SLOPESCALEDEPTHBIAS]), bias = FloatOf(rs[RS_DEPTHBIAS]);
  const bool offset = slope != 0.0f || bias != 0.0f;
  cache_.Enable(eGlStateCache::CAP_POLYGON_OFFSET_FILL, offset);
  // The platform's bias is in depth units (0 to 1); OpenGL's in steps of the
  // depth buffer's resolution (24 bits here).
  if (offset) cache_.PolygonOffset(slope, bias * 16777215.0f);
  cache_.Enable(eGlStateCache::CAP_CLIP_DISTANCE0, (rs[RS_CLIPPLANEENABLE] & 1) != 0);
  cache_.PointSize(std::max(FloatOf(rs[RS_POINTSIZE]), 1.0f));
}

// --- Textures and samplers ------------------------------------------------------------------------------

eGlGpu::eSamplerKey eGlGpu::SamplerKeyOf(uint32_t unit, const eDrawState& state, bool compare) const {
  const auto& s = state.states.samplerStates[unit];
  eSamplerKey key;
  const bool linearMin = s[SAMP_MINFILTER] >= TEXF_LINEAR;
  GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
  if (s[SAMP_MIPFILTER] == TEXF_POINT) minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (s[SAMP_MIPFILTER] >= TEXF_LINEAR) minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  const bool anisotropic = s[SAMP_MINFILTER] == TEXF_ANISOTROPIC || s[SAMP_MAGFILTER] == TEXF_ANISOTROPIC;
  key.words = {AddressOf(s[SAMP_ADDRESSU]),
               AddressOf(s[SAMP_ADDRESSV]),
               AddressOf(s[SAMP_ADDRESSW]),
               minFilter,
               s[SAMP_MAGFILTER] >= TEXF_LINEAR ? uint32_t{GL_LINEAR} : uint32_t{GL_NEAREST},
               s[SAMP_BORDERCOLOR],
               s[SAMP_MIPMAPLODBIAS],
               s[SAMP_MAXMIPLEVEL],
               anisotropic ? std::clamp(s[SAMP_MAXANISOTROPY], 1u, 16u) : 1u,
               compare ? 1u : 0u};
  return key;
}

GLuint eGlGpu::SamplerFor(const eSamplerKey& key) {
  if (const auto found = samplerObjects_.find(key); found != samplerObjects_.end()) return found->second;
  const eGlFunctions& gl = Gl();
  // Sampling states come in few sets (a program's textures, the GUI's, a
  // shadow map's): one sampler object each, made with its parameters once,
  // so that switching sets is one binding. A runaway number of sets starts
  // afresh rather than grow.
  if (samplerObjects_.size() >= kSamplerObjects) {
    for (uint32_t unit = 0; unit < MAX_TEXTURE_STAGES; ++unit) cache_.BindSampler(unit, 0);
    for (const auto& [old, name] : samplerObjects_) gl.DeleteSamplers(1, &name);
    samplerObjects_.clear();
  }
  GLuint sampler = 0;
  gl.GenSamplers(1, &sampler);
  const auto& w = key.words;
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(w[0]));
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(w[1]));
  gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(w[2]));
  const eVec4 border = ArgbVec4(w[5]);
  gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border.data());
  gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(w[3]));
  gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(w[4]));
  gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(w[6]));
  gl.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(w[7]));
  if (gl.anisotropy) gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(w[8]));
  // A depth texture samples with comparison: what it gives is the fraction
  // of texels the reference lies in front of.
  gl.SamplerParameteri(sampler, GL_TEXTURE_COMPARE_MODE, w[9] ? GL_COMPARE_REF_TO_TEXTURE : GL_NONE);
  gl.SamplerParameteri(sampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  samplerObjects_.emplace(key, sampler);
  return sampler;
}

void eGlGpu::ApplyTextures(const eDrawState& state, bool all) {
  const uint32_t units = all ? 0xFFu : static_cast<uint32_t>(state.textureDirty | state.samplerDirty);
  for (uint32_t unit = 0; unit < MAX_TEXTURE_STAGES; ++unit) {
    if (!(units & (1u << unit))) continue;
    const eBoundTexture& bound = state.textures[unit];
    const auto* storage = static_cast<const eGlStorage*>(bound.storage);
    // A texture drawn into is not sampled at the same time.
    const bool sampled = storage && storage->texture && !bound.drawnInto;
    cache_.BindTexture(unit, sampled ? storage->target : GL_TEXTURE_2D, sampled ? storage->texture : 0);
    const bool compare = sampled && storage->format.depth;
    cache_.BindSampler(unit, SamplerFor(SamplerKeyOf(unit, state, compare)));
  }
}

void eGlGpu::CheckSamplers(eGlProgram& program, const eDrawState& state) {
  for (uint32_t unit = 0; unit < MAX_TEXTURE_STAGES; ++unit) {
    const eSamplerDeclaration declared = program.samplers[unit];
    const auto* storage = static_cast<const eGlStorage*>(state.textures[unit].storage);
    if (declared == eSamplerDeclaration::None || !storage || (program.samplerWarnings & (1u << unit))) continue;
    const eSamplerDeclaration wanted = WantedSampler(*storage);
    if (declared == wanted) continue;
    program.samplerWarnings |= 1u << unit;
    Note("OpenGL device: sampler s" + std::to_string(unit) + " is declared " + SamplerDeclarationName(declared) +
         " but the texture bound to its unit needs " + SamplerDeclarationName(wanted) +
         "; it samples nothing but zero");
  }
}

// --- Programs and uniforms ----------------------------------------------------------------------------------

const std::vector<eVertexElement>& eGlGpu::LayoutOf(const eDrawState& state) {
  if (state.declaration) return *state.declaration;
  if (state.fvf != fvfOfElements_) {
    fvfElements_ = DeclarationOfFvf(state.fvf);
    fvfOfElements_ = state.fvf;
  }
  return fvfElements_;
}

eGlProgram eGlGpu::MakeProgram(const eProgramKey& key, eGlStage* vertex, eGlStage* pixel) {
  const eGlFunctions& gl = Gl();
  std::string log;
  GLuint vertexShader = vertex ? StageShader(*vertex, key.variant, log) : 0;
  GLuint pixelShader = pixel && (vertexShader || !vertex) ? StageShader(*pixel, key.variant, log) : 0;
  GLuint fixedVertex = 0, fixedPixel = 0;
  if (!vertex && (pixelShader || !pixel)) {
    fixedVertex =
        CompileStage(gl, GL_VERTEX_SHADER, VertexStageSource(FixedFunctionVertexBody(key.fixed), key.variant), log);
    vertexShader = fixedVertex;
  }
  if (!pixel && vertexShader) {
    fixedPixel =
        CompileStage(gl, GL_FRAGMENT_SHADER, PixelStageSource(FixedFunctionPixelBody(key.fixed), key.variant), log);
    pixelShader = fixedPixel;
  }
  eGlProgram program;
  if (vertexShader && pixelShader) program = LinkProgram(gl, vertexShader, pixelShader, log);
  if (!program.program) Note("OpenGL device: a program cannot be made: " + log);
  if (fixedVertex) gl.DeleteShader(fixedVertex);
  if (fixedPixel) gl.DeleteShader(fixedPixel);
  if (pixel) program.samplers = pixel->samplers;
  return program;
}

eGlProgram* eGlGpu::UseProgram(const eDrawState& state, bool& changed) {
  changed = false;
  auto* vertex = static_cast<eGlStage*>(state.vertexStage);
  auto* pixel = static_cast<eGlStage*>(state.pixelStage);
  const bool fixed = !vertex || !pixel;
  // The fixed-function key is made again only when a state it reads
  // changed.
  const uint8_t variant = VariantOf(state);
  bool remake = !program_ || (state.dirty & (DIRTY_LAYOUT | DIRTY_VERTEX_STAGE | DIRTY_PIXEL_STAGE)) ||
                variant != programKey_.variant;
  if (fixed) {
    remake =
        remake || state.renderDirty.any() || state.stageDirty || state.textureDirty || (state.dirty & DIRTY_LIGHTS);
  }
  if (remake) {
    eProgramKey key;
    key.vertex = vertex ? vertex->serial : 0;
    key.pixel = pixel ? pixel->serial : 0;
    key.variant = variant;
    if (fixed) {
      eTextureKinds kinds{};
      for (uint32_t unit = 0; unit < MAX_TEXTURE_STAGES; ++unit) {
        const eBoundTexture& bound = state.textures[unit];
        if (!bound.storage) continue;
        kinds[unit] = bound.kind == eStorageKind::Cube     ? eTextureKind::Cube
                      : bound.kind == eStorageKind::Volume ? eTextureKind::Volume
                                                           : eTextureKind::Flat;
      }
      if (!vertex) {
        const eVertexInputs inputs = VertexInputsOfDeclaration(LayoutOf(state).data());
        key.fixed =
            pixel ? MakeFixedVertexKey(state.states, inputs) : MakeFixedFunctionKey(state.states, inputs, kinds);
      } else {
        key.fixed = MakeFixedPixelKey(state.states, kinds, vertex->varyings);
      }
    }
    if (!program_ || !(key == programKey_)) {
      auto found = programs_.find(key);
      if (found == programs_.end()) found = programs_.emplace(key, MakeProgram(key, vertex, pixel)).first;
      program_ = &found->second;
      programKey_ = key;
      changed = true;
    }
  }
  if (fixed && (changed || (state.dirty & (DIRTY_TRANSFORMS | DIRTY_LIGHTS | DIRTY_VIEWPORT)) ||
                state.renderDirty.any() || state.stageDirty)) {
    fixedStale_ = true;
  }
  if (!program_->program) return nullptr;
  cache_.UseProgram(program_->program);
  return program_;
}

void eGlGpu::UpdateConventions(const eDrawState& state, bool all) {
  const auto& rs = state.states.renderStates;
  if (all || (state.dirty & DIRTY_VIEWPORT)) {
    // Half a pixel right and down puts the platform's pixel centres on whole
    // coordinates; y is flipped so that row 0 is the picture's top.
    const eViewport& viewport = state.states.viewport;
    clipAdjust_ = {1.0f / static_cast<float>(viewport.width), -1.0f / static_cast<float>(viewport.height), -1.0f, 0.0f};
  }
  if (!all && state.renderDirty.none() &&
      !(state.dirty & (DIRTY_CLIP_PLANES | DIRTY_TRANSFORMS | DIRTY_VERTEX_STAGE))) {
    return;
  }
  alphaTest_ = rs[RS_ALPHATESTENABLE]
                   ? eVec4{static_cast<float>(rs[RS_ALPHAFUNC]), static_cast<float>(rs[RS_ALPHAREF] & 0xFF), 0.0f, 0.0f}
                   : eVec4{static_cast<float>(CMP_ALWAYS), 0.0f, 0.0f, 0.0f};
  const eVec4 fogColour = ArgbVec4(rs[RS_FOGCOLOR]);
  fog_ = {rs[RS_FOGENABLE] ? 1.0f : 0.0f, fogColour[0], fogColour[1], fogColour[2]};
  clipPlane_ = {};
  if (rs[RS_CLIPPLANEENABLE] & 1) {
    clipPlane_ = state.states.clipPlanes[0];
    if (!state.vertexStage) {
      // Fixed-function planes are in world space: carried into clip space
      // by the inverse of view and projection.
      const eMatrix inverse =
          Inverse(Multiply(state.states.transforms[TS_VIEW], state.states.transforms[TS_PROJECTION]));
      eVec4 clip{};
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) clip[r] += inverse.m[r][c] * clipPlane_[c];
      }
      clipPlane_ = clip;
    }
  }
}

void eGlGpu::SetUniforms(eGlProgram& program, const eDrawState& state, bool vertexChanged, bool pixelChanged) {
  const eGlFunctions& gl = Gl();
  SendVec4(gl, program.clipAdjust, program.clipAdjustValue, clipAdjust_);
  SendVec4(gl, program.alphaTest, program.alphaTestValue, alphaTest_);
  SendVec4(gl, program.clipPlane, program.clipPlaneValue, clipPlane_);
  SendVec4(gl, program.fog, program.fogValue, fog_);

  // A program that had every change until this draw takes this draw's
  // changed registers; any other takes every register ever set.
  const auto sendConstants = [&gl](GLint location, uint32_t size, uint64_t& programGeneration, uint64_t generation,
                                   bool changed, uint32_t low, uint32_t high, uint32_t used, const float* values) {
    if (location < 0 || programGeneration == generation) return;
    if (!(changed && programGeneration + 1 == generation)) {
      low = 0;
      high = used;
    }
    high = std::min(high, size);
    if (high > low) {
      gl.Uniform4fv(location + static_cast<GLint>(low), static_cast<GLsizei>(high - low), values + low * 4);
    }
    programGeneration = generation;
  };
  sendConstants(program.vc, program.vcSize, program.vertexConstants, vertexConstantsGeneration_, vertexChanged,
                state.vertexConstantsLow, state.vertexConstantsHigh, vertexConstantsUsed_,
                state.vertexConstants.data());
  sendConstants(program.pc, program.pcSize, program.pixelConstants, pixelConstantsGeneration_, pixelChanged,
                state.pixelConstantsLow, state.pixelConstantsHigh, pixelConstantsUsed_, state.pixelConstants.data());

  if (!state.vertexStage || !state.pixelStage) {
    if (fixedStale_) {
      fixedCount_ = FixedFunctionUniforms(programKey_.fixed, state.states, fixedValues_);
      ++fixedGeneration_;
      fixedStale_ = false;
    }
    if (program.fixedValues != fixedGeneration_) {
      for (size_t i = 0; i < fixedCount_; ++i) {
        const eUniformValue& value = fixedValues_[i];
        auto place = std::find_if(program.fixedLocations.begin(), program.fixedLocations.end(),
                                  [&value](const auto& known) { return known.first == value.name; });
        if (place == program.fixedLocations.end()) {
          program.fixedLocations.emplace_back(value.name, gl.GetUniformLocation(program.program, value.name));
          place = program.fixedLocations.end() - 1;
        }
        if (place->second >= 0 && !value.vec4s.empty()) {
          gl.Uniform4fv(place->second, static_cast<GLsizei>(value.vec4s.size() / 4), value.vec4s.data());
        }
      }
      program.fixedValues = fixedGeneration_;
    }
  }
}

// --- Vertex input and draws --------------------------------------------------------------------------------------

void eGlGpu::BindVertexInput(const eDrawState& state, const eDrawCall& call, bool all, const eGlProgram& program,
                             bool programChanged, uint32_t& firstVertex) {
  const eGlFunctions& gl = Gl();
  cache_.BindVertexArray(vertexArray_);
  const bool up = call.upData != nullptr;
  firstVertex = call.startVertex;
  if (up) {
    const uint32_t stride = call.upStride;
    const uint32_t bytes = call.vertices * stride;
    // Whole vertices from the ring's start, so the attributes stay; a full
    // ring starts again in fresh storage (the draws in flight keep theirs).
    uint32_t offset = (upOffset_ + stride - 1) / stride * stride;
    cache_.BindArrayBuffer(upBuffer_);
    if (static_cast<uint64_t>(offset) + bytes > upBufferBytes_) {
      while (upBufferBytes_ < bytes) upBufferBytes_ *= 2;
      gl.BufferData(GL_ARRAY_BUFFER, upBufferBytes_, nullptr, GL_STREAM_DRAW);
      offset = 0;
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, offset, bytes, call.upData);
    upOffset_ = offset + bytes;
    firstVertex = offset / stride;
  }
  // The caller's vertices always sit in the ring from a whole vertex, so the
  // attributes made for the last draw of them hold while the layout and the
  // stride do, whatever the streams say; after them a draw from the streams
  // makes its attributes again.
  const bool respecify = up ? upAttributesStride_ != call.upStride : upAttributesStride_ != 0 || state.streamDirty;
  const bool stale = cache_.TakeStaleAttributes();
  if (all || respecify || stale || (state.dirty & DIRTY_LAYOUT)) {
    upAttributesStride_ = up ? call.upStride : 0;
    std::array<bool, ATTRIBUTE_COUNT> used{};
    for (const eVertexElement& element : LayoutOf(state)) {
      if (element == DECL_END) break;
      const uint32_t location = AttributeLocation(element.usage, element.usageIndex);
      eGlAttributeFormat format;
      if (location >= ATTRIBUTE_COUNT || used[location] || !AttributeFormatOf(element.type, format)) continue;
      GLuint buffer = 0;
      uint32_t stride = 0;
      uintptr_t offset = element.offset;
      if (up) {
        if (element.stream != 0) continue;
        buffer = upBuffer_;
        stride = call.upStride;
      } else {
        const eBoundStream& stream = state.streams[element.stream];
        const auto* bound = static_cast<const eGlBuffer*>(stream.buffer);
        if (!bound) continue;
        buffer = bound->name;
        stride = stream.stride;
        offset += stream.offset;
      }
      cache_.Attribute(location, buffer, format.size, format.type, format.normalized, static_cast<GLsizei>(stride),
                       offset);
      used[location] = true;
    }
    // A location the layout does not feed reads the constant (0, 0, 0, 1)
    // where the program reads it; elsewhere an array left on from another
    // layout stays on (it is not fetched), so that programs swapping
    // attribute sets do not turn arrays off and on at every switch. An
    // array whose buffer is gone goes off all the same.
    layoutAttributes_ = 0;
    for (uint32_t location = 0; location < ATTRIBUTE_COUNT; ++location) {
      if (used[location]) {
        layoutAttributes_ |= 1u << location;
      } else if ((program.attributesRead & (1u << location)) || !cache_.AttributeKnown(location)) {
        cache_.AttributeOff(location);
      }
    }
  } else if (programChanged) {
    // A new program may read a location the layout leaves to the constant.
    for (uint32_t location = 0; location < ATTRIBUTE_COUNT; ++location) {
      const uint32_t bit = 1u << location;
      if ((program.attributesRead & bit) && (layoutAttributes_ & bit) == 0) cache_.AttributeOff(location);
    }
  }
  if (call.indexed) cache_.BindElementBuffer(static_cast<const eGlBuffer*>(state.indices)->name);
}

void eGlGpu::Draw(eDrawState& state, const eDrawCall& call) {
  // Work of the GPU's own since the last draw: every part is checked
  // against the cache (which sends only what differs).
  const bool all = disturbed_;
  disturbed_ = false;
  const bool vertexChanged = state.vertexConstantsHigh > state.vertexConstantsLow;
  const bool pixelChanged = state.pixelConstantsHigh > state.pixelConstantsLow;
  if (vertexChanged) {
    ++vertexConstantsGeneration_;
    vertexConstantsUsed_ = std::max(vertexConstantsUsed_, state.vertexConstantsHigh);
  }
  if (pixelChanged) {
    ++pixelConstantsGeneration_;
    pixelConstantsUsed_ = std::max(pixelConstantsUsed_, state.pixelConstantsHigh);
  }
  ApplyTargets(state);
  ApplyRenderStates(state, all);
  UpdateConventions(state, all);
  bool programChanged = false;
  eGlProgram* program = UseProgram(state, programChanged);
  ApplyTextures(state, all);
  if (program) {
    SetUniforms(*program, state, vertexChanged, pixelChanged);
    if (host_.checkSamplers && (programChanged || state.textureDirty || all)) CheckSamplers(*program, state);
    uint32_t first = 0;
    BindVertexInput(state, call, all, *program, programChanged, first);
    const GLenum mode = ModeOf(call.type);
    const eGlFunctions& gl = Gl();
    if (call.indexed) {
      const uintptr_t size = state.wideIndices ? 4 : 2;
      gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(call.vertices),
                                state.wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(call.startIndex * size), call.baseVertex);
    } else {
      gl.DrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(call.vertices));
    }
  } else {
    // Nothing was drawn: what the core marked changed is checked again at
    // the next draw.
    disturbed_ = true;
  }
  state.ClearDirty();
}

}  // namespace D3D9::Gl

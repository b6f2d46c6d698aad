// The device's states: kept as set, and sent to OpenGL before a draw when
// any changed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d9/gl/gl_device.h"
#include "platform/d3d9/state_bits.h"

namespace D3D9::Gl {
namespace {

// Values outside the enumeration fall to GL_ALWAYS, as CMP_ALWAYS itself does.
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

// The alpha flag matters for the constant blend factor only, where the colour and alpha halves
// have names of their own. BLEND_ONE and unknown values give GL_ONE.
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
  // The destination state is ignored for these two: BLEND_BOTHSRCALPHA blends as source alpha and
  // one minus source alpha, whatever RS_DESTBLEND holds.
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
    // The platform's saturating steps are OpenGL's plain ones, and its plain steps wrap: at 255 in
    // 8 bits, INCRSAT stays at 255 and INCR goes to 0.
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

// Wrapping is the fallback, for TADDRESS_WRAP and for values not listed.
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

}  // namespace

// --- Setting and reading -----------------------------------------------------------------------

eResult eGlDevice::SetTransform(uint32_t state, const eMatrix& matrix) {
  if (state >= TRANSFORM_STATE_SLOTS) return ERR_INVALIDCALL;
  states_.transforms[state] = matrix;
  statesDirty_ = true;
  return OK;
}

eResult eGlDevice::GetTransform(uint32_t state, eMatrix& matrix) {
  if (state >= TRANSFORM_STATE_SLOTS) return ERR_INVALIDCALL;
  matrix = states_.transforms[state];
  return OK;
}

eResult eGlDevice::SetMaterial(const eMaterial& material) {
  // No dirty flag is needed for the material or the lights: UseProgram works out the
  // fixed-function uniforms from states_ on each draw.
  states_.material = material;
  return OK;
}

eResult eGlDevice::SetLight(uint32_t index, const eLight& light) {
  // Only the three light types from point to directional are taken; a refused light leaves the
  // slot as it was.
  if (index >= MAX_LIGHTS || light.type < LIGHT_POINT || light.type > LIGHT_DIRECTIONAL) return ERR_INVALIDCALL;
  states_.lights[index] = light;
  return OK;
}

eResult eGlDevice::LightEnable(uint32_t index, bool enable) {
  if (index >= MAX_LIGHTS) return ERR_INVALIDCALL;
  // Switching a light is separate from describing it, so SetLight alone does not turn one on.
  states_.lightsOn[index] = enable;
  return OK;
}

eResult eGlDevice::SetClipPlane(uint32_t index, const float plane[4]) {
  // Both limits count: the first is what the device reports, the second the size of the array
  // written below. The plane must point at four floats.
  if (index >= caps_.maxUserClipPlanes || index >= MAX_CLIP_PLANES) return ERR_INVALIDCALL;
  std::copy(plane, plane + 4, states_.clipPlanes[index].begin());
  statesDirty_ = true;
  return OK;
}

eResult eGlDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= RENDER_STATE_SLOTS) return ERR_INVALIDCALL;
  states_.renderStates[state] = value;
  // The value is stored unchecked and translated by ApplyStates, whose conversions have a fallback
  // for unknown values. Setting the same value again still marks the states as dirty.
  statesDirty_ = true;
  return OK;
}

eResult eGlDevice::GetRenderState(uint32_t state, uint32_t& value) {
  if (state >= RENDER_STATE_SLOTS) return ERR_INVALIDCALL;
  value = states_.renderStates[state];
  return OK;
}

eResult eGlDevice::SetTexture(uint32_t stage, eBaseTexture9* texture) {
  // A texture without a store of this back end is refused; null empties the stage. Nothing is
  // marked dirty, because ApplySamplers binds the textures anew on each draw.
  if (stage >= MAX_TEXTURE_STAGES || (texture && !StoreOf(texture))) return ERR_INVALIDCALL;
  textures_[stage] = tRef<eBaseTexture9>(texture);
  return OK;
}

eResult eGlDevice::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) {
  if (stage >= MAX_TEXTURE_STAGES || type >= TEXTURE_STAGE_STATE_SLOTS) return ERR_INVALIDCALL;
  // Stage states have no OpenGL counterpart to set; they reach the draw through the key and
  // uniforms that UseProgram builds.
  states_.stageStates[stage][type] = value;
  return OK;
}

eResult eGlDevice::GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) {
  if (stage >= MAX_TEXTURE_STAGES || type >= TEXTURE_STAGE_STATE_SLOTS) return ERR_INVALIDCALL;
  value = states_.stageStates[stage][type];
  return OK;
}

eResult eGlDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (sampler >= MAX_TEXTURE_STAGES || type >= SAMPLER_STATE_SLOTS) return ERR_INVALIDCALL;
  states_.samplerStates[sampler][type] = value;
  // The flag is per sampler, so one change resends that sampler's parameters and no others.
  samplersDirty_[sampler] = true;
  return OK;
}

eResult eGlDevice::GetSamplerState(uint32_t sampler, uint32_t type, uint32_t& value) {
  if (sampler >= MAX_TEXTURE_STAGES || type >= SAMPLER_STATE_SLOTS) return ERR_INVALIDCALL;
  value = states_.samplerStates[sampler][type];
  return OK;
}

eResult eGlDevice::ValidateDevice(uint32_t& passes) {
  if (notReset_) return ERR_DEVICELOST;
  // Whatever the stage states, the work is done by one generated program, hence one pass.
  passes = 1;
  return OK;
}

// --- Sending them to OpenGL ---------------------------------------------------------------------

void eGlDevice::ApplyStates() {
  // One flag covers all of the state below, which also reads the viewport, scissor_ and
  // depthStencil_. Code that changes any of these must set the flag too, or the old OpenGL state
  // stays in force.
  if (!statesDirty_) return;
  statesDirty_ = false;
  const eGlFunctions& gl = Gl();
  const auto& rs = states_.renderStates;
  const eViewport& viewport = states_.viewport;
  // Row 0 of every target is the picture's top row, so the viewport and
  // scissor need no flip.
  gl.Viewport(static_cast<GLint>(viewport.x), static_cast<GLint>(viewport.y), static_cast<GLsizei>(viewport.width),
              static_cast<GLsizei>(viewport.height));
  gl.DepthRange(viewport.minZ, viewport.maxZ);
  if (rs[RS_SCISSORTESTENABLE]) {
    gl.Enable(GL_SCISSOR_TEST);
    // OpenGL takes a size rather than a right and bottom edge, and rejects a negative one. An
    // inverted rectangle therefore becomes an empty one, which lets nothing through.
    gl.Scissor(scissor_.left, scissor_.top, std::max(scissor_.right - scissor_.left, 0),
               std::max(scissor_.bottom - scissor_.top, 0));
  } else {
    gl.Disable(GL_SCISSOR_TEST);
  }

  // Without a depth surface the test is off whatever RS_ZENABLE says.
  const bool depthTest = rs[RS_ZENABLE] != ZB_FALSE && depthStencil_;
  if (depthTest) {
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(CompareOf(rs[RS_ZFUNC]));
  } else {
    gl.Disable(GL_DEPTH_TEST);
  }
  // Writing depth needs the test as well as its own state. The depth mask, colour mask and scissor
  // set here also limit OpenGL's clears, so clearing code must set what it needs.
  gl.DepthMask(depthTest && rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);

  const uint32_t write = rs[RS_COLORWRITEENABLE];
  gl.ColorMask((write & COLORWRITEENABLE_RED) != 0, (write & COLORWRITEENABLE_GREEN) != 0,
               (write & COLORWRITEENABLE_BLUE) != 0, (write & COLORWRITEENABLE_ALPHA) != 0);

  if (rs[RS_ALPHABLENDENABLE]) {
    gl.Enable(GL_BLEND);
    const uint32_t source = rs[RS_SRCBLEND], destination = rs[RS_DESTBLEND];
    // Alpha follows the colour factors and operation unless separate alpha blending is on.
    uint32_t sourceAlpha = source, destinationAlpha = destination, alphaOp = rs[RS_BLENDOP];
    if (rs[RS_SEPARATEALPHABLENDENABLE]) {
      sourceAlpha = rs[RS_SRCBLENDALPHA];
      destinationAlpha = rs[RS_DESTBLENDALPHA];
      alphaOp = rs[RS_BLENDOPALPHA];
    }
    // The destination needs the source too, since the "both" factors decide it. With
    // BLEND_SRCALPHA and BLEND_INVSRCALPHA the pair passes straight through.
    gl.BlendFuncSeparate(BlendOf(source, false), BothDestination(source, destination, false),
                         BlendOf(sourceAlpha, true), BothDestination(sourceAlpha, destinationAlpha, true));
    gl.BlendEquationSeparate(BlendOpOf(rs[RS_BLENDOP]), BlendOpOf(alphaOp));
    const uint32_t factor = rs[RS_BLENDFACTOR];
    // The factor is packed as ARGB and OpenGL wants RGBA: 0x80FF0000 becomes (1, 0, 0, 0.502).
    gl.BlendColor(static_cast<float>((factor >> 16) & 0xFF) / 255.0f, static_cast<float>((factor >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(factor & 0xFF) / 255.0f, static_cast<float>(factor >> 24) / 255.0f);
  } else {
    gl.Disable(GL_BLEND);
  }

  // A depth surface without stencil bits turns the test off, even when the state asks for it.
  const bool stencil = rs[RS_STENCILENABLE] && depthStencil_ && depthStencil_->Attachment().stencil;
  if (stencil) {
    gl.Enable(GL_STENCIL_TEST);
    const GLint ref = static_cast<GLint>(rs[RS_STENCILREF] & 0xFF);
    const GLuint mask = rs[RS_STENCILMASK] & 0xFF;
    // The platform's clockwise faces are OpenGL's front faces here (see the
    // culling below); without two-sided stencil both take the one set.
    const bool twoSided = rs[RS_TWOSIDEDSTENCILMODE] != 0;
    gl.StencilFuncSeparate(GL_FRONT, CompareOf(rs[RS_STENCILFUNC]), ref, mask);
    gl.StencilOpSeparate(GL_FRONT, StencilOpOf(rs[RS_STENCILFAIL]), StencilOpOf(rs[RS_STENCILZFAIL]),
                         StencilOpOf(rs[RS_STENCILPASS]));
    // The back faces take the CCW states when two-sided stencil is on. Reference, read mask and
    // write mask have one state each and are shared by both sides.
    gl.StencilFuncSeparate(GL_BACK, CompareOf(rs[twoSided ? RS_CCW_STENCILFUNC : RS_STENCILFUNC]), ref, mask);
    gl.StencilOpSeparate(GL_BACK, StencilOpOf(rs[twoSided ? RS_CCW_STENCILFAIL : RS_STENCILFAIL]),
                         StencilOpOf(rs[twoSided ? RS_CCW_STENCILZFAIL : RS_STENCILZFAIL]),
                         StencilOpOf(rs[twoSided ? RS_CCW_STENCILPASS : RS_STENCILPASS]));
    gl.StencilMaskSeparate(GL_FRONT_AND_BACK, rs[RS_STENCILWRITEMASK] & 0xFF);
  } else {
    gl.Disable(GL_STENCIL_TEST);
  }

  // Clip space is flipped in y, which turns a triangle the platform sees
  // clockwise into one OpenGL sees counter-clockwise: its front faces.
  gl.FrontFace(GL_CCW);
  // With clockwise as front, CULL_CW drops OpenGL's front faces and CULL_CCW its back faces.
  // Changing the y flip in the clip adjustment means changing this, the stencil sides and
  // FrontFace together.
  switch (rs[RS_CULLMODE]) {
    case CULL_CW:
      gl.Enable(GL_CULL_FACE);
      gl.CullFace(GL_FRONT);
      break;
    case CULL_CCW:
      gl.Enable(GL_CULL_FACE);
      gl.CullFace(GL_BACK);
      break;
    default:
      gl.Disable(GL_CULL_FACE);
      break;
  }
  gl.PolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                    : rs[RS_FILLMODE] == FILL_POINT   ? GL_POINT
                                                                      : GL_FILL);
  // Render states are 32-bit words, and these two carry the bits of a float: 0x3F800000 is 1.0,
  // not a large integer.
  const float slope = FloatOf(rs[RS_SLOPESCALEDEPTHBIAS]), bias = FloatOf(rs[RS_DEPTHBIAS]);
  if (slope != 0.0f || bias != 0.0f) {
    gl.Enable(GL_POLYGON_OFFSET_FILL);
    // The platform's bias is in depth units (0 to 1); OpenGL's in steps of
    // the depth buffer's resolution (24 bits here).
    gl.PolygonOffset(slope, bias * 16777215.0f);
  } else {
    gl.Disable(GL_POLYGON_OFFSET_FILL);
  }
  // The plane itself goes to the program in UseProgram; this only lets its clip distance take
  // effect.
  if (rs[RS_CLIPPLANEENABLE] & 1) {
    gl.Enable(GL_CLIP_DISTANCE0);
  } else {
    gl.Disable(GL_CLIP_DISTANCE0);
  }
  // OpenGL rejects a point size of zero or less, so the size is held to at least one pixel.
  gl.PointSize(std::max(FloatOf(rs[RS_POINTSIZE]), 1.0f));
}

void eGlDevice::ApplySamplers() {
  const eGlFunctions& gl = Gl();
  for (uint32_t stage = 0; stage < MAX_TEXTURE_STAGES; ++stage) {
    gl.ActiveTexture(GL_TEXTURE0 + stage);
    eGlTextureStore* store = textures_[stage] ? StoreOf(textures_[stage].Get()) : nullptr;
    // A texture drawn into is not sampled at the same time.
    const bool target = store && renderTarget_ && renderTarget_->Container() == textures_[stage].Get();
    // A texture unit has a separate binding for each kind of texture. All three are cleared so
    // that a cube map from an earlier draw does not linger beside a flat texture.
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
    gl.BindTexture(GL_TEXTURE_3D, 0);
    if (store && store->Name() && !target) gl.BindTexture(store->Target(), store->Name());
    // A sampler object overrides the texture's own filter and wrap settings, so one texture can be
    // used at two stages with different states.
    gl.BindSampler(stage, samplers_[stage]);
    // Binding is done on every draw, but the parameters live in the sampler object and are sent
    // only after a change.
    if (!samplersDirty_[stage]) continue;
    samplersDirty_[stage] = false;
    const auto& s = states_.samplerStates[stage];
    const GLuint sampler = samplers_[stage];
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressOf(s[SAMP_ADDRESSU])));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressOf(s[SAMP_ADDRESSV])));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(AddressOf(s[SAMP_ADDRESSW])));
    const uint32_t border = s[SAMP_BORDERCOLOR];
    // Unpacked from ARGB to RGBA, as the blend factor is.
    const float colour[4] = {static_cast<float>((border >> 16) & 0xFF) / 255.0f,
                             static_cast<float>((border >> 8) & 0xFF) / 255.0f,
                             static_cast<float>(border & 0xFF) / 255.0f, static_cast<float>(border >> 24) / 255.0f};
    gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, colour);
    // Anisotropic and the filters numbered above linear count as linear here.
    const bool linearMin = s[SAMP_MINFILTER] >= TEXF_LINEAR;
    GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    // OpenGL folds the filter within a level and the one between levels into a single value.
    // Linear minification with point mips gives GL_LINEAR_MIPMAP_NEAREST; with no mip filter the
    // plain value stays and only the base level is read.
    if (s[SAMP_MIPFILTER] == TEXF_POINT) minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (s[SAMP_MIPFILTER] >= TEXF_LINEAR) minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(minFilter));
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, s[SAMP_MAGFILTER] >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    gl.SamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(s[SAMP_MIPMAPLODBIAS]));
    // The platform's "max mip level" names the most detailed level allowed, which is OpenGL's
    // lowest level of detail: 2 keeps levels 0 and 1 from being used.
    gl.SamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, static_cast<float>(s[SAMP_MAXMIPLEVEL]));
    if (gl.anisotropy) {
      const bool anisotropic = s[SAMP_MINFILTER] == TEXF_ANISOTROPIC || s[SAMP_MAGFILTER] == TEXF_ANISOTROPIC;
      // The sampler object keeps its last value, so 1 is sent to switch anisotropy off again. A
      // requested 0 is raised to 1, since OpenGL rejects less.
      gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                           anisotropic ? static_cast<float>(std::clamp(s[SAMP_MAXANISOTROPY], 1u, 16u)) : 1.0f);
    }
  }
  // Code that binds a texture without choosing a unit then works on unit 0.
  gl.ActiveTexture(GL_TEXTURE0);
}

}  // namespace D3D9::Gl

/*
 * Keeps a shadow of the OpenGL state and drops calls that would change nothing. A setter compares
 * its arguments with the record in k_ and, on a difference, stores them and sends them through
 * Gl(). State that belongs to an object rather than to the context is kept by object name: vertex
 * arrays not bound wait in otherArrays_, framebuffer attachments in framebuffers_. The record is
 * only useful while it agrees with OpenGL, so code that deletes an object must also call the
 * matching Forget function. Those mostly mark entries unknown, which makes the next setter send
 * again.
 */
#include "platform/d3d9/gl/gl_state_cache.h"

#include <algorithm>

#include "platform/d3d9/gl/gl_context.h"

namespace D3D9::Gl {
namespace {

// Indexed by eCapability, so the order here must follow the enum's order exactly.
constexpr GLenum kCapabilities[eGlStateCache::CAP_COUNT] = {
    GL_DEPTH_TEST, GL_BLEND, GL_STENCIL_TEST, GL_CULL_FACE, GL_SCISSOR_TEST, GL_POLYGON_OFFSET_FILL, GL_CLIP_DISTANCE0};

// True, and the record set, when the value differs from it.
template <class T>
bool Changed(T& recorded, const T& value) {
  // A sentinel in the record differs from the real value, so the first call after Invalidate gets
  // past this test.
  if (recorded == value) return false;
  recorded = value;
  return true;
}

// An empty attachment takes the texture path with name 0, which detaches whatever the point holds,
// a render buffer included. Its target field may be 0, so GL_TEXTURE_2D is passed in its place.
void SendAttachment(const eGlFunctions& gl, GLenum framebuffer, GLenum point, const eGlAttachment& attachment) {
  if (attachment.renderbuffer) {
    gl.FramebufferRenderbuffer(framebuffer, point, GL_RENDERBUFFER, attachment.renderbuffer);
  } else {
    gl.FramebufferTexture2D(framebuffer, point, attachment.texture ? attachment.target : GL_TEXTURE_2D,
                            attachment.texture, attachment.level);
  }
}

}  // namespace

// Looser than operator==: depth, stencil and samples are ignored, and so are target and level when
// a render buffer is named or a texture is absent. Two empty attachments therefore match even if
// one carries a leftover level.
bool SameImage(const eGlAttachment& a, const eGlAttachment& b) {
  if (a.renderbuffer || b.renderbuffer) return a.renderbuffer == b.renderbuffer && a.texture == b.texture;
  if (!a.texture || !b.texture) return a.texture == b.texture;
  return a.texture == b.texture && a.target == b.target && a.level == b.level;
}

// Use() makes the context current, so a setter that calls this only after finding a change leaves
// the current context alone when the value repeats.
const eGlFunctions& eGlStateCache::Gl() { return context_.Use(); }

void eGlStateCache::Invalidate() {
  // Assigning a fresh eKnown puts every sentinel back at once; a field added there needs a default
  // that no real value equals.
  k_ = eKnown{};
  // The records of unbound arrays must go too, or BindVertexArray would restore them into k_ as if
  // they were still true.
  otherArrays_.clear();
  framebuffers_.clear();
}

void eGlStateCache::Enable(eCapability capability, bool on) {
  // The record is an int8_t rather than a bool so that -1 can mean unknown beside 0 and 1.
  if (!Changed(k_.capabilities_[capability], static_cast<int8_t>(on ? 1 : 0))) return;
  const eGlFunctions& gl = Gl();
  if (on) {
    gl.Enable(kCapabilities[capability]);
  } else {
    gl.Disable(kCapabilities[capability]);
  }
}

void eGlStateCache::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (Changed(k_.viewport_, std::array<GLint, 4>{x, y, width, height})) Gl().Viewport(x, y, width, height);
}

void eGlStateCache::DepthRange(float nearZ, float farZ) {
  // Both values are compared before either is stored, since OpenGL takes them as a pair and one
  // new value means sending both.
  if (k_.depthNear_ == nearZ && k_.depthFar_ == farZ) return;
  k_.depthNear_ = nearZ;
  k_.depthFar_ = farZ;
  Gl().DepthRange(nearZ, farZ);
}

void eGlStateCache::Scissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (Changed(k_.scissor_, std::array<GLint, 4>{x, y, width, height})) Gl().Scissor(x, y, width, height);
}

void eGlStateCache::DepthFunc(GLenum function) {
  if (Changed(k_.depthFunc_, function)) Gl().DepthFunc(function);
}

void eGlStateCache::DepthMask(bool on) {
  if (Changed(k_.depthMask_, static_cast<int8_t>(on ? 1 : 0))) Gl().DepthMask(on ? GL_TRUE : GL_FALSE);
}

void eGlStateCache::ColorMask(bool r, bool g, bool b, bool a) {
  // Packs the four flags into 0 to 15, which can never equal the unknown value 0xFF. Red, green
  // and blue without alpha give 1 + 2 + 4 = 7.
  const uint32_t mask = (r ? 1u : 0u) | (g ? 2u : 0u) | (b ? 4u : 0u) | (a ? 8u : 0u);
  if (Changed(k_.colorMask_, mask)) Gl().ColorMask(r, g, b, a);
}

void eGlStateCache::BlendFunc(GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha,
                              GLenum destinationAlpha) {
  if (Changed(k_.blendFunc_, std::array<GLenum, 4>{sourceColor, destinationColor, sourceAlpha, destinationAlpha})) {
    Gl().BlendFuncSeparate(sourceColor, destinationColor, sourceAlpha, destinationAlpha);
  }
}

void eGlStateCache::BlendEquation(GLenum color, GLenum alpha) {
  if (Changed(k_.blendEquation_, std::array<GLenum, 2>{color, alpha})) Gl().BlendEquationSeparate(color, alpha);
}

void eGlStateCache::BlendColor(uint32_t argb) {
  // Widened to 64 bits so that opaque white, 0xFFFFFFFF, differs from the unknown value
  // UINT64_MAX.
  if (!Changed(k_.blendColor_, static_cast<uint64_t>(argb))) return;
  // Alpha sits in the top byte but goes last in the call: 0x80FF0000 is sent as red 1, green 0,
  // blue 0 and alpha 128/255, about 0.5.
  Gl().BlendColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}

void eGlStateCache::StencilFunc(bool back, GLenum function, GLint reference, GLuint mask) {
  const int face = back ? 1 : 0;
  // The results are joined with |= and not ||, because each Changed call also stores its value; a
  // short circuit would leave the reference or mask record behind what is sent. Only the function
  // needs an unknown value, since a mismatch there sends all three.
  bool changed = Changed(k_.stencilFunction_[face], function);
  changed |= Changed(k_.stencilReference_[face], reference);
  changed |= Changed(k_.stencilValueMask_[face], mask);
  if (changed) Gl().StencilFuncSeparate(back ? GL_BACK : GL_FRONT, function, reference, mask);
}

void eGlStateCache::StencilOp(bool back, GLenum fail, GLenum depthFail, GLenum pass) {
  if (Changed(k_.stencilOp_[back ? 1 : 0], std::array<GLenum, 3>{fail, depthFail, pass})) {
    Gl().StencilOpSeparate(back ? GL_BACK : GL_FRONT, fail, depthFail, pass);
  }
}

void eGlStateCache::StencilMask(GLuint mask) {
  // Widened like the colours: a mask of all ones is an ordinary value and must not read as
  // unknown.
  if (Changed(k_.stencilMask_, static_cast<uint64_t>(mask))) Gl().StencilMaskSeparate(GL_FRONT_AND_BACK, mask);
}

void eGlStateCache::CullFace(GLenum face) {
  if (Changed(k_.cullFace_, face)) Gl().CullFace(face);
}

void eGlStateCache::PolygonMode(GLenum mode) {
  if (Changed(k_.polygonMode_, mode)) Gl().PolygonMode(GL_FRONT_AND_BACK, mode);
}

void eGlStateCache::PolygonOffset(float factor, float units) {
  if (k_.offsetFactor_ == factor && k_.offsetUnits_ == units) return;
  k_.offsetFactor_ = factor;
  k_.offsetUnits_ = units;
  Gl().PolygonOffset(factor, units);
}

void eGlStateCache::PointSize(float size) {
  if (Changed(k_.pointSize_, size)) Gl().PointSize(size);
}

void eGlStateCache::ClearColor(uint32_t argb) {
  if (!Changed(k_.clearColor_, static_cast<uint64_t>(argb))) return;
  Gl().ClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                  static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
}

void eGlStateCache::ClearDepth(double depth) {
  if (Changed(k_.clearDepth_, depth)) Gl().ClearDepth(depth);
}

void eGlStateCache::ClearStencil(GLint stencil) {
  if (Changed(k_.clearStencil_, stencil)) Gl().ClearStencil(stencil);
}

void eGlStateCache::UseProgram(GLuint program) {
  if (Changed(k_.program_, program)) Gl().UseProgram(program);
}

void eGlStateCache::BindVertexArray(GLuint vertexArray) {
  // Read before Changed overwrites it, because the element buffer and attributes still in k_
  // belong to this array and have to be filed under its name.
  const GLuint previous = k_.vertexArray_;
  if (!Changed(k_.vertexArray_, vertexArray)) return;
  Gl().BindVertexArray(vertexArray);
  // The element buffer and the attributes belong to the vertex array: the
  // ones known of the array left are kept for its return.
  if (previous != UINT32_MAX && previous != 0) {
    // With array 3 bound and 5 requested, the records in k_ are filed under 3, then those of 5 are
    // loaded if it was bound before. The array buffer binding is left out, since it belongs to the
    // context and survives the switch.
    auto kept = std::find_if(otherArrays_.begin(), otherArrays_.end(),
                             [previous](const auto& entry) { return entry.first == previous; });
    if (kept == otherArrays_.end()) kept = otherArrays_.insert(otherArrays_.end(), {previous, {}});
    kept->second.elementBuffer = k_.elementBuffer_;
    kept->second.attributes = k_.attributes_;
  }
  const auto back = std::find_if(otherArrays_.begin(), otherArrays_.end(),
                                 [vertexArray](const auto& entry) { return entry.first == vertexArray; });
  if (back != otherArrays_.end()) {
    k_.elementBuffer_ = back->second.elementBuffer;
    k_.attributes_ = back->second.attributes;
    // The bound array's record lives in k_ alone; a copy left here would go out of date with the
    // next Attribute call.
    otherArrays_.erase(back);
    return;
  }
  // Nothing is known of this array, so the values of the one just left must not stand in for it.
  k_.elementBuffer_ = UINT32_MAX;
  for (eAttribute& attribute : k_.attributes_) attribute.known = false;
}

void eGlStateCache::ForgetVertexArray(GLuint vertexArray) {
  std::erase_if(otherArrays_, [vertexArray](const auto& entry) { return entry.first == vertexArray; });
  // The binding becomes unknown rather than 0, so that a new array given the same name is really
  // bound.
  if (k_.vertexArray_ == vertexArray) {
    k_.vertexArray_ = UINT32_MAX;
    k_.elementBuffer_ = UINT32_MAX;
    for (eAttribute& attribute : k_.attributes_) attribute.known = false;
  }
}

void eGlStateCache::BindArrayBuffer(GLuint buffer) {
  if (Changed(k_.arrayBuffer_, buffer)) Gl().BindBuffer(GL_ARRAY_BUFFER, buffer);
}

void eGlStateCache::BindElementBuffer(GLuint buffer) {
  if (Changed(k_.elementBuffer_, buffer)) Gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
}

void eGlStateCache::BindFramebuffer(GLenum target, GLuint framebuffer) {
  if (target == GL_FRAMEBUFFER) {
    // Both records are updated before choosing a call, and only the binding that differs is sent.
    // With 4 bound for reading and 7 for drawing, binding 7 to GL_FRAMEBUFFER sends just the read
    // binding.
    const bool read = Changed(k_.readFramebuffer_, framebuffer);
    const bool draw = Changed(k_.drawFramebuffer_, framebuffer);
    if (read && draw) {
      Gl().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    } else if (read) {
      Gl().BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    } else if (draw) {
      Gl().BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    }
  } else if (Changed(target == GL_READ_FRAMEBUFFER ? k_.readFramebuffer_ : k_.drawFramebuffer_, framebuffer)) {
    Gl().BindFramebuffer(target, framebuffer);
  }
}

// Creates an empty record on first use. The pointer refers into framebuffers_, so it holds only
// until that vector grows or shrinks. On null the callers send without comparing and record
// nothing.
eGlStateCache::eFramebufferShadow* eGlStateCache::BoundFramebuffer(GLenum target) {
  const GLuint name = target == GL_READ_FRAMEBUFFER ? k_.readFramebuffer_ : k_.drawFramebuffer_;
  if (name == 0 || name == UINT32_MAX) return nullptr;
  for (eFramebufferShadow& shadow : framebuffers_) {
    if (shadow.name == name) return &shadow;
  }
  eFramebufferShadow& made = framebuffers_.emplace_back();
  made.name = name;
  return &made;
}

void eGlStateCache::AttachColor(GLenum target, const eGlAttachment& image) {
  const GLenum binding = target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
  eFramebufferShadow* shadow = BoundFramebuffer(binding);
  // The known flag is tested as well, because a new record has an empty colour image and would
  // otherwise match a request to detach.
  if (shadow && shadow->colorKnown && SameImage(shadow->color, image)) return;
  SendAttachment(Gl(), binding, GL_COLOR_ATTACHMENT0, image);
  if (!shadow) return;
  shadow->color = image;
  shadow->colorKnown = true;
}

void eGlStateCache::AttachDepth(GLenum target, const eGlAttachment& image) {
  const GLenum binding = target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
  // An image without depth counts as none, and its stencil flag is then ignored. The two points
  // are recorded separately, since a depth image without stencil must leave the stencil point
  // empty.
  const eGlAttachment depth = image.depth ? image : eGlAttachment{};
  const eGlAttachment stencil = image.depth && image.stencil ? image : eGlAttachment{};
  eFramebufferShadow* shadow = BoundFramebuffer(binding);
  const bool depthHeld = shadow && shadow->depthKnown && SameImage(shadow->depth, depth);
  const bool stencilHeld = shadow && shadow->stencilKnown && SameImage(shadow->stencil, stencil);
  if (depthHeld && stencilHeld) return;
  const eGlFunctions& gl = Gl();
  const bool none = !depth.texture && !depth.renderbuffer;
  if (stencil.texture || stencil.renderbuffer) {
    // One image on both points.
    SendAttachment(gl, binding, GL_DEPTH_STENCIL_ATTACHMENT, image);
  } else if (none || !stencilHeld) {
    // Both points let go; then a depth image alone on its point.
    SendAttachment(gl, binding, GL_DEPTH_STENCIL_ATTACHMENT, {});
    // Going from a depth and stencil image to a depth-only one comes through here: clearing both
    // points first removes the old stencil, which attaching to the depth point alone would leave
    // in place.
    if (!none) SendAttachment(gl, binding, GL_DEPTH_ATTACHMENT, image);
  } else {
    // The stencil point is already known to be empty, so replacing one depth-only image with
    // another takes a single call.
    SendAttachment(gl, binding, GL_DEPTH_ATTACHMENT, image);
  }
  if (!shadow) return;
  shadow->depth = depth;
  shadow->stencil = stencil;
  shadow->depthKnown = shadow->stencilKnown = true;
}

void eGlStateCache::ReadBuffer(GLenum buffer) {
  eFramebufferShadow* shadow = BoundFramebuffer(GL_READ_FRAMEBUFFER);
  // The read buffer is part of the framebuffer, so it is compared with that framebuffer's own
  // record and not with the last value sent. The window's framebuffer has no record, and its value
  // is sent each time.
  if (shadow && shadow->readBuffer == buffer) return;
  Gl().ReadBuffer(buffer);
  if (shadow) shadow->readBuffer = buffer;
}

void eGlStateCache::DrawBuffer(GLenum buffer) {
  eFramebufferShadow* shadow = BoundFramebuffer(GL_DRAW_FRAMEBUFFER);
  if (shadow && shadow->drawBuffer == buffer) return;
  Gl().DrawBuffer(buffer);
  if (shadow) shadow->drawBuffer = buffer;
}

void eGlStateCache::ForgetImage(GLuint texture, GLuint renderbuffer) {
  // A name of 0 matches nothing, so a caller passes 0 for the kind it is not deleting and empty
  // attachments are not taken for holders.
  const auto holds = [&](const eGlAttachment& image) {
    return (texture && image.texture == texture) || (renderbuffer && image.renderbuffer == renderbuffer);
  };
  for (size_t i = 0; i < framebuffers_.size(); ++i) {
    const bool color = holds(framebuffers_[i].color);
    const bool depth = holds(framebuffers_[i].depth) || holds(framebuffers_[i].stencil);
    if (!color && !depth) continue;
    // Let go of through the drawing binding; the record of the binding
    // follows, so that the next bind sends what it must.
    BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers_[i].name);
    // Must run before the object is deleted, while the attachment still names it. The drawing
    // binding is left on the last framebuffer changed, so callers have to bind their own again
    // afterwards.
    if (color) AttachColor(GL_DRAW_FRAMEBUFFER, {});
    if (depth) AttachDepth(GL_DRAW_FRAMEBUFFER, {});
  }
}

void eGlStateCache::ForgetFramebuffer(GLuint framebuffer) {
  std::erase_if(framebuffers_, [framebuffer](const eFramebufferShadow& shadow) { return shadow.name == framebuffer; });
  // Unknown rather than 0, so the next bind is sent whichever framebuffer OpenGL is left with and
  // even if the name comes back.
  if (k_.readFramebuffer_ == framebuffer) k_.readFramebuffer_ = UINT32_MAX;
  if (k_.drawFramebuffer_ == framebuffer) k_.drawFramebuffer_ = UINT32_MAX;
}

void eGlStateCache::ActiveTexture(uint32_t unit) {
  if (Changed(k_.activeUnit_, unit)) Gl().ActiveTexture(GL_TEXTURE0 + unit);
}

void eGlStateCache::BindTexture(uint32_t unit, GLenum target, GLuint texture) {
  // The unit is made active even when its binding stands: an upload or a
  // read-back that binds its texture here next works on the active unit's
  // texture, which a draw since may have left another unit's.
  ActiveTexture(unit);
  // No bounds check is made: the unit must be below CACHED_TEXTURE_UNITS.
  eUnit& slot = k_.units_[unit];
  // With no texture wanted the target does not matter, as an empty unit is empty for every target.
  if (slot.texture == texture && (texture == 0 || slot.target == target)) return;
  const eGlFunctions& gl = Gl();
  // One target at a time per unit: a sampler of another kind must not find
  // a texture left bound to its target.
  if (slot.texture == UINT32_MAX) {
    // What the unit holds is unknown, so all three targets are cleared, except the one about to be
    // bound anyway. Binding a 2D texture clears the cube and 3D targets; binding 0 clears all
    // three.
    for (GLenum other : {GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D}) {
      if (other != target || texture == 0) gl.BindTexture(other, 0);
    }
  } else if (slot.texture != 0 && slot.target != target) {
    gl.BindTexture(slot.target, 0);
  }
  if (texture != 0) gl.BindTexture(target, texture);
  if (texture == 0 && slot.texture != UINT32_MAX && slot.texture != 0) gl.BindTexture(slot.target, 0);
  slot.target = target;
  slot.texture = texture;
}

void eGlStateCache::BindSampler(uint32_t unit, GLuint sampler) {
  // OpenGL takes the unit as an argument here, so the active unit is neither needed nor changed.
  if (Changed(k_.units_[unit].sampler, sampler)) Gl().BindSampler(unit, sampler);
}

void eGlStateCache::Attribute(uint32_t location, GLuint buffer, GLint size, GLenum type, GLboolean normalized,
                              GLsizei stride, uintptr_t offset) {
  // The location must be below CACHED_ATTRIBUTES. Enabling and the pointer are checked separately:
  // moving only the offset from 0 to 12 sends the pointer and no enable.
  eAttribute& attribute = k_.attributes_[location];
  const eGlFunctions& gl = Gl();
  if (!attribute.known || !attribute.on) gl.EnableVertexAttribArray(location);
  if (!attribute.known || attribute.buffer != buffer || attribute.size != size || attribute.type != type ||
      attribute.normalized != normalized || attribute.stride != stride || attribute.offset != offset) {
    // VertexAttribPointer captures the array buffer bound at that moment, so the bind has to come
    // first.
    BindArrayBuffer(buffer);
    gl.VertexAttribPointer(location, size, type, normalized, stride, reinterpret_cast<const void*>(offset));
  }
  // The values follow the declaration order of eAttribute, beginning with on and ending with
  // known; reordering its fields would break this line.
  attribute = {true, buffer, size, type, normalized, stride, offset, true};
}

void eGlStateCache::AttributeOff(uint32_t location) {
  eAttribute& attribute = k_.attributes_[location];
  if (attribute.known && !attribute.on) return;
  const eGlFunctions& gl = Gl();
  gl.DisableVertexAttribArray(location);
  // A disabled array makes the shader read this constant instead. It is context state, not part of
  // the vertex array.
  gl.VertexAttrib4f(location, 0.0f, 0.0f, 0.0f, 1.0f);
  // Clearing the record drops the old buffer and layout, so a later Attribute call enables the
  // array and sends its pointer again.
  attribute = {};
  attribute.known = true;
}

void eGlStateCache::Forget(GLuint texture) {
  for (eUnit& unit : k_.units_) {
    // Marked unknown instead of 0, so a new texture that receives the same name is not mistaken
    // for one already bound.
    if (unit.texture == texture) unit.texture = UINT32_MAX;
  }
}

void eGlStateCache::ForgetSampler(GLuint sampler) {
  for (eUnit& unit : k_.units_) {
    if (unit.sampler == sampler) unit.sampler = UINT32_MAX;
  }
}

void eGlStateCache::ForgetBuffer(GLuint buffer) {
  if (k_.arrayBuffer_ == buffer) k_.arrayBuffer_ = UINT32_MAX;
  if (k_.elementBuffer_ == buffer) k_.elementBuffer_ = UINT32_MAX;
  for (eAttribute& attribute : k_.attributes_) {
    if (attribute.buffer != buffer || !attribute.known) continue;
    // An enabled array still points at the deleted buffer, which matters at the next draw; the
    // flag lets the caller find it through AttributeKnown. An array that is off reads nothing and
    // only loses its record.
    if (attribute.on) staleAttributes_ = true;
    attribute.known = false;
  }
  // Arrays not bound can refer to the buffer as well, and their records would otherwise be
  // restored by BindVertexArray with a name that may by then mean another buffer.
  for (auto& [name, shadow] : otherArrays_) {
    if (shadow.elementBuffer == buffer) shadow.elementBuffer = UINT32_MAX;
    for (eAttribute& attribute : shadow.attributes) {
      if (attribute.buffer != buffer || !attribute.known) continue;
      if (attribute.on) staleAttributes_ = true;
      attribute.known = false;
    }
  }
}

}  // namespace D3D9::Gl

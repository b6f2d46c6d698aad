// What the OpenGL back end has told OpenGL, so that it tells it again only
// what differs: every setter here compares with its record and calls OpenGL
// only on a change. Work that goes around it (the presenter draws with state
// of its own) calls Invalidate, after which every setter sends once.
//
// Framebuffers keep their images and their read and draw buffers while
// another framebuffer is bound, so the record of those is kept per
// framebuffer: attaching the image a framebuffer already holds sends
// nothing. Framebuffers therefore keep their images after use, and an image
// about to be deleted is let go of by every framebuffer holding it
// (ForgetImage): its name is reused, and OpenGL lets go of a deleted image
// only in the framebuffers bound at the time.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/d3d9/gl/gl_functions.h"

namespace D3D9::Gl {

class eGlContext;

// Where an image lives in OpenGL, for attaching it to a framebuffer.
struct eGlAttachment {
  GLuint texture = 0;  // a texture's image ...
  GLenum target = 0;   // GL_TEXTURE_2D or a cube face
  GLint level = 0;
  GLuint renderbuffer = 0;  // ... or a render buffer
  bool depth = false;
  bool stencil = false;
  uint32_t samples = 0;
  bool operator==(const eGlAttachment&) const = default;
};

// Whether two attachments name the same image of the same object (or both
// none).
bool SameImage(const eGlAttachment& a, const eGlAttachment& b);

// The texture units the back end uses beyond the samplers' 0 to 7: uploads
// and copies bind their textures there, so the draws' bindings stay.
constexpr uint32_t UPLOAD_TEXTURE_UNIT = 8;
constexpr uint32_t CACHED_TEXTURE_UNITS = 9;

// The vertex attribute locations the cache follows.
constexpr uint32_t CACHED_ATTRIBUTES = 16;

class eGlStateCache {
 public:
  explicit eGlStateCache(eGlContext& context) : context_(context) {}

  // Forgets what OpenGL has: the next call of every setter sends.
  void Invalidate();

  // The context's functions, made current.
  const eGlFunctions& Gl();

  enum eCapability : uint32_t {
    CAP_DEPTH_TEST,
    CAP_BLEND,
    CAP_STENCIL_TEST,
    CAP_CULL_FACE,
    CAP_SCISSOR_TEST,
    CAP_POLYGON_OFFSET_FILL,
    CAP_CLIP_DISTANCE0,
    CAP_COUNT
  };
  void Enable(eCapability capability, bool on);

  void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
  void DepthRange(float nearZ, float farZ);
  void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);
  void DepthFunc(GLenum function);
  void DepthMask(bool on);
  void ColorMask(bool r, bool g, bool b, bool a);
  void BlendFunc(GLenum sourceColor, GLenum destinationColor, GLenum sourceAlpha, GLenum destinationAlpha);
  void BlendEquation(GLenum color, GLenum alpha);
  void BlendColor(uint32_t argb);
  void StencilFunc(bool back, GLenum function, GLint reference, GLuint mask);
  void StencilOp(bool back, GLenum fail, GLenum depthFail, GLenum pass);
  void StencilMask(GLuint mask);
  void CullFace(GLenum face);
  void PolygonMode(GLenum mode);
  void PolygonOffset(float factor, float units);
  void PointSize(float size);
  void ClearColor(uint32_t argb);
  void ClearDepth(double depth);
  void ClearStencil(GLint stencil);

  void UseProgram(GLuint program);
  GLuint Program() const { return k_.program_; }
  void BindVertexArray(GLuint vertexArray);
  void BindArrayBuffer(GLuint buffer);
  // The element buffer of the bound vertex array (the back end's own).
  void BindElementBuffer(GLuint buffer);
  void BindFramebuffer(GLenum target, GLuint framebuffer);
  // The colour image (none: an empty attachment) and the depth image (a
  // depth attachment, with stencil on both points; anything else: none) of
  // the framebuffer bound at the target (GL_READ_FRAMEBUFFER, else the
  // drawing one), sent where the framebuffer holds other images.
  void AttachColor(GLenum target, const eGlAttachment& image);
  void AttachDepth(GLenum target, const eGlAttachment& image);
  // The read or draw buffer of the framebuffer bound for reading or drawing.
  void ReadBuffer(GLenum buffer);
  void DrawBuffer(GLenum buffer);
  // The texture or render buffer (0: none) is about to be deleted: every
  // framebuffer holding it lets go of it.
  void ForgetImage(GLuint texture, GLuint renderbuffer);
  // A framebuffer about to be deleted: what is known of it goes.
  void ForgetFramebuffer(GLuint framebuffer);
  // Leaves the unit active, bound or not, for whatever works on its texture next.
  void BindTexture(uint32_t unit, GLenum target, GLuint texture);
  void BindSampler(uint32_t unit, GLuint sampler);

  // A vertex attribute of the back end's vertex array, read from the bound
  // array buffer `buffer`; off: the constant (0, 0, 0, 1).
  void Attribute(uint32_t location, GLuint buffer, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                 uintptr_t offset);
  void AttributeOff(uint32_t location);
  bool AttributeKnown(uint32_t location) const { return k_.attributes_[location].known; }
  // Whether a buffer an attribute array read from was deleted since the
  // last call: such an array, left on for a program that does not read it,
  // is turned off before the next draw.
  bool TakeStaleAttributes() { return std::exchange(staleAttributes_, false); }

  // A texture of one of the cached units was deleted: a binding of its name
  // is forgotten (names are reused).
  void Forget(GLuint texture);
  void ForgetBuffer(GLuint buffer);
  void ForgetSampler(GLuint sampler);
  // A vertex array about to be deleted: what is known of it goes.
  void ForgetVertexArray(GLuint vertexArray);

 private:
  void ActiveTexture(uint32_t unit);

  template <size_t N>
  static constexpr std::array<int8_t, N> Unknown() {
    std::array<int8_t, N> values{};
    for (int8_t& value : values) value = -1;
    return values;
  }
  struct eUnit {
    GLenum target = 0;
    GLuint texture = UINT32_MAX;
    GLuint sampler = UINT32_MAX;
  };
  struct eAttribute {
    bool on = false;
    GLuint buffer = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    GLsizei stride = 0;
    uintptr_t offset = 0;
    bool known = false;
  };
  // What OpenGL has, as far as the cache knows (-1, UINT32_MAX and the like:
  // not known).
  struct eKnown {
    std::array<int8_t, CAP_COUNT> capabilities_ = Unknown<CAP_COUNT>();
    std::array<GLint, 4> viewport_{-1, -1, -1, -1};
    float depthNear_ = -1, depthFar_ = -1;
    std::array<GLint, 4> scissor_{-1, -1, -1, -1};
    GLenum depthFunc_ = 0;
    int8_t depthMask_ = -1;
    uint32_t colorMask_ = 0xFF;
    std::array<GLenum, 4> blendFunc_{~0u, ~0u, ~0u, ~0u};
    std::array<GLenum, 2> blendEquation_{};
    uint64_t blendColor_ = UINT64_MAX;
    std::array<GLenum, 2> stencilFunction_{~0u, ~0u};
    std::array<GLint, 2> stencilReference_{};
    std::array<GLuint, 2> stencilValueMask_{};
    std::array<std::array<GLenum, 3>, 2> stencilOp_{{{~0u, ~0u, ~0u}, {~0u, ~0u, ~0u}}};
    uint64_t stencilMask_ = UINT64_MAX;
    GLenum cullFace_ = 0;
    GLenum polygonMode_ = 0;
    float offsetFactor_ = -1e30f, offsetUnits_ = -1e30f;
    float pointSize_ = -1;
    uint64_t clearColor_ = UINT64_MAX;
    double clearDepth_ = -1;
    GLint clearStencil_ = -1;

    GLuint program_ = UINT32_MAX;
    GLuint vertexArray_ = UINT32_MAX;
    GLuint arrayBuffer_ = UINT32_MAX;
    GLuint elementBuffer_ = UINT32_MAX;
    GLuint readFramebuffer_ = UINT32_MAX, drawFramebuffer_ = UINT32_MAX;
    uint32_t activeUnit_ = UINT32_MAX;
    std::array<eUnit, CACHED_TEXTURE_UNITS> units_{};
    std::array<eAttribute, CACHED_ATTRIBUTES> attributes_{};
  };

  eGlContext& context_;
  eKnown k_;
  bool staleAttributes_ = false;
  // What is known of the vertex arrays not bound: their element buffer and
  // attributes stay with them while another is bound (the presenter's), so
  // binding one back sends nothing again.
  struct eArrayShadow {
    GLuint elementBuffer = UINT32_MAX;
    std::array<eAttribute, CACHED_ATTRIBUTES> attributes{};
  };
  std::vector<std::pair<GLuint, eArrayShadow>> otherArrays_;
  // What each framebuffer holds (the window's, 0, is never recorded).
  struct eFramebufferShadow {
    GLuint name = 0;
    eGlAttachment color, depth, stencil;
    bool colorKnown = false, depthKnown = false, stencilKnown = false;
    GLenum readBuffer = 0, drawBuffer = 0;  // 0: not known
  };
  std::vector<eFramebufferShadow> framebuffers_;
  // The record of the framebuffer bound at the target; null for the
  // window's or one not known to be bound.
  eFramebufferShadow* BoundFramebuffer(GLenum target);
};

}  // namespace D3D9::Gl

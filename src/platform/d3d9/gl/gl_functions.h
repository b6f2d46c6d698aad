// The OpenGL entry points the Direct3D layer's OpenGL back end calls, loaded
// through SDL from the context that is current, so that the program needs no
// loader library. Only what the back end uses is listed. The types and
// numbers come from the core profile's API header.
#pragma once

#include <GL/glcorearb.h>

#include <string>

// The block formats and the anisotropic filter are extensions to the core
// profile.
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
// All three block formats hang on the one test for the DXT1 name, so a header that defines that
// one is taken to define the others as well. GlFormatOf uses this number for DXT2 as well as DXT3,
// whose blocks hold an explicit 4-bit alpha for each texel.
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
// Serves DXT4 and DXT5, whose blocks hold two alpha end points and a 3-bit choice between them for
// each texel. The driver accepts these numbers only where the S3TC extension is present, so
// GlFormatOf names them only when its s3tc argument is true.
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
// A parameter name for textures and samplers, not a format. The EXT and ARB versions of the
// extension use the same number, which is why Load can accept either of them and the back end
// needs just this one name. Passing it to a context that has neither raises GL_INVALID_ENUM, so
// look at the anisotropy flag first.
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

namespace D3D9::Gl {

// Each entry pairs a pointer type from the API header with the function's name less its gl prefix.
// The list is expanded twice, as the members of eGlFunctions and as the lookups in Load, so one
// new line here both declares and loads a function. Entries carry no separators; the macro passed
// as X supplies its own semicolons. Every entry is required: a context lacking one makes Load
// fail, so optional functions do not belong here. Every line but the last needs its backslash, and
// a line comment inside the list would swallow all that follows it.
#define KD_GL_FUNCTIONS(X)                                                   \
  X(PFNGLGETERRORPROC, GetError)                                             \
  X(PFNGLGETSTRINGPROC, GetString)                                           \
  X(PFNGLGETSTRINGIPROC, GetStringi)                                         \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                       \
  X(PFNGLGETFLOATVPROC, GetFloatv)                                           \
  X(PFNGLENABLEPROC, Enable)                                                 \
  X(PFNGLDISABLEPROC, Disable)                                               \
  X(PFNGLCLEARPROC, Clear)                                                   \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                         \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                         \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                                     \
  X(PFNGLVIEWPORTPROC, Viewport)                                             \
  X(PFNGLSCISSORPROC, Scissor)                                               \
  X(PFNGLDEPTHRANGEPROC, DepthRange)                                         \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                           \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                           \
  X(PFNGLSTENCILFUNCSEPARATEPROC, StencilFuncSeparate)                       \
  X(PFNGLSTENCILOPSEPARATEPROC, StencilOpSeparate)                           \
  X(PFNGLSTENCILMASKSEPARATEPROC, StencilMaskSeparate)                       \
  X(PFNGLCOLORMASKPROC, ColorMask)                                           \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                           \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                   \
  X(PFNGLBLENDCOLORPROC, BlendColor)                                         \
  X(PFNGLCULLFACEPROC, CullFace)                                             \
  X(PFNGLFRONTFACEPROC, FrontFace)                                           \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                       \
  X(PFNGLPOLYGONOFFSETPROC, PolygonOffset)                                   \
  X(PFNGLPOINTSIZEPROC, PointSize)                                           \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                       \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                         \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                         \
  X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                         \
  X(PFNGLFLUSHPROC, Flush)                                                   \
  X(PFNGLFINISHPROC, Finish)                                                 \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                       \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                 \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                       \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                   \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                         \
  X(PFNGLTEXIMAGE3DPROC, TexImage3D)                                         \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                   \
  X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D)                                   \
  X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                     \
  X(PFNGLCOMPRESSEDTEXIMAGE3DPROC, CompressedTexImage3D)                     \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)               \
  X(PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC, CompressedTexSubImage3D)               \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                   \
  X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                                 \
  X(PFNGLGENERATEMIPMAPPROC, GenerateMipmap)                                 \
  X(PFNGLGETTEXIMAGEPROC, GetTexImage)                                       \
  X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, GetCompressedTexImage)                   \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                       \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                 \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                       \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                           \
  X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                           \
  X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv)                         \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                               \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                         \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                               \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                     \
  X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, FramebufferTextureLayer)               \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)               \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                 \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                               \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                             \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                       \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                             \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample) \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                         \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                   \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                         \
  X(PFNGLBUFFERDATAPROC, BufferData)                                         \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                   \
  X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                 \
  X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                       \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                               \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                         \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                               \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)               \
  X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)             \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                       \
  X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f)                                 \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                         \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex)                 \
  X(PFNGLCREATESHADERPROC, CreateShader)                                     \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                     \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                   \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                       \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                             \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                     \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                   \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                     \
  X(PFNGLDETACHSHADERPROC, DetachShader)                                     \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                       \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                     \
  X(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                           \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                           \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                   \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                         \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                         \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                             \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                           \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                           \
  X(PFNGLUNIFORM4FPROC, Uniform4f)                                           \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                         \
  X(PFNGLGENQUERIESPROC, GenQueries)                                         \
  X(PFNGLDELETEQUERIESPROC, DeleteQueries)                                   \
  X(PFNGLBEGINQUERYPROC, BeginQuery)                                         \
  X(PFNGLENDQUERYPROC, EndQuery)                                             \
  X(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv)                           \
  X(PFNGLFENCESYNCPROC, FenceSync)                                           \
  X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                                 \
  X(PFNGLDELETESYNCPROC, DeleteSync)

// The table through which the back end reaches OpenGL. Its pointers start out null, so nothing may
// be called through it before Load has returned true. A failed Load leaves it partly filled:
// entries listed before the missing one are set, those after it are untouched, and the extension
// flags have not been looked at. On some platforms, Windows among them, the addresses belong to
// the context they were asked from, so a table should be used with the context that was current
// during Load.
struct eGlFunctions {
// Turns an entry such as X(PFNGLCLEARPROC, Clear) into the member "PFNGLCLEARPROC Clear =
// nullptr;", so that calls read gl.Clear(...) on an object named gl. The macro is undefined again
// straight after use, which keeps it out of the files that include this header.
#define KD_GL_MEMBER(type, name) type name = nullptr;
  // No semicolon follows, because each expanded member already ends in its own. The members stand
  // in list order, which is also the order Load fills them in, so the name it reports as missing
  // is the first absent one in the list.
  KD_GL_FUNCTIONS(KD_GL_MEMBER)
#undef KD_GL_MEMBER
  bool s3tc = false;        // DXT uploads stay compressed
  // Load sets it when the context lists the EXT or the ARB extension; otherwise it stays false and
  // Load still succeeds. Unlike a missing entry point, a missing filter is no reason to give up
  // the context, but GL_TEXTURE_MAX_ANISOTROPY_EXT must then not be used.
  bool anisotropy = false;  // the anisotropic filter is offered

  // Loads every entry point from the current context; false (and the first
  // missing name in `missing`) when one is absent.
  bool Load(std::string& missing);
};

}  // namespace D3D9::Gl

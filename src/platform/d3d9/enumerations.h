// The numbers of the Direct3D 9 layer: result codes and the enumerations that
// the renderer passes through the device (formats, pools, usages, lock
// flags, render, texture-stage and sampler states, transforms, vertex
// formats, behaviour and capability bits). The values are those of the
// platform API the engine was designed against, because code and data files
// store them as plain numbers (a material stores a blend factor, a mesh file
// an FVF code); only the names are ours: the namespace stands for the usual
// prefix, so the fog switch is D3D9::RS_FOGENABLE.
#pragma once

#include <cstdint>

namespace D3D9 {

// --- Result codes --------------------------------------------------------------

// A result: negative is a failure, 0 and S_FALSE are successes.
using eResult = int32_t;

// Sets the sign bit and the facility in the high half and puts the code in the low half, so the
// code must fit in 16 bits. ERR_INVALIDCALL: 2156 is 0x86C, which gives 0x8876086C, a negative
// eResult.
constexpr eResult MakeResult(uint32_t code) { return static_cast<eResult>(0x88760000u | code); }

constexpr eResult OK = 0;
constexpr eResult S_FALSE = 1;  // success with a negative answer ("not yet" for a query)
// The literal is above the int32_t maximum and so has an unsigned type; the cast keeps its bits
// and makes it negative, which is what Failed tests.
constexpr eResult E_FAIL = static_cast<eResult>(0x80004005u);
constexpr eResult E_NOTIMPL = static_cast<eResult>(0x80004001u);
constexpr eResult E_INVALIDARG = static_cast<eResult>(0x80070057u);
constexpr eResult E_OUTOFMEMORY = static_cast<eResult>(0x8007000Eu);
constexpr eResult ERR_WRONGTEXTUREFORMAT = MakeResult(2072);
constexpr eResult ERR_UNSUPPORTEDCOLOROPERATION = MakeResult(2073);
constexpr eResult ERR_UNSUPPORTEDCOLORARG = MakeResult(2074);
constexpr eResult ERR_UNSUPPORTEDALPHAOPERATION = MakeResult(2075);
constexpr eResult ERR_UNSUPPORTEDALPHAARG = MakeResult(2076);
constexpr eResult ERR_TOOMANYOPERATIONS = MakeResult(2077);
constexpr eResult ERR_CONFLICTINGTEXTUREFILTER = MakeResult(2078);
constexpr eResult ERR_UNSUPPORTEDFACTORVALUE = MakeResult(2079);
constexpr eResult ERR_CONFLICTINGRENDERSTATE = MakeResult(2081);
constexpr eResult ERR_UNSUPPORTEDTEXTUREFILTER = MakeResult(2082);
constexpr eResult ERR_CONFLICTINGTEXTUREPALETTE = MakeResult(2086);
constexpr eResult ERR_DRIVERINTERNALERROR = MakeResult(2087);
constexpr eResult ERR_NOTFOUND = MakeResult(2150);
constexpr eResult ERR_MOREDATA = MakeResult(2151);
// A lost device cannot be reset yet; ERR_DEVICENOTRESET is the later answer, when Reset may be
// tried. Callers have to tell the two apart.
constexpr eResult ERR_DEVICELOST = MakeResult(2152);
constexpr eResult ERR_DEVICENOTRESET = MakeResult(2153);
constexpr eResult ERR_NOTAVAILABLE = MakeResult(2154);
constexpr eResult ERR_INVALIDDEVICE = MakeResult(2155);
constexpr eResult ERR_INVALIDCALL = MakeResult(2156);
constexpr eResult ERR_DRIVERINVALIDCALL = MakeResult(2157);
constexpr eResult ERR_OUTOFVIDEOMEMORY = MakeResult(380);
constexpr eResult ERR_WASSTILLDRAWING = MakeResult(540);

// S_FALSE passes this test, so code that needs the positive answer of a query must compare with OK
// instead.
constexpr bool Succeeded(eResult result) { return result >= 0; }
constexpr bool Failed(eResult result) { return result < 0; }

// The version the engine asks for when it creates the Direct3D object.
constexpr uint32_t SDK_VERSION = 32;

// --- Formats -------------------------------------------------------------------

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  // Each char goes through uint8_t first, because a negative char would sign-extend and overwrite
  // the higher bytes with ones. The first character lands in the lowest byte: 'D', 'X', 'T', '1'
  // gives 0x31545844, which reads "DXT1" in little-endian memory.
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Values are sparse and the DXT codes need all 32 bits, so a format cannot serve as an array
// index. Channel names run from the highest bits to the lowest: FMT_A8R8G8B8 has alpha in the top
// byte, so its bytes lie in little-endian memory as B, G, R, A.
enum eFormat : uint32_t {
  FMT_UNKNOWN = 0,
  FMT_R8G8B8 = 20,
  FMT_A8R8G8B8 = 21,
  FMT_X8R8G8B8 = 22,
  FMT_R5G6B5 = 23,
  FMT_X1R5G5B5 = 24,
  FMT_A1R5G5B5 = 25,
  FMT_A4R4G4B4 = 26,
  FMT_R3G3B2 = 27,
  FMT_A8 = 28,
  FMT_A8R3G3B2 = 29,
  FMT_X4R4G4B4 = 30,
  FMT_A2B10G10R10 = 31,
  FMT_A8B8G8R8 = 32,
  FMT_X8B8G8R8 = 33,
  FMT_G16R16 = 34,
  FMT_A2R10G10B10 = 35,
  FMT_A16B16G16R16 = 36,
  FMT_A8P8 = 40,
  FMT_P8 = 41,
  FMT_L8 = 50,
  FMT_A8L8 = 51,
  FMT_A4L4 = 52,
  FMT_V8U8 = 60,
  FMT_L6V5U5 = 61,
  FMT_X8L8V8U8 = 62,
  FMT_Q8W8V8U8 = 63,
  FMT_V16U16 = 64,
  FMT_A2W10V10U10 = 67,
  FMT_D16_LOCKABLE = 70,
  FMT_D32 = 71,
  FMT_D15S1 = 73,
  FMT_D24S8 = 75,
  FMT_D24X8 = 77,
  FMT_D24X4S4 = 79,
  FMT_D16 = 80,
  FMT_L16 = 81,
  FMT_D32F_LOCKABLE = 82,
  FMT_D24FS8 = 83,
  FMT_INDEX16 = 101,
  FMT_INDEX32 = 102,
  FMT_Q16W16V16U16 = 110,
  FMT_R16F = 111,
  FMT_G16R16F = 112,
  FMT_A16B16G16R16F = 113,
  FMT_R32F = 114,
  FMT_G32R32F = 115,
  FMT_A32B32G32R32F = 116,
  FMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
  FMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
  FMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
  FMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
  FMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

// --- Resources -----------------------------------------------------------------

enum ePool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

// Bits to be combined. Or-ing two enumerators gives an integer, not an eUsage, so a combined usage
// has to be held in a uint32_t or cast back.
enum eUsage : uint32_t {
  USAGE_RENDERTARGET = 0x1,
  USAGE_DEPTHSTENCIL = 0x2,
  USAGE_WRITEONLY = 0x8,
  USAGE_SOFTWAREPROCESSING = 0x10,
  USAGE_DONOTCLIP = 0x20,
  USAGE_POINTS = 0x40,
  USAGE_DYNAMIC = 0x200,
  USAGE_AUTOGENMIPMAP = 0x400,
};

enum eResourceType : uint32_t {
  RTYPE_SURFACE = 1,
  RTYPE_VOLUME = 2,
  RTYPE_TEXTURE = 3,
  RTYPE_VOLUMETEXTURE = 4,
  RTYPE_CUBETEXTURE = 5,
  RTYPE_VERTEXBUFFER = 6,
  RTYPE_INDEXBUFFER = 7,
};

// Bits to be combined. LOCK_DISCARD gives up the old contents, while LOCK_NOOVERWRITE is the
// caller's promise not to touch data that earlier draws may still read; breaking that promise
// corrupts those draws.
enum eLockFlags : uint32_t {
  LOCK_READONLY = 0x10,
  LOCK_NOSYSLOCK = 0x800,
  LOCK_NOOVERWRITE = 0x1000,
  LOCK_DISCARD = 0x2000,
  LOCK_DONOTWAIT = 0x4000,
  LOCK_NO_DIRTY_UPDATE = 0x8000,
};

// The order is a rule: face / 2 is the axis and face & 1 is set for the negative side. Face 3
// gives axis 1 (Y) and 1, so it is negative Y.
enum eCubeFace : uint32_t {
  CUBEMAP_FACE_POSITIVE_X = 0,
  CUBEMAP_FACE_NEGATIVE_X = 1,
  CUBEMAP_FACE_POSITIVE_Y = 2,
  CUBEMAP_FACE_NEGATIVE_Y = 3,
  CUBEMAP_FACE_POSITIVE_Z = 4,
  CUBEMAP_FACE_NEGATIVE_Z = 5,
};

// From 2 upwards the value is the sample count itself; 1 is not a count but the non-maskable mode,
// so code must not read it as one sample.
enum eMultiSampleType : uint32_t {
  MULTISAMPLE_NONE = 0,
  MULTISAMPLE_NONMASKABLE = 1,
  MULTISAMPLE_2_SAMPLES = 2,
  MULTISAMPLE_4_SAMPLES = 4,
  MULTISAMPLE_16_SAMPLES = 16,
  MULTISAMPLE_FORCE_DWORD = 0x7FFFFFFF,
};

enum eQueryType : uint32_t { QUERYTYPE_EVENT = 8, QUERYTYPE_OCCLUSION = 9 };
// An occlusion query is bracketed by ISSUE_BEGIN and ISSUE_END; an event query takes only
// ISSUE_END.
enum eIssueFlags : uint32_t { ISSUE_END = 0x1, ISSUE_BEGIN = 0x2 };
enum eGetDataFlags : uint32_t { GETDATA_FLUSH = 0x1 };

// --- The Direct3D object and the device ----------------------------------------

enum eDeviceType : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2, DEVTYPE_SW = 3, DEVTYPE_NULLREF = 4 };

constexpr uint32_t ADAPTER_DEFAULT = 0;

// Bits to be combined, but exactly one of the three vertex-processing bits is to be chosen, and
// CREATE_PUREDEVICE goes only with the hardware one. Without CREATE_FPU_PRESERVE the platform may
// lower the calling thread's floating-point precision.
enum eCreateFlags : uint32_t {
  CREATE_FPU_PRESERVE = 0x2,
  CREATE_MULTITHREADED = 0x4,
  CREATE_PUREDEVICE = 0x10,
  CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  CREATE_MIXED_VERTEXPROCESSING = 0x80,
};

// Plain values, not bits: SWAPEFFECT_COPY (3) equals the other two or-ed together, so test with
// ==.
enum eSwapEffect : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };

// PRESENT_INTERVAL_IMMEDIATE is the top bit, which needs the unsigned underlying type.
enum ePresentInterval : uint32_t {
  PRESENT_INTERVAL_DEFAULT = 0,
  PRESENT_INTERVAL_ONE = 0x1,
  PRESENT_INTERVAL_IMMEDIATE = 0x80000000u,
};

enum ePresentFlags : uint32_t { PRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1, PRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2 };

enum eBackBufferType : uint32_t { BACKBUFFER_TYPE_MONO = 0 };

enum eClearFlags : uint32_t { CLEAR_TARGET = 0x1, CLEAR_ZBUFFER = 0x2, CLEAR_STENCIL = 0x4 };

// The type decides how many vertices a primitive count consumes: n triangles take 3n as a list but
// n + 2 as a strip or fan, so 10 triangles need 30 or 12.
enum ePrimitiveType : uint32_t {
  PT_POINTLIST = 1,
  PT_LINELIST = 2,
  PT_LINESTRIP = 3,
  PT_TRIANGLELIST = 4,
  PT_TRIANGLESTRIP = 5,
  PT_TRIANGLEFAN = 6,
};

// --- States ----------------------------------------------------------------------

enum eRenderState : uint32_t {
  // Takes an eZBufferType, so 2 (ZB_USEW) is valid here and the state is not a plain switch.
  RS_ZENABLE = 7,
  RS_FILLMODE = 8,
  RS_SHADEMODE = 9,
  RS_ZWRITEENABLE = 14,
  RS_ALPHATESTENABLE = 15,
  RS_LASTPIXEL = 16,
  RS_SRCBLEND = 19,
  RS_DESTBLEND = 20,
  RS_CULLMODE = 22,
  RS_ZFUNC = 23,
  RS_ALPHAREF = 24,
  RS_ALPHAFUNC = 25,
  RS_DITHERENABLE = 26,
  RS_ALPHABLENDENABLE = 27,
  RS_FOGENABLE = 28,
  RS_SPECULARENABLE = 29,
  RS_FOGCOLOR = 34,
  RS_FOGTABLEMODE = 35,
  // Start, end and density are floats kept as their bit patterns in the uint32_t slot.
  RS_FOGSTART = 36,
  RS_FOGEND = 37,
  RS_FOGDENSITY = 38,
  RS_RANGEFOGENABLE = 48,
  RS_STENCILENABLE = 52,
  RS_STENCILFAIL = 53,
  RS_STENCILZFAIL = 54,
  RS_STENCILPASS = 55,
  RS_STENCILFUNC = 56,
  RS_STENCILREF = 57,
  RS_STENCILMASK = 58,
  RS_STENCILWRITEMASK = 59,
  RS_TEXTUREFACTOR = 60,
  // The first of eight neighbouring slots, one per texture coordinate set: set n uses 128 + n, up
  // to 135, just below RS_CLIPPING.
  RS_WRAP0 = 128,
  RS_CLIPPING = 136,
  RS_LIGHTING = 137,
  RS_AMBIENT = 139,
  RS_FOGVERTEXMODE = 140,
  RS_COLORVERTEX = 141,
  RS_LOCALVIEWER = 142,
  RS_NORMALIZENORMALS = 143,
  RS_DIFFUSEMATERIALSOURCE = 145,
  RS_SPECULARMATERIALSOURCE = 146,
  RS_AMBIENTMATERIALSOURCE = 147,
  RS_EMISSIVEMATERIALSOURCE = 148,
  RS_VERTEXBLEND = 151,
  // A mask with bit n for clip plane n, so the MAX_CLIP_PLANES planes together are 0x3F.
  RS_CLIPPLANEENABLE = 152,
  RS_POINTSIZE = 154,
  RS_POINTSIZE_MIN = 155,
  RS_POINTSPRITEENABLE = 156,
  RS_POINTSCALEENABLE = 157,
  RS_MULTISAMPLEANTIALIAS = 161,
  RS_MULTISAMPLEMASK = 162,
  RS_POINTSIZE_MAX = 166,
  RS_INDEXEDVERTEXBLENDENABLE = 167,
  RS_COLORWRITEENABLE = 168,
  RS_TWEENFACTOR = 170,
  RS_BLENDOP = 171,
  RS_SCISSORTESTENABLE = 174,
  // A float's bit pattern, as is RS_DEPTHBIAS; an integer written here would be read as a tiny
  // float.
  RS_SLOPESCALEDEPTHBIAS = 175,
  RS_ANTIALIASEDLINEENABLE = 176,
  // The RS_CCW_ states below take effect only while this is on; otherwise the plain stencil states
  // serve both windings.
  RS_TWOSIDEDSTENCILMODE = 185,
  RS_CCW_STENCILFAIL = 186,
  RS_CCW_STENCILZFAIL = 187,
  RS_CCW_STENCILPASS = 188,
  RS_CCW_STENCILFUNC = 189,
  // The mask of target 0 stands apart at 168; target n from 1 to 3 is at 189 + n.
  RS_COLORWRITEENABLE1 = 190,
  RS_COLORWRITEENABLE2 = 191,
  RS_COLORWRITEENABLE3 = 192,
  RS_BLENDFACTOR = 193,
  RS_SRGBWRITEENABLE = 194,
  RS_DEPTHBIAS = 195,
  // While this is off, alpha blends with the colour factors and operation, and the three states
  // below have no effect.
  RS_SEPARATEALPHABLENDENABLE = 206,
  RS_SRCBLENDALPHA = 207,
  RS_DESTBLENDALPHA = 208,
  RS_BLENDOPALPHA = 209,
};
// Render-state indices run below this bound.
constexpr uint32_t RENDER_STATE_SLOTS = 256;

// Indices start at 1 and have gaps, so slot 0 and the gaps of an eStageStates array are never
// named by an enumerator.
enum eTextureStageState : uint32_t {
  TSS_COLOROP = 1,
  TSS_COLORARG1 = 2,
  TSS_COLORARG2 = 3,
  TSS_ALPHAOP = 4,
  TSS_ALPHAARG1 = 5,
  TSS_ALPHAARG2 = 6,
  TSS_BUMPENVMAT00 = 7,
  TSS_BUMPENVMAT01 = 8,
  TSS_BUMPENVMAT10 = 9,
  TSS_BUMPENVMAT11 = 10,
  TSS_TEXCOORDINDEX = 11,
  TSS_BUMPENVLSCALE = 22,
  TSS_BUMPENVLOFFSET = 23,
  TSS_TEXTURETRANSFORMFLAGS = 24,
  TSS_COLORARG0 = 26,
  TSS_ALPHAARG0 = 27,
  TSS_RESULTARG = 28,
  TSS_CONSTANT = 32,
};
// One more than the highest index, TSS_CONSTANT. It sizes eStageStates, so a higher state must
// raise it or writes run past the array.
constexpr uint32_t TEXTURE_STAGE_STATE_SLOTS = 33;

enum eSamplerState : uint32_t {
  SAMP_ADDRESSU = 1,
  SAMP_ADDRESSV = 2,
  SAMP_ADDRESSW = 3,
  SAMP_BORDERCOLOR = 4,
  SAMP_MAGFILTER = 5,
  SAMP_MINFILTER = 6,
  SAMP_MIPFILTER = 7,
  SAMP_MIPMAPLODBIAS = 8,
  SAMP_MAXMIPLEVEL = 9,
  SAMP_MAXANISOTROPY = 10,
  SAMP_SRGBTEXTURE = 11,
  SAMP_ELEMENTINDEX = 12,
};
// One more than SAMP_ELEMENTINDEX, the highest index; it sizes eSamplerStates, and slot 0 stays
// unused.
constexpr uint32_t SAMPLER_STATE_SLOTS = 13;

// The fixed-function pipeline has 8 texture stages and samplers, 8 lights.
constexpr uint32_t MAX_TEXTURE_STAGES = 8;
// Sizes both the lights and their on/off flags in eDeviceStates, so one light index below this
// bound fits both arrays.
constexpr uint32_t MAX_LIGHTS = 8;
constexpr uint32_t MAX_CLIP_PLANES = 6;
constexpr uint32_t MAX_STREAMS = 16;
constexpr uint32_t MAX_VERTEX_SHADER_CONSTANTS = 256;
constexpr uint32_t MAX_PIXEL_SHADER_CONSTANTS = 256;

// Texture stage n uses TS_TEXTURE0 + n, so stage 7 is 16 + 7 = 23. World matrices start at 256,
// far above these.
enum eTransformState : uint32_t {
  TS_VIEW = 2,
  TS_PROJECTION = 3,
  TS_TEXTURE0 = 16,
  TS_TEXTURE7 = 23,
  TS_WORLD = 256,
};
// The index must stay below 256: 255 gives 511, the last of the TRANSFORM_STATE_SLOTS, and 256
// would fall outside the array.
constexpr uint32_t TS_WORLDMATRIX(uint32_t index) { return TS_WORLD + index; }
constexpr uint32_t TRANSFORM_STATE_SLOTS = 512;

// Disabling is 1, not 0, so a zeroed stage is not a disabled one; the operation has to be set
// explicitly. Only TOP_MULTIPLYADD and TOP_LERP read the third argument, TSS_COLORARG0 or
// TSS_ALPHAARG0.
enum eTextureOp : uint32_t {
  TOP_DISABLE = 1,
  TOP_SELECTARG1 = 2,
  TOP_SELECTARG2 = 3,
  TOP_MODULATE = 4,
  TOP_MODULATE2X = 5,
  TOP_MODULATE4X = 6,
  TOP_ADD = 7,
  TOP_ADDSIGNED = 8,
  TOP_ADDSIGNED2X = 9,
  TOP_SUBTRACT = 10,
  TOP_ADDSMOOTH = 11,
  TOP_BLENDDIFFUSEALPHA = 12,
  TOP_BLENDTEXTUREALPHA = 13,
  TOP_BLENDFACTORALPHA = 14,
  TOP_BLENDTEXTUREALPHAPM = 15,
  TOP_BLENDCURRENTALPHA = 16,
  TOP_PREMODULATE = 17,
  TOP_MODULATEALPHA_ADDCOLOR = 18,
  TOP_MODULATECOLOR_ADDALPHA = 19,
  TOP_MODULATEINVALPHA_ADDCOLOR = 20,
  TOP_MODULATEINVCOLOR_ADDALPHA = 21,
  TOP_BUMPENVMAP = 22,
  TOP_BUMPENVMAPLUMINANCE = 23,
  TOP_DOTPRODUCT3 = 24,
  TOP_MULTIPLYADD = 25,
  TOP_LERP = 26,
};

// The low four bits choose the source; the last two enumerators are modifiers to or onto it.
// TA_TEXTURE | TA_COMPLEMENT is 0x12, one minus the texture value, so mask off the modifiers
// before comparing sources.
enum eTextureArg : uint32_t {
  TA_DIFFUSE = 0,
  TA_CURRENT = 1,
  TA_TEXTURE = 2,
  TA_TFACTOR = 3,
  TA_SPECULAR = 4,
  TA_TEMP = 5,
  TA_CONSTANT = 6,
  TA_COMPLEMENT = 0x10,
  TA_ALPHAREPLICATE = 0x20,
};

// These occupy the high half of TSS_TEXCOORDINDEX, while the low half keeps the coordinate set
// number: 0x10002 is set 2 with the camera-space normal as the generated coordinate.
enum eTextureCoordIndex : uint32_t {
  TSS_TCI_PASSTHRU = 0,
  TSS_TCI_CAMERASPACENORMAL = 0x10000,
  TSS_TCI_CAMERASPACEPOSITION = 0x20000,
  TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000,
  TSS_TCI_SPHEREMAP = 0x40000,
};

// A count in the low byte plus a flag: TTFF_COUNT3 | TTFF_PROJECTED is 259, three coordinates with
// the first two divided by the third.
enum eTextureTransformFlags : uint32_t {
  TTFF_DISABLE = 0,
  TTFF_COUNT1 = 1,
  TTFF_COUNT2 = 2,
  TTFF_COUNT3 = 3,
  TTFF_COUNT4 = 4,
  TTFF_PROJECTED = 256,
};

enum eTextureFilter : uint32_t {
  TEXF_NONE = 0,
  TEXF_POINT = 1,
  TEXF_LINEAR = 2,
  TEXF_ANISOTROPIC = 3,
  TEXF_PYRAMIDALQUAD = 6,
  TEXF_GAUSSIANQUAD = 7,
};

// No mode is 0, so a sampler that was only zeroed has no valid addressing; its defaults must name
// one for each axis.
enum eTextureAddress : uint32_t {
  TADDRESS_WRAP = 1,
  TADDRESS_MIRROR = 2,
  TADDRESS_CLAMP = 3,
  TADDRESS_BORDER = 4,
  TADDRESS_MIRRORONCE = 5,
};

// Starts at 1, so 0 is no valid factor. From BLEND_SRCCOLOR to BLEND_INVDESTCOLOR each factor is
// directly followed by its inverse.
enum eBlend : uint32_t {
  BLEND_ZERO = 1,
  BLEND_ONE = 2,
  BLEND_SRCCOLOR = 3,
  BLEND_INVSRCCOLOR = 4,
  BLEND_SRCALPHA = 5,
  BLEND_INVSRCALPHA = 6,
  BLEND_DESTALPHA = 7,
  BLEND_INVDESTALPHA = 8,
  BLEND_DESTCOLOR = 9,
  BLEND_INVDESTCOLOR = 10,
  BLEND_SRCALPHASAT = 11,
  BLEND_BOTHSRCALPHA = 12,
  BLEND_BOTHINVSRCALPHA = 13,
  BLEND_BLENDFACTOR = 14,
  BLEND_INVBLENDFACTOR = 15,
};

// BLENDOP_SUBTRACT is source minus destination; BLENDOP_REVSUBTRACT is destination minus source.
enum eBlendOp : uint32_t {
  BLENDOP_ADD = 1,
  BLENDOP_SUBTRACT = 2,
  BLENDOP_REVSUBTRACT = 3,
  BLENDOP_MIN = 4,
  BLENDOP_MAX = 5,
};

// The new value stands on the left of the comparison. Value minus 1 is a mask of passing outcomes,
// 1 for less, 2 for equal, 4 for greater: CMP_LESSEQUAL is 4 - 1 = 3 = 1 | 2.
enum eCompare : uint32_t {
  CMP_NEVER = 1,
  CMP_LESS = 2,
  CMP_EQUAL = 3,
  CMP_LESSEQUAL = 4,
  CMP_GREATER = 5,
  CMP_NOTEQUAL = 6,
  CMP_GREATEREQUAL = 7,
  CMP_ALWAYS = 8,
};

// The SAT forms clamp and the plain ones wrap: with 8 stencil bits, 255 stays 255 under
// STENCILOP_INCRSAT and becomes 0 under STENCILOP_INCR.
enum eStencilOp : uint32_t {
  STENCILOP_KEEP = 1,
  STENCILOP_ZERO = 2,
  STENCILOP_REPLACE = 3,
  STENCILOP_INCRSAT = 4,
  STENCILOP_DECRSAT = 5,
  STENCILOP_INVERT = 6,
  STENCILOP_INCR = 7,
  STENCILOP_DECR = 8,
};

// Names the winding that is dropped, not the one that is kept: CULL_CCW leaves clockwise triangles
// visible.
enum eCull : uint32_t { CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3 };
enum eFillMode : uint32_t { FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3 };
enum eShadeMode : uint32_t { SHADE_FLAT = 1, SHADE_GOURAUD = 2 };
enum eFogMode : uint32_t { FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3 };
enum eZBufferType : uint32_t { ZB_FALSE = 0, ZB_TRUE = 1, ZB_USEW = 2 };
// A vertex colour is used only while RS_COLORVERTEX is on; otherwise the material supplies the
// value.
enum eMaterialColorSource : uint32_t { MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2 };

// Red is the lowest bit here, unlike in a packed A8R8G8B8 colour, where blue is lowest. All four
// channels make 0xF.
enum eColorWrite : uint32_t {
  COLORWRITEENABLE_RED = 0x1,
  COLORWRITEENABLE_GREEN = 0x2,
  COLORWRITEENABLE_BLUE = 0x4,
  COLORWRITEENABLE_ALPHA = 0x8,
};

// No type is 0, so a zeroed light is not valid until its type is set.
enum eLightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };

// --- Vertex formats --------------------------------------------------------------

enum eFVF : uint32_t {
  // Position codes are values of one field, not independent bits: FVF_XYZB1 (0x006) contains the
  // bits of both FVF_XYZ and FVF_XYZRHW. Mask with FVF_POSITION_MASK and compare for equality.
  FVF_XYZ = 0x002,
  FVF_XYZRHW = 0x004,
  FVF_XYZB1 = 0x006,
  FVF_XYZB2 = 0x008,
  FVF_XYZB3 = 0x00A,
  FVF_XYZB4 = 0x00C,
  FVF_XYZB5 = 0x00E,
  FVF_XYZW = 0x4002,
  FVF_POSITION_MASK = 0x400E,
  FVF_NORMAL = 0x010,
  FVF_PSIZE = 0x020,
  FVF_DIFFUSE = 0x040,
  FVF_SPECULAR = 0x080,
  // The number of coordinate sets, not a bit per set: FVF_TEX2 gives (0x200 & 0xF00) >> 8 = 2.
  FVF_TEXCOUNT_MASK = 0xF00,
  FVF_TEXCOUNT_SHIFT = 8,
  FVF_TEX1 = 0x100,
  FVF_TEX2 = 0x200,
  FVF_LASTBETA_UBYTE4 = 0x1000,
  FVF_LASTBETA_D3DCOLOR = 0x8000,
};

// The size of texture coordinate set `index` in an FVF code: two bits at
// 16 + 2 x index, 0 for two floats, 1 for three, 2 for four, 3 for one.
constexpr uint32_t FVF_TEXCOORDSIZE_SHIFT = 16;
// Set 1 with three floats stores 1 << 18 = 0x40000, and shifting right by 16 + 2 = 18 brings back
// 1. The index must be at most 7: 8 would shift a 32-bit value by 32, which is undefined.
constexpr uint32_t FVF_TexCoordSizeBits(uint32_t fvf, uint32_t index) { return (fvf >> (16 + 2 * index)) & 3; }

// The number counts stored weights, and the last matrix gets one minus their sum, so VBF_2WEIGHTS
// blends three matrices. Since 0 means off, a single matrix with no stored weight needs its own
// value, 256.
enum eVertexBlendFlags : uint32_t {
  VBF_DISABLE = 0,
  VBF_1WEIGHTS = 1,
  VBF_2WEIGHTS = 2,
  VBF_3WEIGHTS = 3,
  VBF_TWEENING = 255,
  VBF_0WEIGHTS = 256,
};

// The first four values are one less than their float count: DECLTYPE_FLOAT3 is 2 and takes 12
// bytes. An N suffix marks integers that are scaled to fractions.
enum eDeclType : uint8_t {
  DECLTYPE_FLOAT1 = 0,
  DECLTYPE_FLOAT2 = 1,
  DECLTYPE_FLOAT3 = 2,
  DECLTYPE_FLOAT4 = 3,
  DECLTYPE_D3DCOLOR = 4,
  DECLTYPE_UBYTE4 = 5,
  DECLTYPE_SHORT2 = 6,
  DECLTYPE_SHORT4 = 7,
  DECLTYPE_UBYTE4N = 8,
  DECLTYPE_SHORT2N = 9,
  DECLTYPE_SHORT4N = 10,
  DECLTYPE_USHORT2N = 11,
  DECLTYPE_USHORT4N = 12,
  DECLTYPE_UDEC3 = 13,
  DECLTYPE_DEC3N = 14,
  DECLTYPE_FLOAT16_2 = 15,
  DECLTYPE_FLOAT16_4 = 16,
  DECLTYPE_UNUSED = 17,
};

enum eDeclMethod : uint8_t { DECLMETHOD_DEFAULT = 0 };

enum eDeclUsage : uint8_t {
  DECLUSAGE_POSITION = 0,
  DECLUSAGE_BLENDWEIGHT = 1,
  DECLUSAGE_BLENDINDICES = 2,
  DECLUSAGE_NORMAL = 3,
  DECLUSAGE_PSIZE = 4,
  DECLUSAGE_TEXCOORD = 5,
  DECLUSAGE_TANGENT = 6,
  DECLUSAGE_BINORMAL = 7,
  DECLUSAGE_TESSFACTOR = 8,
  DECLUSAGE_POSITIONT = 9,
  DECLUSAGE_COLOR = 10,
  DECLUSAGE_FOG = 11,
  DECLUSAGE_DEPTH = 12,
  DECLUSAGE_SAMPLE = 13,
};

// --- Shader functions -------------------------------------------------------------

// A shader function is a stream of 32-bit tokens: a version token, the body,
// and the end token. Comment tokens carry their length in the high 16 bits and
// may hold any payload.
constexpr uint32_t VS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
// Only the high half differs from a vertex shader's token, so it tells the kinds apart: version
// 2.0 is 0xFFFF0200 here and 0xFFFE0200 there.
constexpr uint32_t PS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }
// Compare the whole token, and step over comments by their length while scanning, because a
// comment's payload may contain this same value.
constexpr uint32_t SHADER_END_TOKEN = 0x0000FFFF;
constexpr uint32_t SHADER_COMMENT_OPCODE = 0xFFFE;
// The length counts the tokens after this one: 3 gives 0x0003FFFE. A length above 0xFFFF would
// lose its high bits in the shift.
constexpr uint32_t ShaderComment(uint32_t lengthInTokens) { return (lengthInTokens << 16) | SHADER_COMMENT_OPCODE; }
constexpr uint32_t ShaderVersionMajor(uint32_t version) { return (version >> 8) & 0xFF; }
constexpr uint32_t ShaderVersionMinor(uint32_t version) { return version & 0xFF; }

// --- Capability bits ----------------------------------------------------------------

enum eDevCaps : uint32_t {
  DEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
  DEVCAPS_HWRASTERIZATION = 0x80000,
  // The capability to check before asking for CREATE_PUREDEVICE, whose own bit has a different
  // value.
  DEVCAPS_PUREDEVICE = 0x100000,
};

// PTEXTURECAPS_POW2 is a restriction rather than an ability: when set, sizes must be powers of
// two, relaxed under conditions if PTEXTURECAPS_NONPOW2CONDITIONAL is set too.
enum eTextureCaps : uint32_t {
  PTEXTURECAPS_PERSPECTIVE = 0x1,
  PTEXTURECAPS_POW2 = 0x2,
  PTEXTURECAPS_ALPHA = 0x4,
  PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
  PTEXTURECAPS_PROJECTED = 0x400,
  PTEXTURECAPS_CUBEMAP = 0x800,
  PTEXTURECAPS_VOLUMEMAP = 0x2000,
  PTEXTURECAPS_MIPMAP = 0x4000,
  PTEXTURECAPS_MIPVOLUMEMAP = 0x8000,
  PTEXTURECAPS_MIPCUBEMAP = 0x10000,
};

// One group per filter kind, starting at 0x100 (min), 0x10000 (mip) and 0x1000000 (mag). Within a
// group, filter f is the first bit shifted by f - 1: TEXF_ANISOTROPIC (3) for min is 0x100 << 2 =
// 0x400.
enum eFilterCaps : uint32_t {
  PTFILTERCAPS_MINFPOINT = 0x100,
  PTFILTERCAPS_MINFLINEAR = 0x200,
  PTFILTERCAPS_MINFANISOTROPIC = 0x400,
  PTFILTERCAPS_MIPFPOINT = 0x10000,
  PTFILTERCAPS_MIPFLINEAR = 0x20000,
  PTFILTERCAPS_MAGFPOINT = 0x1000000,
  PTFILTERCAPS_MAGFLINEAR = 0x2000000,
  PTFILTERCAPS_MAGFANISOTROPIC = 0x4000000,
};

enum eRasterCaps : uint32_t {
  PRASTERCAPS_ZTEST = 0x10,
  PRASTERCAPS_FOGVERTEX = 0x80,
  PRASTERCAPS_FOGTABLE = 0x100,
  PRASTERCAPS_MIPMAPLODBIAS = 0x2000,
  PRASTERCAPS_FOGRANGE = 0x10000,
  PRASTERCAPS_ANISOTROPY = 0x20000,
  PRASTERCAPS_SCISSORTEST = 0x1000000,
  PRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000,
  PRASTERCAPS_DEPTHBIAS = 0x4000000,
};

// The cull bits follow eCull as 0x10 << (value - 1): CULL_CCW (3) gives 0x40.
enum ePrimitiveMiscCaps : uint32_t {
  PMISCCAPS_CULLNONE = 0x10,
  PMISCCAPS_CULLCW = 0x20,
  PMISCCAPS_CULLCCW = 0x40,
  PMISCCAPS_COLORWRITEENABLE = 0x80,
  PMISCCAPS_BLENDOP = 0x800,
  PMISCCAPS_SEPARATEALPHABLEND = 0x20000,
};

enum eCaps2 : uint32_t {
  CAPS2_FULLSCREENGAMMA = 0x20000,
  CAPS2_DYNAMICTEXTURES = 0x20000000,
  CAPS2_CANAUTOGENMIPMAP = 0x40000000,
};

}  // namespace D3D9

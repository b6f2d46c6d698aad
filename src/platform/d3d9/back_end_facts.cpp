/*
 * Builds the plain data that describes a standard back end. StandardCaps fills one capability
 * record for the given shader versions, and Standard calls it twice, for the hardware type and for
 * the reference type, then adds display modes and format lists around them. Fields not assigned
 * here, such as the video memory size and the query switches, keep the defaults of their structs.
 * Several lists start as copies of earlier ones, so the order of the statements decides what they
 * contain.
 */
#include "platform/d3d9/back_end_facts.h"

namespace D3D9 {

eCaps StandardCaps(uint32_t vsMajor, uint32_t vsMinor, uint32_t psMajor, uint32_t psMinor) {
  eCaps caps;
  caps.deviceType = DEVTYPE_HAL;
  caps.caps2 = CAPS2_DYNAMICTEXTURES | CAPS2_FULLSCREENGAMMA | CAPS2_CANAUTOGENMIPMAP;
  caps.devCaps = DEVCAPS_HWTRANSFORMANDLIGHT | DEVCAPS_HWRASTERIZATION | DEVCAPS_PUREDEVICE;
  caps.primitiveMiscCaps = PMISCCAPS_CULLNONE | PMISCCAPS_CULLCW | PMISCCAPS_CULLCCW | PMISCCAPS_COLORWRITEENABLE |
                           PMISCCAPS_BLENDOP | PMISCCAPS_SEPARATEALPHABLEND;
  // These bits promise features to callers that test them before use, so a bit should be set only
  // where the back ends carry the feature out.
  caps.rasterCaps = PRASTERCAPS_ZTEST | PRASTERCAPS_FOGVERTEX | PRASTERCAPS_FOGTABLE | PRASTERCAPS_MIPMAPLODBIAS |
                    PRASTERCAPS_FOGRANGE | PRASTERCAPS_ANISOTROPY | PRASTERCAPS_SCISSORTEST |
                    PRASTERCAPS_SLOPESCALEDEPTHBIAS | PRASTERCAPS_DEPTHBIAS;
  // In Direct3D 9 terms, POW2 without the conditional non-power-of-two bit tells callers to keep
  // texture sizes to powers of two.
  caps.textureCaps = PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_POW2 | PTEXTURECAPS_ALPHA | PTEXTURECAPS_PROJECTED |
                     PTEXTURECAPS_CUBEMAP | PTEXTURECAPS_VOLUMEMAP | PTEXTURECAPS_MIPMAP | PTEXTURECAPS_MIPVOLUMEMAP |
                     PTEXTURECAPS_MIPCUBEMAP;
  caps.textureFilterCaps = PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MINFANISOTROPIC |
                           PTFILTERCAPS_MIPFPOINT | PTFILTERCAPS_MIPFLINEAR | PTFILTERCAPS_MAGFPOINT |
                           PTFILTERCAPS_MAGFLINEAR | PTFILTERCAPS_MAGFANISOTROPIC;
  // Cube and volume textures repeat the flat filters, so this must follow the assignment above.
  caps.cubeTextureFilterCaps = caps.textureFilterCaps;
  caps.volumeTextureFilterCaps = caps.textureFilterCaps;
  caps.textureAddressCaps = 0x3F;
  caps.maxTextureWidth = 8192;
  caps.maxTextureHeight = 8192;
  caps.maxVolumeExtent = 2048;
  caps.maxAnisotropy = 16;
  caps.maxTextureBlendStages = 8;
  caps.maxSimultaneousTextures = 8;
  caps.maxActiveLights = 8;
  // The stage wrapping clips against plane 0 only.
  caps.maxUserClipPlanes = 1;
  caps.maxPrimitiveCount = 0xFFFFF;
  // Above 0xFFFF, which tells Direct3D callers that 32-bit indices are accepted.
  caps.maxVertexIndex = 0xFFFFFF;
  caps.maxStreams = 16;
  caps.maxStreamStride = 255;
  // Version 0.0 is written as plain 0, meaning no shaders, because a Direct3D version word has
  // marker bits in its high half and would not be zero. The defaults give 2.0.
  caps.vertexShaderVersion = vsMajor == 0 && vsMinor == 0 ? 0 : VS_VERSION(vsMajor, vsMinor);
  caps.maxVertexShaderConst = vsMajor == 0 ? 0 : 256;
  caps.pixelShaderVersion = psMajor == 0 && psMinor == 0 ? 0 : PS_VERSION(psMajor, psMinor);
  caps.numSimultaneousRTs = 1;
  // Stretching works on single surfaces, so no mip filter is listed, and anisotropic filtering is
  // left out too.
  caps.stretchRectFilterCaps =
      PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MAGFPOINT | PTFILTERCAPS_MAGFLINEAR;
  return caps;
}

eBackEndFacts eBackEndFacts::Standard() {
  eBackEndFacts facts;
  eAdapterFacts adapter;
  adapter.identifier.driver = "standard";
  adapter.identifier.description = "Standard adapter";
  adapter.identifier.deviceName = "adapter0";
  adapter.desktop = {1280, 1024, 60, FMT_X8R8G8B8};
  const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}, {1600, 1200}};
  // Two formats, six sizes and two refresh rates make 24 modes, and the desktop mode above is
  // among them.
  for (eFormat format : {FMT_R5G6B5, FMT_X8R8G8B8}) {
    for (const auto& size : sizes) {
      for (uint32_t refresh : {60u, 75u}) adapter.modes.push_back({size[0], size[1], refresh, format});
    }
  }
  adapter.deviceTypes.push_back(StandardCaps());
  eCaps reference = StandardCaps(3, 0, 3, 0);
  reference.deviceType = DEVTYPE_REF;
  // The reference type starts from the same capabilities and differs in shader version, device
  // type and the missing pure device bit.
  reference.devCaps &= ~DEVCAPS_PUREDEVICE;
  adapter.deviceTypes.push_back(reference);
  adapter.displayFormats = {FMT_X8R8G8B8, FMT_R5G6B5};
  // The adapter is copied here, so anything added to it later would not reach the facts.
  facts.adapters.push_back(adapter);
  facts.renderTargetFormats = {FMT_A8R8G8B8,      FMT_X8R8G8B8, FMT_A8B8G8R8,     FMT_X8B8G8R8,     FMT_R5G6B5,
                               FMT_A1R5G5B5,      FMT_X1R5G5B5, FMT_A4R4G4B4,     FMT_X4R4G4B4,     FMT_A2R10G10B10,
                               FMT_A2B10G10R10,   FMT_G16R16,   FMT_A16B16G16R16, FMT_R16F,         FMT_G16R16F,
                               FMT_A16B16G16R16F, FMT_R32F,     FMT_G32R32F,      FMT_A32B32G32R32F};
  // Each render target format can also be a plain texture: the 19 formats copied here and the 13
  // added below give 32.
  facts.textureFormats = facts.renderTargetFormats;
  for (eFormat format : {FMT_R8G8B8, FMT_A8, FMT_L8, FMT_A8L8, FMT_L16, FMT_V8U8, FMT_Q8W8V8U8, FMT_V16U16, FMT_DXT1,
                         FMT_DXT2, FMT_DXT3, FMT_DXT4, FMT_DXT5}) {
    facts.textureFormats.push_back(format);
  }
  // Copied after the loop, so volume textures take the compressed and luminance formats as well.
  facts.volumeFormats = facts.textureFormats;
  facts.depthFormats = {FMT_D16,   FMT_D16_LOCKABLE, FMT_D24X8, FMT_D24S8,        FMT_D24X4S4,
                        FMT_D15S1, FMT_D24FS8,       FMT_D32,   FMT_D32F_LOCKABLE};
  // A subset of the depth surface formats above; the others cannot be made as textures.
  facts.depthTextureFormats = {FMT_D16, FMT_D24X8, FMT_D24S8};
  // A count of 1 means that quality level 0 is the sole valid one for that type.
  facts.multiSamples = {
      {MULTISAMPLE_NONE, 1}, {MULTISAMPLE_NONMASKABLE, 1}, {MULTISAMPLE_2_SAMPLES, 1}, {MULTISAMPLE_4_SAMPLES, 1}};
  return facts;
}

}  // namespace D3D9

// The images of the OpenGL back end: textures (flat, cube and volume), their
// level surfaces and volumes, and surfaces of their own (render targets,
// depth surfaces, plain surfaces). Managed, system-memory and dynamic
// images keep a CPU copy in the layer's own layout, which locks hand out and
// unlocks upload; system-memory images have no OpenGL object at all. Row 0
// of every OpenGL image is the top row, as callers see it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/gl/gl_formats.h"
#include "platform/d3d9/gl/gl_resources.h"

namespace D3D9::Gl {

// The CPU copy of one image.
struct eGlImage {
  eFormat format = FMT_UNKNOWN;
  uint32_t width = 0, height = 0, depth = 1;
  uint32_t pitch = 0, slicePitch = 0;
  bool locked = false;
  bool lockedReadOnly = false;
  std::vector<uint8_t> bytes;  // empty until first needed

  void Allocate(eFormat imageFormat, uint32_t imageWidth, uint32_t imageHeight, uint32_t imageDepth = 1);
  size_t Size() const { return static_cast<size_t>(slicePitch) * depth; }
  uint8_t* Data();
  uint8_t* At(uint32_t x, uint32_t y, uint32_t z = 0);
};

// Where an image lives in OpenGL, for attaching it to a framebuffer.
struct eGlAttachment {
  GLuint texture = 0;  // a texture's image ...
  GLenum target = 0;   // GL_TEXTURE_2D or a cube face
  GLint level = 0;
  GLuint renderbuffer = 0;  // ... or a render buffer
  bool depth = false;
  bool stencil = false;
  uint32_t samples = 0;
};

void Attach(const eGlFunctions& gl, GLenum framebuffer, GLenum point, const eGlAttachment& attachment);

class eGlSurface;
class eGlVolume;

// What the three texture kinds share.
class eGlTextureStore {
 public:
  eGlTextureStore(eGlContext& context, GLenum target, ePool pool, uint32_t usage, uint32_t faces, uint32_t levels,
                  eFormat format, uint32_t width, uint32_t height, uint32_t depth);
  ~eGlTextureStore();
  eGlTextureStore(const eGlTextureStore&) = delete;
  eGlTextureStore& operator=(const eGlTextureStore&) = delete;

  eGlImage* Level(uint32_t face, uint32_t level);
  uint32_t Levels() const { return levels_; }
  uint32_t Faces() const { return faces_; }
  eSurfaceDesc Desc(uint32_t level) const;
  eResult Lock(uint32_t face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags);
  eResult Unlock(uint32_t face, uint32_t level);
  eResult LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags);
  // Sends the CPU copy of a level (or another image of its size and
  // format) to OpenGL.
  void Upload(uint32_t face, uint32_t level, eGlImage* from = nullptr);
  eGlAttachment AttachmentOf(uint32_t face, uint32_t level) const;
  GLuint Name() const { return name_; }
  GLenum Target() const { return target_; }
  bool HasCpuCopy() const { return cpuCopy_; }

  eGlContext& context;
  ePool pool;
  uint32_t usage;
  eFormat format;
  eGlFormat glFormat;
  std::vector<std::unique_ptr<eGlSurface>> surfaces;  // per face and level, made on demand
  std::vector<std::unique_ptr<eGlVolume>> volumes;

 private:
  GLenum target_;
  uint32_t faces_, levels_;
  std::vector<std::unique_ptr<eGlImage>> images_;  // face-major
  GLuint name_ = 0;
  bool cpuCopy_ = false;
  uint64_t bytes_ = 0;
};

class eGlSurface final : public tGlObject<eSurface9> {
 public:
  // A level of a texture (counted with it, which owns it).
  eGlSurface(std::shared_ptr<eGlContext> context, eBaseTexture9* container, eGlTextureStore* store, uint32_t face,
             uint32_t level);
  // A surface of its own.
  eGlSurface(std::shared_ptr<eGlContext> context, eFormat format, uint32_t width, uint32_t height, ePool pool,
             uint32_t usage, eMultiSampleType multiSample, uint32_t quality, bool lockable);
  ~eGlSurface() override;

  uint32_t AddRef() override;
  uint32_t Release() override;
  eResourceType GetType() const override { return RTYPE_SURFACE; }
  void PreLoad() override {}
  ePool GetPool() const override { return pool_; }
  eResult GetDevice(tRef<eDevice9>& device) override { return DeviceOf(*context_, device); }
  eResult GetDesc(eSurfaceDesc& desc) const override;
  eResult LockRect(eLockedRect& locked, const eRect* rect, uint32_t flags) override;
  eResult UnlockRect() override;

  eGlImage& Image() { return *image_; }
  uint32_t Usage() const { return usage_; }
  eMultiSampleType MultiSample() const { return multiSample_; }
  eBaseTexture9* Container() const { return container_; }
  // Whether OpenGL holds the pixels (false for system memory).
  bool OnGpu() const { return attachment_.texture || attachment_.renderbuffer; }
  const eGlAttachment& Attachment() const { return attachment_; }
  const eGlFormat& GlFormat() const { return glFormat_; }
  // Reads the pixels OpenGL holds into the CPU copy, and sends them back.
  void Download();
  void Upload();
  // Counted by the swap chain: a caller holds it when the count is above 1.
  bool swapChain = false;

 private:
  eBaseTexture9* container_ = nullptr;
  eGlTextureStore* store_ = nullptr;
  uint32_t face_ = 0, level_ = 0;
  std::unique_ptr<eGlImage> ownImage_;
  eGlImage* image_;
  ePool pool_;
  uint32_t usage_;
  eMultiSampleType multiSample_ = MULTISAMPLE_NONE;
  uint32_t quality_ = 0;
  bool lockable_ = false;
  eGlFormat glFormat_;
  eGlAttachment attachment_;
  uint64_t bytes_ = 0;
};

class eGlVolume final : public tGlObject<eVolume9> {
 public:
  eGlVolume(std::shared_ptr<eGlContext> context, eBaseTexture9* container, eGlTextureStore* store, uint32_t level);
  uint32_t AddRef() override { return container_->AddRef(); }
  uint32_t Release() override { return container_->Release(); }
  eResult GetDesc(eVolumeDesc& desc) const override;
  eResult LockBox(eLockedBox& locked, const eBox* box, uint32_t flags) override;
  eResult UnlockBox() override;

 private:
  eBaseTexture9* container_;
  eGlTextureStore* store_;
  uint32_t level_;
};

class eGlTexture final : public tGlObject<eTexture9> {
 public:
  eGlTexture(std::shared_ptr<eGlContext> context, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
             eFormat format, ePool pool);
  ~eGlTexture() override;
  eResourceType GetType() const override { return RTYPE_TEXTURE; }
  void PreLoad() override {}
  ePool GetPool() const override { return store.pool; }
  eResult GetDevice(tRef<eDevice9>& device) override { return DeviceOf(*context_, device); }
  uint32_t GetLevelCount() const override { return store.Levels(); }
  eResult GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const override;
  eResult GetSurfaceLevel(uint32_t level, tRef<eSurface9>& surface) override;
  eResult LockRect(uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) override {
    return store.Lock(0, level, locked, rect, flags);
  }
  eResult UnlockRect(uint32_t level) override { return store.Unlock(0, level); }

  eGlTextureStore store;
};

class eGlCubeTexture final : public tGlObject<eCubeTexture9> {
 public:
  eGlCubeTexture(std::shared_ptr<eGlContext> context, uint32_t edge, uint32_t levels, uint32_t usage, eFormat format,
                 ePool pool);
  ~eGlCubeTexture() override;
  eResourceType GetType() const override { return RTYPE_CUBETEXTURE; }
  void PreLoad() override {}
  ePool GetPool() const override { return store.pool; }
  eResult GetDevice(tRef<eDevice9>& device) override { return DeviceOf(*context_, device); }
  uint32_t GetLevelCount() const override { return store.Levels(); }
  eResult GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const override;
  eResult GetCubeMapSurface(eCubeFace face, uint32_t level, tRef<eSurface9>& surface) override;
  eResult LockRect(eCubeFace face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) override {
    return store.Lock(face, level, locked, rect, flags);
  }
  eResult UnlockRect(eCubeFace face, uint32_t level) override { return store.Unlock(face, level); }

  eGlTextureStore store;
};

class eGlVolumeTexture final : public tGlObject<eVolumeTexture9> {
 public:
  eGlVolumeTexture(std::shared_ptr<eGlContext> context, uint32_t width, uint32_t height, uint32_t depth,
                   uint32_t levels, uint32_t usage, eFormat format, ePool pool);
  ~eGlVolumeTexture() override;
  eResourceType GetType() const override { return RTYPE_VOLUMETEXTURE; }
  void PreLoad() override {}
  ePool GetPool() const override { return store.pool; }
  eResult GetDevice(tRef<eDevice9>& device) override { return DeviceOf(*context_, device); }
  uint32_t GetLevelCount() const override { return store.Levels(); }
  eResult GetLevelDesc(uint32_t level, eVolumeDesc& desc) const override;
  eResult GetVolumeLevel(uint32_t level, tRef<eVolume9>& volume) override;
  eResult LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags) override {
    return store.LockBox(level, locked, box, flags);
  }
  eResult UnlockBox(uint32_t level) override { return store.Unlock(0, level); }

  eGlTextureStore store;
};

// The texture store behind any texture of the back end; null for others.
eGlTextureStore* StoreOf(eBaseTexture9* texture);

}  // namespace D3D9::Gl

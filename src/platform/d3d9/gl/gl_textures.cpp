/*
 * Keeps texels in step between CPU images and OpenGL objects for textures and for surfaces that
 * stand alone. A lock hands out a pointer into the CPU image and sets its locked flag; the
 * matching unlock clears the flag and uploads the whole level, unless the lock was read-only.
 * Level surfaces and volumes are views made on first request: they forward locks to the texture's
 * store and reference counts to the texture. Standalone surfaces own their image and OpenGL
 * object, and read pixels back from OpenGL before a lock. Default-pool resources also register
 * with the context, which keeps a running byte total.
 */
#include "platform/d3d9/gl/gl_textures.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/format_layout.h"

namespace D3D9::Gl {
namespace {

// Judges by pool and usage alone, so the answer is the same for each level and face of a texture.
// Whether the level is already locked is tested separately.
eResult CheckLockable(ePool pool, uint32_t usage) {
  // Render-target and depth textures live only in OpenGL.
  if (usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) return ERR_INVALIDCALL;
  // A default-pool texture needs dynamic usage to be locked: usage 0 fails here, USAGE_DYNAMIC
  // passes. Other pools pass whatever their remaining usage bits are.
  if (pool == POOL_DEFAULT && !(usage & USAGE_DYNAMIC)) return ERR_INVALIDCALL;
  return OK;
}

// Shared by texture levels and standalone surfaces. The tests come before any change of state, so
// a refused call leaves the image unlocked and the caller's structure untouched.
eResult LockImage(eGlImage& image, eLockedRect& locked, const eRect* rect, uint32_t flags) {
  if (image.locked) return ERR_INVALIDCALL;
  uint32_t left = 0, top = 0;
  if (rect) {
    // Left and top are tested for a negative sign first; with right above left and bottom above
    // top, the casts to unsigned then cannot wrap. Right and bottom are exclusive: on an image 64
    // wide, right = 64 is accepted and 65 is refused. Empty rectangles are refused too.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        static_cast<uint32_t>(rect->right) > image.width || static_cast<uint32_t>(rect->bottom) > image.height) {
      return ERR_INVALIDCALL;
    }
    left = static_cast<uint32_t>(rect->left);
    top = static_cast<uint32_t>(rect->top);
  }
  image.locked = true;
  // Kept until the unlock, which reads it to decide whether an upload is needed.
  image.lockedReadOnly = (flags & LOCK_READONLY) != 0;
  // The pitch is that of the full image even when a part is locked, so callers step from row to
  // row with it and not with the rectangle's width.
  locked.pitch = static_cast<int32_t>(image.pitch);
  locked.bits = image.At(left, top);
  return OK;
}

// OpenGL numbers the six cube faces consecutively from positive X, so face 3 gives
// GL_TEXTURE_CUBE_MAP_NEGATIVE_Y. For flat and volume textures the face is ignored.
GLenum FaceTarget(GLenum target, uint32_t face) {
  return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
}

// Samples of a multisample type (the nonmaskable type stands for 4).
GLsizei SamplesOf(const eGlFunctions& gl, eMultiSampleType type) {
  // Zero tells the surface constructor that a colour image can be a plain texture instead of a
  // render buffer.
  if (type == MULTISAMPLE_NONE) return 0;
  // The starting value stands if the query writes nothing.
  GLint most = 4;
  gl.GetIntegerv(GL_MAX_SAMPLES, &most);
  const GLint asked = type == MULTISAMPLE_NONMASKABLE ? 4 : static_cast<GLint>(type);
  // Asking for 8 samples where the limit is 4 gives 4. The surface still reports the type it was
  // asked for, so the two can differ.
  return std::min(asked, most);
}

}  // namespace

// --- Images --------------------------------------------------------------------------

void eGlImage::Allocate(eFormat imageFormat, uint32_t imageWidth, uint32_t imageHeight, uint32_t imageDepth) {
  format = imageFormat;
  width = imageWidth;
  height = imageHeight;
  depth = imageDepth;
  // For block-compressed formats the pitch covers a row of 4x4 blocks, not a row of texels; At()
  // divides y by 4 to match.
  pitch = RowBytes(format, width);
  slicePitch = pitch * RowCount(format, height);
  // Only the measurements are set here. The storage comes with the first Data() call, so an image
  // that is not locked, read back or uploaded takes no texel memory.
  bytes.clear();
}

// Allocates zero-filled storage on first use. While the size stays the same, later calls return
// the same buffer, so a pointer handed out by a lock survives them.
uint8_t* eGlImage::Data() {
  if (bytes.size() != Size()) bytes.assign(Size(), 0);
  return bytes.data();
}

// Goes through Data(), so asking for an address can allocate the storage.
uint8_t* eGlImage::At(uint32_t x, uint32_t y, uint32_t z) {
  const eFormatLayout layout = GetFormatLayout(format);
  size_t offset = static_cast<size_t>(z) * slicePitch;
  if (layout.Compressed()) {
    // Positions inside a block round down to the block's start. With 8-byte blocks, x = 8 and y =
    // 4 give one pitch plus 2 * 8 = 16 bytes.
    offset += static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * layout.blockBytes;
  } else {
    // The multiplication comes before the division by 8, so formats under one byte per texel do
    // not lose their fraction early: at 4 bits, x = 6 gives 24 / 8 = 3 bytes.
    offset += static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * layout.bitsPerPixel / 8;
  }
  return Data() + offset;
}

// Works on whatever framebuffer is bound to the given target, so the caller must bind it first.
void Attach(const eGlFunctions& gl, GLenum framebuffer, GLenum point, const eGlAttachment& attachment) {
  if (attachment.renderbuffer) {
    gl.FramebufferRenderbuffer(framebuffer, point, GL_RENDERBUFFER, attachment.renderbuffer);
  } else {
    // An attachment with no texture may also have target 0, so GL_TEXTURE_2D is passed in its
    // place; texture 0 then detaches what was at that point.
    gl.FramebufferTexture2D(framebuffer, point, attachment.texture ? attachment.target : GL_TEXTURE_2D,
                            attachment.texture, attachment.level);
  }
}

// --- Texture stores ----------------------------------------------------------------------

eGlTextureStore::eGlTextureStore(eGlContext& owner, GLenum target, ePool texturePool, uint32_t textureUsage,
                                 uint32_t faces, uint32_t levels, eFormat textureFormat, uint32_t width,
                                 uint32_t height, uint32_t depth)
    : context(owner),
      pool(texturePool),
      usage(textureUsage),
      format(textureFormat),
      target_(target),
      faces_(faces),
      levels_(levels) {
  const eGlFunctions& gl = context.Use();
  // S3TC is for flat images: volumes of blocks are decoded.
  glFormat = GlFormatOf(format, gl.s3tc && target != GL_TEXTURE_3D);
  // This is a flag for callers. Images are created below for each level in any case, and their
  // bytes appear on demand even where it is false.
  cpuCopy_ = pool != POOL_DEFAULT || (usage & USAGE_DYNAMIC);
  // The order is face by face, then level by level, and Level() and the surface slots depend on
  // it. With 4 levels, face 2 level 1 lands at index 2 * 4 + 1 = 9.
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < levels; ++level) {
      auto image = std::make_unique<eGlImage>();
      image->Allocate(format, MipLevelSize(width, level), MipLevelSize(height, level), MipLevelSize(depth, level));
      bytes_ += image->Size();
      images_.push_back(std::move(image));
    }
  }
  // One empty slot per image, so a range-checked face and level can index the slots directly.
  surfaces.resize(images_.size());
  volumes.resize(images_.size());
  // With no texture created, name_ stays 0. Upload() and the destructor test for that, and
  // surfaces made from this store report that they are not on the GPU.
  if (pool == POOL_SYSTEMMEM || pool == POOL_SCRATCH) return;
  gl.GenTextures(1, &name_);
  gl.BindTexture(target_, name_);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < levels; ++level) {
      const eGlImage& image = *images_[static_cast<size_t>(face) * levels + level];
      const auto w = static_cast<GLsizei>(image.width), h = static_cast<GLsizei>(image.height);
      if (target_ == GL_TEXTURE_3D) {
        // The null pointer reserves storage without filling it; the contents are undefined until
        // something is uploaded or drawn.
        gl.TexImage3D(target_, static_cast<GLint>(level), static_cast<GLint>(glFormat.internal), w, h,
                      static_cast<GLsizei>(image.depth), 0, glFormat.format, glFormat.type, nullptr);
      } else if (glFormat.compressed) {
        // Compressed storage must be given its exact byte size even without data, and the CPU
        // image's size serves for that.
        gl.CompressedTexImage2D(FaceTarget(target_, face), static_cast<GLint>(level), glFormat.internal, w, h, 0,
                                static_cast<GLsizei>(image.Size()), nullptr);
      } else {
        gl.TexImage2D(FaceTarget(target_, face), static_cast<GLint>(level), static_cast<GLint>(glFormat.internal), w, h,
                      0, glFormat.format, glFormat.type, nullptr);
      }
    }
  }
  gl.TexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
  // OpenGL's default maximum level is 1000, and a shorter chain would count as incomplete when
  // sampled with mipmaps. With 3 levels the maximum becomes 2. The level count must be at least 1,
  // since the subtraction is unsigned.
  gl.TexParameteri(target_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
  if (!glFormat.depth) gl.TexParameteriv(target_, GL_TEXTURE_SWIZZLE_RGBA, glFormat.swizzle);
  gl.BindTexture(target_, 0);
  // The total counts bytes in the CPU layout, which need not equal what the driver uses.
  if (pool == POOL_DEFAULT) context.defaultBytes += bytes_;
}

eGlTextureStore::~eGlTextureStore() {
  // The views point into images_, and members are destroyed in reverse order of declaration, which
  // would free images_ first. Clearing here destroys the views while their images still exist.
  surfaces.clear();
  volumes.clear();
  if (name_) context.Use().DeleteTextures(1, &name_);
  // The minimum keeps the unsigned total from wrapping below zero.
  if (pool == POOL_DEFAULT) context.defaultBytes -= std::min(bytes_, context.defaultBytes);
}

// Null for a face or level out of range; Lock(), LockBox(), Unlock() and Upload() rely on this as
// their range check.
eGlImage* eGlTextureStore::Level(uint32_t face, uint32_t level) {
  if (face >= faces_ || level >= levels_) return nullptr;
  return images_[static_cast<size_t>(face) * levels_ + level].get();
}

// Does no range check, so callers must test the level first. It reads face 0, which is enough
// because the faces of a texture share their sizes.
eSurfaceDesc eGlTextureStore::Desc(uint32_t level) const {
  const eGlImage& image = *images_[level];
  eSurfaceDesc desc;
  desc.format = image.format;
  desc.type = RTYPE_SURFACE;
  desc.usage = usage;
  desc.pool = pool;
  desc.width = image.width;
  desc.height = image.height;
  return desc;
}

eResult eGlTextureStore::Lock(uint32_t face, uint32_t level, eLockedRect& locked, const eRect* rect, uint32_t flags) {
  eGlImage* image = Level(face, level);
  // Volume levels must go through LockBox(), which also reports the slice pitch.
  if (!image || target_ == GL_TEXTURE_3D) return ERR_INVALIDCALL;
  if (eResult allowed = CheckLockable(pool, usage); Failed(allowed)) return allowed;
  return LockImage(*image, locked, rect, flags);
}

eResult eGlTextureStore::LockBox(uint32_t level, eLockedBox& locked, const eBox* box, uint32_t flags) {
  eGlImage* image = Level(0, level);
  if (!image || Failed(CheckLockable(pool, usage)) || image->locked) return ERR_INVALIDCALL;
  uint32_t left = 0, top = 0, front = 0;
  if (box) {
    // The box is half-open on each axis, so front = 2 and back = 3 lock one slice. Empty boxes are
    // refused.
    if (box->right <= box->left || box->bottom <= box->top || box->back <= box->front || box->right > image->width ||
        box->bottom > image->height || box->back > image->depth) {
      return ERR_INVALIDCALL;
    }
    left = box->left;
    top = box->top;
    front = box->front;
  }
  image->locked = true;
  image->lockedReadOnly = (flags & LOCK_READONLY) != 0;
  locked.rowPitch = static_cast<int32_t>(image->pitch);
  locked.slicePitch = static_cast<int32_t>(image->slicePitch);
  locked.bits = image->At(left, top, front);
  return OK;
}

// Serves flat, cube and volume textures; volumes pass face 0. The whole level is uploaded even if
// a small part was locked, because the locked region is not recorded.
eResult eGlTextureStore::Unlock(uint32_t face, uint32_t level) {
  eGlImage* image = Level(face, level);
  if (!image || !image->locked) return ERR_INVALIDCALL;
  image->locked = false;
  if (!image->lockedReadOnly) Upload(face, level);
  return OK;
}

// The size comes from the image passed in, but the format comes from the store, so a substitute
// image has to match the level in both.
void eGlTextureStore::Upload(uint32_t face, uint32_t level, eGlImage* from) {
  eGlImage* image = from ? from : Level(face, level);
  // Does nothing for textures without an OpenGL object, and depth contents are not sent from the
  // CPU.
  if (!name_ || !image || glFormat.depth) return;
  const eGlFunctions& gl = context.Use();
  gl.BindTexture(target_, name_);
  // Rows are read without padding. At OpenGL's default alignment of 4, a 6-byte row would be
  // stepped over as 8 bytes and the image would shear.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const auto w = static_cast<GLsizei>(image->width), h = static_cast<GLsizei>(image->height);
  const auto lod = static_cast<GLint>(level);
  // Blocks are expanded to four-byte BGRA texels one slice at a time, so the temporary buffer
  // holds a single slice.
  if (glFormat.decoded) {
    for (uint32_t slice = 0; slice < image->depth; ++slice) {
      const std::vector<uint8_t> texels =
          DecodeBlocks(format, image->At(0, 0, slice), image->pitch, image->width, image->height);
      if (target_ == GL_TEXTURE_3D) {
        gl.TexSubImage3D(target_, lod, 0, 0, static_cast<GLint>(slice), w, h, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                         texels.data());
      } else {
        gl.TexSubImage2D(FaceTarget(target_, face), lod, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
      }
    }
  } else if (glFormat.compressed) {
    // Block uploads must cover whole blocks or reach the level's edge. Sending the full level
    // meets this even for a 2x2 level, which still occupies one whole block.
    gl.CompressedTexSubImage2D(FaceTarget(target_, face), lod, 0, 0, w, h, glFormat.internal,
                               static_cast<GLsizei>(image->Size()), image->Data());
  } else if (target_ == GL_TEXTURE_3D) {
    gl.TexSubImage3D(target_, lod, 0, 0, 0, w, h, static_cast<GLsizei>(image->depth), glFormat.format, glFormat.type,
                     image->Data());
  } else {
    gl.TexSubImage2D(FaceTarget(target_, face), lod, 0, 0, w, h, glFormat.format, glFormat.type, image->Data());
  }
  gl.BindTexture(target_, 0);
}

// For textures without an OpenGL object the texture name is 0, and this is what makes a level
// surface's OnGpu() false.
eGlAttachment eGlTextureStore::AttachmentOf(uint32_t face, uint32_t level) const {
  eGlAttachment attachment;
  attachment.texture = name_;
  attachment.target = FaceTarget(target_, face);
  attachment.level = static_cast<GLint>(level);
  attachment.depth = glFormat.depth;
  attachment.stencil = glFormat.stencil;
  return attachment;
}

// --- Surfaces -----------------------------------------------------------------------------

eGlSurface::eGlSurface(std::shared_ptr<eGlContext> context, eBaseTexture9* container, eGlTextureStore* store,
                       uint32_t face, uint32_t level)
    : tGlObject(std::move(context)),
      container_(container),
      store_(store),
      face_(face),
      level_(level),
      image_(store->Level(face, level)),
      pool_(store->pool),
      usage_(store->usage),
      glFormat_(store->glFormat),
      attachment_(store->AttachmentOf(face, level)) {}

// container_ and store_ stay null, which marks the surface as standalone in the other methods.
// ownImage_ is declared before image_, so it is already built when image_ takes its pointer; the
// two must keep that order.
eGlSurface::eGlSurface(std::shared_ptr<eGlContext> context, eFormat format, uint32_t width, uint32_t height, ePool pool,
                       uint32_t usage, eMultiSampleType multiSample, uint32_t quality, bool lockable)
    : tGlObject(std::move(context)),
      ownImage_(std::make_unique<eGlImage>()),
      image_(ownImage_.get()),
      pool_(pool),
      usage_(usage),
      multiSample_(multiSample),
      quality_(quality),
      lockable_(lockable) {
  image_->Allocate(format, width, height);
  // Such surfaces are a CPU image alone: the attachment stays empty, so locks neither download nor
  // upload.
  if (pool == POOL_SYSTEMMEM || pool == POOL_SCRATCH) return;
  const eGlFunctions& gl = context_->Use();
  glFormat_ = GlFormatOf(format, gl.s3tc);
  attachment_.depth = glFormat_.depth;
  attachment_.stencil = glFormat_.stencil;
  const GLsizei samples = SamplesOf(gl, multiSample);
  // Depth and multisampled images become render buffers, the rest textures. A depth surface with 0
  // samples gets ordinary single-sampled storage from the same call.
  if (glFormat_.depth || samples > 0) {
    gl.GenRenderbuffers(1, &attachment_.renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, attachment_.renderbuffer);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, glFormat_.internal, static_cast<GLsizei>(width),
                                      static_cast<GLsizei>(height));
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    attachment_.samples = static_cast<uint32_t>(samples);
  } else {
    gl.GenTextures(1, &attachment_.texture);
    attachment_.target = GL_TEXTURE_2D;
    gl.BindTexture(GL_TEXTURE_2D, attachment_.texture);
    if (glFormat_.compressed) {
      gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, glFormat_.internal, static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height), 0, static_cast<GLsizei>(image_->Size()), nullptr);
    } else {
      gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(glFormat_.internal), static_cast<GLsizei>(width),
                    static_cast<GLsizei>(height), 0, glFormat_.format, glFormat_.type, nullptr);
    }
    // There is one level, so the maximum must be 0 for the texture to be complete under mipmapped
    // filters.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, glFormat_.swizzle);
    gl.BindTexture(GL_TEXTURE_2D, 0);
  }
  // Managed surfaces also reach this point with an OpenGL object, but they are neither counted nor
  // registered.
  if (pool == POOL_DEFAULT) {
    bytes_ = image_->Size();
    context_->defaultBytes += bytes_;
    context_->defaultPool.insert(this);
  }
}

eGlSurface::~eGlSurface() {
  // A level surface holds a copy of the texture's name, not ownership of it. Deleting it here
  // would destroy the texture under its store.
  if (container_) return;
  const eGlFunctions& gl = context_->Use();
  if (attachment_.renderbuffer) gl.DeleteRenderbuffers(1, &attachment_.renderbuffer);
  if (attachment_.texture) gl.DeleteTextures(1, &attachment_.texture);
  // bytes_ is 0 outside the default pool, so nothing is subtracted there.
  context_->defaultBytes -= std::min(bytes_, context_->defaultBytes);
  context_->defaultPool.erase(this);
}

// Holding a level surface keeps its whole texture alive, because both share the texture's count.
uint32_t eGlSurface::AddRef() { return container_ ? container_->AddRef() : tGlObject::AddRef(); }

uint32_t eGlSurface::Release() { return container_ ? container_->Release() : tGlObject::Release(); }

eResult eGlSurface::GetDesc(eSurfaceDesc& desc) const {
  desc.format = image_->format;
  desc.type = RTYPE_SURFACE;
  desc.usage = usage_;
  desc.pool = pool_;
  // This is the type asked for at creation, not the sample count after the limit was applied.
  desc.multiSampleType = multiSample_;
  desc.multiSampleQuality = quality_;
  desc.width = image_->width;
  desc.height = image_->height;
  return OK;
}

eResult eGlSurface::LockRect(eLockedRect& locked, const eRect* rect, uint32_t flags) {
  if (store_) return store_->Lock(face_, level_, locked, rect, flags);
  if (usage_ & USAGE_DEPTHSTENCIL) return ERR_INVALIDCALL;
  if ((usage_ & USAGE_RENDERTARGET) && !lockable_) return ERR_INVALIDCALL;
  // Tested before the download, although LockImage() tests it again: a second lock would otherwise
  // overwrite the first caller's edits with pixels from OpenGL before being refused.
  if (image_->locked) return ERR_INVALIDCALL;
  // Drawing may have changed the pixels since the last lock, so the CPU copy is refreshed first.
  if (OnGpu()) Download();
  return LockImage(*image_, locked, rect, flags);
}

eResult eGlSurface::UnlockRect() {
  if (store_) return store_->Unlock(face_, level_);
  if (!image_->locked) return ERR_INVALIDCALL;
  image_->locked = false;
  // After a read-only lock OpenGL still holds the current pixels, so nothing is sent.
  if (OnGpu() && !image_->lockedReadOnly) Upload();
  return OK;
}

void eGlSurface::Download() {
  // Returns silently and leaves the CPU copy as it was. Formats that are not renderable cannot be
  // read through a framebuffer, and ReadPixels cannot read multisampled ones.
  if (!OnGpu() || glFormat_.depth || !glFormat_.renderable || attachment_.samples > 0) return;
  const eGlFunctions& gl = context_->Use();
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, context_->Scratch(0));
  Attach(gl, GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, attachment_);
  gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
  // Rows are written without padding, to match the layout of the CPU image.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // No flip is needed, since row 0 is the top row on both sides.
  gl.ReadPixels(0, 0, static_cast<GLsizei>(image_->width), static_cast<GLsizei>(image_->height), glFormat_.format,
                glFormat_.type, image_->Data());
  // The read binding is left at 0, not restored, so code that reads from another framebuffer must
  // bind it again.
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void eGlSurface::Upload() {
  if (store_) {
    store_->Upload(face_, level_);
    return;
  }
  // Render buffers have no texture to write to, so multisampled and depth surfaces stop here.
  if (!attachment_.texture || glFormat_.depth) return;
  const eGlFunctions& gl = context_->Use();
  gl.BindTexture(GL_TEXTURE_2D, attachment_.texture);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (glFormat_.compressed) {
    gl.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image_->width),
                               static_cast<GLsizei>(image_->height), glFormat_.internal,
                               static_cast<GLsizei>(image_->Size()), image_->Data());
  } else if (glFormat_.decoded) {
    const std::vector<uint8_t> texels =
        DecodeBlocks(image_->format, image_->Data(), image_->pitch, image_->width, image_->height);
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image_->width), static_cast<GLsizei>(image_->height),
                     GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
  } else {
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image_->width), static_cast<GLsizei>(image_->height),
                     glFormat_.format, glFormat_.type, image_->Data());
  }
  gl.BindTexture(GL_TEXTURE_2D, 0);
}

// --- Volumes and textures --------------------------------------------------------------------

eGlVolume::eGlVolume(std::shared_ptr<eGlContext> context, eBaseTexture9* container, eGlTextureStore* store,
                     uint32_t level)
    : tGlObject(std::move(context)), container_(container), store_(store), level_(level) {}

eResult eGlVolume::GetDesc(eVolumeDesc& desc) const {
  // Level() is not tested for null: GetVolumeLevel() checked the level before making this object.
  const eGlImage& image = *store_->Level(0, level_);
  desc.format = image.format;
  desc.type = RTYPE_VOLUME;
  desc.usage = store_->usage;
  desc.pool = store_->pool;
  desc.width = image.width;
  desc.height = image.height;
  desc.depth = image.depth;
  return OK;
}

eResult eGlVolume::LockBox(eLockedBox& locked, const eBox* box, uint32_t flags) {
  return store_->LockBox(level_, locked, box, flags);
}

// A volume texture has a single face, so face 0 is passed.
eResult eGlVolume::UnlockBox() { return store_->Unlock(0, level_); }

eGlTexture::eGlTexture(std::shared_ptr<eGlContext> context, uint32_t width, uint32_t height, uint32_t levels,
                       uint32_t usage, eFormat format, ePool pool)
    : tGlObject(std::move(context)), store(*context_, GL_TEXTURE_2D, pool, usage, 1, levels, format, width, height, 1) {
  if (pool == POOL_DEFAULT) context_->defaultPool.insert(this);
}

// This body runs before the store member is destroyed, so the texture leaves the context's set
// before its OpenGL object is deleted.
eGlTexture::~eGlTexture() { context_->defaultPool.erase(this); }

eResult eGlTexture::GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  desc = store.Desc(level);
  return OK;
}

eResult eGlTexture::GetSurfaceLevel(uint32_t level, tRef<eSurface9>& surface) {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  auto& slot = store.surfaces[level];
  // Made once and kept in the slot, so repeated calls return the same surface. The store remains
  // its owner.
  if (!slot) slot = std::make_unique<eGlSurface>(context_, this, &store, 0, level);
  surface = tRef<eSurface9>(slot.get());
  return OK;
}

eGlCubeTexture::eGlCubeTexture(std::shared_ptr<eGlContext> context, uint32_t edge, uint32_t levels, uint32_t usage,
                               eFormat format, ePool pool)
    : tGlObject(std::move(context)),
      store(*context_, GL_TEXTURE_CUBE_MAP, pool, usage, 6, levels, format, edge, edge, 1) {
  if (pool == POOL_DEFAULT) context_->defaultPool.insert(this);
}

eGlCubeTexture::~eGlCubeTexture() { context_->defaultPool.erase(this); }

eResult eGlCubeTexture::GetLevelDesc(uint32_t level, eSurfaceDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  desc = store.Desc(level);
  return OK;
}

eResult eGlCubeTexture::GetCubeMapSurface(eCubeFace face, uint32_t level, tRef<eSurface9>& surface) {
  if (face >= 6 || level >= store.Levels()) return ERR_INVALIDCALL;
  // The index must follow the same face-major order as Level(). With 5 levels, face 2 level 3 uses
  // slot 13.
  auto& slot = store.surfaces[static_cast<size_t>(face) * store.Levels() + level];
  if (!slot) slot = std::make_unique<eGlSurface>(context_, this, &store, face, level);
  surface = tRef<eSurface9>(slot.get());
  return OK;
}

eGlVolumeTexture::eGlVolumeTexture(std::shared_ptr<eGlContext> context, uint32_t width, uint32_t height, uint32_t depth,
                                   uint32_t levels, uint32_t usage, eFormat format, ePool pool)
    : tGlObject(std::move(context)),
      store(*context_, GL_TEXTURE_3D, pool, usage, 1, levels, format, width, height, depth) {
  if (pool == POOL_DEFAULT) context_->defaultPool.insert(this);
}

eGlVolumeTexture::~eGlVolumeTexture() { context_->defaultPool.erase(this); }

eResult eGlVolumeTexture::GetLevelDesc(uint32_t level, eVolumeDesc& desc) const {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  // Level() is not const, hence the cast; the image is only read. The check above ensures the
  // pointer is not null.
  const eGlImage& image = *const_cast<eGlTextureStore&>(store).Level(0, level);
  desc.format = image.format;
  desc.type = RTYPE_VOLUME;
  desc.usage = store.usage;
  desc.pool = store.pool;
  desc.width = image.width;
  desc.height = image.height;
  desc.depth = image.depth;
  return OK;
}

eResult eGlVolumeTexture::GetVolumeLevel(uint32_t level, tRef<eVolume9>& volume) {
  if (level >= store.Levels()) return ERR_INVALIDCALL;
  // Volume textures fill the volume slots and leave the surface slots empty.
  auto& slot = store.volumes[level];
  if (!slot) slot = std::make_unique<eGlVolume>(context_, this, &store, level);
  volume = tRef<eVolume9>(slot.get());
  return OK;
}

// A null texture also gives null, because dynamic_cast passes null through. The result points at a
// member of the texture, so it is valid only while the texture lives.
eGlTextureStore* StoreOf(eBaseTexture9* texture) {
  if (auto* flat = dynamic_cast<eGlTexture*>(texture)) return &flat->store;
  if (auto* cube = dynamic_cast<eGlCubeTexture*>(texture)) return &cube->store;
  if (auto* volume = dynamic_cast<eGlVolumeTexture*>(texture)) return &volume->store;
  return nullptr;
}

}  // namespace D3D9::Gl

// The OpenGL GPU's storage, buffers, stages, queries, copies and presenting.
// Its draws are in gl_gpu_draws.cpp.
#include "platform/d3d9/gl/gl_gpu.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/d3d9/cpu_image.h"
#include "platform/d3d9/format_layout.h"
#include "platform/d3d9/gl/gl_conventions.h"
#include "platform/d3d9/gl/gl_presenter.h"
#include "platform/d3d9/shader_text.h"

namespace D3D9::Gl {
namespace {

// How long a flushing poll waits for its own query's commands (they are
// sent first, so only a GPU that has stopped takes this long).
constexpr GLuint64 kQueryWaitNanoseconds = 2'000'000'000ull;

// The first size of the ring the caller's vertices go into.
constexpr uint32_t kUpRingBytes = 1u << 20;

// The six face targets of a cube map are consecutive enum values, so face 2 gives
// GL_TEXTURE_CUBE_MAP_POSITIVE_Y. For other targets the face is ignored.
GLenum FaceTarget(GLenum target, uint32_t face) {
  return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
}

// Samples of a multisample type (the nonmaskable type stands for 4).
GLsizei SamplesOf(const eGlFunctions& gl, eMultiSampleType type) {
  // A count of 0 is what makes eGlStorage build a texture; a larger one makes it build a
  // renderbuffer.
  if (type == MULTISAMPLE_NONE) return 0;
  // The driver's limit caps the request: 8 samples asked where GL_MAX_SAMPLES is 4 gives 4.
  GLint most = 4;
  gl.GetIntegerv(GL_MAX_SAMPLES, &most);
  const GLint asked = type == MULTISAMPLE_NONMASKABLE ? 4 : static_cast<GLint>(type);
  return std::min(asked, most);
}

// The cast is unchecked, so an image handed to this GPU must carry storage made by its own
// MakeStorage. A null storage stays null, and the callers test for it.
eGlStorage* StorageOf(const eImageRef& image) { return static_cast<eGlStorage*>(image.storage); }

}  // namespace

// --- Storage ----------------------------------------------------------------------------------

eGlStorage::eGlStorage(eGlGpu& owner, const eStorageSpec& made) : gpu(owner), spec(made) {
  // The constructor makes either a multisampled renderbuffer or a texture, not both. Send and
  // ReadBack rely on this: they test the texture name to turn multisampled images away.
  eGlStateCache& cache = gpu.Cache();
  const eGlFunctions& gl = cache.Gl();
  const bool volume = spec.kind == eStorageKind::Volume;
  // S3TC is for flat images: volumes of blocks are decoded.
  format = GlFormatOf(spec.format, gl.s3tc && !volume);
  const auto width = static_cast<GLsizei>(spec.width), height = static_cast<GLsizei>(spec.height);
  samples = static_cast<uint32_t>(SamplesOf(gl, spec.multiSample));
  if (samples > 0) {
    gl.GenRenderbuffers(1, &renderbuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), format.internal, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return;
  }
  target = spec.kind == eStorageKind::Cube ? GL_TEXTURE_CUBE_MAP : volume ? GL_TEXTURE_3D : GL_TEXTURE_2D;
  // With autoMipmaps the full chain is allocated whatever number of levels was asked for, because
  // GenerateMipmap fills it down to one pixel: 9 levels for 256 by 256.
  chainLevels = spec.autoMipmaps ? FullMipLevelCount(spec.width, spec.height, spec.depth) : spec.levels;
  gl.GenTextures(1, &texture);
  cache.BindTexture(UPLOAD_TEXTURE_UNIT, target, texture);
  const uint32_t faces = spec.kind == eStorageKind::Cube ? 6 : 1;
  // Each level of each face gets its memory here with no data, so its pixels are undefined until
  // something is uploaded or drawn. Later transfers only replace parts of these levels and never
  // make new ones.
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < chainLevels; ++level) {
      const auto w = static_cast<GLsizei>(MipLevelSize(spec.width, level));
      const auto h = static_cast<GLsizei>(MipLevelSize(spec.height, level));
      const auto lod = static_cast<GLint>(level);
      if (volume) {
        gl.TexImage3D(target, lod, static_cast<GLint>(format.internal), w, h,
                      static_cast<GLsizei>(MipLevelSize(spec.depth, level)), 0, format.format, format.type, nullptr);
      } else if (format.compressed) {
        // OpenGL refuses a compressed level whose byte count is not exactly what its size calls
        // for. Partial blocks count as whole ones: with 8-byte blocks of 4 by 4, a 10 by 6 level
        // is 3 blocks by 2 rows, 48 bytes.
        const uint32_t bytes =
            RowBytes(spec.format, static_cast<uint32_t>(w)) * RowCount(spec.format, static_cast<uint32_t>(h));
        gl.CompressedTexImage2D(FaceTarget(target, face), lod, format.internal, w, h, 0, static_cast<GLsizei>(bytes),
                                nullptr);
      } else {
        gl.TexImage2D(FaceTarget(target, face), lod, static_cast<GLint>(format.internal), w, h, 0, format.format,
                      format.type, nullptr);
      }
    }
  }
  gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
  // The default maximum level is 1000. Without this limit a chain that stops before one pixel
  // would count as incomplete, and sampling it with a mipmap filter would not give its pixels.
  gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(chainLevels - 1));
  if (!format.depth) gl.TexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, format.swizzle);
}

eGlStorage::~eGlStorage() {
  // This comes before the deletes because ForgetStorage finds the attachments by these names. The
  // GPU is held by reference, so it must outlive its storages.
  gpu.ForgetStorage(*this);
  const eGlFunctions& gl = gpu.Gl();
  if (texture) gl.DeleteTextures(1, &texture);
  if (renderbuffer) gl.DeleteRenderbuffers(1, &renderbuffer);
}

// Both names are copied, though the constructor filled just one of them. Whoever attaches the
// image tells a texture from a renderbuffer by which name is not zero.
eGlAttachment eGlStorage::AttachmentOf(uint32_t face, uint32_t level) const {
  eGlAttachment attachment;
  attachment.texture = texture;
  attachment.target = FaceTarget(target, face);
  attachment.level = static_cast<GLint>(level);
  attachment.renderbuffer = renderbuffer;
  attachment.depth = format.depth;
  attachment.stencil = format.stencil;
  attachment.samples = samples;
  return attachment;
}

std::unique_ptr<eGpuStorage> eGlGpu::MakeStorage(const eStorageSpec& spec) {
  const bool volume = spec.kind == eStorageKind::Volume;
  // The format is looked up with the same S3TC condition as in the eGlStorage constructor, so the
  // two must change together. A null result tells the caller that this GPU does not offer the
  // format.
  if (!GlFormatOf(spec.format, Gl().s3tc && !volume).Offered()) return nullptr;
  return std::make_unique<eGlStorage>(*this, spec);
}

void eGlGpu::ForgetStorage(const eGlStorage& storage) {
  if (storage.texture) cache_.Forget(storage.texture);
  // The names are reused: no framebuffer may keep the old image.
  cache_.ForgetImage(storage.texture, storage.renderbuffer);
  // The tests for zero matter: a multisampled storage has texture 0, which would otherwise match
  // an attachment that holds no texture at all, and the same goes for renderbuffer 0.
  const auto holds = [&storage](const eGlAttachment& attached) {
    return (storage.texture && attached.texture == storage.texture) ||
           (storage.renderbuffer && attached.renderbuffer == storage.renderbuffer);
  };
  if (holds(colorAttached_)) colorAttached_ = {};
  if (holds(depthAttached_)) depthAttached_ = {};
}

void eGlGpu::Send(eGlStorage& storage, uint32_t face, uint32_t level, eImage& source, const eBox& box, uint32_t x,
                  uint32_t y, uint32_t z) {
  // Empty and inverted boxes end here, because the unsigned subtractions below would wrap to huge
  // sizes. Multisampled storage has no texture and takes no uploads.
  if (!storage.texture || box.right <= box.left || box.bottom <= box.top || box.back <= box.front) return;
  const eGlFunctions& gl = Gl();
  cache_.BindTexture(UPLOAD_TEXTURE_UNIT, storage.target, storage.texture);
  const GLenum target = FaceTarget(storage.target, face);
  const bool volume = storage.target == GL_TEXTURE_3D;
  const auto lod = static_cast<GLint>(level);
  const eGlFormat& format = storage.format;
  const eFormatLayout layout = GetFormatLayout(source.format);
  if (layout.Compressed()) {
    // Blocks go as whole rows of blocks, all of the image's width, at the
    // same rows of the target.
    const uint32_t top = box.top & ~3u;
    // A box of rows 5 to 10 in an image 16 high becomes top 4 and bottom 12, so 8 rows. In an
    // image 10 high the bottom stops at 10, giving 6 rows: OpenGL takes a partial block only where
    // it ends at the level's edge.
    const uint32_t bottom = std::min(source.height, (box.bottom + 3) & ~3u);
    const uint32_t rows = bottom - top;
    // The target row moves up by as much as the source row did. With box.top 5 and top 4, y 21
    // becomes 20; y must lie as far into its block as box.top does, or the result is not on a
    // block edge.
    const uint32_t targetTop = y - (box.top - top);
    const auto w = static_cast<GLsizei>(source.width), h = static_cast<GLsizei>(rows);
    for (uint32_t slice = box.front; slice < box.back; ++slice) {
      const GLint layer = static_cast<GLint>(z + slice - box.front);
      // Only flat and cube images get here, since the constructor turns S3TC off for volumes. That
      // is why the layer is not passed on.
      if (format.compressed) {
        // OpenGL reads these blocks as one run, so the source's rows of blocks must lie exactly
        // RowBytes apart. The row length set for plain pixels has no part in this.
        const uint32_t bytes = RowBytes(source.format, source.width) * RowCount(source.format, rows);
        gl.CompressedTexSubImage2D(target, lod, 0, static_cast<GLint>(targetTop), w, h, format.internal,
                                   static_cast<GLsizei>(bytes), source.At(0, top, slice));
      } else {
        // The decoded texels are four bytes each with no padding between rows, which fits the row
        // length of 0 that each transfer leaves behind.
        const std::vector<uint8_t> texels =
            DecodeBlocks(source.format, source.At(0, top, slice), source.pitch, source.width, rows);
        if (volume) {
          gl.TexSubImage3D(target, lod, 0, static_cast<GLint>(targetTop), layer, w, h, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                           texels.data());
        } else {
          gl.TexSubImage2D(target, lod, 0, static_cast<GLint>(targetTop), w, h, GL_BGRA, GL_UNSIGNED_BYTE,
                           texels.data());
        }
      }
    }
  } else {
    const uint32_t pixelBytes = layout.bitsPerPixel / 8;
    const uint32_t w = box.right - box.left, h = box.bottom - box.top, d = box.back - box.front;
    const uint8_t* data = source.At(box.left, box.top, box.front);
    std::vector<uint8_t> packed;
    // OpenGL counts the row length in pixels, not bytes. A pitch of 16 with 4-byte pixels is a row
    // length of 4, but with 3-byte pixels 16 leaves a remainder of 1 and the rows must be copied
    // together first.
    if (source.pitch % pixelBytes == 0) {
      // Rows keep the image's padding; OpenGL steps over it.
      gl.PixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(source.pitch / pixelBytes));
      // This is the number of rows from one slice to the next, and it matters only when a volume
      // sends several slices at once.
      gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(source.slicePitch / source.pitch));
    } else {
      // A pitch that is no whole number of pixels: the rows are packed.
      packed.resize(static_cast<size_t>(w) * pixelBytes * h * d);
      uint8_t* out = packed.data();
      for (uint32_t slice = 0; slice < d; ++slice) {
        for (uint32_t row = 0; row < h; ++row) {
          // Only the pixels inside the box are copied, so the padding at the end of each row stays
          // behind. The row length is still 0 in this branch, which is how OpenGL reads packed
          // rows.
          std::memcpy(out, source.At(box.left, box.top + row, box.front + slice), static_cast<size_t>(w) * pixelBytes);
          out += static_cast<size_t>(w) * pixelBytes;
        }
      }
      data = packed.data();
    }
    if (volume) {
      gl.TexSubImage3D(target, lod, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLint>(z),
                       static_cast<GLsizei>(w), static_cast<GLsizei>(h), static_cast<GLsizei>(d), format.format,
                       format.type, data);
    } else {
      gl.TexSubImage2D(target, lod, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(w),
                       static_cast<GLsizei>(h), format.format, format.type, data);
    }
    // These settings belong to the context and not to the texture. Left as they were, they would
    // skew the next upload that expects packed rows, such as the decoded blocks above.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  }
  // Only level 0 feeds the chain, so an upload to another level leaves the rest alone. For a cube
  // this rebuilds the chains of all six faces after each face sent.
  if (storage.spec.autoMipmaps && level == 0) gl.GenerateMipmap(storage.target);
}

void eGlGpu::Upload(const eImageRef& image, const eBox& box) {
  // The pixels come from the image's own CPU copy and land at the same place they were taken from,
  // so the box serves as both source and target.
  if (eGlStorage* storage = StorageOf(image); storage && image.cpu) {
    Send(*storage, image.face, image.level, *image.cpu, box, box.left, box.top, box.front);
  }
}

void eGlGpu::UploadFrom(const eImageRef& target, eImage& source, const eRect& from, const ePoint& at) {
  eGlStorage* storage = StorageOf(target);
  if (!storage) return;
  // The rectangle becomes a box one slice deep. Its edges turn unsigned, so they must not be
  // negative; an empty or inverted rectangle is dropped by Send.
  const eBox box{static_cast<uint32_t>(from.left),
                 static_cast<uint32_t>(from.top),
                 static_cast<uint32_t>(from.right),
                 static_cast<uint32_t>(from.bottom),
                 0,
                 1};
  Send(*storage, target.face, target.level, source, box, static_cast<uint32_t>(at.x), static_cast<uint32_t>(at.y), 0);
}

void eGlGpu::ReadBack(const eImageRef& image) {
  eGlStorage* storage = StorageOf(image);
  // Decoded blocks cannot go back to blocks: their CPU copy stays the truth
  // (nothing but uploads writes them). A multisampled image is never read.
  if (!storage || !image.cpu || !storage->texture || storage->format.decoded) return;
  const eGlFunctions& gl = Gl();
  eImage& cpu = *image.cpu;
  if (storage->format.compressed) {
    cache_.BindTexture(UPLOAD_TEXTURE_UNIT, storage->target, storage->texture);
    // The whole level is written to the CPU copy as one run of blocks, so that copy must be as
    // large as the level and have no padding between its rows of blocks.
    gl.GetCompressedTexImage(FaceTarget(storage->target, image.face), static_cast<GLint>(image.level), cpu.Data());
    return;
  }
  const uint32_t pixelBytes = GetFormatLayout(cpu.format).bitsPerPixel / 8;
  // This is the same choice as in Send, the other way round: OpenGL steps over the padding itself
  // when the pitch is a whole number of pixels, else it writes packed rows that are spread out at
  // the end.
  const bool padded = cpu.pitch % pixelBytes == 0;
  std::vector<uint8_t> packed;
  if (padded) {
    gl.PixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(cpu.pitch / pixelBytes));
    gl.PixelStorei(GL_PACK_IMAGE_HEIGHT, static_cast<GLint>(cpu.height));
  } else {
    packed.resize(static_cast<size_t>(cpu.width) * pixelBytes * cpu.height * cpu.depth);
  }
  uint8_t* out = padded ? cpu.Data() : packed.data();
  const eGlFormat& format = storage->format;
  if (format.renderable && storage->target != GL_TEXTURE_3D) {
    // What the GPU drew comes back through a framebuffer: reading the
    // texture itself may not wait for the draws into it.
    AttachScratch(0, storage->AttachmentOf(image.face, image.level));
    gl.ReadPixels(0, 0, static_cast<GLsizei>(cpu.width), static_cast<GLsizei>(cpu.height), format.format, format.type,
                  out);
  } else {
    // Volumes and formats that cannot be drawn to are read from the texture itself. This returns
    // the whole level with all its slices, which is why the packed buffer is sized by depth too.
    cache_.BindTexture(UPLOAD_TEXTURE_UNIT, storage->target, storage->texture);
    gl.GetTexImage(FaceTarget(storage->target, image.face), static_cast<GLint>(image.level), format.format, format.type,
                   out);
  }
  if (padded) {
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    return;
  }
  // The packed rows are spread out to the CPU copy's own pitch. With a height of 4, row 2 of slice
  // 1 is packed row 6.
  const size_t row = static_cast<size_t>(cpu.width) * pixelBytes;
  for (uint32_t slice = 0; slice < cpu.depth; ++slice) {
    for (uint32_t y = 0; y < cpu.height; ++y) {
      std::memcpy(cpu.At(0, y, slice), packed.data() + (static_cast<size_t>(slice) * cpu.height + y) * row, row);
    }
  }
}

// --- Copies and fills ------------------------------------------------------------------------------

void eGlGpu::AttachScratch(int which, const eGlAttachment& attachment) {
  // Index 0 is the framebuffer read from and index 1 the one drawn to. They are two objects so
  // that Blit can hold its source and its target at the same time.
  const GLenum binding = which == 0 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER;
  cache_.BindFramebuffer(binding, scratch_[which]);
  // One image at a time: whatever the other kind of attachment held goes.
  // The framebuffer keeps the image after use, so the same image next time
  // sends nothing.
  cache_.AttachColor(binding, attachment.depth ? eGlAttachment{} : attachment);
  cache_.AttachDepth(binding, attachment.depth ? attachment : eGlAttachment{});
  // A framebuffer with no colour image must name no colour buffer, or OpenGL may treat it as
  // incomplete and refuse the copy. Depth images and empty attachments both need this.
  const GLenum buffer =
      attachment.depth || (!attachment.texture && !attachment.renderbuffer) ? GL_NONE : GL_COLOR_ATTACHMENT0;
  if (which == 0) {
    cache_.ReadBuffer(buffer);
  } else {
    cache_.DrawBuffer(buffer);
  }
}

bool eGlGpu::Blit(const eImageRef& from, const eRect& fromRect, const eImageRef& to, const eRect& toRect, bool linear) {
  eGlStorage* source = StorageOf(from);
  eGlStorage* target = StorageOf(to);
  // A false result means the GPU did not make the copy, and these refusals come before any state
  // is changed. Depth is copied only to depth and colour only to colour, and a multisampled target
  // is not served.
  if (!source || !target || source->format.depth != target->format.depth || target->samples > 0) return false;
  const bool depth = source->format.depth;
  if (!depth && (!source->format.renderable || !target->format.renderable)) return false;
  const eGlFunctions& gl = Gl();
  // The differences keep their sign, so a mirrored copy counts as scaled too: 0 to 64 onto 64 to 0
  // compares 64 with -64.
  const bool scaled = fromRect.right - fromRect.left != toRect.right - toRect.left ||
                      fromRect.bottom - fromRect.top != toRect.bottom - toRect.top;
  if (depth && (scaled || source->samples > 0)) return false;
  // A blit obeys the scissor rectangle, so one left over from a draw would cut the copy off.
  cache_.Enable(eGlStateCache::CAP_SCISSOR_TEST, false);
  eGlAttachment sourceImage = source->AttachmentOf(from.face, from.level);
  // A multisampled image is resolved at its own size before any scaling.
  GLuint resolved = 0;
  // OpenGL refuses a blit from a multisampled image when the two rectangles differ in size. The
  // resolve copies the whole image, so fromRect still fits the intermediate one without being
  // moved.
  if (source->samples > 0 && scaled) {
    const auto w = static_cast<GLint>(source->spec.width), h = static_cast<GLint>(source->spec.height);
    gl.GenRenderbuffers(1, &resolved);
    gl.BindRenderbuffer(GL_RENDERBUFFER, resolved);
    gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, 0, source->format.internal, w, h);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    eGlAttachment resolvedImage;
    resolvedImage.renderbuffer = resolved;
    AttachScratch(0, sourceImage);
    AttachScratch(1, resolvedImage);
    gl.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    sourceImage = resolvedImage;
  }
  AttachScratch(0, sourceImage);
  AttachScratch(1, target->AttachmentOf(to.face, to.level));
  // Stencil goes along only when both formats have it; an image without stencil has nothing to
  // give or to take.
  const GLbitfield mask =
      depth ? GL_DEPTH_BUFFER_BIT | (source->format.stencil && target->format.stencil ? GL_STENCIL_BUFFER_BIT : 0)
            : GL_COLOR_BUFFER_BIT;
  // OpenGL allows only GL_NEAREST when depth or stencil is copied, so the wish for a linear filter
  // is dropped there.
  gl.BlitFramebuffer(fromRect.left, fromRect.top, fromRect.right, fromRect.bottom, toRect.left, toRect.top,
                     toRect.right, toRect.bottom, mask, linear && !depth ? GL_LINEAR : GL_NEAREST);
  if (resolved) {
    // The scratch framebuffer keeps its last image attached, so the cache must drop the temporary
    // one before it is deleted. Otherwise a later renderbuffer given the same name would pass for
    // one already attached.
    cache_.ForgetImage(0, resolved);
    gl.DeleteRenderbuffers(1, &resolved);
  }
  if (target->spec.autoMipmaps && to.level == 0) {
    cache_.BindTexture(UPLOAD_TEXTURE_UNIT, target->target, target->texture);
    gl.GenerateMipmap(target->target);
  }
  // The scissor test has been switched off and is not put back here. The flag records that state
  // was changed outside the draws, as it does in Fill, Clear and Present.
  disturbed_ = true;
  return true;
}

void eGlGpu::Fill(const eImageRef& image, const eRect& rect, uint32_t color) {
  eGlStorage* storage = StorageOf(image);
  if (!storage || storage->format.depth || !storage->format.renderable) return;
  const eGlFunctions& gl = Gl();
  AttachScratch(1, storage->AttachmentOf(image.face, image.level));
  // The fill is a clear, which would cover the whole image without the scissor. The colour mask
  // limits a clear as well, so all four channels are opened first.
  cache_.Enable(eGlStateCache::CAP_SCISSOR_TEST, true);
  // The rectangle is not flipped: uploads put an image's top row into OpenGL's row 0, so top
  // already counts from the right end.
  cache_.Scissor(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cache_.ColorMask(true, true, true, true);
  cache_.ClearColor(color);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  disturbed_ = true;
}

void eGlGpu::Clear(eDrawState& state, const std::vector<eRect>& areas, uint32_t flags, uint32_t color, float z,
                   uint32_t stencil) {
  // The targets are applied first because the mask below is worked out from what is attached, not
  // from what the state asks for.
  ApplyTargets(state);
  GLbitfield mask = 0;
  // A flag for something that is not attached is dropped. Clearing depth and stencil on a depth
  // image without stencil clears depth alone, and when nothing is left the method returns before
  // touching the masks.
  if ((flags & CLEAR_TARGET) && (colorAttached_.texture || colorAttached_.renderbuffer)) mask |= GL_COLOR_BUFFER_BIT;
  if ((flags & CLEAR_ZBUFFER) && depthAttached_.depth) mask |= GL_DEPTH_BUFFER_BIT;
  if ((flags & CLEAR_STENCIL) && depthAttached_.stencil) mask |= GL_STENCIL_BUFFER_BIT;
  if (mask == 0) return;
  // Clears write whole pixels whatever the write masks say.
  cache_.ColorMask(true, true, true, true);
  cache_.DepthMask(true);
  cache_.StencilMask(0xFF);
  cache_.ClearColor(color);
  cache_.ClearDepth(std::clamp(static_cast<double>(z), 0.0, 1.0));
  // Only the low eight bits count, matching the stencil mask above: 0x1FF clears to 0xFF.
  cache_.ClearStencil(static_cast<GLint>(stencil & 0xFF));
  cache_.Enable(eGlStateCache::CAP_SCISSOR_TEST, true);
  const eGlFunctions& gl = Gl();
  // The clear values and masks are set once and only the scissor moves from area to area. An empty
  // list clears nothing, so a clear of the whole target must come as an area of its own.
  for (const eRect& area : areas) {
    cache_.Scissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
    gl.Clear(mask);
  }
  disturbed_ = true;
}

// --- Buffers -------------------------------------------------------------------------------------------

eGlBuffer::eGlBuffer(eGlGpu& owner, uint32_t size, bool isDynamic) : gpu(owner), bytes(size), dynamic(isDynamic) {
  const eGlFunctions& gl = gpu.Gl();
  gl.GenBuffers(1, &name);
  gpu.Cache().BindArrayBuffer(name);
  // This fixes the size of the buffer and leaves its contents undefined until WriteBuffer fills
  // them.
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

eGlBuffer::~eGlBuffer() {
  // The cache must drop the name first. OpenGL may give it to the next buffer, and a cache that
  // still took it for bound would skip the bind that buffer needs.
  gpu.Cache().ForgetBuffer(name);
  gpu.Gl().DeleteBuffers(1, &name);
}

std::unique_ptr<eGpuBuffer> eGlGpu::MakeBuffer(uint32_t bytes, bool, bool dynamic) {
  return std::make_unique<eGlBuffer>(*this, bytes, dynamic);
}

void eGlGpu::WriteBuffer(eGpuBuffer& gpuBuffer, uint32_t offset, uint32_t size, const void* data, eBufferWrite write) {
  auto& buffer = static_cast<eGlBuffer&>(gpuBuffer);
  const eGlFunctions& gl = Gl();
  // Index buffers are written through this binding too. The element array binding belongs to the
  // bound vertex array, so using it here would change what the draws read their indices from.
  cache_.BindArrayBuffer(buffer.name);
  const GLenum usage = buffer.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  // When the whole buffer is replaced, one call gives it new storage and the data together. The
  // other orphaning writes need two calls, further down.
  if (write == eBufferWrite::Orphan && offset == 0 && size == buffer.bytes) {
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), data, usage);
    return;
  }
  if (write == eBufferWrite::Unsynchronized) {
    // No draw given reads the range, so the write need not wait for them:
    // an upload in its turn makes the driver first hand over (or copy) the
    // draws it holds that read the buffer, which a buffer appended to
    // between draws pays at every draw.
    void* mapped = gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size),
                                     GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    // A null mapping, which a size of 0 also gives, is no failure of the write: it falls through
    // to BufferSubData, which keeps its place among the draws.
    if (mapped) {
      std::memcpy(mapped, data, size);
      // A mapping the system lost on the way is written again below.
      if (gl.UnmapBuffer(GL_ARRAY_BUFFER) == GL_TRUE) return;
    }
  }
  // The draws in flight keep the old storage; the new one starts empty.
  if (write == eBufferWrite::Orphan) {
    // The new storage keeps nothing of the old. After orphaning 1024 bytes to write 64 of them,
    // the other 960 are undefined, so the caller must not count on its earlier data.
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(buffer.bytes), nullptr, usage);
  }
  gl.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

// --- Stages ---------------------------------------------------------------------------------------------

eGlStage::eGlStage(eGlGpu& owner, std::string programText, uint64_t number, bool isVertex)
    : gpu(owner), text(std::move(programText)), serial(number), vertex(isVertex) {}

eGlStage::~eGlStage() {
  // The linked programs that use this stage go first, while its serial can still find them; its
  // own shaders follow.
  gpu.ForgetStage(serial);
  for (const GLuint shader : shaders) {
    if (shader) gpu.Gl().DeleteShader(shader);
  }
}

std::unique_ptr<eGpuStage> eGlGpu::MakeStage(bool vertex, const uint32_t* function, size_t tokens, std::string& log) {
  std::optional<std::string> text = ShaderFunctionText(function, tokens);
  if (!text) {
    log = "the shader function holds no program text";
    return nullptr;
  }
  // The serial only counts upward and serves as the stage's key in the program table. Unlike an
  // address, it does not come back for a later stage and match a program made for this one.
  auto stage = std::make_unique<eGlStage>(*this, std::move(*text), nextSerial_++, vertex);
  // This must be set before StageShader runs, because it goes into the source built for a pixel
  // stage. For vertex stages it is always false.
  stage->deviceFog = !vertex && NamesWord(stage->text, "vFog");
  // The plain variant is compiled at once so that a bad program fails here with its log and not at
  // the first draw. The other variant waits until something asks for it.
  if (!StageShader(*stage, VARIANT_PLAIN, log)) return nullptr;
  if (vertex) stage->varyings = VaryingsWrittenBy(stage->text);
  stage->samplers = DeclaredSamplers(stage->text);
  return stage;
}

GLuint eGlGpu::StageShader(eGlStage& stage, uint8_t variant, std::string& log) {
  // A stage keeps two shaders, chosen by the single variant bit that concerns its kind. Variants
  // that differ only in other bits share one shader. The reference lets the compile below fill the
  // slot directly.
  GLuint& shader = stage.shaders[(variant & stage.VariantBit()) ? 1 : 0];
  // Each slot is compiled once. A failed compile leaves zero in it, so the next request tries
  // again and fills the log again.
  if (shader) return shader;
  const std::string source =
      stage.vertex ? VertexStageSource(stage.text, variant) : PixelStageSource(stage.text, variant, stage.deviceFog);
  shader = CompileStage(Gl(), stage.vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, source, log);
  return shader;
}

void eGlGpu::ForgetStage(uint64_t serial) {
  const eGlFunctions& gl = Gl();
  for (auto it = programs_.begin(); it != programs_.end();) {
    if (it->first.vertex == serial || it->first.pixel == serial) {
      // program_ points into this table, so it must be cleared before the entry it points to is
      // erased.
      if (&it->second == program_) program_ = nullptr;
      if (it->second.program) {
        // OpenGL keeps a deleted program alive for as long as it is in use. Switching to program 0
        // first lets it go at once and keeps the cache from naming a program that is gone.
        if (cache_.Program() == it->second.program) cache_.UseProgram(0);
        gl.DeleteProgram(it->second.program);
      }
      it = programs_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- Queries ------------------------------------------------------------------------------------------------

eGlQuery::eGlQuery(eGlGpu& owner, eQueryType queryType) : gpu(owner), type(queryType) {
  // Only occlusion queries count anything, so only they need a query object. The other types are
  // answered by their fence alone.
  if (type == QUERYTYPE_OCCLUSION) query = gpu.TakeQueryName();
}

eGlQuery::~eGlQuery() {
  const eGlFunctions& gl = gpu.Gl();
  // A running query is ended before its name goes back to the spares, or the next owner would be
  // handed a name that is still counting.
  if (gpu.activeOcclusion == this) {
    gl.EndQuery(GL_SAMPLES_PASSED);
    gpu.activeOcclusion = nullptr;
  }
  if (query) gpu.KeepQueryName(query);
  if (fence) gl.DeleteSync(fence);
}

GLuint eGlGpu::TakeQueryName() {
  if (!spareQueries_.empty()) {
    const GLuint name = spareQueries_.back();
    spareQueries_.pop_back();
    return name;
  }
  GLuint name = 0;
  Gl().GenQueries(1, &name);
  return name;
}

void eGlGpu::KeepQueryName(GLuint name) {
  // A query begun again forgets what it counted before, so a name serves
  // any later query; the spares a busy frame left beyond a few go.
  if (spareQueries_.size() < kSpareQueries) {
    spareQueries_.push_back(name);
  } else {
    Gl().DeleteQueries(1, &name);
  }
}

std::unique_ptr<eGpuQuery> eGlGpu::MakeQuery(eQueryType type) { return std::make_unique<eGlQuery>(*this, type); }

void eGlGpu::Issue(eGpuQuery& gpuQuery, bool begin) {
  auto& query = static_cast<eGlQuery&>(gpuQuery);
  const eGlFunctions& gl = Gl();
  if (begin) {
    // OpenGL counts one occlusion query at a time: a new one ends the other,
    // which gives what it counted until then.
    if (activeOcclusion) {
      gl.EndQuery(GL_SAMPLES_PASSED);
      activeOcclusion->cut = true;
    }
    // Only occlusion queries own a query name, so a begin must not be issued for the other types.
    gl.BeginQuery(GL_SAMPLES_PASSED, query.query);
    activeOcclusion = &query;
    // The flags are cleared after the other query is cut, because that one may be this same query
    // begun twice without an end. It then starts afresh and not as cut.
    query.empty = query.cut = false;
    return;
  }
  // An end meets one of three cases: the query is still counting and is stopped here, a later
  // begin has already cut it and its count stands, or it was never begun and its answer is 0.
  if (query.type == QUERYTYPE_OCCLUSION) {
    if (activeOcclusion == &query) {
      gl.EndQuery(GL_SAMPLES_PASSED);
      activeOcclusion = nullptr;
    } else if (!query.cut) {
      // An end without a begin counts nothing.
      query.empty = true;
    }
    // The cut excuses one end only. A second end with no begin between them finds the flag cleared
    // and counts as empty.
    query.cut = false;
  }
  // The mark a flushing poll waits for: this query's commands and those
  // before them, nothing after.
  if (query.fence) gl.DeleteSync(query.fence);
  // The fence comes after EndQuery, so once it is signalled the count has been finished too.
  query.fence = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

bool eGlGpu::Poll(eGpuQuery& gpuQuery, bool flush, uint32_t& answer) {
  auto& query = static_cast<eGlQuery&>(gpuQuery);
  const eGlFunctions& gl = Gl();
  if (query.fence) {
    // The first wait has a timeout of zero and only asks. The flush bit sends the fence to the
    // GPU; without it, commands still held by the driver might never run while the caller keeps
    // polling.
    GLenum state = gl.ClientWaitSync(query.fence, flush ? GL_SYNC_FLUSH_COMMANDS_BIT : 0, 0);
    // The commands were sent by the first call, so this wait needs no flush bit. If the time runs
    // out the poll returns false and the caller may ask again.
    if (state == GL_TIMEOUT_EXPIRED && flush) state = gl.ClientWaitSync(query.fence, 0, kQueryWaitNanoseconds);
    if (state == GL_TIMEOUT_EXPIRED || state == GL_WAIT_FAILED) return false;
  }
  // An occlusion query that is empty answers 0, and one of another type answers 1 once its fence
  // has passed. A real count replaces this value below.
  answer = query.type == QUERYTYPE_OCCLUSION && query.empty ? 0 : 1;
  if (query.type == QUERYTYPE_OCCLUSION && !query.empty) {
    GLuint available = GL_FALSE;
    // Asking for the result itself would block until it is there, so its availability is checked
    // first, even after the fence.
    gl.GetQueryObjectuiv(query.query, GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return false;
    gl.GetQueryObjectuiv(query.query, GL_QUERY_RESULT, &answer);
  }
  return true;
}

// --- Presenting -------------------------------------------------------------------------------------------------

void eGlGpu::ConfigureSwapChain(const ePresentParameters& parameters) {
  // Frames wait for the display's refresh unless the caller asks otherwise.
  context_->SetSwapInterval(parameters.presentationInterval == PRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
  context_->SizeOwnWindow(parameters.backBufferWidth, parameters.backBufferHeight);
}

void eGlGpu::Present(const eImageRef& backBuffer) {
  eGlStorage* storage = StorageOf(backBuffer);
  if (!storage) return;
  // The presenter is made at the first present, so a GPU that shows nothing never builds one.
  if (!presenter_) presenter_ = std::make_unique<eGlPresenter>(cache_);
  std::array<uint16_t, 768> ramp{};
  // The host is asked for the ramp at every present, so a change shows with the next frame.
  // Without a callback, or when it returns false, the presenter gets a null ramp.
  const bool hasRamp = host_.gammaRamp && host_.gammaRamp(ramp);
  int width = 0, height = 0;
  SDL_Window* window = context_->BeginPresent(width, height);
  // With no window to draw to the frame is dropped, and EndPresent is not called for a begin that
  // failed.
  if (!window) return;
  presenter_->Present(*storage, width, height, hasRamp ? &ramp : nullptr, scratch_);
  context_->EndPresent(window, true);
  disturbed_ = true;
}

uint32_t eGlGpu::ReadPresentedPixel(uint32_t x, uint32_t y) {
  int width = 0, height = 0;
  SDL_Window* window = context_->BeginPresent(width, height);
  if (!window) return 0;
  const eGlFunctions& gl = Gl();
  cache_.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // The front buffer holds the frame on show, while the back buffer is the one being drawn. The
  // read buffer is set past the cache here, so it is put back to GL_BACK after the read.
  gl.ReadBuffer(GL_FRONT);
  uint32_t value = 0;
  // Window rows count from the bottom in OpenGL, so in a window 480 high y 0 reads row 479. On a
  // little-endian machine the four BGRA bytes form the number 0xAARRGGBB.
  gl.ReadPixels(static_cast<GLint>(x), height - 1 - static_cast<GLint>(y), 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &value);
  gl.ReadBuffer(GL_BACK);
  context_->EndPresent(window, false);
  return value;
}

// --- The GPU ----------------------------------------------------------------------------------------------------

std::unique_ptr<eGlGpu> eGlGpu::Create(const eGlHost& host, eWindowHandle window, const ePresentParameters& parameters,
                                       std::string& error) {
  std::shared_ptr<eGlContext> context =
      eGlContext::Create(host, window, parameters.backBufferWidth, parameters.backBufferHeight, error);
  if (!context) return nullptr;
  return std::unique_ptr<eGlGpu>(new eGlGpu(std::move(context)));
}

// Both host_ and cache_ are built from the member context_, because the parameter has been moved
// from by then. The class must therefore declare context_ before them.
eGlGpu::eGlGpu(std::shared_ptr<eGlContext> context)
    : context_(std::move(context)), host_(context_->Host()), cache_(*context_) {
  const eGlFunctions& gl = Gl();
  gl.GenFramebuffers(1, &framebuffer_);
  cache_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
  cache_.DrawBuffer(GL_NONE);  // no colour image yet
  gl.GenFramebuffers(2, scratch_);
  // One vertex array is made here and bound below. A core profile context draws nothing without
  // one, and the attribute settings are kept in it.
  gl.GenVertexArrays(1, &vertexArray_);
  gl.GenBuffers(1, &upBuffer_);
  // Rows of the layer's images are whole bytes apart; the padding between
  // them is given per transfer.
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // Clip space is flipped in y, which turns a triangle the platform sees
  // clockwise into one OpenGL sees counter-clockwise: its front faces.
  gl.FrontFace(GL_CCW);
  cache_.BindVertexArray(vertexArray_);
  cache_.BindArrayBuffer(upBuffer_);
  upBufferBytes_ = kUpRingBytes;
  gl.BufferData(GL_ARRAY_BUFFER, upBufferBytes_, nullptr, GL_STREAM_DRAW);
}

eGlGpu::~eGlGpu() {
  // The presenter works through the cache and the context, so it goes while both are still whole.
  // Storages, buffers, stages and queries call back into this object when destroyed, so their
  // owners must have released them before it goes.
  presenter_.reset();
  const eGlFunctions& gl = Gl();
  if (activeOcclusion) gl.EndQuery(GL_SAMPLES_PASSED);
  for (auto& [key, program] : programs_) {
    if (program.program) gl.DeleteProgram(program.program);
  }
  // The cache forgets each framebuffer before its name is deleted, for the same reason as with
  // buffers: a name that is still on record could be taken for a new object.
  for (const GLuint framebuffer : {framebuffer_, scratch_[0], scratch_[1]}) cache_.ForgetFramebuffer(framebuffer);
  gl.DeleteFramebuffers(1, &framebuffer_);
  gl.DeleteFramebuffers(2, scratch_);
  cache_.ForgetVertexArray(vertexArray_);
  gl.DeleteVertexArrays(1, &vertexArray_);
  gl.DeleteBuffers(1, &upBuffer_);
  for (const auto& [key, name] : samplerObjects_) gl.DeleteSamplers(1, &name);
  // Only the spare names are deleted here; a name in use belongs to its query, which hands it back
  // through KeepQueryName.
  if (!spareQueries_.empty()) gl.DeleteQueries(static_cast<GLsizei>(spareQueries_.size()), spareQueries_.data());
}

void eGlGpu::Note(const std::string& line) { NoteTo(host_, line); }

}  // namespace D3D9::Gl

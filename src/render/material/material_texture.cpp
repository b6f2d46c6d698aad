/*
 * Keeps a material slot's bitmap, surface, matrix and animation in step. Load and Read both end in
 * SetBitmap, which stores the creation kind in the bitmap's flags, copies the playback settings
 * and calls Restore unless building is deferred. Restore builds textures and then calls Update to
 * choose a surface; Update calls Restore when it finds no textures, and restoring_ ends that
 * mutual recursion. Release keeps the bitmap, so a later Restore can build everything again.
 */
#include "render/material/material_texture.h"

#include "io/key_tree.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/render_device.h"

namespace Render {

namespace {

// The search path entry of a texture read, popped however the read ends.
class eTextureFolder {
 public:
  explicit eTextureFolder(const std::string& folder) { Bitmap::PushSearchPath(folder); }
  ~eTextureFolder() { Bitmap::PopSearchPath(); }
  // A copy would pop the search path a second time.
  eTextureFolder(const eTextureFolder&) = delete;
  eTextureFolder& operator=(const eTextureFolder&) = delete;
};

// A missing or empty key gives an empty string, which the caller still pushes, so pushes and pops
// stay paired.
std::string CommonTexturesFolder() {
  const eRegistry::eNode* node = eRegistry::GetRoot().FindChild("common_textures");
  return node && !node->value.empty() ? eResourceName(node->value).str() : std::string();
}

}  // namespace

eMaterialTexture::eMaterialTexture() = default;

eMaterialTexture::~eMaterialTexture() = default;

void eMaterialTexture::SetMatrix(const Mat44& matrix) {
  if (matrix_) {
    *matrix_ = matrix;
  } else {
    matrix_ = std::make_unique<Mat44>(matrix);
  }
  // With the flag gone, Restore and Update no longer run FitFrameMatrix, which would throw this
  // matrix away.
  flags_ &= ~FlagFitFrame;
}

void eMaterialTexture::ClearMatrix() {
  matrix_.reset();
  flags_ &= ~FlagFitFrame;
}

// The flags, the timer state and the animation description stay as they were.
void eMaterialTexture::Clear() {
  bitmap_.Reset();
  surface_.Reset();
  matrix_.reset();
}

void eMaterialTexture::CopyFrom(const eMaterialTexture& other) {
  bitmap_ = other.bitmap_;
  surface_ = other.surface_;
  animation_ = other.animation_;
  state_ = other.state_;
  if (other.matrix_) {
    matrix_ = std::make_unique<Mat44>(*other.matrix_);
  } else {
    matrix_.reset();
  }
  // Only the fit bit is copied; the real-time bit remains this holder's own. With own flags 0x2
  // and the other's 0x1, the result is 0x3.
  flags_ = static_cast<uint8_t>((flags_ & ~FlagFitFrame) | (other.flags_ & FlagFitFrame));
}

void eMaterialTexture::Release() {
  // A surface set by the owner (a text page, a picture drawn by the
  // program) has no bitmap to be built again from: it is kept, or what was
  // drawn into it would be lost for good.
  if (!bitmap_) return;
  bitmap_->ReleaseTextures();
  bitmap_->ReleaseImages();
  surface_.Reset();
}

// Clear may drop the last reference to the old bitmap before the new one is taken, so a caller
// passing the bitmap already bound must hold a reference of its own, as Load and Read do.
void eMaterialTexture::SetBitmap(eBitmap* bitmap, uint32_t format, uint32_t flags) {
  Clear();
  bitmap_ = tRef<eBitmap>(bitmap);
  flags_ = static_cast<uint8_t>((flags_ & ~FlagFitFrame) | ((flags & LoadFitFrame) ? FlagFitFrame : 0));
  if (!bitmap_) return;
  // Replaces the kind field with the low byte of format. The flags belong to the bitmap, so other
  // holders of the same bitmap see the change too.
  uint32_t bitmapFlags = (bitmap_->GetFlags() & ~eBitmap::KindMask) | (format & 0xFFu) << eBitmap::KindShift;
  if (format == eBitmap::KindInterface) bitmapFlags &= ~eBitmap::Mipmap;
  bitmap_->SetFlags(bitmapFlags);
  animation_ = {};
  if (bitmapFlags & eBitmap::Reverse) animation_.mode |= Sprite::eTimer::Reverse;
  if (bitmapFlags & eBitmap::Loop) animation_.mode |= Sprite::eTimer::Loop;
  if (bitmapFlags & eBitmap::PingPong) animation_.mode |= Sprite::eTimer::PingPong;
  animation_.duration = bitmap_->GetTotalDuration();
  if (!(flags & LoadDeferred)) Restore();
}

void eMaterialTexture::Load(const std::string& name, uint32_t format, uint32_t flags) {
  Clear();
  if (name.empty()) return;
  const tRef<eBitmap> bitmap = Bitmap::LoadBitmap(name);
  SetBitmap(bitmap.Get(), format, flags);
}

void eMaterialTexture::Read(eSDLReader& reader, uint32_t format, uint32_t flags, const char* suffix) {
  Clear();
  // Stands before the name is resolved and lives to the end of the method, so it covers both the
  // suffix lookup and the load.
  const eTextureFolder folder(CommonTexturesFolder());
  std::string name = eResourceName(reader.GetString()).str();
  if (suffix && *suffix) {
    bool isImage = false;
    // The suffix is kept only if such a file is found: "wall" with "_n" becomes "wall_n", or else
    // stays "wall".
    if (Bitmap::FindBitmapFile(name + suffix, isImage)) name += suffix;
  }
  const tRef<eBitmap> bitmap = Bitmap::LoadBitmap(name);
  // A material file may give the bitmap's own settings after its name.
  if (!reader.Peek(eSDLToken::BlockEnd)) bitmap->Load(reader);
  // Must follow the bitmap's own settings, since SetBitmap copies the playback flags and total
  // duration at this moment.
  SetBitmap(bitmap.Get(), format, flags);
}

void eMaterialTexture::Restore() {
  if (restoring_) return;
  restoring_ = true;
  if (bitmap_) {
    // The kind comes back out of the flags where SetBitmap put it; the holder does not store it.
    bitmap_->CreateTextures((bitmap_->GetFlags() & eBitmap::KindMask) >> eBitmap::KindShift, true);
    // Fitting needs the texture's actual size, so it comes after the textures are created.
    if (flags_ & FlagFitFrame) FitFrameMatrix();
    if (bitmap_->GetFrames().size() > 1) {
      state_.SetEnabled(true);
      if (bitmap_->GetFlags() & eBitmap::Play) state_.Control(Sprite::eTimerState::Play, IsRealTime());
    }
  }
  // Still under the guard: if no texture could be built, Update calls Restore again, and that call
  // returns at once.
  Update();
  restoring_ = false;
  if (surface_ && surface_->GetTexture()) {
    if (eDevice* device = GetDevice()) device->PreloadTexture(surface_->GetTexture());
  }
}

void eMaterialTexture::Update() {
  if (!bitmap_) return;
  // Taken before a surface is chosen below, so the matrix is fitted when the surface is first
  // selected and not on each later update.
  const bool fit = (flags_ & FlagFitFrame) && !surface_;
  if (bitmap_->GetFlags() & eBitmap::TextureAnimation) {
    if (bitmap_->GetFrameTextureCount() == 0) {
      Restore();
    } else if (bitmap_->GetFlags() & eBitmap::Play) {
      surface_.Reset();
      // GetAnimationFrame evaluates against this time, so it has to be set first.
      Sprite::SetAnimationTime(Sprite::GetTime(IsRealTime()));
      size_t index = 0;
      // A run that is over is paused, and the frame found for its final phase is still shown.
      if (!GetAnimationFrame(state_, index) && state_.IsEnabled()) {
        state_.Control(Sprite::eTimerState::Pause, IsRealTime());
      }
      surface_ = tRef<eSurface>(bitmap_->GetFrameTexture(index));
    } else if (!surface_) {
      surface_ = tRef<eSurface>(bitmap_->GetFrameTexture(0));
    }
  } else if (!surface_) {
    surface_ = tRef<eSurface>(bitmap_->GetTexture());
    if (!surface_) Restore();
  }
  if (fit) FitFrameMatrix();
}

bool eMaterialTexture::GetAnimationFrame(const Sprite::eTimerState& state, size_t& index) const {
  index = 0;
  if (!bitmap_) return false;
  float phase = 0.0f;
  const bool running = animation_.Evaluate(state, phase);
  // The index is set even when the result is false, so the caller can go on showing the frame
  // where the run ended.
  index = bitmap_->GetFrameAt(phase);
  return running;
}

void eMaterialTexture::FitFrameMatrix() {
  // Reset first, so that each early return below leaves no matrix, which means identity.
  matrix_.reset();
  if (!bitmap_ || (bitmap_->GetFlags() & eBitmap::TextureAnimation) || bitmap_->GetFrames().empty()) return;
  const eSurface* texture = bitmap_->GetTexture();
  if (!texture) return;
  const Rect& rect = bitmap_->GetFrames()[0].rect;
  const auto width = static_cast<float>(texture->GetActualSize().x);
  const auto height = static_cast<float>(texture->GetActualSize().y);
  if (rect.left == 0 && rect.top == 0 && rect.right == texture->GetActualSize().x &&
      rect.bottom == texture->GetActualSize().y) {
    return;
  }
  if (width <= 0.0f || height <= 0.0f) return;
  matrix_ = std::make_unique<Mat44>(Mat44::Identity);
  // Scale goes in m[0] and m[5], offset in m[8] and m[9], the third row, as Direct3D 9 expects for
  // two coordinates. For a frame from (64, 32) to (192, 64) in a 256 by 128 texture, the scale is
  // 0.5 and 0.25 and the offset 0.25 and 0.25, so u runs from 0.25 to 0.75 and v from 0.25 to 0.5.
  matrix_->m[0] = static_cast<float>(rect.right - rect.left) / width;
  matrix_->m[5] = static_cast<float>(rect.bottom - rect.top) / height;
  matrix_->m[8] = static_cast<float>(rect.left) / width;
  matrix_->m[9] = static_cast<float>(rect.top) / height;
}

}  // namespace Render

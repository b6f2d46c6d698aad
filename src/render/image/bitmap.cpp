/*
 * Reads a bitmap's text description into flags, an axis and a list of frames, and turns the
 * frames' image files into textures. A description either holds the frames itself or names another
 * bitmap, whose data and surfaces are then shared. CreateTextures opens the images and either
 * makes one texture per frame or packs the frames onto one page, storing each frame's rectangle;
 * it builds only while there is no texture yet. Reload relies on that: it empties the texture
 * members, builds again and copies the result into the surfaces already handed out.
 */
#include "render/image/bitmap.h"

#include <algorithm>
#include <cstdint>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "io/file_system.h"
#include "io/keyword_list.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "render/image/bitmap_loading.h"
#include "render/image/frame_packer.h"
#include "render/image/image.h"
#include "render/image/texture_quality.h"
#include "render/surface.h"

namespace {

// Frame durations add up as timers count: a sum past the 32-bit range stays
// at its end instead of wrapping round to the other sign.
int32_t AddDuration(int32_t total, int32_t duration) {
  // The sum is made in 64 bits because signed 32-bit overflow is undefined: 2147483647 + 1 becomes
  // 2147483648 here and is clamped back to 2147483647.
  const int64_t sum = int64_t{total} + duration;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// One set of ids serves statements and option words alike. Words such as "Play" or "Shadow" are
// valid only after "Animation" or "Blend"; at the start of a statement ReadKeyword refuses them.
enum : int32_t {
  kBitmapAxis = 115,
  kBitmapFrame = 116,
  kBitmapFiltering = 117,
  kBitmapMipmap = 118,
  kBitmapCursor = 119,
  kBitmapAlphaChannel = 120,
  kBitmapTextureAnimation = 121,
  kBitmapBlend = 122,
  kBitmapNone = 123,
  kBitmapShadow = 124,
  kBitmapLight = 125,
  kBitmapAlpha = 126,
  kBitmapAnimation = 127,
  kBitmapPlay = 128,
  kBitmapReverse = 129,
  kBitmapLoop = 130,
  kBitmapPingPong = 131,
  kBitmapAsyncStart = 132,
  kBitmapNoCompression = 133,
};

eSDLKeyword* g_bitmapKeywords = nullptr;
const eSDLKeyword g_bitmapKeywordList[] = {
    {g_bitmapKeywords, "Axis", kBitmapAxis},
    {g_bitmapKeywords, "Frame", kBitmapFrame},
    {g_bitmapKeywords, "Filtering", kBitmapFiltering},
    {g_bitmapKeywords, "Mipmap", kBitmapMipmap},
    {g_bitmapKeywords, "Cursor", kBitmapCursor},
    {g_bitmapKeywords, "AlphaChannel", kBitmapAlphaChannel},
    {g_bitmapKeywords, "TextureAnimation", kBitmapTextureAnimation},
    {g_bitmapKeywords, "Blend", kBitmapBlend},
    {g_bitmapKeywords, "None", kBitmapNone},
    {g_bitmapKeywords, "Shadow", kBitmapShadow},
    {g_bitmapKeywords, "Light", kBitmapLight},
    {g_bitmapKeywords, "Alpha", kBitmapAlpha},
    {g_bitmapKeywords, "Animation", kBitmapAnimation},
    {g_bitmapKeywords, "Play", kBitmapPlay},
    {g_bitmapKeywords, "Reverse", kBitmapReverse},
    {g_bitmapKeywords, "Loop", kBitmapLoop},
    {g_bitmapKeywords, "PingPong", kBitmapPingPong},
    {g_bitmapKeywords, "AsyncStart", kBitmapAsyncStart},
    {g_bitmapKeywords, "NoCompression", kBitmapNoCompression},
};

// The load flag makes the constructor read the description, so the bitmap returned is already
// filled or the error has left through here. kAdoptRef takes over the reference the new object
// starts with.
tRef<eResource> MakeBitmap(const eResourceName& name) { return tRef<eResource>(new eBitmap(name, true), kAdoptRef); }

// Both description extensions are bitmaps that read their own files.
const eResourceKindRegistrar g_ebmKind({".ebm", nullptr, true, &MakeBitmap});
const eResourceKindRegistrar g_texKind({".tex", nullptr, true, &MakeBitmap});

// The animation options after "Animation" (or after a "Blend" code) as
// long as keywords follow.
uint32_t ReadAnimationFlags(eSDLReader& reader) {
  // The options are combined, so their order and repeats do not matter. A keyword that is not an
  // animation option raises instead of ending the loop.
  uint32_t flags = 0;
  while (reader.Peek(eSDLToken::Keyword)) {
    switch (reader.GetKeywordId()) {
      case kBitmapPlay:
        flags |= eBitmap::Play;
        break;
      case kBitmapReverse:
        flags |= eBitmap::Reverse;
        break;
      case kBitmapLoop:
        flags |= eBitmap::Loop;
        break;
      case kBitmapPingPong:
        flags |= eBitmap::PingPong;
        break;
      case kBitmapAsyncStart:
        flags |= eBitmap::AsyncStart;
        break;
      default:
        ERROR_RAISE(eFormat("unexpected token"));
    }
  }
  return flags;
}

// A flag's value: the integer's low bit, 1 when no integer follows.
bool ReadFlagValue(eSDLReader& reader) { return reader.Peek(eSDLToken::Int) ? (reader.GetInt() & 1) != 0 : true; }

std::string NormalizedName(const std::string& name) { return eResourceName(name).str(); }

constexpr int kMaxReferenceDepth = 16;
// Counted per thread, since nested reference loads run on one thread's stack and loads on other
// threads must not add to it.
thread_local int t_referenceDepth = 0;

}  // namespace

// --- Construction and description -------------------------------------------------------------------

eBitmap::eBitmap(const eResourceName& name, bool load) {
  const std::string& text = name.str();
  if (text.starts_with('/')) {
    folder_ = name.GetPart(eResourceName::PartFolder);
  } else {
    // Relative to the data file being read on this thread.
    folder_ = eResourceName::FromFileName(IO::System::CurrentPath()).str() + name.GetPart(eResourceName::PartFolder);
  }
  // Folder and base name together: the key for the quality lookup and the name shown in messages.
  name_ = folder_ + name.GetPart(eResourceName::PartBase);
  if (load) LoadDescription(name);
}

eBitmap::~eBitmap() {
  ReleaseImages();
  ReleaseTextures();
  referenced_.Reset();
}

void eBitmap::LoadDescription(const eResourceName& file) {
  eSDLReader reader(file);
  if (!reader.Peek(eSDLToken::BlockStart)) ERROR_RAISE(eFormat("Not SDL file!"));
  reader.ExpectBlockStart();
  const std::string signature = reader.GetIdent(true);
  if (signature == "bitmap") {
    eResource::Load(reader);
  } else if (signature == "reference") {
    // A reference holds just the target's name; flags, axis and frames come from the bitmap it
    // names.
    LoadReference(NormalizedName(reader.GetString()));
  } else {
    ERROR_RAISE(eFormat("File signature mismatch (read '%s' instead of 'reference')") << signature);
  }
  reader.ExpectBlockEnd();
  reader.Close();
}

// Takes the statements that begin with one of this class's keywords and leaves the rest to
// eResource. The keyword list is pushed before the peek, so that the words are known when the
// token is examined, and popped before the base class reads, so that it does not see them.
void eBitmap::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock) {
    reader.PushKeywordList(g_bitmapKeywords);
    if (reader.Peek(eSDLToken::Keyword)) {
      const int32_t id = reader.GetKeywordId();
      ReadKeyword(id, reader);
      reader.PopKeywordList();
      return;
    }
    reader.PopKeywordList();
  }
  eResource::Read(phase, reader);
}

void eBitmap::ReadKeyword(int32_t id, eSDLReader& reader) {
  switch (id) {
    case kBitmapAxis:
      axis_ = reader.GetPoint();
      // An axis given after some frames also replaces theirs, even one a frame set for itself;
      // frames read later start from axis_. A description therefore puts "Axis" before frames with
      // their own.
      for (Bitmap::eFrame& frame : frames_) frame.axis = axis_;
      break;
    case kBitmapFiltering:
      SetFlag(Filtering, ReadFlagValue(reader));
      break;
    case kBitmapMipmap:
      SetFlag(Mipmap, ReadFlagValue(reader));
      break;
    case kBitmapAlphaChannel:
      SetFlag(AlphaChannel, ReadFlagValue(reader));
      break;
    case kBitmapTextureAnimation:
      SetFlag(TextureAnimation, ReadFlagValue(reader));
      break;
    case kBitmapCursor: {
      // The cursor switch carries two other flags with it in both directions: "Cursor 0" also
      // clears TextureAnimation and NoCompression, even if an earlier statement set them.
      const bool on = ReadFlagValue(reader);
      SetFlag(Cursor, on);
      SetFlag(TextureAnimation, on);
      SetFlag(NoCompression, on);
      break;
    }
    case kBitmapNoCompression:
      // Takes no value, so the statement can only set the flag.
      flags_ |= NoCompression;
      break;
    case kBitmapBlend: {
      uint32_t code = 0;
      switch (reader.GetKeywordId()) {
        case kBitmapNone:
          code = 0;
          break;
        case kBitmapLight:
          code = 1;
          break;
        case kBitmapShadow:
          code = 2;
          break;
        case kBitmapAlpha:
          code = 3;
          break;
        default:
          ERROR_RAISE(eFormat("unexpected token"));
      }
      // The old code is masked out first, so a second "Blend" replaces the first. Animation
      // options after it are only added and never clear ones already set.
      flags_ = (flags_ & ~BlendMask) | code << BlendShift;
      flags_ |= ReadAnimationFlags(reader);
      break;
    }
    case kBitmapAnimation:
      flags_ |= ReadAnimationFlags(reader);
      break;
    case kBitmapFrame: {
      Bitmap::eFrame frame;
      frame.axis = axis_;
      frame.image = NormalizedName(reader.GetString());
      // The duration is optional; a frame without one adds nothing to the total, which GetFrameAt
      // uses as the length of the whole animation.
      if (reader.Peek(eSDLToken::Int)) {
        frame.duration = reader.GetInt();
        totalDuration_ = AddDuration(totalDuration_, frame.duration);
      }
      // Each block may hold only an axis, which overrides the bitmap's for this frame; with
      // several blocks the last one counts.
      while (reader.Peek(eSDLToken::BlockStart)) {
        reader.ExpectBlockStart();
        if (reader.GetKeywordId() != kBitmapAxis) ERROR_RAISE(eFormat("unexpected token"));
        frame.axis = reader.GetPoint();
        reader.ExpectBlockEnd();
      }
      frames_.push_back(std::move(frame));
      break;
    }
    default:
      ERROR_RAISE(eFormat("unexpected token"));
  }
}

// Writes statements in an order that ReadKeyword can take back: the bitmap's axis comes before the
// frames, because reading it later would overwrite their own axes.
void eBitmap::Write(eSDLWriter& writer, uint32_t context) {
  eResource::Write(writer, context);
  writer.PushKeywordList(g_bitmapKeywords);
  auto flagBlock = [&](int32_t id, bool on) {
    writer.OpenBlock(id).Stream().WriteInt(on ? 1 : 0);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  };
  if (axis_ != tPoint2<int32_t>()) {
    writer.OpenBlock(kBitmapAxis).Stream().WriteInt(axis_.x);
    writer.Stream().WriteInt(axis_.y);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  flagBlock(kBitmapFiltering, flags_ & Filtering);
  // Written with its value either way: a missing "Mipmap" reads back as 1.
  flagBlock(kBitmapMipmap, flags_ & Mipmap);
  flagBlock(kBitmapAlphaChannel, flags_ & AlphaChannel);
  if (flags_ & TextureAnimation) flagBlock(kBitmapTextureAnimation, true);
  // Written only when on, and after "TextureAnimation": reading a cursor value of 0 would clear
  // that flag again.
  if (flags_ & Cursor) flagBlock(kBitmapCursor, true);
  if (flags_ & NoCompression) writer.OpenBlock(kBitmapNoCompression) << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  // Indexed by blend code, so the order must match the codes ReadKeyword assigns: 0 None, 1 Light,
  // 2 Shadow, 3 Alpha.
  static constexpr int32_t kBlendWords[] = {kBitmapNone, kBitmapLight, kBitmapShadow, kBitmapAlpha};
  writer.OpenBlock(kBitmapBlend).WriteKeyword(kBlendWords[GetBlend()]);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  // The animation options are written only for two or more frames; those of a single-frame bitmap
  // are left out.
  if (frames_.size() > 1) {
    writer.OpenBlock(kBitmapAnimation);
    static constexpr std::pair<uint32_t, int32_t> kOptions[] = {{Play, kBitmapPlay},
                                                                {Reverse, kBitmapReverse},
                                                                {Loop, kBitmapLoop},
                                                                {PingPong, kBitmapPingPong},
                                                                {AsyncStart, kBitmapAsyncStart}};
    for (const auto& [flag, word] : kOptions) {
      if (flags_ & flag) writer.WriteKeyword(word);
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  for (const Bitmap::eFrame& frame : frames_) {
    writer.OpenBlock(kBitmapFrame).WriteString(frame.image);
    if (frame.duration != 0) writer.Stream().WriteInt(frame.duration);
    // Only an axis that differs is written, since a frame read without one takes the bitmap's.
    if (frame.axis != axis_) {
      writer.OpenBlock(kBitmapAxis).Stream().WriteInt(frame.axis.x);
      writer.Stream().WriteInt(frame.axis.y);
      writer << eSDLWriter::EndBlock;
    }
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
  writer.PopKeywordList();
}

void eBitmap::AddFrame(Bitmap::eFrame frame) {
  // The duration is added before the frame is moved away. The frame keeps the axis it came with;
  // axis_ is not applied as it is for frames read from a description.
  totalDuration_ = AddDuration(totalDuration_, frame.duration);
  frames_.push_back(std::move(frame));
}

// --- Frames -------------------------------------------------------------------------------------------

std::string eBitmap::GetFramePath(size_t index) const {
  // A name starting with "/" is used as it is, any other is taken from the bitmap's folder. An
  // index past the last frame throws std::out_of_range.
  const std::string& image = frames_.at(index).image;
  return image.starts_with('/') ? image : folder_ + image;
}

uint32_t eBitmap::GetFormatFlags() const {
  // A cursor's format is fixed: its alpha-channel and mipmap flags are not looked at.
  if (flags_ & Cursor) return 8;
  return ((flags_ & AlphaChannel) ? 2u : 1u) | ((flags_ & Mipmap) ? uint32_t(Render::SURFACE_MIPMAPPED) : 0u);
}

size_t eBitmap::GetFrameAt(float phase) const {
  // Finds the first frame whose running duration reaches the target. With durations 100 and 300,
  // phase 0.5 gives target 200: 100 falls short, 400 reaches it, so frame 1. Phase 0.25 gives 100,
  // and the boundary still belongs to frame 0. A phase past the end, or a bitmap without frames,
  // gives 0.
  const auto target = static_cast<int64_t>(phase * static_cast<float>(totalDuration_));
  int64_t sum = 0;
  for (size_t i = 0; i < frames_.size(); ++i) {
    sum += frames_[i].duration;
    if (sum >= target) return i;
  }
  return 0;
}

// --- Images and textures -----------------------------------------------------------------------------

void eBitmap::OpenImages() {
  // Images left by an earlier call go first, so that images_[i] belongs to frames_[i], as
  // CreateTextures expects.
  ReleaseImages();
  images_.reserve(frames_.size());
  for (size_t i = 0; i < frames_.size(); ++i) images_.push_back(Bitmap::OpenImage(GetFramePath(i), false));
}

void eBitmap::ReleaseImages() { images_.clear(); }

void eBitmap::ReleaseTextures() {
  texture_.Reset();
  frameTextures_.clear();
}

void eBitmap::ReduceQuality(Render::eSurface& surface) const { surface.ReduceMipLevels(Bitmap::GetQualitySkip(name_)); }

// An image with its own texture supplies the surface itself, and kind, the format flags and reduce
// play no part. Any other is decoded into a new surface of its size.
tRef<Render::eSurface> eBitmap::BuildFrameTexture(Bitmap::eImage& image, uint32_t kind, bool exempt, bool reduce) {
  tRef<Render::eSurface> surface;
  if (image.HasOwnTexture()) {
    surface = image.CreateTexture(!exempt, !exempt);
  } else {
    const tPoint2<int> size = image.GetSize();
    surface = tRef<Render::eSurface>(new Render::eSurface(size, kind, GetFormatFlags()), kAdoptRef);
    image.Load(*surface, Rect(0, 0, size.x, size.y));
    // The mip levels are made from the loaded picture, so this follows Load, and the reduction
    // follows this because it works on the finished levels.
    surface->GenerateMipmaps();
    if (reduce) ReduceQuality(*surface);
  }
  // The content flag follows the picture, not the requested format, and is cleared as well as set,
  // whichever branch made the surface.
  const uint32_t flags = surface->GetFlags();
  surface->SetFlags(image.HasAlpha() ? flags | Render::SURFACE_ALPHA_CONTENT : flags & ~Render::SURFACE_ALPHA_CONTENT);
  return surface;
}

void eBitmap::CreateTextures(uint32_t kind, bool releaseImages) {
  // A reference builds nothing itself: the target makes the surfaces, and this bitmap then takes
  // them over together with the frame rectangles.
  if (referenced_) {
    referenced_->CreateTextures(kind, releaseImages);
    CopyFromReferenced();
    return;
  }
  // The low 8 bits of the kind are kept in the flags, so that Reload can build with the same kind.
  flags_ = (flags_ & ~KindMask) | (kind & 0xFFu) << KindShift;
  const bool exempt = kind == KindInterface;
  const bool reduce = !exempt && !(flags_ & NoCompression);

  if (flags_ & TextureAnimation) {
    if (frameTextures_.empty()) {
      OpenImages();
      // Collected locally and moved in at the end: if one frame raises, frameTextures_ stays empty
      // and a later call builds again instead of taking a partial set for complete.
      std::vector<tRef<Render::eSurface>> built;
      for (size_t i = 0; i < images_.size(); ++i) {
        built.push_back(BuildFrameTexture(*images_[i], kind, exempt, reduce));
        const tPoint2<int>& size = built.back()->GetSize();
        frames_[i].rect = Rect(0, 0, size.x, size.y);
      }
      frameTextures_ = std::move(built);
    }
  } else if (!texture_) {
    OpenImages();
    std::vector<Bitmap::ePackEntry> entries;
    for (size_t i = 0; i < images_.size(); ++i) {
      const tPoint2<int> size = images_[i]->GetSize();
      // The entry carries its frame's index, so the results below are matched by that index and
      // not by the entry's place in the list.
      entries.push_back({static_cast<int32_t>(i), images_[i].get(), Rect(0, 0, size.x, size.y)});
    }
    if (entries.empty()) ERROR_RAISE(eFormat("No frames in bitmap : \"%1%\"") << name_);
    tPoint2<int32_t> page;
    if (!Bitmap::eFramePacker::Get().Pack(entries, page)) ERROR_RAISE(eFormat("Bitmap '%s' is too big") << name_);
    // Only a lone image may bring its own texture. Among several frames such an image is decoded
    // onto the shared page like the others.
    if (images_.size() == 1 && images_[0]->HasOwnTexture()) {
      texture_ = BuildFrameTexture(*images_[0], kind, exempt, reduce);
      const tPoint2<int>& size = texture_->GetSize();
      frames_[0].rect = Rect(0, 0, size.x, size.y);
    } else {
      tRef<Render::eSurface> surface(new Render::eSurface(page, kind, GetFormatFlags()), kAdoptRef);
      bool alpha = false;
      for (const Bitmap::ePackEntry& entry : entries) {
        frames_[static_cast<size_t>(entry.frame)].rect = entry.rect;
        Bitmap::eImage& image = *images_[static_cast<size_t>(entry.frame)];
        image.Load(*surface, entry.rect);
        alpha = alpha || image.HasAlpha();
      }
      const uint32_t flags = surface->GetFlags();
      surface->SetFlags(alpha ? flags | Render::SURFACE_ALPHA_CONTENT : flags & ~Render::SURFACE_ALPHA_CONTENT);
      // Done once, after the last frame is on the page, since the smaller levels are derived from
      // the whole picture.
      surface->GenerateMipmaps();
      if (reduce) ReduceQuality(*surface);
      texture_ = surface;
    }
    if (flags_ & NormalMap) {
      // Cleared when first checked, so the message below is not repeated by a later build unless
      // the flag is set again.
      flags_ &= ~NormalMap;
      if (!(texture_->GetFlags() & Render::SURFACE_COMPRESSED)) {
        Core::eLogMessage(Core::eLogMessage::Message) << "Uncompressed normal map " << name_ << "\n";
      }
    }
  }
  if (releaseImages) ReleaseImages();
}

void eBitmap::Reload() {
  if (referenced_) {
    referenced_->Reload();
    CopyFromReferenced();
    return;
  }
  if (!texture_ && frameTextures_.empty()) return;
  // The old surfaces are held here while new ones are built, because others may still point to
  // them.
  tRef<Render::eSurface> keptTexture = std::move(texture_);
  std::vector<tRef<Render::eSurface>> keptFrames = std::move(frameTextures_);
  // Both members must be empty for CreateTextures to build; otherwise it would take the textures
  // as already made.
  texture_.Reset();
  frameTextures_.clear();
  CreateTextures((flags_ & KindMask) >> KindShift, true);
  if (!keptFrames.empty()) {
    if (keptFrames.size() == frameTextures_.size()) {
      // Copies the new content into the old surface, so its holders see the new picture. With a
      // changed frame count there is no pairing, and the old surfaces stay as they were.
      for (size_t i = 0; i < keptFrames.size(); ++i) keptFrames[i]->Assign(*frameTextures_[i]);
    } else {
      ERROR_WARNING_FMT(eFormat("Frame count for '%s' changed. Reload failed.") << name_);
    }
  } else if (keptTexture && texture_) {
    keptTexture->Assign(*texture_);
  }
  // The surfaces handed out stay the bitmap's, now holding the new pictures.
  texture_ = std::move(keptTexture);
  frameTextures_ = std::move(keptFrames);
}

void eBitmap::PlaceOnCommonTexture(tRef<Render::eSurface> page, const std::vector<Rect>& rects) {
  // Frames and rectangles are paired by index up to the shorter list: with three frames and two
  // rectangles, the third frame keeps its own. A null page updates the rectangles alone.
  for (size_t i = 0; i < frames_.size() && i < rects.size(); ++i) frames_[i].rect = rects[i];
  if (!page) return;
  texture_ = std::move(page);
  flags_ |= CommonTexture;
}

// --- References ----------------------------------------------------------------------------------------

void eBitmap::LoadReference(const std::string& name) {
  std::string target = name;
  if (!target.starts_with('/') && !target.starts_with('$')) {
    target = eResourceName::FromFileName(IO::System::CurrentPath()).str() + target;
  }
  // A description that refers to itself, or a ring of them, would load
  // without end; no real chain is this deep.
  if (t_referenceDepth >= kMaxReferenceDepth) {
    ERROR_RAISE(eFormat("Bitmap references are nested more than %1% deep - %2%") << kMaxReferenceDepth << name_);
  }
  // Raised only around the nested load and lowered on both ways out. Without the catch, each
  // failed load would leave the count one higher, and after 16 of them this thread would refuse
  // every reference.
  ++t_referenceDepth;
  tRef<eBitmap> referenced;
  try {
    referenced = Bitmap::LoadBitmap(target);
  } catch (...) {
    --t_referenceDepth;
    throw;
  }
  --t_referenceDepth;
  referenced_ = std::move(referenced);
  flags_ = referenced_->flags_;
  axis_ = referenced_->axis_;
  totalDuration_ = referenced_->totalDuration_;
  CopyFromReferenced();
}

void eBitmap::CopyFromReferenced() {
  // The surfaces are shared with the target, not duplicated. Flags, axis and total duration are
  // not taken again here; LoadReference copies them once.
  ReleaseTextures();
  frames_ = referenced_->frames_;
  texture_ = referenced_->texture_;
  frameTextures_ = referenced_->frameTextures_;
}

void eBitmap::CopyPicture(const eBitmap& other) {
  flags_ = other.flags_;
  axis_ = other.axis_;
  frames_ = other.frames_;
  // The images stay where they are, whatever this bitmap's folder.
  for (size_t i = 0; i < frames_.size(); ++i) frames_[i].image = other.GetFramePath(i);
  // The textures are shared with the other bitmap, while this one keeps its own name and folder.
  totalDuration_ = other.totalDuration_;
  texture_ = other.texture_;
  frameTextures_ = other.frameTextures_;
}

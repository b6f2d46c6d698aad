/*
 * Picks an image class by file extension, attaches a stream to it and supplies the reading, pixel
 * conversion and closing that the classes share. Kinds add themselves to a linked list during
 * static initialisation, and Create or TryCreate walks that list. Open reads the header at once
 * when reading, so the size is known before any pixels are decoded. Reads past the end raise an
 * error, while failed writes only leave flags on the stream, so a writer has to look at the result
 * of Close. WriteRawTGA works on a stream directly, without an image object.
 */
#include "render/image/image.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/service.h"
#include "device/render_services.h"
#include "io/file_stream.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "io/stream.h"
#include "platform/window/device_context.h"
#include "render/surface.h"

namespace Bitmap {

namespace {

struct eImageKindNode {
  const char* extension;
  eImageKind::eCreator creator;
  eImageKindNode* next;
};

// The registered kinds, in registration order; nodes live for the whole run.
eImageKindNode*& ImageKinds() {
  // A local static starts as null before any registration runs, so static initialisers in other
  // files can register in whatever order they come.
  static eImageKindNode* head = nullptr;
  return head;
}

bool SameExtension(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. Only
  // ASCII letters are folded, whatever the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// One channel of a pixel as an 8-bit value.
uint32_t ChannelValue(uint32_t pixel, uint32_t mask, uint8_t shift, uint8_t bits, bool alpha) {
  if (bits == 0) return 0;
  const uint32_t value = (pixel & mask) >> shift;
  // Shifting a single alpha bit up would give 128, half opaque, so a set bit becomes 255.
  if (alpha && bits == 1) return value ? 255u : 0u;
  // Five bits of 31 become 248, not 255, as the low bits stay zero; ten bits of 1023 become 255.
  return (bits >= 8 ? value >> (bits - 8) : value << (8 - bits)) & 0xFFu;
}

}  // namespace

// --- Channel layouts -------------------------------------------------------------------------

void eChannelLayout::SetMasks(const std::array<uint32_t, 4>& channelMasks) {
  masks = channelMasks;
  for (size_t i = 0; i < 4; ++i) {
    // countr_zero gives 32 for an empty mask, and shifting a 32-bit value by that is undefined, so
    // an absent channel gets 0.
    shifts[i] = masks[i] ? static_cast<uint8_t>(std::countr_zero(masks[i])) : 0;
    // The count is the channel's width only when the mask has no gaps, which the shifting in
    // ConvertPixel relies on.
    bits[i] = static_cast<uint8_t>(std::popcount(masks[i]));
  }
}

uint32_t eChannelLayout::GetBitCount() const {
  return static_cast<uint32_t>(std::popcount(masks[0] | masks[1] | masks[2] | masks[3]));
}

// The 5-5-5 pixel 0x7C00 has red 31, which widens to 248 and lands in ARGB as 0x00F80000. A
// channel the source lacks comes out as 0, alpha included.
uint32_t ConvertPixel(uint32_t pixel, const eChannelLayout& source, const eChannelLayout& target) {
  uint32_t result = 0;
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t value = ChannelValue(pixel, source.masks[i], source.shifts[i], source.bits[i], i == 3);
    const uint8_t bits = target.bits[i];
    if (bits == 0) continue;
    const uint32_t scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
    result |= (scaled << target.shifts[i]) & target.masks[i];
  }
  return result;
}

// Only the surface's address is kept, so the surface must outlive the converter.
ePixelConverter::ePixelConverter(const Render::eSurface& source) : layout(source.GetMasks()), surface(&source) {}

uint32_t ePixelConverter::Apply(uint32_t pixel) const {
  // This comes before the remap, so the forced byte is read through the surface's own masks and
  // reaches the target only where those cover it.
  if (flags & ForceAlpha) pixel |= 0xFF000000u;
  if ((flags & Remap) && surface) pixel = ConvertPixel(pixel, eChannelLayout(surface->GetMasks()), layout);
  return pixel;
}

// --- Kinds ---------------------------------------------------------------------------------------

eImageKind::eImageKind(const char* extension, eCreator creator) {
  // tail points at a link rather than a node, so an empty list and the end of a full one are
  // handled alike. The extension is not copied and must live as long as the program.
  eImageKindNode** tail = &ImageKinds();
  while (*tail) tail = &(*tail)->next;
  *tail = new eImageKindNode{extension, creator, nullptr};
}

std::unique_ptr<eImage> eImage::TryCreate(std::string_view extension) {
  for (const eImageKindNode* node = ImageKinds(); node; node = node->next) {
    // The first match wins, so a second kind registered for the same extension is never reached.
    if (SameExtension(node->extension, extension)) return node->creator();
  }
  return nullptr;
}

std::unique_ptr<eImage> eImage::Create(std::string_view extension) {
  std::unique_ptr<eImage> image = TryCreate(extension);
  if (!image) ERROR_RAISE(eFormat("Unknown image type - %1%") << std::string(extension));
  return image;
}

// --- The image ------------------------------------------------------------------------------------

eImage::~eImage() = default;

void eImage::Open(const eResourceName& name, bool forWriting) {
  // Set before the header is read, because the errors raised there name the file.
  name_ = name.str();
  hasAlpha_ = false;
  if (forWriting) {
    // Not strict: a picture that cannot be stored (a full disk, a protected
    // file) is reported by Store and Close, and the program goes on.
    stream_ = IO::Repository::Open(name, IO::eStream::ModeWrite | IO::eStream::ModeCreate);
    return;
  }
  stream_ = IO::Repository::Open(name, IO::eStream::ModeRead | IO::eStream::Strict);
  ReadHeader();
}

void eImage::SetStream(std::unique_ptr<IO::eStream> stream, std::string name) {
  stream_ = std::move(stream);
  name_ = std::move(name);
  hasAlpha_ = false;
}

bool eImage::Close() {
  if (!stream_) return false;
  bool stored = WritesOk();
  if (auto* file = dynamic_cast<IO::eFileStream*>(stream_.get())) {
    // The call stands on the left of && so that the file is closed even when an earlier write
    // failed.
    stored = file->Close() && stored;
  } else {
    stored = stream_->Flush() && stored;
  }
  stream_.reset();
  return stored;
}

tRef<Render::eSurface> eImage::CreateTexture(bool, bool) { return nullptr; }

void eImage::ReadBytes(void* target, int32_t n) {
  const int32_t position = stream_->GetPosition();
  // Written as a subtraction so that a huge n cannot overflow the sum. With length 100 and
  // position 90, n = 10 passes and n = 12 is refused.
  if (n < 0 || position > stream_->GetLength() - n) IMAGE_REFUSE("Image file is truncated");
  // The window would only copy a read this large, a window at a time.
  if (auto* file = dynamic_cast<IO::eFileStream*>(stream_.get()); file && n >= IO::eFileStream::WindowSize) {
    if (!file->ReadAt(position, target, n)) IMAGE_REFUSE("Image file is truncated");
    // ReadAt was given its own offset; this puts the stream behind those bytes for the next read.
    stream_->Seek(position + n);
    return;
  }
  stream_->Read(target, n);
}

eImage::eRowReader::eRowReader(eImage& image, int32_t rowBytes, int32_t rows)
    : image_(image), rowBytes_(rowBytes), rowsLeft_(rows) {
  // About 256 KB a read: few reads, and a chunk that stays in the cache
  // while its rows are copied out.
  constexpr int32_t kChunkBytes = 1 << 18;
  // Rows of 3000 bytes give 87 to a chunk, fewer if the picture has fewer. A row above 256 KB
  // still gets a chunk of one, and the inner max calls prevent a division by zero and an inverted
  // clamp range.
  chunkRows_ = std::clamp(kChunkBytes / std::max(rowBytes, 1), 1, std::max(rows, 1));
  chunk_.reset(new uint8_t[static_cast<size_t>(chunkRows_) * static_cast<size_t>(rowBytes)]);
}

// The stream runs ahead of the rows handed out, so nothing else may read from or seek in it until
// the last row is taken.
const uint8_t* eImage::eRowReader::Next() {
  if (inChunk_ == 0) {
    // The last chunk may be short: 200 rows at 87 a chunk are read as 87, 87 and 26.
    const int32_t rows = std::min(chunkRows_, rowsLeft_);
    // Asking for more rows than the constructor was told of ends here as well.
    if (rows <= 0) image_.IMAGE_REFUSE("Image file is truncated");
    image_.ReadBytes(chunk_.get(), rows * rowBytes_);
    rowsLeft_ -= rows;
    inChunk_ = rows;
    at_ = chunk_.get();
  }
  const uint8_t* row = at_;
  at_ += rowBytes_;
  --inChunk_;
  return row;
}

uint8_t eImage::ReadByte() {
  uint8_t value = 0;
  ReadBytes(&value, 1);
  return value;
}

uint16_t eImage::ReadWord() {
  uint8_t bytes[2];
  ReadBytes(bytes, 2);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t eImage::ReadLong() {
  uint8_t bytes[4];
  ReadBytes(bytes, 4);
  // The top byte is made unsigned before its shift, which would otherwise reach the sign bit of an
  // int.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

std::string eImage::ReadWhole() {
  stream_->Seek(0);
  std::string bytes(static_cast<size_t>(stream_->GetLength()), '\0');
  ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

void eImage::Refuse(const char* file, int line, const std::string& message) const {
  Error::Raise(file, line, eFormat("%1% - %2%") << message << name_);
}

bool eImage::WritesOk() const {
  return stream_ && !stream_->HasFlags(IO::eStream::WriteFailed | IO::eStream::OpenFailed);
}

Rect eImage::ClipToPicture(const Platform::Window::eDC& dc, const Rect& rect) {
  const Platform::Window::eBitmap& picture = dc.Bitmap();
  // A rectangle off the picture comes out inverted, not empty: 700 to 900 on a picture 640 wide
  // gives 700 to 640, so callers must test for a width or height below 1.
  return Rect(std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, picture.Width()),
              std::min(rect.bottom, picture.Height()));
}

// --- Opening and writing -------------------------------------------------------------------------

std::unique_ptr<eImage> OpenImage(const eResourceName& name, bool forWriting) {
  std::unique_ptr<eImage> image = eImage::Create(name.GetPart(eResourceName::PartExtension));
  image->Open(name, forWriting);
  return image;
}

std::unique_ptr<eImage> CreateImageFile(const std::string& path) {
  // The kind is looked up before the stream is made, so an unknown extension raises without
  // touching the disk.
  std::unique_ptr<eImage> image = eImage::Create(eResourceName::GetPartOf(path, eResourceName::PartExtension));
  image->SetStream(
      std::make_unique<IO::eFileStream>(path, IO::eStream::ModeWrite | IO::eStream::ModeCreate | IO::eStream::Strict),
      path);
  return image;
}

bool WriteRawTGA(const eResourceName& name, int32_t width, int32_t height, int32_t bytesPerPixel, const void* pixels) {
  // The header holds each side in 16 bits, low byte first: 640 is stored as 0x80, 0x02.
  if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF ||
      (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4)) {
    ERROR_WARNING_FMT(eFormat("Raw TGA not written, %1% x %2% at %3% bytes per pixel - %4%")
                      << width << height << bytesPerPixel << name.str());
    return false;
  }
  std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeWrite | IO::eStream::ModeCreate);
  const auto refuse = [&] {
    ERROR_WARNING_FMT(eFormat("Raw TGA not written - %1%") << name.str());
    return false;
  };
  if (!stream || stream->HasFlags(IO::eStream::OpenFailed)) return refuse();
  uint8_t header[18] = {};
  // TGA type 2 is uncompressed true colour and type 3 uncompressed greyscale. Pixels go out
  // unchanged, so colour ones must already be in TGA's blue, green, red order.
  header[2] = bytesPerPixel > 1 ? 2 : 3;
  header[12] = static_cast<uint8_t>(width);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = static_cast<uint8_t>(bytesPerPixel * 8);
  header[17] = 0x20;  // the first row is the top one
  stream->Write(header, sizeof header);
  const auto* bytes = static_cast<const uint8_t*>(pixels);
  // The largest permitted picture exceeds 17 billion bytes, hence the 64-bit total and the writes
  // of at most 1 MB.
  const int64_t total = int64_t{width} * height * bytesPerPixel;
  for (int64_t done = 0; done < total;) {
    const auto chunk = static_cast<int32_t>(std::min<int64_t>(total - done, 1 << 20));
    stream->Write(bytes + done, chunk);
    done += chunk;
  }
  bool stored = !stream->HasFlags(IO::eStream::WriteFailed);
  if (auto* file = dynamic_cast<IO::eFileStream*>(stream.get())) {
    stored = file->Close() && stored;
  } else {
    stored = stream->Flush() && stored;
  }
  // refuse runs, and warns, only when stored is false.
  return stored || refuse();
}

bool StoreScreenshot(const std::string& path, const Platform::Window::eDC& dc, int32_t width, int32_t height) {
  std::unique_ptr<eImage> image = eImage::TryCreate(eResourceName::GetPartOf(path, eResourceName::PartExtension));
  if (!image) {
    ERROR_WARNING_FMT(eFormat("Screenshot not written, unknown image type - %1%") << path);
    return false;
  }
  // Not strict: a disk that fails the screenshot must not end the program.
  bool stored = false;
  std::string reason;
  try {
    // What goes wrong with one screenshot is said and the program goes on.
    const Error::eQuietScope quiet;
    auto stream = std::make_unique<IO::eFileStream>(path, IO::eStream::ModeWrite | IO::eStream::ModeCreate);
    // Asked now, because the stream is moved into the image on the next line.
    const bool opened = stream->IsOpen();
    image->SetStream(std::move(stream), path);
    stored = opened && image->StoreFromDC(dc, Rect(0, 0, width, height));
    // Close runs even after a failed store, so the stream is released either way.
    stored = image->Close() && stored;
  } catch (const Error::eCustom& error) {
    reason = error.message;
    Error::Clear();
  }
  if (!stored) {
    ERROR_WARNING_FMT(eFormat("Screenshot not written - %1%%2%") << path << (reason.empty() ? "" : ": " + reason));
  }
  return stored;
}

namespace {

// Fills the render service's slot during static initialisation, so callers can reach
// StoreScreenshot through the service.
const Core::tBinding g_storeScreenshot(Device::Services::Render().storeScreenshot,
                                       [](const std::string& path, Platform::Window::eDC& dc, int32_t width,
                                          int32_t height) { return StoreScreenshot(path, dc, width, height); });

}  // namespace

}  // namespace Bitmap

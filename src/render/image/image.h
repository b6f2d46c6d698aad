// Image files: every picture the engine reads from its resource tree or
// writes to disk passes through one small family of image objects. An
// image kind is chosen by the file's extension (".bmp", ".dds", ".jpg",
// ".tga"; each registers itself in its own file), opened on a stream, reads
// its header at once, reports its size and then decodes its pixels into a
// rectangle of a locked 32-bit surface. A DDS file can also build its whole
// texture itself, mip chain and all. In the other direction surfaces and
// drawing contexts (screenshots) are saved as BMP, TGA or JPG files.
//
// The BMP, TGA and DDS readers are our own; JPG decoding and encoding and
// the DDS kinds the engine does not decode itself (cube maps, volumes,
// unknown pixel formats) go to the D3DX layer. Every reader is strict: a
// malformed or truncated file is a fatal error that names the file, never a
// read past its end. Writers report a failed write by their result, and a
// file that failed is never put in place of the old one (IO::eFileStream).
//
// Images are decoded on the thread that loads textures; the TGA colour map
// is shared by every TGA reader, so TGA files are decoded one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/rect.h"
#include "io/stream.h"
#include "platform/counted_ref.h"

class eResourceName;

namespace Platform::Window {
class eDC;
}

namespace Render {
class eSurface;
}

namespace Bitmap {

// Four channel masks (red, green, blue, alpha) with the shift of each
// mask's lowest set bit and its number of set bits.
struct eChannelLayout {
  std::array<uint32_t, 4> masks{0x000000FF, 0x0000FF00, 0x00FF0000, 0};
  std::array<uint8_t, 4> shifts{0, 8, 16, 0};
  std::array<uint8_t, 4> bits{8, 8, 8, 0};

  eChannelLayout() = default;
  explicit eChannelLayout(const std::array<uint32_t, 4>& channelMasks) { SetMasks(channelMasks); }
  void SetMasks(const std::array<uint32_t, 4>& channelMasks);
  // The number of set bits in the union of the masks.
  uint32_t GetBitCount() const;
};

// Moves each channel of a pixel from one layout to another through an
// 8-bit value; a channel wider than 8 bits keeps its top 8, an alpha channel
// of one source bit becomes 0 or 255.
uint32_t ConvertPixel(uint32_t pixel, const eChannelLayout& source, const eChannelLayout& target);

// The pixel layout a writer stores, and how each pixel of the source
// surface gets there.
class ePixelConverter {
 public:
  static constexpr uint8_t ConvertEach = 0x1;  // else the surface's raw value is written
  static constexpr uint8_t ForceAlpha = 0x2;   // the top byte becomes 0xFF
  static constexpr uint8_t Remap = 0x4;        // from the surface's layout to the converter's

  // Masks 0x000000FF, 0x0000FF00, 0x00FF0000, 0; no surface.
  ePixelConverter() = default;
  // The surface's own masks.
  explicit ePixelConverter(const Render::eSurface& surface);

  // The value of a raw pixel of the surface, as the flags say.
  uint32_t Apply(uint32_t pixel) const;

  eChannelLayout layout;
  const Render::eSurface* surface = nullptr;
  uint8_t flags = 0;
};

class eImage {
 public:
  eImage() = default;
  virtual ~eImage();
  eImage(const eImage&) = delete;
  eImage& operator=(const eImage&) = delete;

  // A new image of the kind registered for the extension (dot included,
  // any case): the fatal error "Unknown image type - %1%" for none.
  static std::unique_ptr<eImage> Create(std::string_view extension);
  // The same without raising: null for an extension nobody registered.
  static std::unique_ptr<eImage> TryCreate(std::string_view extension);

  // Stores the name and clears has-alpha; opens the name through the
  // repository: for reading (strict) and then reads the header, or for
  // writing a new file, reading nothing.
  void Open(const eResourceName& name, bool forWriting);
  // Takes over a stream opened by the caller, for writing.
  void SetStream(std::unique_ptr<IO::eStream> stream, std::string name);
  // Flushes and closes the stream: true when everything written is stored.
  [[nodiscard]] bool Close();

  // Width and height of the picture.
  virtual tPoint2<int> GetSize() const = 0;
  // Decodes the picture into the rectangle of a 32-bit surface (right and
  // bottom exclusive), which must hold it.
  virtual void Load(Render::eSurface& surface, const Rect& rect) = 0;
  // Writes the rectangle of the context's picture; false when the kind
  // cannot write it or a write failed.
  [[nodiscard]] virtual bool StoreFromDC(const Platform::Window::eDC& dc, const Rect& rect) = 0;
  // Writes the rectangle of the surface in the converter's layout; false
  // when a write failed.
  [[nodiscard]] virtual bool Store(Render::eSurface& surface, const Rect& rect, const ePixelConverter& converter) = 0;
  // Whether the kind builds its whole texture itself (CreateTexture).
  virtual bool HasOwnTexture() const { return false; }
  // The texture with its mip chain, built by the kind itself; null for
  // kinds that do not.
  virtual tRef<Render::eSurface> CreateTexture(bool warnNoMips, bool applyQuality);

  // Whether a decoded pixel had a non-zero alpha byte.
  bool HasAlpha() const { return hasAlpha_; }
  const std::string& GetName() const { return name_; }

 protected:
  // Reads and checks the header; the stream stands at the file's start.
  virtual void ReadHeader() = 0;

  // Reads n bytes, or raises "Image file is truncated - <name>". Reads of a
  // window or more from a disk file go straight past the stream's window.
  void ReadBytes(void* target, int32_t n);
  uint8_t ReadByte();
  uint16_t ReadWord();
  uint32_t ReadLong();
  // The whole file, from its start.
  std::string ReadWhole();
  // Raises the message followed by " - <name>".
  [[noreturn]] void Refuse(const char* file, int line, const std::string& message) const;
  // Whether the stream's writes all went through so far.
  [[nodiscard]] bool WritesOk() const;
  // The part of the rectangle that lies on the drawing context's picture.
  static Rect ClipToPicture(const Platform::Window::eDC& dc, const Rect& rect);

  // The stored rows of a picture, handed out in file order from chunks of
  // many rows read at once (a few large reads, not one per row or window);
  // a file that ends early raises "Image file is truncated - <name>".
  class eRowReader {
   public:
    eRowReader(eImage& image, int32_t rowBytes, int32_t rows);
    // The next stored row, valid until the next call.
    const uint8_t* Next();

   private:
    eImage& image_;
    int32_t rowBytes_;
    int32_t rowsLeft_;
    int32_t chunkRows_;
    int32_t inChunk_ = 0;
    const uint8_t* at_ = nullptr;
    std::unique_ptr<uint8_t[]> chunk_;  // not zero-filled: every byte handed out is read first
  };

  std::unique_ptr<IO::eStream> stream_;
  std::string name_;
  bool hasAlpha_ = false;
};

#define IMAGE_REFUSE(message) Refuse(__FILE__, __LINE__, (message))

// Registers an image kind from a static initialiser, one line beside it:
//
//   const Bitmap::eImageKind g_bmp(".bmp", [] { return std::unique_ptr<eImage>(new eImageBMP()); });
struct eImageKind {
  using eCreator = std::unique_ptr<eImage> (*)();
  eImageKind(const char* extension, eCreator creator);
};

// Create with the name's extension, then Open.
std::unique_ptr<eImage> OpenImage(const eResourceName& name, bool forWriting);
// An image of the path's kind writing a new disk file at the path (the
// file replaces an old one only once it is complete and closed).
std::unique_ptr<eImage> CreateImageFile(const std::string& path);
// Writes raw 8-, 24- or 32-bit pixel rows, top row first, as a TGA file
// (debug dumps); false when the write failed.
[[nodiscard]] bool WriteRawTGA(const eResourceName& name, int32_t width, int32_t height, int32_t bytesPerPixel,
                               const void* pixels);
// Writes the rectangle (0, 0, width, height) of a drawing context as an
// image file at a disk path of a known kind (the screen's screenshots);
// false, with a warning naming the file, when nothing was written.
[[nodiscard]] bool StoreScreenshot(const std::string& path, const Platform::Window::eDC& dc, int32_t width,
                                   int32_t height);

}  // namespace Bitmap

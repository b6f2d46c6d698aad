#include "platform/d3dx/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/d3dx/image_file.h"

namespace D3DX {
namespace {

// More scans than any sane progressive file has: a file with thousands of
// tiny scans costs a decoder seconds for nothing.
constexpr int MAX_SCANS = 500;
constexpr long MAX_DECODER_MEMORY = 256L << 20;
// Rows asked of the decoder at once; more than its largest row group (16).
constexpr JDIMENSION MAX_ROWS_PER_READ = 16;

// libjpeg reports errors through a callback that must not return: it jumps
// back to the set-up point of the call. The functions that set that point
// keep no object with a destructor alive across it.
struct eJpegError {
  jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnError(j_common_ptr info) {
  auto* error = reinterpret_cast<eJpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings (negative levels) mean corrupt data: refused like errors.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) OnError(info);
}

void OnProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MAX_SCANS) {
    auto* error = reinterpret_cast<eJpegError*>(info->err);
    std::snprintf(error->message, sizeof error->message, "more than %d scans", MAX_SCANS);
    std::longjmp(error->jump, 1);
  }
}

void Prepare(eJpegError& error, jpeg_error_mgr*& manager) {
  manager = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnError;
  error.manager.emit_message = OnMessage;
  error.message[0] = 0;
}

enum class eStage { Header, Pixels };

// The name of a colour space the decoder cannot turn into X8R8G8B8, or null.
const char* RefusedColourSpace(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      return nullptr;
    case JCS_CMYK:
      return "CMYK";
    case JCS_YCCK:
      return "YCCK";
    default:
      return "unknown";
  }
}

// One pass over the data: the header, and with `out` the pixels into it
// (width x height x 4 bytes, the size the header gave in the first pass).
bool Decompress(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height, uint8_t* out, char* message) {
  jpeg_decompress_struct info;
  eJpegError error;
  jpeg_progress_mgr progress;
  Prepare(error, info.err);
  progress.progress_monitor = OnProgress;
  if (setjmp(error.jump)) {
    std::memcpy(message, error.message, sizeof error.message);
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // Only grey, YCbCr and RGB become X8R8G8B8: others (print colours) are
  // refused from the header, before anyone takes the picture for good.
  if (const char* refused = RefusedColourSpace(info.jpeg_color_space)) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s colours are not supported", refused);
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (!out) {
    *width = info.image_width;
    *height = info.image_height;
    jpeg_destroy_decompress(&info);
    return true;
  }
  if (info.image_width != *width || info.image_height != *height) {
    std::snprintf(message, JMSG_LENGTH_MAX, "the size changed between two readings");
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_EXT_BGRX;  // X8R8G8B8 words in memory
  jpeg_start_decompress(&info);
  // Up to a whole row group per call: the decoder then writes its upsampled
  // rows straight into place instead of through its one-row spare buffer.
  const size_t pitch = static_cast<size_t>(info.output_width) * 4;
  JSAMPROW rows[MAX_ROWS_PER_READ];
  while (info.output_scanline < info.output_height) {
    const JDIMENSION count = std::min<JDIMENSION>(info.output_height - info.output_scanline, MAX_ROWS_PER_READ);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = out + (info.output_scanline + i) * pitch;
    jpeg_read_scanlines(&info, rows, count);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

bool Compress(const uint8_t* pixels, uint32_t width, uint32_t height, int quality, unsigned char** buffer,
              unsigned long* size, char* message) {
  jpeg_compress_struct info;
  eJpegError error;
  Prepare(error, info.err);
  if (setjmp(error.jump)) {
    std::memcpy(message, error.message, sizeof error.message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pixels) + static_cast<size_t>(info.next_scanline) * width * 4;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height, std::unique_ptr<uint8_t[]>* pixels,
                std::string& error) {
  char message[JMSG_LENGTH_MAX] = {};
  if (!Decompress(data, size, &width, &height, nullptr, message)) {
    error = std::string("JPEG: ") + message;
    return false;
  }
  // The sides are bounded as the DDS reader bounds them: a few bytes may claim
  // a strip 65,000 pixels wide, whose pixels would cost far more than the file.
  if (width == 0 || height == 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE ||
      uint64_t(width) * height > MAX_JPEG_PIXELS) {
    error = "JPEG: invalid size " + std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  if (!pixels) return true;
  pixels->reset(new uint8_t[static_cast<size_t>(width) * height * 4]);
  if (!Decompress(data, size, &width, &height, pixels->get(), message)) {
    pixels->reset();
    error = std::string("JPEG: ") + message;
    return false;
  }
  return true;
}

bool EncodeJpeg(const eColorImage& image, int quality, std::vector<uint8_t>& bytes, std::string& error) {
  if (image.width == 0 || image.height == 0 || image.width > 65500 || image.height > 65500) {
    error = "JPEG: cannot encode an image of " + std::to_string(image.width) + " x " + std::to_string(image.height);
    return false;
  }
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool encoded = Compress(reinterpret_cast<const uint8_t*>(image.pixels.data()), image.width, image.height,
                                quality, &buffer, &size, message);
  if (encoded) bytes.assign(buffer, buffer + size);
  std::free(buffer);
  if (!encoded) error = std::string("JPEG: ") + message;
  return encoded;
}

}  // namespace D3DX

// Bitmap loading: everything that wants a picture by name asks
// Bitmap::LoadBitmap. A bitmap name is a resource name without an image
// extension; "#name" is an alias of the texture manager's table, "$/name"
// lies in the folder on top of the bitmap search path. The service finds
// the description (".ebm", ".tex") or the image file (".dds", ".tga",
// ".bmp", ".jpg") the name stands for, preferring within each list the
// later extension (".tex" to ".ebm", ".jpg" to ".bmp" to ".tga" to ".dds",
// descriptions to images). A bare image gets a description generated on
// the fly whose frames are the image and, below "/interface/" and "/map/",
// its numbered siblings ("name01", "name_01", ...). A name that leads
// nowhere, or to an old mod's picture, gets a copy of the checker
// ("/texture/common/checker.dds", or its description), so a material or
// sprite never stays without a picture.
//
// The search path and the look-up's result belong to the loading thread.
#pragma once

#include <optional>
#include <string>

#include "io/file_storage.h"
#include "platform/counted_ref.h"

class eBitmap;

namespace Bitmap {

// The repository entry of a generated description: a disk file's entry
// that is dropped once its bitmap is no longer used.
class eFileStorageAbstract : public IO::eFileStorage {
 public:
  using IO::eFileStorage::eFileStorage;
  [[nodiscard]] bool IsDisposable() const override { return true; }
};

// The bitmap of the name, with one reference for the caller; never null.
// Without the checker to stand in for a missing picture, the fatal error
// names the picture and who asked for it (eRequester).
tRef<eBitmap> LoadBitmap(const std::string& name);

// While one lives on this thread, LoadBitmap answers a plain name (neither
// an alias "#" nor "$/") that it found before with the same bitmap, without
// searching the repository again; a missing picture still gets a stand-in
// of its own each time. For building many widgets that show the same few
// pictures, during which the repository does not change. The batch holds
// its bitmaps until it ends, and batches nest (the outermost keeps them).
class eLookupBatch {
 public:
  eLookupBatch();
  ~eLookupBatch();
  eLookupBatch(const eLookupBatch&) = delete;
  eLookupBatch& operator=(const eLookupBatch&) = delete;
};

// Names who asks for pictures on this thread while it lives (a material
// being loaded), for the error of a missing picture nothing can stand in
// for. Scopes nest; the newest names the asker.
class eRequester {
 public:
  explicit eRequester(std::string name);
  ~eRequester();
  eRequester(const eRequester&) = delete;
  eRequester& operator=(const eRequester&) = delete;

  // The newest requester of the thread, or null.
  static const eRequester* Current();
  const std::string& GetName() const { return name_; }

 private:
  std::string name_;
  eRequester* outer_;
};

// The bitmap search path: readers of texture names push their folder
// before and pop it after.
void PushSearchPath(const std::string& folder);
void PopSearchPath();

// Resolves an alias ("#") and the search-path prefix ("$") in place.
void NormalizeName(std::string& name);
// The description name, or the name followed by its image's extension
// (isImage set), that a bitmap name stands for; none when neither exists.
std::optional<std::string> FindBitmapFile(const std::string& name, bool& isImage);
// Whether a repository file belongs to a bitmap's base name: the same base
// name, or below "/interface/" and "/map/" the base name followed by two
// digits or by "_" and two digits.
bool MatchFrameName(const std::string& baseName, const std::string& fileName);
// A generated description for an image and its numbered siblings,
// registered in the repository; the fatal error 'Can't create bitmap by
// image "%1%"' when no frame is found.
tRef<eBitmap> CreateBitmapFromImage(const std::string& imageName);

}  // namespace Bitmap

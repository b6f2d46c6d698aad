// A repository entry: where the data of one repository name lives (a disk
// file, a pack member, or a kind another subsystem registers) and the shared
// resource made from it once somebody asked for it.
//
// The repository owns every storage; it creates them, replaces them when a
// later mount registers the same name, and destroys them. A storage that
// holds a resource holds one reference to it and keeps its in-repository mark
// set, so that nothing but the repository destroys it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/referenced.h"
#include "platform/counted_ref.h"

class eResource;

namespace IO {

class eStream;

// File names and repository keys: byte strings with '/' separators.
using eFileName = std::string;

class eStorage {
 public:
  eStorage();
  // Lets go of the cached resource: clears its in-repository mark and drops
  // the repository's reference.
  virtual ~eStorage();
  eStorage(const eStorage&) = delete;
  eStorage& operator=(const eStorage&) = delete;

  // A new stream on the entry's data in the given mode (eStream's mode bits);
  // null when the kind has no data to open.
  virtual std::unique_ptr<eStream> Open(uint16_t mode);
  // A new empty storage of the same kind, filled afterwards by CopyFrom.
  virtual std::unique_ptr<eStorage> Clone() const;
  // The disk path that a write of this entry, known by `name`, goes to.
  virtual std::string GetFileName(const std::string& name) const;
  virtual void CopyFrom(const eStorage& other);
  // True when the entry may be dropped once its resource is no longer used.
  [[nodiscard]] virtual bool IsDisposable() const;
  // Text for diagnostics.
  virtual std::string Describe() const;

  // The file size, the member's uncompressed size, or 0 for a file created
  // by a write.
  uint32_t GetSize() const { return size_; }
  void SetSize(uint32_t size) { size_ = size; }

  // The resource made from this entry, null until first use.
  eResource* GetResource() const { return resource_.Get(); }
  // Keeps the resource (its handle's reference becomes the repository's) and
  // marks it in-repository.
  void CacheResource(tRef<eResource> resource);
  // Clears the mark and drops the repository's reference.
  void ReleaseResource();

 private:
  tRef<eResource> resource_;
  uint32_t size_ = 0;
};

}  // namespace IO

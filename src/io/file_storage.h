// A repository entry that is a disk file. Opening it for writing first
// creates the folders of its path, so a name can be written before anything
// of its folder exists.
#pragma once

#include <cstddef>
#include <string>

#include "io/storage.h"

namespace IO {

class eFileStorage : public eStorage {
 public:
  eFileStorage() = default;
  eFileStorage(const std::string& path, uint32_t size);

  std::unique_ptr<eStream> Open(uint16_t mode) override;
  std::unique_ptr<eStorage> Clone() const override;
  std::string GetFileName(const std::string& name) const override;
  void CopyFrom(const eStorage& other) override;
  [[nodiscard]] bool IsDisposable() const override;
  std::string Describe() const override;

  const std::string& GetPath() const { return path_; }

  // Entries come from pages of records (record_pool.h).
  static void* operator new(size_t size);
  static void operator delete(void* record, size_t size);
  // How many pages the records have taken so far.
  static size_t PoolPages();

 private:
  std::string path_;
};

}  // namespace IO

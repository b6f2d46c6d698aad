/*
 * Supplies the defaults for an entry with no data to open and keeps the cached resource's mark in
 * step with the held reference; replacement and destruction both go through ReleaseResource.
 */
#include "io/storage.h"

#include <utility>

#include "io/resource.h"
#include "io/stream.h"

namespace IO {

eStorage::eStorage() = default;

eStorage::~eStorage() { ReleaseResource(); }

std::unique_ptr<eStream> eStorage::Open(uint16_t) { return nullptr; }

std::unique_ptr<eStorage> eStorage::Clone() const { return std::make_unique<eStorage>(); }

std::string eStorage::GetFileName(const std::string& name) const { return name; }

// Only the size is copied; a cached resource stays with its own entry.
void eStorage::CopyFrom(const eStorage& other) { size_ = other.size_; }

bool eStorage::IsDisposable() const { return true; }

std::string eStorage::Describe() const { return std::string(); }

void eStorage::CacheResource(tRef<eResource> resource) {
  // Caching the held resource again must not clear its mark midway.
  if (resource == resource_) return;
  ReleaseResource();
  resource_ = std::move(resource);
  if (resource_) resource_->SetInRepository(true);
}

void eStorage::ReleaseResource() {
  // The mark comes off before the reference goes, which may destroy it.
  tRef<eResource> resource = std::move(resource_);
  if (resource) resource->SetInRepository(false);
}

}  // namespace IO

// Vectors of named items: items are found by name (byte for byte), a name is
// never taken twice, and names of which another item's name is a
// slash-separated prefix ("a" and "a/b") are refused, because item names can
// double as file paths (vector_files.h). The capabilities: items expanded,
// named, added, renamed and deleted after confirmation.
//
// The item type T gives its name and takes a new one:
//
//   class eBreed : public DDA::eServer {
//    public:
//     const std::string& GetName() const { return name_; }
//     void SetName(const char* name) { name_ = name; Platform::ToLowerInPlace(name_); }
//     ...
//   };
//
// Whether a name is stored as given or in lower case (as an interned tag) is
// the item's choice; look-ups compare the stored names byte for byte either
// way.
#pragma once

#include <string_view>

#include "dda/templated_vector.h"

namespace DDA {

template <class T, class Allocator = std::allocator<T*>>
class eNamedVector : public eVector<T, Allocator> {
 public:
  eNamedVector() {
    this->SetCapabilities(eGenericVector::CapExpanded | eGenericVector::CapNamed | eGenericVector::CapAdd |
                          eGenericVector::CapRename | eGenericVector::CapDelete | eGenericVector::CapConfirmDelete);
  }

  void GetItemName(eValueBuffer& name, eServer* item) override {
    const std::string_view text(static_cast<T*>(item)->GetName());
    name.Reserve(text.size() + 1);
    char* data = name.Data();
    text.copy(data, text.size());
    data[text.size()] = '\0';
  }

  bool SetItemName(eServer* item, const char* name) override {
    static_cast<T*>(item)->SetName(name);
    return true;
  }

  // The item of that name, typed; null when none.
  T* Find(const char* name) {
    const int index = this->FindByName(name);
    return index < 0 ? nullptr : this->Item(static_cast<size_t>(index));
  }
};

}  // namespace DDA

// Repository vectors: named vectors mirrored by a folder of item files in
// the resource tree (vector_files.h), such as the breeds in "/set/breed/".
// The list reads the folder again whenever the data it depends on change
// (Reset: the breeds after the abilities they name were reloaded) and the
// editor saves it back, every item or only the changed ones (Save).
//
//   class eBreeds : public DDA::eRepositoryVector<eBreed> {
//    public:
//     eBreeds() : eRepositoryVector("/set/breed/", "breed") {}
//   };
//
//   breeds.Reset();      // empty, then one item per file of the folder
//   breeds.Save(true);   // the changed items' files; removed items' files deleted
//
// The vector keeps the items' modified marks itself, so that an item changed
// through the property editor (a property set, an add, a rename, a copy) is
// among the changed items that Save(true) writes. A list whose items carry
// their own marks overrides SetItemModified and IsItemModified.
#pragma once

#include <unordered_set>

#include "dda/named_vector.h"
#include "dda/server.h"
#include "dda/vector_files.h"

namespace DDA {

template <class T>
class eRepositoryVector : public eNamedVector<T>, public eVectorFolderSerializer {
 public:
  // The folder of the item files ("/set/breed/") and the identifier that
  // opens each of them (empty: any).
  eRepositoryVector(const char* folder, const char* signature) {
    Attach(this);
    SetFolder(folder);
    SetSignature(signature);
  }
  ~eRepositoryVector() override { this->Clear(); }

  // Empties the vector (every item destroyed) and reads every item file of
  // the folder again, in ascending name order.
  void Reset() { Load(); }

  void SetItemModified(eServer* item, bool modified) override {
    if (modified) {
      modified_.insert(item);
    } else {
      modified_.erase(item);
    }
  }
  bool IsItemModified(eServer* item) override { return modified_.count(item) != 0; }
  void DeleteItem(eServer* item) override {
    modified_.erase(item);
    eNamedVector<T>::DeleteItem(item);
  }

 private:
  std::unordered_set<const eServer*> modified_;
};

}  // namespace DDA

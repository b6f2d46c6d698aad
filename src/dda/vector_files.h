// Vectors kept one file per item in a folder of the resource tree: breeds in
// "/set/breed/" (signature "breed"), environment presets in
// "/set/environment/" (signature "environment"). A list class derives from
// eVectorFolderSerializer beside its vector, attaches the vector and sets the
// folder and signature before the first load:
//
//   class eBreeds : public DDA::eNamedVector<eBreed>, public DDA::eVectorFolderSerializer {
//    public:
//     eBreeds() { Attach(this); SetFolder("/set/breed/"); SetSignature("breed"); }
//   };
//
// An item file is named folder + item name + ".set", the name in lower case:
// the item german/rifle lives in "/set/breed/german/rifle.set". It holds one
// block: the signature ("vector_item" when there is none) followed by the
// item's written properties:
//
//   {breed
//       {speed 3}
//   }
//
// The serializer remembers the item names at the last load, attach or save;
// a save deletes exactly the files of remembered names that have left the
// vector. Because a name decides where a file is written and which file is
// deleted, the names are checked before they touch the disk
// (item_file_name.h): a name that would leave the folder is refused with a
// warning and never written or deleted.
#pragma once

#include <string>
#include <vector>

#include "dda/value_buffer.h"
#include "io/resource_name.h"

namespace DDA {

class eGenericVector;

class eVectorFolderSerializer {
 public:
  // No folder, extension ".set", no signature, no vector, no known names.
  eVectorFolderSerializer();
  virtual ~eVectorFolderSerializer() = default;

  // Sets the vector and remembers the names of its items. From now on the
  // vector accepts only names that are safe file paths from the editor.
  void Attach(eGenericVector* vector);
  // The folder of the item files ("/set/breed/"); a missing trailing '/' is
  // added.
  void SetFolder(const char* folder);
  // The identifier that opens every item file; empty accepts any.
  void SetSignature(const char* signature);

  // Replaces the vector's items with one item per file of the folder
  // (sub-folders included, in ascending name order).
  void Load();
  // Replaces the item of that name (moved to the end) by the current content
  // of its file. False, with a warning and the item left as it was, when the
  // name is refused or the file does not exist.
  bool Reload(const char* name);
  // Reads one item file and appends its item. "Wrong file signature" when
  // the file opens with another identifier than the signature. A file whose
  // name is refused as an item name is skipped with a warning.
  void LoadFile(const eResourceName& fileName);
  // Deletes the files of items that left the vector, writes the items (only
  // the modified ones with `onlyModified`), removes emptied sub-folders and
  // clears the modified marks. Items whose names are refused are not written
  // and stay marked modified; the answer is then false.
  bool Save(bool onlyModified);

  const std::string& GetFolder() const { return folder_; }
  const std::string& GetExtension() const { return extension_; }
  const std::string& GetSignature() const { return signature_; }
  eGenericVector* GetVector() const { return vector_; }
  const std::vector<eValueBuffer>& GetKnownNames() const { return knownNames_; }

 private:
  // The item file of a name: folder + name + extension.
  eResourceName FileOf(const std::string& name) const;
  void RememberNames();

  std::string folder_;
  std::string extension_;
  std::string signature_;
  eGenericVector* vector_ = nullptr;
  std::vector<eValueBuffer> knownNames_;
};

}  // namespace DDA

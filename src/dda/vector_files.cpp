/*
 * Stores the items of a vector as separate files in one folder, with the item's name as the path
 * inside it. Load and Reload both go through LoadFile, which checks the name, creates the item and
 * unpacks the file's block into it. Save deletes the files of items that have gone, then writes
 * the present ones. It finds the gone ones by comparing the vector with knownNames_, the names
 * noted at the last Attach, Load or Save. Attach must come before Load, Reload or Save, since
 * these use vector_ unchecked.
 */
#include "dda/vector_files.h"

#include <string_view>

#include "core/error.h"
#include "core/format.h"
#include "dda/generic_vector.h"
#include "dda/item_file_name.h"
#include "dda/server.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "platform/char_table.h"

namespace DDA {

namespace {

constexpr const char* kDefaultSignature = "vector_item";

}  // namespace

eVectorFolderSerializer::eVectorFolderSerializer() : extension_(".set") {}

void eVectorFolderSerializer::Attach(eGenericVector* vector) {
  vector_ = vector;
  if (vector_) vector_->SetNamesAreFilePaths(true);
  RememberNames();
}

void eVectorFolderSerializer::SetFolder(const char* folder) {
  folder_ = eResourceName(folder).str();
  // FileOf joins the parts without a separator, and LoadFile strips this exact prefix, so a folder
  // that isn't empty must end in a slash.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

// Kept in lower case: files are checked against the signature read in lower
// case.
void eVectorFolderSerializer::SetSignature(const char* signature) {
  signature_ = Platform::ToLowerCopy(signature ? signature : "");
}

eResourceName eVectorFolderSerializer::FileOf(const std::string& name) const {
  return eResourceName(folder_ + name + extension_);
}

void eVectorFolderSerializer::RememberNames() {
  knownNames_.clear();
  if (!vector_) return;
  for (size_t i = 0; i < vector_->ItemCount(); ++i) {
    // The names are copied, so they remain available after their items have left the vector.
    knownNames_.emplace_back(vector_->ItemName(vector_->ItemAt(i)).c_str());
  }
}

void eVectorFolderSerializer::Load() {
  vector_->Clear();
  for (IO::Repository::eIterator it(eResourceName(folder_), extension_); it.IsValid(); it.Next()) {
    LoadFile(it.GetName());
  }
  RememberNames();
}

bool eVectorFolderSerializer::Reload(const char* name) {
  const std::string problem = ItemFileNameProblem(name);
  if (!problem.empty()) {
    WarnRefusedItemName(name, problem);
    return false;
  }
  const eResourceName file = FileOf(name);
  // Checked before the old item is removed, so a missing file leaves the vector as it was.
  if (!IO::Repository::Exists(file)) {
    ERROR_WARNING_FMT(eFormat("Can't reload item \"%1%\": file not found - %2%") << name << file.str());
    return false;
  }
  const int index = vector_->FindByName(name);
  if (index >= 0) {
    eServer* item = vector_->GetItem(static_cast<size_t>(index));
    // The item leaves the vector before it is deleted, so the vector doesn't hold a dead pointer.
    vector_->EraseItem(static_cast<size_t>(index));
    vector_->DeleteItem(item);
  }
  LoadFile(file);
  return true;
}

void eVectorFolderSerializer::LoadFile(const eResourceName& fileName) {
  // The item's name: the file's path inside the folder, without extension.
  std::string name = fileName.str();
  // With the folder "sets/", the file "sets/a/b.set" becomes the item "a/b".
  if (std::string_view(name).starts_with(folder_)) name.erase(0, folder_.size());
  name = eResourceName::GetPartOf(name, eResourceName::PartNoExtension);
  const std::string problem = ItemFileNameProblem(name);
  if (!problem.empty()) {
    WarnRefusedItemName(name, problem);
    return;
  }

  eSDLReader reader(fileName);
  reader.ExpectBlockStart();
  const std::string signature = reader.GetIdent(true);
  // An empty signature_ accepts a file with any signature.
  if (!signature_.empty() && signature != signature_) ERROR_REPORT("Wrong file signature");

  eServer* item = vector_->CreateItem(name.c_str());
  if (!item) return;
  // Owned by the vector from here on, so an error while reading loses nothing.
  vector_->AppendItem(item);
  Unpack(*item, reader);
  // Has to follow Unpack, so that a change mark set while reading doesn't make a freshly loaded
  // item count as edited.
  vector_->SetItemModified(item, false);
  reader.ExpectBlockEnd();
  reader.Close();
}

bool eVectorFolderSerializer::Save(bool onlyModified) {
  // The files of items that left the vector.
  for (const eValueBuffer& known : knownNames_) {
    // A renamed item isn't found under its old name either, so its old file goes too.
    if (vector_->FindByName(known.c_str()) >= 0) continue;
    const std::string problem = ItemFileNameProblem(known.View());
    if (!problem.empty()) {
      WarnRefusedItemName(known.View(), problem);
      continue;
    }
    IO::Repository::DeletePath(FileOf(known.c_str()));
  }
  // Must come after the deletions, which need the old names, and gives the next Save its starting
  // point.
  RememberNames();

  std::vector<eServer*> refused;
  const char* signature = signature_.empty() ? kDefaultSignature : signature_.c_str();
  for (size_t i = 0; i < vector_->ItemCount(); ++i) {
    eServer* item = vector_->ItemAt(i);
    // A skipped item keeps its present file, because the deletions above touch just the names no
    // longer in the vector.
    if (onlyModified && !vector_->IsItemModified(item)) continue;
    const std::string name = vector_->ItemName(item);
    const std::string problem = ItemFileNameProblem(name);
    if (!problem.empty()) {
      WarnRefusedItemName(name, problem);
      refused.push_back(item);
      continue;
    }
    eSDLWriter writer(FileOf(name));
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.Stream().WriteIdent(signature, -1);
    Pack(*item, writer);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
    writer.Close();
  }

  // Runs after the writing, so a folder that has just received a file is not empty and stays.
  IO::RemoveEmptyFolders(eResourceName(folder_).ToFileName());
  // This clears the marks of refused items as well, which is why they are set again afterwards, on
  // the item and on the vector. A later Save(true) then tries them again.
  ClearModified(*vector_);
  // What could not be written is still to be saved.
  for (eServer* item : refused) {
    vector_->SetItemModified(item, true);
    vector_->SetModifiedBit(true);
  }
  return refused.empty();
}

}  // namespace DDA

/*
 * Turns a folder below "/sound/" into a bank of entries and picks the entry for a play. Load walks
 * the repository's listing, reading the channel settings and collecting the entries; Choose then
 * draws from them, and GetPath names the file an eLoadedSound is made from. Entries point back to
 * their bank, so a bank must keep its address or be duplicated through Copy, which repoints them.
 */
#include "device/sound/sound_folder.h"

#include <utility>

#include "core/named_entry.h"
#include "core/random.h"
#include "device/sound/sound_manager.h"
#include "io/repository.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"

namespace Device::Sound {
namespace {

// "weapons/rifle" gives "/sound/weapons/rifle/"; an empty name gives "/sound/", whose slash is not
// doubled.
std::string FolderPath(const std::string& name) {
  std::string path = "/sound/" + name;
  if (path.back() != '/') path += '/';
  return path;
}

}  // namespace

int32_t GetGroup(const std::string& name) {
  // The order must match the kGroup constants, as the position found is returned as the group;
  // kGroupOther doubles as the table's length.
  static const char* const kGroupNames[] = {"effects", "emotions", "speech", "environment"};
  for (int32_t group = 0; group < kGroupOther; ++group) {
    if (Core::NamesEqualNoCase(name.c_str(), kGroupNames[group])) return group;
  }
  return kGroupOther;
}

// Any file counts, not just a ".wav", so a folder holding only "folder.set" is a folder whose bank
// has no entries.
bool IsFolder(const std::string& name) {
  const std::string path = eResourceName(FolderPath(name)).str();
  for (IO::Repository::eIterator it(eResourceName(path), ""); it.IsValid(); it.Next()) {
    if (it.GetName().GetPart(eResourceName::PartFolder) == path) return true;
  }
  return false;
}

std::string eEntry::GetPath() const {
  eResourceName path(folder->path + name + ".wav");
  path.Normalize();
  return path.str();
}

void eFolder::Copy(const eFolder& other) {
  channel = other.channel;
  path = other.path;
  entries = other.entries;
  // The copied pointers still name the other bank, and GetPath would build paths from it.
  for (eEntry& entry : entries) entry.folder = this;
  shuffleCounter = other.shuffleCounter;
  shuffleOrder = other.shuffleOrder;
}

// Expects a fresh bank, since entries are added without clearing old ones. The parent's channel
// must be copied before the walk, or it would overwrite what "folder.set" read.
void eFolder::Load(const std::string& name, const eFolder* parent) {
  if (parent) channel = parent->channel;
  path = eResourceName(FolderPath(name)).str();
  for (IO::Repository::eIterator it(eResourceName(path), ""); it.IsValid(); it.Next()) {
    const eResourceName& file = it.GetName();
    if (file.GetPart(eResourceName::PartFolder) != path) continue;  // a subfolder's: not this bank's
    if (file.GetPart(eResourceName::PartFileName) == "folder.set") {
      eSDLReader reader(file, "sound");
      channel.Read(reader);
      reader.Close();
    } else if (file.GetPart(eResourceName::PartExtension) == ".wav") {
      eEntry& entry = entries.emplace_back();
      entry.folder = this;
      entry.name = file.GetPart(eResourceName::PartBase);
    }
  }
  shuffleOrder.clear();
  for (size_t i = 0; i < entries.size(); ++i) shuffleOrder.push_back(static_cast<int32_t>(i));
  shuffleCounter = 0;
}

eEntry* eFolder::FindEntry(const std::string& name) {
  for (eEntry& entry : entries) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

eEntry* eFolder::Choose(const std::string& name) {
  if (entries.empty()) return nullptr;
  if (!name.empty()) return FindEntry(name);
  if (entries.size() == 1) return &entries.front();
  if (shuffleCounter == 0) shuffleCounter = static_cast<int32_t>(entries.size());
  // The refill above keeps the divisor above 0. The drawn index is swapped behind the shrinking
  // front part, out of reach until the next refill: with order 0 1 2 and counter 3, drawing j = 0
  // leaves 2 1 0 and counter 2, and plays entry 0.
  const int32_t j = static_cast<int32_t>(Core::Random() % static_cast<uint32_t>(shuffleCounter));
  --shuffleCounter;
  std::swap(shuffleOrder[static_cast<size_t>(j)], shuffleOrder[static_cast<size_t>(shuffleCounter)]);
  return &entries[static_cast<size_t>(shuffleOrder[static_cast<size_t>(shuffleCounter)])];
}

eLoadedSound::eLoadedSound(eFolder* bank, const std::string& path) : folder(bank) {
  if (IsDisabled()) return;
  tRef<eResource> created = eResource::Create(eResourceName(path));
  // A resource of another type leaves the reference empty, as disabled sound does.
  if (auto* buffer = dynamic_cast<eBuffer*>(created.Get())) resource = tRef<eBuffer>(buffer);
}

// ReleaseData needs the reference, so it comes before Reset; a second call finds none and does
// nothing.
void eLoadedSound::Release() {
  if (!resource) return;
  resource->ReleaseData();
  resource.Reset();
}

}  // namespace Device::Sound

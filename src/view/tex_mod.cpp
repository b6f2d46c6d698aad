/*
 * Finds which variants of a texture the repository holds and rewrites texture names to the chosen
 * one. A collecting pass comes first: Apply looks up each base name, walks the repository when the
 * cache has no entry, and lists the entry as in use. A later pass with a current modifier then
 * turns names into variant names and records the choice. Contexts hold plain pointers into the
 * cache, so clearing it leaves them dangling.
 */
#include "view/tex_mod.h"

#include <algorithm>
#include <memory>

#include "core/format.h"
#include "io/repository_iterator.h"
#include "io/resource_name.h"
#include "render/image/bitmap_loading.h"
#include "render/material/material.h"

namespace {

// Allocated once and not deleted, so the map can be used during static construction and
// destruction in any order.
std::map<std::string, std::unique_ptr<TexVariantEntry>, std::less<>>& VariantEntries() {
  static auto* entries = new std::map<std::string, std::unique_ptr<TexVariantEntry>, std::less<>>;
  return *entries;
}

std::string NormalizedName(const std::string& name) { return eResourceName(name).str(); }

}  // namespace

const TexVariant* TexVariantEntry::Find(const eTag& variant) const {
  for (const TexVariant& known : variants) {
    if (known.name == variant) return &known;
  }
  return nullptr;
}

TexVariantEntry* TexVariantCache::Find(const std::string& base) {
  auto found = VariantEntries().find(base);
  return found == VariantEntries().end() ? nullptr : found->second.get();
}

TexVariantEntry& TexVariantCache::Add(const std::string& base) {
  // The index operator inserts a null pointer for a new name, which the test below then fills.
  std::unique_ptr<TexVariantEntry>& entry = VariantEntries()[base];
  if (!entry) {
    entry = std::make_unique<TexVariantEntry>();
    entry->name = base;
  }
  return *entry;
}

void TexVariantCache::Clear() { VariantEntries().clear(); }

TexVariantEntry* eTexModContext::CollectVariants(const std::string& base) {
  const std::string prefix = base + "#";
  TexVariantEntry* entry = nullptr;
  bool found = false;
  for (IO::Repository::eIterator it(eResourceName(prefix), ""); it.IsValid(); it.Next()) {
    const std::string& file = it.GetName().str();
    if (!file.starts_with(prefix)) continue;
    // For base "tex/wall", the file "tex/wall#snow$.bmp" leaves "snow$" here, stored below as
    // "snow" with alphaTest 1.
    std::string variant = eResourceName::GetPartOf(file, eResourceName::PartNoExtension).substr(prefix.size());
    if (variant.empty() || variant.find('/') != std::string::npos) continue;
    // Only what the texture-name look-up would load counts: a picture or its
    // description.
    bool isImage = false;
    // Looked up while the '$' is still attached, because it is part of the file name.
    if (!Bitmap::FindBitmapFile(prefix + variant, isImage)) continue;
    found = true;
    const bool alphaTest = variant.back() == '$';
    if (alphaTest) variant.pop_back();
    if (!entry) entry = &TexVariantCache::Add(base);
    const eTag name(variant);
    // A picture and its description give the same name twice; the first one met is kept.
    if (!entry->Find(name)) entry->variants.push_back({name, static_cast<uint8_t>(alphaTest ? 1 : 0)});
  }
  if (!found) ++withoutVariants;
  return entry;
}

bool eTexModContext::Apply(const std::string& name, std::string& out) {
  const size_t hash = name.rfind('#');
  // Any earlier variant is cut off, so variants replace each other instead of piling up. A name
  // without '#' is passed on as it is and must already be normalized to match an entry.
  out = hash == std::string::npos ? name : NormalizedName(name.substr(0, hash));

  if (current) {
    // A non-specific modifier searches only the entries in use, so it has no effect on textures
    // that no collecting pass has met.
    TexVariantEntry* entry = current->specific ? current->entry : nullptr;
    if (!current->specific) {
      auto it = std::find_if(inUse.begin(), inUse.end(), [&out](const TexVariantEntry* e) { return e->name == out; });
      if (it != inUse.end()) entry = *it;
    }
    if (!entry || entry->name != out) return false;
    // An empty variant leaves the bare base name in out, which takes "wall#snow" back to "wall".
    if (!current->variant.IsEmpty()) {
      const TexVariant* variant = entry->Find(current->variant);
      if (!variant) {
        error = (eFormat("Texmod: invalid \"%s\" for texture \"%s\"") << current->variant.GetText() << entry->name)
                    .GetText();
        hasError = true;
        return false;
      }
      flags = static_cast<uint8_t>(variant->alphaTest ? (flags | FlagAlphaTest) : (flags & ~FlagAlphaTest));
      out += "#" + NormalizedName(variant->name.GetText()) + (variant->alphaTest ? "$" : "");
    }
    if (out != name) {
      ++changed;
      RecordChoice(entry, current->variant);
      return true;
    }
  }

  if (flags & FlagCollect) {
    ++met;
    TexVariantEntry* entry = TexVariantCache::Find(out);
    if (!entry) entry = CollectVariants(out);
    if (!entry) return false;
    if (std::find(inUse.begin(), inUse.end(), entry) == inUse.end()) inUse.push_back(entry);
  }
  return false;
}

void eTexModContext::RecordChoice(TexVariantEntry* entry, const eTag& variant) {
  auto it = std::find_if(choices.begin(), choices.end(), [entry](const eChoice& c) { return c.entry == entry; });
  if (variant.IsEmpty()) {
    if (it != choices.end()) choices.erase(it);
    return;
  }
  if (it == choices.end()) {
    choices.push_back({true, variant, entry});
  } else {
    it->applied = true;
    it->variant = variant;
  }
}

void eTexModContext::ApplyBlendForVariant(Render::eMaterial& material) const {
  if (flags & FlagAlphaTest) {
    // Save before setting, or the material's own blend would be lost and could not be restored.
    material.SaveBlend();
    material.SetBlend(Render::eMaterial::BlendTest);
  } else {
    material.RestoreBlend();
  }
}

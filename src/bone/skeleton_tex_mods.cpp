// The skeleton's texture modifiers: which textures its views draw with,
// which modifiers the entity asked for (stored, applied when the entity is
// refreshed) and which are applied now, one per texture. The views do the
// per-texture work through one eTexModContext per walk; the skeleton keeps
// what the walk leaves behind between walks.
#include <algorithm>

#include "bone/skeleton.h"
#include "bone/skeleton_owner.h"
#include "core/error.h"
#include "core/format.h"
#include "core/random.h"
#include "core/string_helpers.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"
#include "view/view.h"

namespace {

// The entity event of changed modifiers.
constexpr int32_t kTexModsChangedEvent = 8;

// Compares element by element in order, so the same modifiers in another order count as different
// and get written.
bool SameTexModEntries(const eSkeleton::eTexModEntries& a, const eSkeleton::eTexModEntries& b) { return a == b; }

// Each applied choice becomes an entry for one specific texture, the form in which it can be
// compared with stored entries and written as a block.
eSkeleton::eTexModEntries AppliedAsEntries(const std::vector<eTexModContext::eChoice>& applied) {
  eSkeleton::eTexModEntries entries;
  for (const eTexModContext::eChoice& choice : applied) entries.push_back({true, choice.variant, choice.entry});
  return entries;
}

}  // namespace

// Both names are folded to lower case. A name may be listed repeatedly: {Winter snow1} {winter
// snow2} leaves two variants for "winter", and PickTexModVariant draws between them.
void eSkeleton::ReadAliases(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    std::string name = reader.GetString();
    std::string variant = reader.GetString();
    texModAliases_.emplace_back(eTag(Core::ToLower(name)), eTag(Core::ToLower(variant)));
    reader.ExpectBlockEnd();
  }
}

void eSkeleton::ReadTexMod(eSDLReader& reader) {
  // The whole-model modifier is stored ahead of the texture blocks that follow it, so ApplyTexMods
  // applies it before them.
  if (reader.Peek(eSDLToken::String)) storedTexMods_.push_back({false, eTag(reader.GetString()), nullptr});
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const std::string texture = reader.GetString();
    const eTag modifier(reader.GetString());
    reader.ExpectBlockEnd();
    // The block is already consumed to its closing brace, so a texture that is not found costs
    // only its own entry and reading goes on with the next block.
    if (TexVariantEntry* entry = TexVariantCache::Find(eResourceName(texture).str())) {
      storedTexMods_.push_back({true, modifier, entry});
    } else {
      char line[512];
      Core::Sprintf(line, sizeof line, "Texmod: texture \"%s\" not found in %s", texture.c_str(),
                    DescribeOwner().c_str());
      ERROR_WARNING(line);
    }
  }
}

void eSkeleton::WriteTexMod(eSDLWriter& writer, const eSkeleton* reference) const {
  // Nothing applied is neither uniform nor has entries to write, whatever
  // the reference holds: most models of a map.
  if (appliedTexMods_.empty()) return;
  static const eTexModEntries none;
  // Without a reference the empty list stands in, so every named modifier counts as a difference.
  const eTexModEntries& referenceStored = reference ? reference->storedTexMods_ : none;
  if (IsTexModUniform()) {
    const eTag name = GetTexMod();
    if (name.IsEmpty()) return;
    // A uniform result is compared as one whole-model entry. If the reference stores just "winter"
    // for the whole model and all three used textures carry "winter", nothing is written.
    if (SameTexModEntries(eTexModEntries{{false, name, nullptr}}, referenceStored)) return;
    writer.WriteString(name.GetText());
    return;
  }
  // Mixed modifiers are compared texture by texture, and one difference writes the full list, not
  // just the entries that differ.
  const eTexModEntries applied = AppliedAsEntries(appliedTexMods_);
  if (SameTexModEntries(applied, referenceStored)) return;
  for (const eTexModEntry& entry : applied) {
    writer.Stream().WriteToken(eSDLToken::BlockStart);
    writer.WriteString(entry.entry ? entry.entry->name : std::string());
    writer.WriteString(entry.variant.GetText());
    writer << eSDLWriter::EndBlock;
  }
}

void eSkeleton::SetTexMod(const eTag& name, bool quiet, bool morph) {
  (void)ApplyTexMod({false, name, nullptr}, quiet, morph);
}

void eSkeleton::ApplyTexMods(const eTexModEntries& entries, bool quiet) {
  // The loop below would do nothing for an empty list and leave the old modifiers in place; the
  // empty name is what takes them away.
  if (entries.empty()) {
    SetTexMod(eTag(), quiet);
    return;
  }
  // Every entry walks the whole tree and, unless quiet, sends its own event: three entries mean
  // three events.
  for (const eTexModEntry& entry : entries) (void)ApplyTexMod(entry, quiet);
}

bool eSkeleton::ApplyTexMod(const eTexModEntry& entry, bool quiet, bool morph) {
  eTexModContext context;
  if (morph) context.flags = eTexModContext::FlagMorph;
  // The applied list is lent to the context for the walk and is not usable through the skeleton
  // until it is moved back below. The used textures are only copied, so this walk does not change
  // the skeleton's own list of them.
  context.choices = std::move(appliedTexMods_);
  context.inUse = usedTextures_;
  context.current = entry;
  auto apply = [&context](eView& view) {
    // Views that RefreshTexMods(0) found to have no textures with variants are passed over.
    if (!view.HasFlag(eView::FlagNoTexVariants)) view.ApplyTexMod(context);
  };
  ForEachView(*this, apply);
  appliedTexMods_ = std::move(context.choices);
  if (context.hasError) ERROR_WARNING_FMT(eFormat("%1% %2%") << context.error << DescribeOwner());
  // Sent after the applied list is back in place, so an owner that asks for the modifiers in its
  // handler sees the new ones. A refused modifier does not hold the event back.
  if (!quiet && owner_) owner_->SendOwnerEvent(kTexModsChangedEvent, 0, 0);
  return !context.hasError;
}

eTag eSkeleton::GetTexMod() const { return appliedTexMods_.empty() ? eTag() : appliedTexMods_.front().variant; }

eTag eSkeleton::GetTexModOf(const TexVariantEntry* texture) const {
  for (const eTexModContext::eChoice& choice : appliedTexMods_) {
    if (choice.entry == texture) return choice.variant;
  }
  return eTag();
}

bool eSkeleton::IsTexModUniform() const {
  // Unequal sizes mean some used texture has no modifier: two choices for three textures are not
  // uniform, even if both are the same. The empty check also keeps front() below valid.
  if (appliedTexMods_.empty() || appliedTexMods_.size() != usedTextures_.size()) return false;
  const eTag& first = appliedTexMods_.front().variant;
  return std::all_of(appliedTexMods_.begin(), appliedTexMods_.end(),
                     [&first](const eTexModContext::eChoice& choice) { return choice.variant == first; });
}

void eSkeleton::RefreshTexMods(int mode) {
  if (mode == 0) {
    eTexModContext context;
    context.flags = eTexModContext::FlagCollect;
    auto collect = [&context](eView& view) {
      if (view.HasFlag(eView::FlagNoTexVariants)) return;
      // The counters run on over the whole walk, so the difference gives this view's share. If met
      // goes from 4 to 6 and withoutVariants from 1 to 3, both textures lack variants and the view
      // is flagged; from 1 to 2 it is not. A view that meets no texture is flagged too, as 0
      // equals 0.
      const int32_t met = context.met;
      const int32_t without = context.withoutVariants;
      view.ApplyTexMod(context);
      // Every texture it met has no variants: later walks pass it by.
      if (context.met - met == context.withoutVariants - without) view.SetFlag(eView::FlagNoTexVariants, true);
    };
    ForEachView(*this, collect);
    // The context started empty, so this replaces the old list instead of adding to it.
    usedTextures_ = std::move(context.inUse);
    return;
  }
  // With nothing stored, mode 1 leaves the applied modifiers alone, while mode 2 goes on with the
  // empty list and so clears them.
  if (storedTexMods_.empty() && mode != 2) return;
  ApplyTexMods(storedTexMods_, false);
}

eTag eSkeleton::PickTexModVariant(const eTag& name, bool& found) const {
  found = true;
  if (name.IsEmpty()) return name;
  found = false;
  if (texModAliases_.empty()) return name;
  std::vector<eTag> variants;
  for (const auto& [alias, variant] : texModAliases_) {
    if (alias == name) variants.push_back(variant);
  }
  found = !variants.empty();
  // Without an alias the requested name comes back unchanged and only `found` tells the caller so.
  if (variants.empty()) return name;
  if (variants.size() == 1) return variants.front();
  // Drawn from the current random source only when there is a real choice, so a single variant
  // does not advance it. A variant listed twice is twice as likely; with three variants, a draw of
  // 7 picks index 1.
  return variants[Core::g_CurrentRandom->Next() % variants.size()];
}

void eSkeleton::CarryTexMods(eTexModEntries& entries) const {
  // Runs from the original end towards the front, so entries appended on the way are never
  // visited.
  for (size_t i = entries.size(); i-- > 0;) {
    // A copy, because push_back below may reallocate the list and leave a reference dangling.
    const eTexModEntry entry = entries[i];
    if (!entry.specific || !entry.entry || entry.entry->name.ends_with("_x")) continue;
    // If "hull" carries "winter" and the model uses "hull_x", an entry giving "winter" to "hull_x"
    // is appended. Whole-model entries and "_x" textures were skipped above.
    const std::string wanted = entry.entry->name + "_x";
    for (TexVariantEntry* used : usedTextures_) {
      if (used->name == wanted) {
        entries.push_back({true, entry.variant, used});
        break;
      }
    }
  }
}

bool eSkeleton::HasTexMod(const eTag& name) const {
  for (const auto& alias : texModAliases_) {
    if (alias.first == name) return true;
  }
  return std::any_of(usedTextures_.begin(), usedTextures_.end(),
                     [&name](const TexVariantEntry* used) { return used->Find(name) != nullptr; });
}

std::vector<eTag> eSkeleton::GetTexModNames() const {
  std::vector<eTag> names;
  for (const TexVariantEntry* used : usedTextures_) {
    for (const TexVariant& variant : used->variants) {
      // Keeps the order of first appearance: textures allowing winter, mud and then mud, sand give
      // winter, mud, sand.
      if (std::find(names.begin(), names.end(), variant.name) == names.end()) names.push_back(variant.name);
    }
  }
  return names;
}

// Texture variants ("texmods"): a texture file base.ext may have variants
// stored beside it as base#variant.ext; a variant whose name ends in '$' is
// drawn alpha-tested, and the '$' is not part of its name. A model's
// skeleton chooses a variant per texture (a soldier's camouflage, a
// vehicle's paint) and runs the texture-modifier pass, which hands one
// eTexModContext to each view; the views rewrite their materials' texture
// names through eTexModContext::Apply.
//
// TexVariantCache knows, for each base name met so far, the variants the
// repository holds; it is filled lazily by walking the repository for the
// names that begin with "base#", and only through the repository, so a
// variant never names a file outside the game tree.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/tag.h"

namespace Render {
class eMaterial;
}

// One variant of a texture.
struct TexVariant {
  eTag name;
  uint8_t alphaTest = 0;
};

// The variants of one base name (lower case, '/' separators).
struct TexVariantEntry {
  std::string name;
  std::vector<TexVariant> variants;

  const TexVariant* Find(const eTag& variant) const;
};

// One program-wide map from base names to their variants. Entries live until
// Clear, so contexts may keep pointers to them.
class TexVariantCache {
 public:
  // The entry of a base name, or null when none was made.
  static TexVariantEntry* Find(const std::string& base);
  // The entry of a base name, made empty when missing.
  static TexVariantEntry& Add(const std::string& base);
  // Forgets every entry (at exit, and for tests).
  static void Clear();
};

class eTexModContext {
 public:
  // The flag byte.
  static constexpr uint8_t FlagMorph = 0x1;      // textures morph into the variant
  static constexpr uint8_t FlagCollect = 0x2;    // the pass collects the variants in use
  static constexpr uint8_t FlagAlphaTest = 0x4;  // the variant just applied is alpha-tested

  // What the skeleton chose for one texture.
  struct eChoice {
    bool applied = false;
    eTag variant;
    TexVariantEntry* entry = nullptr;
  };
  // The modifier being applied: a variant for every texture (non-specific)
  // or for the texture of one entry.
  struct eModifier {
    bool specific = false;
    eTag variant;
    TexVariantEntry* entry = nullptr;

    friend bool operator==(const eModifier& a, const eModifier& b) {
      if (!(a.variant == b.variant) || a.specific != b.specific) return false;
      return !a.specific || a.entry == b.entry;
    }
  };

  // The texture name rewritten for the current modifier into out: true when
  // it changed. In collect mode the variants of the texture are looked up
  // and its entry joins the in-use list. An unknown variant leaves the
  // message in `error` and returns false.
  [[nodiscard]] bool Apply(const std::string& name, std::string& out);
  // The choice for the entry: dropped for an empty variant, else added or
  // updated as applied.
  void RecordChoice(TexVariantEntry* entry, const eTag& variant);
  // After a successful Apply: an alpha-tested variant switches the material
  // to TEST (its own blend kept aside once), any other puts the kept blend
  // back.
  void ApplyBlendForVariant(Render::eMaterial& material) const;

  std::vector<eChoice> choices;
  std::vector<TexVariantEntry*> inUse;
  std::optional<eModifier> current;
  std::string error;
  bool hasError = false;
  uint8_t flags = 0;
  int32_t changed = 0;
  int32_t met = 0;              // textures met in collect mode
  int32_t withoutVariants = 0;  // of those, the ones without variant files

 private:
  TexVariantEntry* CollectVariants(const std::string& base);
};

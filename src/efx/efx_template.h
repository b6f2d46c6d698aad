// The FX template: one data file, "/interface/editor/efx/def.tpl", says
// which blocks an FX definition may hold, which blocks stand inside which,
// which are created together with their parent, which are alternatives of
// each other, and the value type of every parameter with its limits, value
// list or resource kind and its default. It is read into one program-wide
// tree of items (the root), which the definition model asks for the item of
// a block's path and for new values.
//
// The file: one outer block with the signature "efx_template" holding items,
// each in its own block: the kind (Block or Param), the name as a quoted
// string, modifier runs, then the body:
//
//   {efx_template
//       {Block "fx"
//           {Param "rate" Float {Min 0} {Default 10}}
//           {Block "emitter" Multi Casegroup 2 Optional
//               {Param "kind" Enum {Values "point" "box"}}
//           }
//       }
//   }
//
// A modifier run is an optional Multi, an optional Casegroup (with an integer
// group, 0 without one), then one of Prefer, Optional, BlockInfo or Defined
// (with an optional quoted name of a top-level item to reuse). A run that
// does not end in one of those four ends the modifiers, so whatever it read
// before them stands where the body begins and fails there.
//
// Every error in the template is fatal: it is a data file of the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/tag.h"
#include "efx/efx_values.h"
#include "io/resource_name.h"

class eSDLKeyword;
class eSDLReader;

namespace EFX {

// The keyword ids of the template (fixed).
enum eTemplateKeyword : int32_t {
  KwBlock = 382,
  KwPrefer = 383,
  KwOptional = 384,
  KwDefined = 385,
  KwMulti = 386,
  KwBlockInfo = 387,
  KwCasegroup = 388,
  KwParam = 389,
  KwFloat = 390,
  KwInt = 391,
  KwString = 392,
  KwResource = 393,
  KwEnum = 394,
  KwSet = 395,
  KwColor = 396,
  KwDefault = 397,
  KwMin = 398,
  KwMax = 399,
  KwValues = 400,
  KwRandomParameter = 401,
  KwVector2 = 402,
  KwVector3 = 403,
  KwSound = 404,
  KwEntity = 405,
  KwTexture = 406,
};

// The keyword list of the template files.
const eSDLKeyword* TemplateKeywords();

// One item of the tree: a plain structure without virtual operations.
struct eTemplateItem {
  enum eFlag : uint8_t {
    Prefer = 1,     // created automatically inside a newly added parent block
    Defined = 2,    // reuses a top-level item; does not own its children
    Multi = 4,      // may occur more than once inside the same block
    BlockInfo = 8,  // describes the value its parent block carries
  };

  uint8_t flags = Prefer;
  int caseGroup = -1;
  std::vector<eTemplateItem*> children;  // owned unless Defined
  std::unique_ptr<eValueGeneric> prototype;
  std::unique_ptr<eValueGeneric> defaultValue;
  int type = -1;  // keyword id of the parameter type
  eTag name;
  // A Defined param: the param its values are made as; not owned.
  const eTemplateItem* definedParam = nullptr;

  eTemplateItem() = default;
  ~eTemplateItem();
  eTemplateItem(const eTemplateItem&) = delete;
  eTemplateItem& operator=(const eTemplateItem&) = delete;

  bool Has(uint8_t flag) const { return (flags & flag) != 0; }

  // The program-wide root: empty name, Prefer, no group, no type.
  static eTemplateItem& Root();
  // Reads the template file into the root, after what it holds already.
  static void Load(const eResourceName& name);
  // Reads a template from a reader that stands inside the outer block.
  static void Read(eSDLReader& reader);
  // The first top-level item of that name with no children (param) or with
  // children (not param); null when none.
  static eTemplateItem* FindTopItem(const eTag& name, bool param);
  // The item of a "/"-separated path of block names (without regard to case;
  // a trailing "/" changes nothing; an empty path finds nothing). With
  // valueItem, a found block's first BlockInfo child stands for it.
  static eTemplateItem* Find(std::string_view path, bool valueItem);
  // One step of Find: the child of `parent` named so (a lower-case name
  // without '/'); null when `parent` is null or has no such child.
  static eTemplateItem* FindChild(const eTemplateItem* parent, std::string_view name);
  // What Find with valueItem gives for a block bound to `item`: its first
  // BlockInfo child, else the item itself (null for null).
  static eTemplateItem* ValueItemOf(eTemplateItem* item);

  // Frees the prototype, the default and, unless Defined, every child.
  void Clear();
  // A new value for a block bound to this item; never null.
  std::unique_ptr<eValueGeneric> CreateValue() const;

 private:
  static void ReadBody(eSDLReader& reader, eTemplateItem& parent);
  void ReadItem(eSDLReader& reader);
  void ReadParam(eSDLReader& reader);
};

}  // namespace EFX

/*
 * Builds the tree of template items from a reader's tokens, then answers path lookups and makes
 * new values from it. Reading is recursive: ReadBody makes an item per nested block and ReadItem
 * fills it, calling ReadBody again for a Block or ReadParam for a Param. Everything hangs under
 * Root(), and a Defined item borrows from a top-level item, which must therefore stand earlier in
 * the file. CreateValue works from the prototype and default that ReadParam left; enum and set
 * values keep pointing into the prototype, so the tree must outlive them.
 */
#include "efx/efx_template.h"

#include <string>

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/sdl_reader.h"
#include "platform/char_table.h"

namespace EFX {

namespace {

// Stands ahead of the keywords because each of them is given this list head when it is
// constructed.
eSDLKeyword* s_keywords = nullptr;
eSDLKeyword s_block(s_keywords, "Block", KwBlock);
eSDLKeyword s_prefer(s_keywords, "Prefer", KwPrefer);
eSDLKeyword s_optional(s_keywords, "Optional", KwOptional);
eSDLKeyword s_defined(s_keywords, "Defined", KwDefined);
eSDLKeyword s_multi(s_keywords, "Multi", KwMulti);
eSDLKeyword s_blockInfo(s_keywords, "BlockInfo", KwBlockInfo);
eSDLKeyword s_casegroup(s_keywords, "Casegroup", KwCasegroup);
eSDLKeyword s_param(s_keywords, "Param", KwParam);
eSDLKeyword s_float(s_keywords, "Float", KwFloat);
eSDLKeyword s_int(s_keywords, "Int", KwInt);
eSDLKeyword s_string(s_keywords, "String", KwString);
eSDLKeyword s_resource(s_keywords, "Resource", KwResource);
eSDLKeyword s_enum(s_keywords, "Enum", KwEnum);
eSDLKeyword s_set(s_keywords, "Set", KwSet);
eSDLKeyword s_color(s_keywords, "Color", KwColor);
eSDLKeyword s_default(s_keywords, "Default", KwDefault);
eSDLKeyword s_min(s_keywords, "Min", KwMin);
eSDLKeyword s_max(s_keywords, "Max", KwMax);
eSDLKeyword s_values(s_keywords, "Values", KwValues);
eSDLKeyword s_randomParameter(s_keywords, "RandomParameter", KwRandomParameter);
eSDLKeyword s_vector2(s_keywords, "Vector2", KwVector2);
eSDLKeyword s_vector3(s_keywords, "Vector3", KwVector3);
eSDLKeyword s_sound(s_keywords, "Sound", KwSound);
eSDLKeyword s_entity(s_keywords, "Entity", KwEntity);
eSDLKeyword s_texture(s_keywords, "Texture", KwTexture);

// Ties the keyword list to a C++ scope, so the pop also happens when an error leaves Read by an
// exception.
class eKeywordScope {
 public:
  explicit eKeywordScope(eSDLReader& reader) : reader_(reader) { reader_.PushKeywordList(s_keywords); }
  ~eKeywordScope() { reader_.PopKeywordList(); }
  eKeywordScope(const eKeywordScope&) = delete;
  eKeywordScope& operator=(const eKeywordScope&) = delete;

 private:
  eSDLReader& reader_;
};

// The kind keyword at the reader's position; anything else is "unexpected
// token" (GetKeywordId).
int32_t ReadKeyword(eSDLReader& reader) { return reader.GetKeywordId(); }

bool PeekKeyword(eSDLReader& reader, int32_t id) { return reader.Peek(eSDLToken::Keyword, id); }

// The cast is unchecked: T must be the type the prototype was made with, which is why ReadParam
// picks it by `type`. The bit in `limits` tells a limit of 0 from no limit: {Min 0} stores 0 and
// sets HasMin.
template <class T>
void ReadLimit(eSDLReader& reader, eValueGeneric* prototype, bool minimum) {
  auto* numeric = static_cast<eValue_Numeric<T>*>(prototype);
  T value;
  if constexpr (std::is_floating_point_v<T>) {
    value = reader.GetFloat();
  } else {
    value = reader.GetInt();
  }
  if (minimum) {
    numeric->minimum = value;
    numeric->limits |= eValue_Numeric<T>::HasMin;
  } else {
    numeric->maximum = value;
    numeric->limits |= eValue_Numeric<T>::HasMax;
  }
}

}  // namespace

const eSDLKeyword* TemplateKeywords() { return s_keywords; }

eTemplateItem::~eTemplateItem() { Clear(); }

// Made on first use and freed at program end; its destructor then deletes the whole tree through
// Clear.
eTemplateItem& eTemplateItem::Root() {
  static eTemplateItem root;
  return root;
}

// A Defined block's list holds pointers to another item's children, so deleting them here would
// free them twice; it just drops them. Otherwise each delete runs the child's destructor, which
// clears the next level down.
void eTemplateItem::Clear() {
  prototype.reset();
  defaultValue.reset();
  if (!Has(Defined)) {
    for (eTemplateItem* child : children) delete child;
  }
  children.clear();
}

void eTemplateItem::Load(const eResourceName& name) {
  eSDLReader reader(name, "efx_template");
  Read(reader);
  reader.Close();
}

void eTemplateItem::Read(eSDLReader& reader) {
  const eKeywordScope keywords(reader);
  ReadBody(reader, Root());
}

void eTemplateItem::ReadBody(eSDLReader& reader, eTemplateItem& parent) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    auto* item = new eTemplateItem;
    reader.ExpectBlockStart();
    // Appended before it is read, so that a failure frees it with its parent.
    parent.children.push_back(item);
    item->ReadItem(reader);
    reader.ExpectBlockEnd();
  }
}

// Flags start as Prefer, so a Block too comes along with a new parent unless Optional clears the
// bit.
void eTemplateItem::ReadItem(eSDLReader& reader) {
  const int32_t kind = ReadKeyword(reader);
  if (kind == KwParam) flags |= Prefer;
  name.InitFromString(reader.GetString());

  // Modifier runs: [Multi] [Casegroup [n]] then Prefer, Optional, BlockInfo
  // or Defined ["name"]; a run without one of those four ends them.
  eTag reference = name;
  // Worked example: `Multi Casegroup 2 Optional` turns flags 1 into 5, sets group 2, then clears
  // Prefer, leaving 4. The `{` that follows is no keyword, so the loop ends.
  for (;;) {
    if (!reader.Peek(eSDLToken::Keyword)) break;
    if (PeekKeyword(reader, KwMulti)) {
      reader.Next();
      flags |= Multi;
    }
    if (PeekKeyword(reader, KwCasegroup)) {
      reader.Next();
      // Casegroup without a number gives group 0, which differs from the -1 of an item in no
      // group.
      caseGroup = reader.Peek(eSDLToken::Number) ? reader.GetInt() : 0;
    }
    if (PeekKeyword(reader, KwPrefer)) {
      reader.Next();
      flags |= Prefer;
    } else if (PeekKeyword(reader, KwOptional)) {
      reader.Next();
      flags &= static_cast<uint8_t>(~Prefer);
    } else if (PeekKeyword(reader, KwBlockInfo)) {
      reader.Next();
      flags |= BlockInfo;
    } else if (PeekKeyword(reader, KwDefined)) {
      reader.Next();
      flags |= Defined;
      if (reader.Peek(eSDLToken::String)) reference.InitFromString(reader.GetString());
    } else {
      // The keyword stays unread: in `Param "rate" Float` this is how Float reaches ReadParam as
      // the type.
      break;
    }
  }

  // A Defined item has no body of its own: after this branch ReadBody expects the closing brace at
  // once.
  if (Has(Defined)) {
    const bool param = kind == KwParam;
    if (kind != KwBlock && !param) ERROR_REPORT("unexpected token");
    const eTemplateItem* found = FindTopItem(reference, param);
    if (!found) {
      ERROR_RAISE(eFormat("Keyword  'defined' encounted, but item  '%1%'  not yet defined") << reference.GetText());
    }
    if (param) {
      // Takes the target's own target when it has one, so a chain stays one step long: if b reuses
      // a, and c reuses b, c points straight at a.
      definedParam = found->definedParam ? found->definedParam : found;
      type = definedParam->type;
    } else {
      // Copies the pointers, not the items, as the list stands now; children added to the found
      // block later do not appear here.
      children = found->children;
    }
    return;
  }
  switch (kind) {
    case KwBlock:
      ReadBody(reader, *this);
      break;
    case KwParam:
      ReadParam(reader);
      break;
    default:
      ERROR_REPORT("unexpected token");
  }
}

// The prototype must exist before the detail blocks are read, since limits are written into it and
// Default creates its value from it.
void eTemplateItem::ReadParam(eSDLReader& reader) {
  prototype.reset();
  type = ReadKeyword(reader);
  switch (type) {
    case KwFloat:
      prototype = std::make_unique<eValue_Numeric<float>>();
      break;
    case KwInt:
      prototype = std::make_unique<eValue_Numeric<int>>();
      break;
    case KwString:
      prototype = std::make_unique<eValue<std::string>>();
      break;
    case KwResource: {
      auto resource = std::make_unique<eValue_Resource>();
      switch (ReadKeyword(reader)) {
        case KwSound:
          resource->kind = eValue_Resource::Sound;
          break;
        case KwEntity:
          resource->kind = eValue_Resource::Entity;
          break;
        case KwTexture:
          resource->kind = eValue_Resource::Texture;
          break;
        default:
          ERROR_REPORT("unexpected token");
      }
      prototype = std::move(resource);
      break;
    }
    // For these two types the prototype is the list of allowed entries, not a value. The Values
    // block must come directly after the type, ahead of any Default.
    case KwEnum:
    case KwSet: {
      auto list = std::make_unique<eValue<std::vector<eStringKey>>>();
      if (!reader.Peek(eSDLToken::BlockStart)) ERROR_REPORT("Values expected!");
      reader.ExpectBlockStart();
      if (!PeekKeyword(reader, KwValues)) ERROR_REPORT("Values expected!");
      reader.Next();
      list->ReadTokens(reader);
      reader.ExpectBlockEnd();
      prototype = std::move(list);
      break;
    }
    case KwColor:
      prototype = std::make_unique<eValue_eRGBAColor>();
      break;
    case KwRandomParameter:
      prototype = std::make_unique<eValue<eRandomParameter>>();
      break;
    case KwVector2:
      prototype = std::make_unique<eValue_Vec2>();
      break;
    case KwVector3:
      prototype = std::make_unique<eValue_Vec3>();
      break;
    default:
      ERROR_REPORT("unexpected token");
  }

  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    const int32_t detail = ReadKeyword(reader);
    switch (detail) {
      case KwDefault:
        // At the first Default `defaultValue` is still null, so the new value comes from the
        // prototype alone, as far as it has been filled by then.
        defaultValue = CreateValue();
        break;
      case KwMin:
      case KwMax:
        if (type == KwInt) {
          ReadLimit<int>(reader, prototype.get(), detail == KwMin);
        } else if (type == KwFloat) {
          ReadLimit<float>(reader, prototype.get(), detail == KwMin);
        }
        break;
      default:
        ERROR_REPORT("unexpected token");
    }
    // An empty {Default} keeps the value as created. In {Min 0} after {Default 10} the number is
    // already consumed, so the block end stops the default from being read again.
    if (defaultValue && !reader.Peek(eSDLToken::BlockEnd)) defaultValue->ReadTokens(reader);
    reader.ExpectBlockEnd();
  }
}

// Items do not record whether they were a Block or a Param, so an empty child list stands in for
// it.
eTemplateItem* eTemplateItem::FindTopItem(const eTag& name, bool param) {
  for (eTemplateItem* item : Root().children) {
    if (eSDLKeyword::SameName(item->name.GetText(), name.GetText()) && item->children.empty() == param) return item;
  }
  return nullptr;
}

// For "fx/emitter/" the parts are "fx" (0 to 2) and "emitter" (3 to 10); start then becomes 11,
// the length, and the loop ends, so the last slash adds no part. A doubled slash inside a path
// does give an empty part, which is looked up like a name.
eTemplateItem* eTemplateItem::Find(std::string_view path, bool valueItem) {
  const std::string lower = Platform::ToLowerCopy(path);
  eTemplateItem* current = &Root();
  bool matched = false;
  size_t start = 0;
  while (start < lower.size()) {
    size_t end = lower.find('/', start);
    if (end == std::string::npos) end = lower.size();
    const std::string_view part(lower.data() + start, end - start);
    start = end + 1;
    current = FindChild(current, part);
    if (!current) return nullptr;
    matched = true;
  }
  // Without this an empty path would return the root itself.
  if (!matched) return nullptr;
  return valueItem ? ValueItemOf(current) : current;
}

eTemplateItem* eTemplateItem::FindChild(const eTemplateItem* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (eTemplateItem* child : parent->children) {
    if (eSDLKeyword::SameName(child->name.GetText(), name)) return child;
  }
  return nullptr;
}

eTemplateItem* eTemplateItem::ValueItemOf(eTemplateItem* item) {
  if (!item) return nullptr;
  for (eTemplateItem* child : item->children) {
    if (child->Has(BlockInfo)) return child;
  }
  return item;
}

// A Block item has no prototype, so a block bound to it gets an eValue_Empty. A Defined param
// hands the request on and takes the default from its target too.
std::unique_ptr<eValueGeneric> eTemplateItem::CreateValue() const {
  if (definedParam) return definedParam->CreateValue();
  // An item whose reading failed before its prototype was made has no value.
  if (!prototype) return std::make_unique<eValue_Empty>();
  std::unique_ptr<eValueGeneric> value;
  switch (type) {
    case KwFloat:
    case KwInt:
      value = prototype->Clone();
      break;
    case KwString:
      value = std::make_unique<eValue<std::string>>();
      break;
    case KwResource: {
      auto resource = std::make_unique<eValue_Resource>();
      resource->CopyFrom(*prototype);
      value = std::move(resource);
      break;
    }
    case KwEnum: {
      auto entry = std::make_unique<eValue_Enum>();
      // The list is shared, not copied: the pointer is valid only until this item is cleared or
      // destroyed. The same holds for a set.
      entry->list = static_cast<const eValue<std::vector<eStringKey>>*>(prototype.get());
      value = std::move(entry);
      break;
    }
    case KwSet: {
      auto set = std::make_unique<eValue_Set>();
      set->list = static_cast<const eValue<std::vector<eStringKey>>*>(prototype.get());
      value = std::move(set);
      break;
    }
    case KwColor:
      value = std::make_unique<eValue_eRGBAColor>();
      break;
    case KwRandomParameter:
      value = std::make_unique<eValue<eRandomParameter>>();
      break;
    case KwVector2:
      value = std::make_unique<eValue_Vec2>();
      break;
    case KwVector3:
      value = std::make_unique<eValue_Vec3>();
      break;
    default:
      return std::make_unique<eValue_Empty>();
  }
  // Comes last so that the default overrides what the switch set up.
  if (defaultValue) value->CopyFrom(*defaultValue);
  return value;
}

}  // namespace EFX

#include "efx/efx_model.h"

#include <string_view>
#include <vector>

#include "core/error.h"
#include "dda/function.h"
#include "dda/generic_vector.h"
#include "dda/operation_record.h"
#include "dda/recycling_allocator.h"
#include "dda/server.h"
#include "dda/type_registry.h"
#include "efx/efx.h"
#include "efx/efx_template.h"
#include "io/sdl_lexer.h"
#include "io/sdl_reader.h"
#include "io/sdl_writer.h"

namespace EFX {

std::string LogText(const char* text, const char* text2, const char* text3) {
  std::string line = "[EFX] ";
  if (text) line += text;
  if (text2) line += text2;
  if (text3) {
    line += '(';
    line += text3;
    line += ')';
  }
  return line;
}

}  // namespace EFX

namespace EFX::Model {

namespace {

// The item-command pairs of the capability word that the model decides:
// "Delete", "Add inside..", "Turn on"/"Turn off" and "Up"/"Down".
constexpr int32_t kPassedPairs = 0x30 | 0xC0 | 0xC00 | 0x30000;
constexpr int32_t kAddInsidePair = 0xC0;
// The top block cannot be deleted, switched off or moved; blocks can be
// added inside it.
constexpr int32_t kTopCapabilities = static_cast<int32_t>((0xFFFFFFFFu & ~0x3CCB0u) | 0x40u);

// A name that makes one step of a path: not empty, without '/'.
bool IsPlain(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

bool HasValueChildren(const eTemplateItem& item) {
  for (const eTemplateItem* child : item.children) {
    if (!child->Has(eTemplateItem::BlockInfo)) return true;
  }
  return false;
}

class eKeepTagsScope {
 public:
  explicit eKeepTagsScope(eSDLReader& reader) : reader_(reader) { reader_.PushKeepTags(1); }
  ~eKeepTagsScope() { reader_.PopKeepTags(); }
  eKeepTagsScope(const eKeepTagsScope&) = delete;
  eKeepTagsScope& operator=(const eKeepTagsScope&) = delete;

 private:
  eSDLReader& reader_;
};

}  // namespace

// The names met so far while one definition is read, interned: a
// definition repeats a few names many times, and interning a name takes a
// lower-cased copy and the registry's lock each time. A name is the same tag
// however often it is interned, so a block named from here is named as by
// SetName.
//
// Each name also keeps the template item it was last found to name below a
// template item: the template does not change while a definition is read,
// and a name mostly stands below one and the same item.
class eNameMemo {
 public:
  struct eEntry {
    std::string text;
    eTag tag;
    eStepMemo step;
  };

  // The entry of the name (not empty); null once the memo is full and the
  // name is not in it.
  eEntry* Find(std::string_view text) {
    for (eEntry& entry : entries_) {
      if (entry.text == text) return &entry;
    }
    if (entries_.size() == kSize) return nullptr;
    eEntry& entry = entries_.emplace_back();
    entry.text = text;
    entry.tag.InitFromString(entry.text);
    entry.step.plain = IsPlain(entry.tag.GetText());
    return &entry;
  }

 private:
  static constexpr size_t kSize = 16;
  std::vector<eEntry> entries_ = [] {
    std::vector<eEntry> entries;
    entries.reserve(kSize);
    return entries;
  }();
};

// Whether each name met so far while one definition is written is a bare
// name (written without quotes). A definition repeats a few names many
// times, and every block's name is an interned text: the text's place in
// memory stands for it while nothing is renamed, as during a write.
class eBareNames {
 public:
  bool IsBare(const std::string& name) {
    for (size_t i = 0; i < count_; ++i) {
      if (known_[i].name == &name) return known_[i].bare;
    }
    const bool bare = eSDLLexer::IsName(name.c_str());
    if (count_ < kSize) known_[count_++] = eKnown{&name, bare};
    return bare;
  }

 private:
  static constexpr size_t kSize = 16;
  struct eKnown {
    const std::string* name;
    bool bare;
  };
  eKnown known_[kSize] = {};
  size_t count_ = 0;
};

// --- Atoms ----------------------------------------------------------------------------------

std::string eAtom::GetPath() const {
  std::vector<const eAtom*> chain;
  for (const eAtom* atom = this; atom && !atom->name.IsEmpty(); atom = atom->parent) chain.push_back(atom);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->name.GetText();
  }
  return path;
}

// --- Blocks ---------------------------------------------------------------------------------

void* eBlock::operator new(size_t size) { return DDA::Recycling::Allocate(size); }

void eBlock::operator delete(void* memory, size_t size) noexcept { DDA::Recycling::Free(memory, size); }

eBlock::eBlock() {
  // Expanded, deleted after confirmation, switched on and off; names may
  // repeat. Moved, duplicated, added from the template's list, bare names.
  SetCapabilities(CapExpanded | CapDelete | CapEnable | CapConfirmDelete);
  SetOptions(OptMove | OptDuplicate | OptAddFromList | OptBareNames);
}

eBlock::~eBlock() { Clear(); }

void eBlock::DDA_Handle() {
  if (value) value->DDA_Handle();
  eGenericVector::DDA_Handle();
}

void eBlock::GetItemFlags(DDA::eServer* item, int32_t& flags) {
  const int32_t own = static_cast<eAtom*>(item)->capabilities;
  flags = (flags & ~kPassedPairs) | (own & kPassedPairs);
}

bool eBlock::SetItemName(DDA::eServer* item, const char* text) {
  static_cast<eAtom*>(item)->SetName(text);
  return true;
}

void eBlock::SetItemEnabled(DDA::eServer* item, bool on) { static_cast<eAtom*>(item)->SetEnabled(on ? 1 : 0); }
bool eBlock::IsItemEnabled(DDA::eServer* item) { return static_cast<eAtom*>(item)->IsEnabled(); }
void eBlock::SetItemMarked(DDA::eServer* item, bool marked) { static_cast<eAtom*>(item)->mark = marked ? 1 : 0; }
bool eBlock::IsItemMarked(DDA::eServer* item) { return static_cast<eAtom*>(item)->mark != 0; }

DDA::eServer* eBlock::CreateItem(const char* text) { return &CreateBlock(text)->Atom(); }

eBlock* eBlock::CreateBlock(const char* text) {
  const DDA::eRequest* request = DDA::CurrentRequest();
  return MakeBlock(text, nullptr, request && request->Mode() == DDA::VectorAdd, nullptr);
}

eBlock* eBlock::MakeBlock(const char* text, eTemplateItem* const* parentItem, bool adding, eTemplateItem** bound,
                          const eTag* tag, eStepMemo* memo) {
  auto block = std::make_unique<eBlock>();
  block->parent = this;
  // From now on this block's value is listed inside the block (once set,
  // the mark stays: calling again would change nothing).
  if (value && !value->folder) value->SetFolder();
  if (tag) {
    block->name = *tag;
  } else {
    block->SetName(text);
  }

  // The child's path is this block's and its name: the template item is
  // one step below this block's, unless a '/' in either name or an empty
  // name makes the path split otherwise.
  const std::string& childName = block->GetName();
  const bool step = parentItem && (memo ? memo->plain : IsPlain(childName));
  eTemplateItem* item = nullptr;
  if (!step) {
    item = eTemplateItem::Find(block->GetPath(), false);
  } else if (memo && memo->known && memo->parent == *parentItem) {
    item = memo->child;
  } else {
    item = eTemplateItem::FindChild(*parentItem, childName);
    if (memo) {
      memo->parent = *parentItem;
      memo->child = item;
      memo->known = true;
    }
  }
  if (bound) *bound = item;
  const eTemplateItem* valueItem = eTemplateItem::ValueItemOf(item);
  block->value = valueItem ? valueItem->CreateValue() : std::make_unique<eValue_Unregistered>();
  if (!item) {
    ERROR_WARNING(LogText(("Unknown block \"" + block->GetPath() + "\"").c_str()).c_str());
    return block.release();
  }
  block->capabilities &= ~kAddInsidePair;
  if (HasValueChildren(*item)) block->capabilities |= 0x40;

  // Only when the designer adds the block, not while a file is read: its
  // preferred children come with it, to any depth.
  if (adding) {
    for (const eTemplateItem* child : item->children) {
      if (!child->Has(eTemplateItem::Prefer) || child->Has(eTemplateItem::BlockInfo)) continue;
      block->AppendItem(block->CreateItem(child->name.GetText().c_str()));
    }
  }
  return block.release();
}

int32_t eBlock::ReadBody(eSDLReader& reader, eTemplateItem* item, eNameMemo& names, int32_t next) {
  // Tagged blocks are kept: eBase::Read keeps them for the whole definition.
  // A look-ahead answers the same until a token is read: the caller may
  // know the kind of the next token already, and one look at it answers
  // whether a block starts and whether this block ends.
  const int32_t kind = next == kNotLooked ? reader.PeekKind() : next;
  if (kind == eSDLToken::BlockEnd) return kind;
  if (kind == eSDLToken::BlockStart) {
    reader.ExpectBlockStart();
  } else {
    if (value) {
      value->Unpack(reader);
    } else {
      DDA::UnpackValue(Atom(), reader, DDA::ePath());
    }
    // The token after the value is read: a block start or this block's end
    // is what reading goes on with, anything else is put back.
    const int32_t after = reader.Next().kind;
    if (after == eSDLToken::BlockEnd) return kEnded;
    if (after != eSDLToken::BlockStart) {
      reader.PutBack();
      return after;
    }
  }

  // Here a child block's '{' has been read.
  int plainName = -1;  // whether this block's name is plain, once asked
  for (;;) {
    const DDA::eUnpackDepth depth;
    const std::string blockName(DDA::ReadBlockName(reader));
    const auto subPath = [&blockName] {
      DDA::ePath sub;
      sub.Push(blockName);
      sub.SetGroup(true);
      return sub;
    };
    // The block names a child: its value tokens (if any) and its own
    // blocks follow. Looked at and put back: the warnings and errors below
    // quote the line after the name.
    const int32_t afterName = reader.PeekKind();
    // The value's declaration is passed by the lookups for the name.
    if (value) value->Settle();
    const std::string& tag = reader.GetCurrentTag();
    const bool disabled = tag.find('#') != std::string::npos;
    const bool marked = tag.find('+') != std::string::npos;
    DDA::CheckItemBlockName(blockName);
    eTemplateItem* childItem = nullptr;
    eNameMemo::eEntry* memo = names.Find(blockName);
    if (plainName < 0) plainName = IsPlain(GetName()) ? 1 : 0;
    eBlock* child = MakeBlock(blockName.c_str(), plainName ? &item : nullptr, false, &childItem,
                              memo ? &memo->tag : nullptr, memo ? &memo->step : nullptr);
    // Room for a few children at once rather than growing one by one.
    if (ChildCount() == 0) static_cast<eChildren&>(*this).reserve(4);
    AppendItem(&child->Atom());
    if (disabled) SetItemEnabled(&child->Atom(), false);
    if (marked) SetItemMarked(&child->Atom(), true);
    // The child reads its value tokens and every block after them, so that
    // no block is left for the reflection layer's unpacking of the blocks
    // after a value; it tells what it found after them, or that it read
    // its '}'.
    const int32_t childEnd = child->ReadBody(reader, childItem, names, afterName);
    if (childEnd != kEnded) {
      if (childEnd != eSDLToken::BlockEnd) DDA::SkipUnreadData(reader, subPath());
      reader.ExpectBlockEnd();
    }
    const int32_t after = reader.Next().kind;
    if (after == eSDLToken::BlockStart) continue;
    if (after == eSDLToken::BlockEnd) return kEnded;
    reader.PutBack();
    return after;
  }
}

void eBlock::WriteBody(eSDLWriter& writer, eBareNames& bare) {
  eSDLWriter::eWriteStream& sink = writer.Stream();
  // A value listed inside its block puts what follows on a new line.
  if (value && value->Pack(writer)) sink.newLinePending = true;
  for (size_t i = 0; i < ChildCount(); ++i) {
    eBlock* child = Child(i);
    DDA::eServer* item = &child->Atom();
    const std::string& childName = child->GetName();
    if (!childName.empty()) {
      char marks[3];
      size_t count = 0;
      if (!IsItemEnabled(item)) marks[count++] = '#';
      if (IsItemMarked(item)) marks[count++] = '+';
      marks[count] = '\0';
      sink.newLinePending = true;
      sink.WriteToken(eSDLToken::BlockStart);
      sink.WriteTag(marks);
      if (bare.IsBare(childName)) {
        sink.WriteIdent(childName.c_str(), -1);
      } else {
        sink.WriteString(childName.c_str());
      }
    }
    child->WriteBody(writer, bare);
    writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
  }
}

void eBlock::ListAddable(DDA::eBrowseItems& names) {
  const std::string path = GetPath() + "/";
  const eTemplateItem* item = eTemplateItem::Find(path, false);
  if (!item) return;
  // The template item of every child block, in the block's order.
  std::vector<const eTemplateItem*> bound;
  bound.reserve(ChildCount());
  for (size_t i = 0; i < ChildCount(); ++i) bound.push_back(eTemplateItem::Find(path + Child(i)->GetName(), false));

  for (const eTemplateItem* candidate : item->children) {
    if (candidate->Has(eTemplateItem::BlockInfo)) continue;
    if (!candidate->Has(eTemplateItem::Multi)) {
      bool taken = false;
      for (size_t i = 0; i < bound.size(); ++i) {
        if (bound[i] == candidate) {
          taken = Child(i)->IsEnabled();
          break;
        }
      }
      if (taken) continue;
    }
    if (candidate->caseGroup >= 0) {
      bool taken = false;
      for (size_t i = 0; i < bound.size(); ++i) {
        if (bound[i] && bound[i]->caseGroup == candidate->caseGroup) {
          taken = Child(i)->IsEnabled();
          break;
        }
      }
      if (taken) continue;
    }
    names.Add(candidate->name.GetText().c_str());
  }
}

// --- The base -------------------------------------------------------------------------------

eBase::eBase() = default;

eBase::~eBase() { Clear(); }

eBase& eBase::Get() {
  static eBase base;
  return base;
}

void eBase::Reset() {
  Clear();
  auto top = std::make_unique<eBlock>();
  top->SetName("fx");
  top->value = std::make_unique<eValue_Empty>();
  top->capabilities = kTopCapabilities;
  AppendItem(&top.release()->Atom());
}

void eBase::Read(eSDLReader& reader) {
  const eKeepTagsScope keep(reader);
  reader.ExpectBlockStart();
  std::string type = reader.GetIdent(true);
  if (reader.Peek(eSDLToken::Ident)) type = reader.GetIdent(true);
  Reset();
  eBlock* top = Top();
  top->SetName(type.c_str());
  eNameMemo names;
  if (top->ReadBody(reader, eTemplateItem::Find(top->GetPath(), false), names) != kEnded) reader.ExpectBlockEnd();
}

void eBase::Write(eSDLWriter& writer) {
  eBlock* top = Top();
  writer.Stream().WriteToken(eSDLToken::BlockStart);
  writer.Stream().WriteIdent(top ? top->GetName().c_str() : "fx", -1);
  eBareNames bare;
  if (top) top->WriteBody(writer, bare);
  writer << eSDLWriter::EndBlock << eSDLWriter::NewLine;
}

bool eBase::IsEmpty() const {
  if (ChildCount() == 0) return true;
  if (ChildCount() > 1) return false;
  const eBlock* top = Child(0);
  return top->GetName() == "fx" && top->ChildCount() == 0;
}

}  // namespace EFX::Model

// The FX definition model: the definition the FX editor edits, as a tree of
// named blocks. Every block carries one typed value (efx_values.h) and any
// number of child blocks; a parameter is a block without children. The
// blocks are reflected vectors, so the generic property tree shows the model,
// edits each value with the editor its hints ask for and offers "Add
// inside..", "Delete", "Turn on"/"Turn off" and "Up"/"Down", while the model
// decides from the template (efx_template.h) which value a block carries and
// which blocks may be added where.
//
// A definition reads as one block: the entity type, then one block per
// entry, each holding its value's tokens and then its own entries:
//
//   {fx
//       {rate 10}
//       {emitter point
//           {size 2 3}
//       }
//       {##spare 1}
//   }
//
// Disabled ('#') and marked ('+') blocks are read and written back with their
// marks; a block the template does not describe keeps its tokens as read
// and is written back as it was, with a warning naming its path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/recycling_allocator.h"
#include "efx/efx_values.h"

class eSDLReader;
class eSDLWriter;

namespace EFX {
struct eTemplateItem;
}

namespace EFX::Model {

class eBareNames;
class eNameMemo;

// The template item a name was last found to name, one step below which
// item (efx_model.cpp).
struct eStepMemo {
  const eTemplateItem* parent = nullptr;
  eTemplateItem* child = nullptr;
  bool known = false;
  bool plain = false;  // the name is not empty and holds no '/'
};

// The part of a block that the reflection layer sees as an item.
class eAtom : public DDA::eServer {
 public:
  eAtom* parent = nullptr;  // null for the root and the top block
  uint8_t enabled = 1;
  uint8_t mark = 0;
  eTag name;
  std::unique_ptr<eValueGeneric> value;  // null only for the root
  int32_t capabilities = -1;

  const char* GetServerName() const override { return name.GetText().c_str(); }
  virtual void SetEnabled(uint8_t on) { enabled = on; }
  virtual bool IsEnabled() const { return enabled != 0; }

  // For the named vector: the stored (lower-case) name.
  const std::string& GetName() const { return name.GetText(); }
  void SetName(const char* text) { name.InitFromCString(text); }

  // The names from the top block down to this one, joined by "/".
  std::string GetPath() const;
};

// A block's children are kept in storage that a freed block's list leaves
// for the next block made on the same thread, as the blocks themselves.
class eBlock : public DDA::eNamedVector<eAtom, DDA::eRecyclingAllocator<eAtom*>>, public eAtom {
 public:
  using eChildren = std::vector<eAtom*, DDA::eRecyclingAllocator<eAtom*>>;

  eBlock();
  ~eBlock() override;

  // Every read of a definition frees the blocks of the last one and makes as
  // many again: a freed block's memory is kept for the next block made on
  // the same thread (dda/recycling_allocator.h).
  static void* operator new(size_t size);
  static void operator delete(void* memory, size_t size) noexcept;

  const char* GetServerName() const override { return eAtom::GetServerName(); }
  void DDA_Handle() override;

  void GetItemFlags(DDA::eServer* item, int32_t& flags) override;
  bool SetItemName(DDA::eServer* item, const char* text) override;
  DDA::eServer* CreateItem(const char* text) override;
  void SetItemEnabled(DDA::eServer* item, bool on) override;
  bool IsItemEnabled(DDA::eServer* item) override;
  void SetItemMarked(DDA::eServer* item, bool marked) override;
  bool IsItemMarked(DDA::eServer* item) override;
  void ListNewItemNames(DDA::eBrowseItems& names) override { ListAddable(names); }

  // A new child bound to the template by its path (not yet appended).
  eBlock* CreateBlock(const char* text);
  // The names the editor offers for "Add inside..", in template order.
  void ListAddable(DDA::eBrowseItems& names);

  size_t ChildCount() const { return size(); }
  eBlock* Child(size_t index) const { return AsBlock(Item(index)); }
  static eBlock* AsBlock(eAtom* atom) { return static_cast<eBlock*>(atom); }
  eAtom& Atom() { return *this; }

 private:
  friend class eBase;

  // A new child bound to the template (not yet appended); `adding` when the
  // designer adds it, so that its preferred children come with it. The
  // child's template item is found from `parentItem` (this block's, when
  // the caller knows it) where the path allows, else by the child's path;
  // it is stored in `bound` when asked for. The caller gives `parentItem`
  // only when this block's name is not empty and holds no '/'.
  // With `tag`, the name is that tag (the text interned already); with
  // `memo`, whether the name is plain is taken from it, and the step below
  // `parentItem` when it was last made below the same item (else it is
  // stored in it).
  eBlock* MakeBlock(const char* text, eTemplateItem* const* parentItem, bool adding, eTemplateItem** bound,
                    const eTag* tag = nullptr, eStepMemo* memo = nullptr);
  // Reads the block's value tokens and child blocks at the reader's
  // position, as the reflection layer unpacks the block (the same reads,
  // checks, warnings and errors), without a request per block. `item` is
  // the block's template item; `names` the names met so far in this read
  // (efx_model.cpp). The caller keeps tagged blocks (PushKeepTags(1)) for
  // the whole read.
  // `next`: the kind of the reader's next token (eSDLToken::eKind) when
  // the caller has looked at it, else kNotLooked. Returns kEnded when it
  // read the '}' that ends the block, else the kind of the token after the
  // body, which is left unread.
  static constexpr int32_t kNotLooked = -100;
  static constexpr int32_t kEnded = -101;
  int32_t ReadBody(eSDLReader& reader, eTemplateItem* item, eNameMemo& names, int32_t next = kNotLooked);
  // Writes the block's value tokens and child blocks, as the reflection
  // layer packs the block, without a request.
  // `bare`: the names met so far in this write (efx_model.cpp).
  void WriteBody(eSDLWriter& writer, eBareNames& bare);
};

// The root of the model: no value; its only child is the top block, named
// after the entity type of the definition.
class eBase : public eBlock {
 public:
  eBase();
  ~eBase() override;

  // The program-wide model.
  static eBase& Get();

  // Deletes every block, then makes the empty top block "fx".
  void Reset();
  // Reads one definition; the caller opens and closes the reader.
  void Read(eSDLReader& reader);
  // Writes the definition; the caller opens and closes the writer.
  void Write(eSDLWriter& writer);
  // True with no top block, or a top block "fx" without children.
  bool IsEmpty() const;

  eBlock* Top() const { return ChildCount() > 0 ? Child(0) : nullptr; }
};

}  // namespace EFX::Model

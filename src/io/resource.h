// Resources: the shared objects the program loads (bitmaps, meshes,
// animations, sounds, descriptions, ...). A resource is reference-counted,
// kept by the repository under its name, and made from its file by the file's
// extension.
//
// Creation by extension: every kind registers the extension it is made from
// (and, where kinds share an extension, the first four bytes of its file) at
// static initialisation, with one line beside its factory:
//
//   const eResourceKindRegistrar g_animationKind({".anm", nullptr, false, &MakeAnimation});
//
// Only the repository destroys a resource it holds: it marks the resource
// while it caches it, and destroying a marked resource is a fatal error.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/referenced.h"
#include "io/resource_name.h"
#include "platform/counted_ref.h"

namespace IO {
class eStream;
}

class eResource;
class eSDLReader;
class eSDLWriter;

// One kind of resource that can be made from a file.
struct eResourceKind {
  using eFactory = tRef<eResource> (*)(const eResourceName& name);

  const char* extension;  // lower case, dot included: ".ply"
  // The first four bytes of the kind's files when kinds share an extension;
  // null: any file of the extension.
  const char* signature;
  // The kind reads its own files (bitmaps read their description): `create`
  // makes it loaded and no stream is opened for it.
  bool readsItself;
  // A new resource of the kind.
  eFactory create;
};

class eResource : public eReferenced {
 public:
  // Copy requests: Instance hands out a private copy when this bit is given.
  static constexpr uint32_t CopyFlag = 0x0002;

  eResource() = default;
  // A resource the repository still marks ends the program: "Resource must
  // be destroyed from repository".
  ~eResource() override;

  // The phases of Read.
  static constexpr int32_t PhaseBegin = -1;
  static constexpr int32_t PhaseBlock = 0;
  static constexpr int32_t PhaseEnd = -2;

  // Binary kinds read themselves from their file.
  virtual void LoadBinary(IO::eStream& stream);
  // Loading from text, with the reader inside the resource's outer block:
  // Read(PhaseBegin), then Read(PhaseBlock) for each "{...}" that follows
  // (LoadBlocks), then Read(PhaseEnd).
  virtual void Load(eSDLReader& reader);
  // Writes the resource's blocks. The base writes nothing; a writing kind
  // calls its base's Write with the same context first, then pushes its
  // keyword list, writes its blocks and pops the list.
  virtual void Write(eSDLWriter& writer, uint32_t context);
  // One phase of reading. The begin and end phases do nothing here. For one
  // block (the reader just past its '{') a kind pushes its keyword list and
  // reads its own keyword; a word it does not know it hands, after popping
  // its list, to its base's Read. Here the only word is "Extension" with the
  // name of another text data file (no signature) whose blocks are read into
  // this resource as if they stood here; any other word is the fatal error
  // "unexpected token".
  virtual void Read(int32_t phase, eSDLReader& reader);
  // Whether a user asking with these flags gets a private copy.
  [[nodiscard]] virtual bool WantsCopy(uint32_t flags) const;
  // A new blank object of this object's class (null: the kind makes no
  // copies).
  virtual tRef<eResource> New() const;
  // Copies the source's fields into this object; every kind calls its base's
  // CopyFrom first.
  virtual eResource* CopyFrom(const eResource& source, uint32_t flags);

  // Reads "{...}" groups while a block start follows, Read(PhaseBlock) for
  // each.
  void LoadBlocks(eSDLReader& reader);

  // The object a new user holds: a private copy when WantsCopy(flags), else
  // this object with one more reference.
  tRef<eResource> Instance(uint32_t flags);

  // Set and cleared by the repository only.
  void SetInRepository(bool inRepository) { inRepository_ = inRepository; }
  [[nodiscard]] bool IsInRepository() const { return inRepository_; }

  // Creates and loads a resource from the name's file by its extension.
  static tRef<eResource> Create(const eResourceName& name);
  // The repository's shared resource of the name, with a new reference.
  static tRef<eResource> FindInRepository(const eResourceName& name);

  // Registers a kind; a later kind with the same extension and signature
  // replaces the earlier one.
  static void RegisterKind(const eResourceKind& kind);

 private:
  bool inRepository_ = false;
};

// Registers a resource kind from a static initialiser.
struct eResourceKindRegistrar {
  explicit eResourceKindRegistrar(const eResourceKind& kind) { eResource::RegisterKind(kind); }
};

// A 16-bit mask word that starts with every bit set when the flag is
// non-zero, else with none.
struct eMask16 {
  explicit eMask16(int flag) : bits(flag ? 0xFFFF : 0) {}
  uint16_t bits;
};

#include "io/resource.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "io/file_refusal.h"
#include "io/keyword_list.h"
#include "io/repository.h"
#include "io/sdl_reader.h"
#include "io/stream.h"

namespace {

enum : int32_t { kKeywordExtension = 67 };

eSDLKeyword* g_resourceKeywords = nullptr;
const eSDLKeyword g_extension(g_resourceKeywords, "Extension", kKeywordExtension);

// An extension file may name further extension files; one that names itself,
// or a ring of them, would recurse without end. No real chain is this deep.
constexpr int kMaxExtensionDepth = 16;
thread_local int t_extensionDepth = 0;

struct eExtensionDepth {
  eExtensionDepth() { ++t_extensionDepth; }
  ~eExtensionDepth() { --t_extensionDepth; }
  eExtensionDepth(const eExtensionDepth&) = delete;
  eExtensionDepth& operator=(const eExtensionDepth&) = delete;
};

std::vector<eResourceKind>& Kinds() {
  static auto* kinds = new std::vector<eResourceKind>;
  return *kinds;
}

bool SameSignature(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return std::strncmp(a, b, 4) == 0;
}

}  // namespace

eResource::~eResource() {
  if (inRepository_) {
    // A fatal error ends the program; a destructor cannot hand it to the
    // start-up's catch-all, so it ends the program itself once reported.
    try {
      ERROR_REPORT("Resource must be destroyed from repository");
    } catch (const Error::eError&) {
      Error::Terminate();
    }
  }
}

void eResource::LoadBinary(IO::eStream&) {}

void eResource::Load(eSDLReader& reader) {
  Read(PhaseBegin, reader);
  LoadBlocks(reader);
  Read(PhaseEnd, reader);
}

void eResource::LoadBlocks(eSDLReader& reader) {
  while (reader.Peek(eSDLToken::BlockStart)) {
    reader.ExpectBlockStart();
    Read(PhaseBlock, reader);
    reader.ExpectBlockEnd();
  }
}

void eResource::Write(eSDLWriter&, uint32_t) {}

void eResource::Read(int32_t phase, eSDLReader& reader) {
  if (phase != PhaseBlock) return;
  reader.PushKeywordList(g_resourceKeywords);
  switch (reader.GetKeywordId()) {  // another word: "unexpected token"
    case kKeywordExtension: {
      const eResourceName name(reader.GetString());
      IO::CheckMayOpen(reader, name.str().c_str());
      if (t_extensionDepth >= kMaxExtensionDepth) {
        ERROR_RAISE(eFormat("Extension files are nested more than %1% deep") << kMaxExtensionDepth);
      }
      const eExtensionDepth depth;
      eSDLReader extension(name);
      LoadBlocks(extension);
      extension.Close();  // trailing tokens: "End of SDL file expected"
      break;
    }
  }
  reader.PopKeywordList();
}

bool eResource::WantsCopy(uint32_t flags) const { return (flags & CopyFlag) != 0; }

tRef<eResource> eResource::New() const { return nullptr; }

eResource* eResource::CopyFrom(const eResource&, uint32_t) { return this; }

tRef<eResource> eResource::Instance(uint32_t flags) {
  if (WantsCopy(flags)) {
    tRef<eResource> copy = New();
    // A kind that is instanced with the copy flag must make copies; handing
    // out the shared object instead would let one user change everybody's.
    if (!copy) ERROR_REPORT("Resource can't be copied: its kind makes no blank object");
    copy->CopyFrom(*this, flags);
    return copy;
  }
  return tRef<eResource>(this);
}

void eResource::RegisterKind(const eResourceKind& kind) {
  for (eResourceKind& known : Kinds()) {
    if (std::string_view(known.extension) == kind.extension && SameSignature(known.signature, kind.signature)) {
      known = kind;
      return;
    }
  }
  Kinds().push_back(kind);
}

tRef<eResource> eResource::Create(const eResourceName& name) {
  const std::string extension = name.GetPart(eResourceName::PartExtension);
  std::vector<const eResourceKind*> candidates;
  for (const eResourceKind& kind : Kinds()) {
    if (extension == kind.extension) {
      if (kind.readsItself) return kind.create(name);
      candidates.push_back(&kind);
    }
  }

  std::unique_ptr<IO::eStream> stream = IO::Repository::Open(name, IO::eStream::ModeRead | IO::eStream::Strict);
  if (!stream || stream->HasFlags(IO::eStream::OpenFailed) || stream->GetLength() == 0) {
    ERROR_RAISE(eFormat("Resource file '%1%' read error") << name.str());
  }

  // Kinds that share an extension are told apart by the file's first four
  // bytes, looked at without consuming them.
  // A kind without a signature takes the files no signature claims.
  const eResourceKind* chosen = nullptr;
  for (const eResourceKind* kind : candidates) {
    if (kind->signature && stream->GetLength() >= 4 && std::memcmp(stream->Peek(4), kind->signature, 4) == 0) {
      chosen = kind;
      break;
    }
    if (!kind->signature && !chosen) chosen = kind;
  }
  if (!chosen) ERROR_RAISE(eFormat("Can't create resource object : \"%1%\"") << name.str());

  tRef<eResource> resource = chosen->create(name);
  resource->LoadBinary(*stream);
  return resource;
}

tRef<eResource> eResource::FindInRepository(const eResourceName& name) { return IO::Repository::GetResource(name); }

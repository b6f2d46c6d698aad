// Material files and the material factory: the list of kinds, creation by
// type name, the loader, the keywords every kind shares and the device
// notifications of every kind.
#include <array>
#include <string_view>

#include "core/error.h"
#include "core/format.h"
#include "io/keyword_list.h"
#include "io/resource_name.h"
#include "io/sdl_reader.h"
#include "render/image/bitmap.h"
#include "render/image/bitmap_loading.h"
#include "render/material/material.h"

namespace Render {

namespace {

enum : int32_t {
  kMaterialDiffuse = 1,
  kMaterialBlend = 2,
  kMaterialAlpharef = 3,
  kMaterialZBias = 4,
  kMaterialTile = 5,
};

// The null is a constant initialiser, so it is in place before any constructor of the table below
// can run. Read pushes this head on the reader.
eSDLKeyword* g_materialKeywords = nullptr;
const eSDLKeyword g_materialKeywordList[] = {
    {g_materialKeywords, "Diffuse", kMaterialDiffuse},   {g_materialKeywords, "Blend", kMaterialBlend},
    {g_materialKeywords, "Alpharef", kMaterialAlpharef}, {g_materialKeywords, "ZBias", kMaterialZBias},
    {g_materialKeywords, "Tile", kMaterialTile},
};

// The position of a name is the blend mode FindBlendMode returns, so the order must stay that of
// the eMaterial blend values: NONE is 0, ADD is 4, MOD2X is 6.
constexpr std::array<std::string_view, 7> kBlendNames = {"NONE", "TEST_EQUAL", "TEST", "BLEND", "ADD", "SUB", "MOD2X"};

tRef<eMaterial> MakeSimpleMaterial() { return tRef<eMaterial>(new eMaterial(), kAdoptRef); }

// The list head, a function-local static so that kinds registering from any
// file's static initialisers find it made. The simple kind heads it,
// whichever file's initialisers run first.
eMaterialKind*& MaterialKindHead() {
  // The simple kind never goes through the registrar; being the first node, it also keeps the list
  // from ever being empty.
  static eMaterialKind simple{"simple", &MakeSimpleMaterial, &eMaterial::DeviceNotify};
  static eMaterialKind* head = &simple;
  return head;
}

void NotifyKinds(bool created) {
  for (eMaterialKind* kind = MaterialKindHead(); kind; kind = kind->next) {
    // A kind may leave notify null when it holds nothing that depends on the device.
    if (kind->notify) kind->notify(created);
  }
}

// Texture slots of material files: creation kind 1, fitted to the first
// frame, built on first use.
constexpr uint32_t kFileTextureFlags = eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred;

}  // namespace

eMaterialKind* GetMaterialKinds() { return MaterialKindHead(); }

// Appends at the tail, so kinds keep the order of their registration. The list links the caller's
// object itself, which must therefore outlive every walk. Register a kind once only: a second
// time, the walk would stop at the kind's own next field and link it to itself.
eMaterialKindRegistrar::eMaterialKindRegistrar(eMaterialKind& kind) {
  kind.next = nullptr;
  // Walking the address of each link, not the node, lets the last store work without a special
  // case for the head.
  eMaterialKind** link = &MaterialKindHead();
  while (*link) link = &(*link)->next;
  *link = &kind;
}

tRef<eMaterial> eMaterial::Create(const std::string& typeName) {
  for (eMaterialKind* kind = MaterialKindHead(); kind; kind = kind->next) {
    // The first match wins, so a later kind with an equal name is never created.
    if (eSDLKeyword::SameName(kind->typeName, typeName)) return kind->create();
  }
  ERROR_RAISE(eFormat("Unknown material type"));
}

void eMaterial::NotifyDeviceCreated() { NotifyKinds(true); }

void eMaterial::NotifyDeviceLost() { NotifyKinds(false); }

uint32_t FindBlendMode(const std::string& name) {
  for (size_t i = 0; i < kBlendNames.size(); ++i) {
    if (eSDLKeyword::SameName(kBlendNames[i], name)) return static_cast<uint32_t>(i);
  }
  // An unknown name is no error here: it gives the same result as NONE.
  return eMaterial::BlendNone;
}

// Handles one shared keyword per call in the block phase; any other token or phase goes on to
// eResource::Read.
void eMaterial::Read(int32_t phase, eSDLReader& reader) {
  if (phase == PhaseBlock) {
    // The list is pushed only around this keyword. It is popped before both the return and the
    // base class read, so the base works with the lists that were there before.
    reader.PushKeywordList(g_materialKeywords);
    if (reader.Peek(eSDLToken::Keyword)) {
      switch (reader.GetKeywordId()) {
        case kMaterialDiffuse:
          // A second Diffuse raises an error instead of replacing the first bitmap.
          if (texture.GetBitmap()) ERROR_RAISE(eFormat("Diffuse was already defined"));
          texture.Read(reader, eBitmap::KindMaterial, kFileTextureFlags);
          break;
        case kMaterialBlend:
          SetBlend(FindBlendMode(reader.GetIdent()));
          break;
        case kMaterialAlpharef:
          alphaRef = reader.GetInt();
          break;
        default:  // ZBias, Tile: accepted and ignored
          break;
      }
      reader.PopKeywordList();
      return;
    }
    reader.PopKeywordList();
  }
  eResource::Read(phase, reader);
}

// The ending picks the path, and the comparison is case-sensitive. A .mtl name is parsed as a
// material file, where format is not used; any other name is taken as the texture of a simple
// material.
tRef<eMaterial> LoadMaterial(const std::string& name, uint32_t format, uint32_t flags) {
  const Bitmap::eRequester requester(name);
  if (name.ends_with(".mtl")) {
    eSDLReader reader(eResourceName(name), "material");
    // The type name that opens the file may be a quoted string or a bare identifier.
    const std::string typeName = reader.Peek(eSDLToken::String) ? reader.GetString() : reader.GetIdent(true);
    tRef<eMaterial> material = eMaterial::Create(typeName);
    material->Load(reader);
    // Diffuse always reads its texture with the fit-frame flag, so a caller that left bit 0 of
    // flags clear has the matrix cleared after loading.
    if (!(flags & 1)) material->ClearTextureMatrix();
    reader.Close();
    return material;
  }
  tRef<eMaterial> material(new eMaterial(), kAdoptRef);
  material->LoadTexture(name, format, flags);
  return material;
}

tRef<eMaterial> CreateSimpleMaterial(const std::string& name) {
  tRef<eMaterial> material(new eMaterial(), kAdoptRef);
  material->LoadTexture(name, eBitmap::KindMaterial, eMaterialTexture::LoadFitFrame | eMaterialTexture::LoadDeferred);
  return material;
}

}  // namespace Render

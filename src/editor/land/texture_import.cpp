/*
 * Turns another map's mesh file into texture layers in two stages. ImportMaterials checks the map
 * name, finds and opens the file and words the failures; ImportMaterialsFrom loads the stream into
 * a temporary mesh and hands that mesh to the tool's SyncLayers. Errors raised as eCustom while
 * opening or loading end here as a result code and a text, so the caller needs no try block.
 */
#include "editor/land/texture_import.h"

#include <memory>
#include <vector>

#include "core/error.h"
#include "core/format.h"
#include "core/log_message.h"
#include "editor/land/texture_tool.h"
#include "io/file_system.h"
#include "io/repository.h"
#include "io/resource_name.h"
#include "view/big_mesh/big_mesh.h"

namespace SceneEditor {

namespace {

constexpr char kImportMapRoot[] = "/map/";
constexpr char kImportMeshMagic[] = "BPLY";

}  // namespace

eImportResult ImportMaterialsFrom(eLE_TextureTool& tool, IO::eStream& stream, std::string* message) {
  tRef<eBigMesh> mesh(new eBigMesh(), kAdoptRef);
  try {
    const Error::eQuietScope quiet;
    // Starts as zeros, so bytes a short read leaves unfilled cannot pass for the magic. LoadPly
    // then continues from just behind these four bytes.
    char magic[4] = {};
    stream.Read(magic, 4);
    if (std::string(magic, 4) != kImportMeshMagic) ERROR_RAISE(eFormat("Invalid chunk in .PLY file!"));
    mesh->LoadPly(stream);
  } catch (const Error::eCustom& error) {
    Error::Clear();
    if (message) *message = error.message.empty() ? std::string("Invalid chunk in .PLY file!") : error.message;
    return eImportResult::Damaged;
  }
  // Only the material list is read; the layers are matched once the whole
  // file has loaded, so a damaged file adds nothing.
  tool.SyncLayers(false, mesh.Get());
  return eImportResult::Imported;
}

eImportResult ImportMaterials(eLE_TextureTool& tool, const std::string& mapName, std::string* message) {
  // The name becomes part of a path below, so an empty one or one that would leave the map folder
  // is refused before any file is looked up.
  if (mapName.empty() || !IO::StaysInsideFolder(mapName)) {
    if (message) *message = (eFormat("\"%1%\" is not a map name.") << mapName).GetText();
    return eImportResult::BadName;
  }
  Core::eLogMessage(Core::eLogMessage::Message) << "Importing materials from the map '" << mapName << "'...";
  const eResourceName file(std::string(kImportMapRoot) + mapName + "/map.ply");
  if (!IO::Repository::Exists(file)) {
    if (message) *message = (eFormat("The map \"%1%\" has no mesh (\"map.ply\").") << mapName).GetText();
    Core::eLogMessage(Core::eLogMessage::Message) << "no mesh\n";
    return eImportResult::NoMesh;
  }
  std::unique_ptr<IO::eStream> stream;
  try {
    const Error::eQuietScope quiet;
    stream = IO::Repository::Open(file, IO::eStream::ModeRead | IO::eStream::Strict);
  } catch (const Error::eCustom& error) {
    Error::Clear();
    if (message) *message = error.message;
    return eImportResult::NoMesh;
  }
  const eImportResult result = ImportMaterialsFrom(tool, *stream, message);
  // ImportMaterialsFrom has already put its own error text into the message; here it is wrapped in
  // a sentence that names the map.
  if (result == eImportResult::Damaged && message)
    *message = (eFormat("The mesh of the map \"%1%\" is damaged: %2%") << mapName << *message).GetText();
  Core::eLogMessage(Core::eLogMessage::Message) << (result == eImportResult::Imported ? "ok\n" : "failed\n");
  return result;
}

}  // namespace SceneEditor

// Importing another map's land materials into the texture tool's layers:
// the map's "map.ply" is read whole into a mesh of its own, and every
// material no layer matches becomes a new layer (without a material until
// painting makes one). Nothing of the other map is kept.
//
// A map without a mesh file or with a damaged one is reported and changes
// nothing: the designer goes on editing the map that is open.
//
// Main thread only.
#pragma once

#include <string>

#include "io/stream.h"

namespace SceneEditor {

class eLE_TextureTool;

enum class eImportResult { Imported, NoMesh, Damaged, BadName };

// The layers of the materials of a map file's bytes (after its magic is
// checked); a damaged file adds none and its error goes to `message`.
eImportResult ImportMaterialsFrom(eLE_TextureTool& tool, IO::eStream& stream, std::string* message);
// The same for the map of that name (a folder below "/map/"); what failed,
// in words, goes to `message`.
eImportResult ImportMaterials(eLE_TextureTool& tool, const std::string& mapName, std::string* message);

}  // namespace SceneEditor

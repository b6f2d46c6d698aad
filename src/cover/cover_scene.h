// The scene's covers: the places the designer puts into a map (a kind, a
// position, an orientation, an optional name, a priority, an off switch) and
// the automatic covers of cover-providing entities that the designer gave
// something of their own, tied to their entity by a link. One list for the
// scene, in file order: read from and written to the scene file's Covers
// block, resolved at scene set-up, rebuilt and stored by the editor's cover
// manager, emptied when the scene goes.
#pragma once

#include <vector>

#include "core/tag.h"
#include "editor/mission/cover_record.h"
#include "math/vec2.h"

class eSDLReader;
class eSDLWriter;

namespace Cover {

class eSpot;

// The reader positioned inside the Covers block; the writer inside it.
void ReadSceneCovers(eSDLReader& reader);
void WriteSceneCovers(eSDLWriter& writer);
void ClearSceneCovers();
// Scene set-up: the automatic covers' entities spawned (a lost one warned
// about and kept), then RefreshAutomaticCovers.
void ResolveSceneLinks();
// Each automatic cover takes the kind, position and orientation of the
// edge cover of its entity that its link matches.
void RefreshAutomaticCovers();
// The editor's full list: an automatic record per edge cover of the map
// (with a matching stored cover's name, priority and off switch), then the
// stored manual covers and the stored automatic ones whose entity remains.
void RebuildSceneCovers(std::vector<eRecord>& out);
// The list replaced by the editor's, without automatic covers that are on,
// unnamed and without priority.
void SetSceneCovers(const std::vector<eRecord>& list);
const std::vector<eRecord>& GetSceneCovers();
// The first record of the name, or null.
const eRecord* FindSceneCover(const eTag& name);
// Appends every placed cover that is on and strictly closer than the radius.
void CollectSceneCovers(const Vec2& point, float radius, std::vector<eRecord>& out);
// The unmatched record whose link matches the spot's, nearest to it.
const eRecord* FindMatchingSceneCover(const eSpot& spot);
// False for an automatic record whose entity is gone.
bool IsSaved(const eRecord& record);
// The orientation of a cover facing the direction.
void SetOrientation(eRecord& record, const Vec2& direction);

}  // namespace Cover

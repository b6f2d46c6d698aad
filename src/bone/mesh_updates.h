// Mesh animation: the vertex data that key frames of a binary animation
// carry for the meshes of their bones. A sequence that reaches such a key
// frame on the quant work queues an update for the bone's poly view; the
// frame's render step (Core::RenderFrame, before drawing) applies the queue
// in order and empties it, so vertex buffers are written only there.
//
// A block of mesh data is a list of runs, each a 32-bit first vertex, a
// 16-bit count and 16-bit flags, ended by a run with first vertex 0 and
// count 0. An ordinary mesh takes count x vertex-size bytes that replace
// those vertices; a mesh whose vertices are updated in position only
// (eMultiMesh::FlagPositionsOnly) takes vertex size - 12 bytes a vertex, of
// which the first 12 (the position) are copied. Flag bit 0 announces six
// floats after the run: the mesh's new bounding box. Blocks come from files:
// a run outside the mesh's vertices or reaching past the block's end stops
// that block with "Invalid mesh animation: <animation> (<entity>)!"; the
// view remembers the animation as its last mesh animation in every case.
//
// An entry holds its view and the file that owns its data until it is
// applied or dropped, so neither goes away under it. The queue takes no
// lock: it is filled on the quant work and drained by the render step of
// the cooperative threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/tag.h"

class eBinaryAnimation;
class ePolyView;
class eView;

namespace Bone {

// Queues the block for the view; the file keeps the block alive.
void QueueMeshUpdate(const eTag& animation, ePolyView* view, const std::vector<uint8_t>& data, eBinaryAnimation* file);
// Applies every queued entry in order, then empties the queue.
void FlushMeshUpdates();
// The entries of the view go (a view that loses its owner); null: all.
void DropMeshUpdates(eView* view);
// Every entry goes (the scene is destroyed).
void ClearMeshUpdates();
// The number of queued entries.
size_t CountMeshUpdates();

// Applies one block to the view's mesh now; false when a run failed (after
// the warning). The view remembers the animation either way.
bool ApplyMeshRuns(ePolyView& view, const eTag& animation, const uint8_t* data, size_t size);

}  // namespace Bone

// Occlusion culling: objects hidden behind others are not drawn. Each object
// that takes part owns an occlusion record; before it is drawn its owner
// asks the record (IsOccluded), which answers from a hardware occlusion
// query issued in an earlier frame: the object's box is drawn invisibly
// into the frame's depth buffer by the occlusion test layer (id -5,
// "occlusion_test"), and the pixels that passed decide visibility for the
// next frames. Results are read a frame or more later, so culling does not
// stall the pipeline, except that a test of an object that was hidden waits
// for its own query (dbg_occlusionWaitResult) so that an object coming into
// view is not missing for a frame; the wait is bounded, and a query that
// does not answer in time counts as visible. Visible objects are re-tested
// only every few frames, at random intervals, so the tests spread out.
//
// Owners: sprite views, skeletons and the view pyramid's cells (they create
// records only while IsSupported). Records come from a paged pool and are
// counted: the owner holds one reference and every queued or issued test
// one more, so a record its owner released while a test was in flight is
// freed when that test is dropped. The scene calls CollectResults once per
// scene frame (after advancing its frame number) and DropAllQueries at its
// end; the render start-up and shut-down call Init and Shutdown. Everything
// belongs to the thread that renders; nothing is locked.
#pragma once

#include <cstdint>

#include "math/box3.h"
#include "math/mat34.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "platform/d3d9/interfaces.h"
#include "render/layer.h"

namespace Render {

// An owner with two bounding volumes; the record tests the axis-aligned box
// of the first or the second.
class eOcclusionOwner {
 public:
  virtual Box3 GetOcclusionBox(bool secondBox) const = 0;

 protected:
  ~eOcclusionOwner() = default;
};

class eOcclusionTest {
 public:
  static constexpr uint32_t ReferenceMask = 0xFFFF;
  static constexpr uint32_t SecondBox = 1u << 16;
  static constexpr uint32_t Pending = 1u << 17;
  static constexpr uint32_t Visible = 1u << 18;
  static constexpr uint32_t WasHidden = 1u << 19;

  // A record from the pool: no owner, an owner object, or a plain box (with
  // secondBox, the box after it), reference count 1, reset and registered.
  static eOcclusionTest* Create();
  static eOcclusionTest* Create(const eOcclusionOwner* owner, bool secondBox);
  static eOcclusionTest* Create(const Box3* box, bool secondBox);

  // One more reference; one less, the last unregistering the record and
  // giving its slot back to the pool.
  void AddReference();
  void Release();
  uint32_t GetReferences() const { return flags & ReferenceMask; }

  // No query, frames 0, Visible set, Pending and WasHidden clear.
  void Reset();
  // Whether the object is not to be drawn this frame (see occlusion.cpp).
  bool IsOccluded();
  // The same for the box centre +- radius, without the intervals: a test is
  // issued when none is pending; not Visible.
  bool IsSphereOccluded(const Vec3& centre, float radius);
  // The record's box, and the identity transform.
  void GetBox(Box3& box, Mat34& transform) const;
  // Takes a query, queues a test of the box and sets Pending.
  void Issue(const Box3& box, const Mat34& transform);
  // A query from the pool (a new one when it is empty) unless one is held.
  void EnsureQuery();
  // Clears Pending and hands the query back.
  void DropQuery();

  tRef<D3D9::eQuery9> query;
  int32_t lastFrame = 0;
  int32_t holdUntil = 0;
  const eOcclusionOwner* object = nullptr;
  const Box3* box = nullptr;
  uint32_t flags = 0;

 private:
  eOcclusionTest() = default;
  ~eOcclusionTest() = default;
  friend struct eOcclusionPool;
};

// The record pool's slots: the most recently freed one, else the next of
// the last page (a new page of 512 when it is full). The slot is not
// cleared. Freeing a pointer in no page (or null) does nothing.
void* AllocateOcclusionRecord();
void FreeOcclusionRecord(void* record);
// Drops the record's query and removes it from the record list.
void UnregisterOcclusionRecord(eOcclusionTest* record);

// The layer that draws the tests queued this frame (id -5).
class e_LAYER_OCCLUSIONTEST : public eLayer3d {
 public:
  explicit e_LAYER_OCCLUSIONTEST(int32_t id);

  bool HasItems() const override;
  void SetTransforms() override;
  void Draw() override;
};

namespace Occlusion {

// The start-up: support is whether the device makes occlusion queries (and,
// with r_occlusionCullingNVOnly, has hardware depth-texture shadows); with
// support the unit cube and the pool of queries are made.
void Init();
// Releases what exists; safe when nothing was made.
void Shutdown();
bool IsSupported();

// Reads the results of the tests issued in earlier frames.
void CollectResults();
// At scene end: every registered record's query dropped and the record list
// emptied (the records live on until their owners release them).
void DropAllQueries();
// Appends a test of the box (the unit cube mapped onto it, then by the
// transform) for the layer to draw; one more reference on the record.
void QueueTest(eOcclusionTest& record, const Box3& box, const Mat34& transform);
// A query back: to the pool when the device is done with it, else to the
// draining list.
void ReleaseQuery(tRef<D3D9::eQuery9> query);
tRef<D3D9::eQuery9> CreateQuery();

// For the frame's owners and tests: the queued and issued tests, the pooled
// and draining queries, the registered records.
size_t GetQueuedCount();
size_t GetIssuedCount();
size_t GetPooledQueryCount();
size_t GetRecordCount();

}  // namespace Occlusion
}  // namespace Render

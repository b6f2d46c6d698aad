/*
 * Culls objects by drawing their boxes against the depth buffer inside hardware occlusion queries
 * and using the pixel counts afterwards. IsOccluded and IsSphereOccluded answer from the last
 * known result and queue a new test when none is pending. The layer's Draw issues the queued tests
 * and moves them to the issued list, and CollectResults turns the counts into each record's
 * Visible flag. A test holds a reference on its record from queueing until it is dropped. Records,
 * lists and queries share one state object; used queries return to a pool, or wait in a draining
 * list while their results are outstanding. Errors and expired waits count as visible.
 */
#include "render/occlusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/random.h"
#include "math/plane3.h"
#include "platform/d3d9/enumerations.h"
#include "render/camera.h"
#include "render/caps.h"
#include "render/context.h"
#include "render/haze.h"
#include "render/layer_registry.h"
#include "render/render_device.h"
#include "render/scene_services.h"
#include "render/shader.h"

namespace Render {
namespace {

Core::eConsoleVariable r_occlusionCulling("r_occlusionCulling", true);
// The pixel count a box must exceed to be visible; at 0 a single pixel is enough.
Core::eConsoleVariable r_occlusionThreshold("r_occlusionThreshold", 0);
// Scales the random number of frames for which a visible object goes without a new test.
Core::eConsoleVariable r_occlusionVisibleFrames("r_occlusionVisibleFrames", 10);
Core::eConsoleVariable r_occlusionDrawBoxes("r_occlusionDrawBoxes", false);
Core::eConsoleVariable r_occlusionCullingNVOnly("r_occlusionCullingNVOnly", true);

bool StopIssuing() {
  static Core::eConsoleVariable dbg_occlusionStopIssuing("dbg_occlusionStopIssuing", false);
  return dbg_occlusionStopIssuing.GetBool();
}

bool WaitForHidden() {
  static Core::eConsoleVariable dbg_occlusionWaitResult("dbg_occlusionWaitResult", true);
  return dbg_occlusionWaitResult.GetBool();
}

constexpr size_t kPageRecords = 512;
constexpr size_t kPooledQueries = 250;
// How often a wait for a hidden object's result asks its query before it
// gives up and counts the object visible.
constexpr int kWaitPolls = 100000;

// A test queued for the layer or issued and not read yet: the unit cube's
// map onto the box and the record it holds a reference on.
struct eQueuedTest {
  Mat44 matrix;
  eOcclusionTest* record = nullptr;
};

struct eRecordPage {
  // Raw storage: records are built in it by placement new and destroyed by hand, so the page
  // itself runs no record constructors or destructors.
  alignas(eOcclusionTest) unsigned char slots[kPageRecords][sizeof(eOcclusionTest)];
  size_t used = 0;
};

struct eOcclusionState {
  // Pages are held by pointer so that growing this vector does not move them; records are handed
  // out by address and must stay where they are.
  std::vector<std::unique_ptr<eRecordPage>> pages;
  // Page index and slot index of each released record slot, reused before a fresh slot is taken.
  std::vector<std::pair<uint32_t, uint32_t>> freeSlots;
  std::vector<eOcclusionTest*> records;
  std::vector<tRef<D3D9::eQuery9>> pool;
  std::vector<tRef<D3D9::eQuery9>> draining;
  std::vector<eQueuedTest> queued;
  std::vector<eQueuedTest> issued;
  bool supported = false;
  tRef<D3D9::eVertexBuffer9> cubeVertices;
  tRef<D3D9::eIndexBuffer9> cubeIndices;
  tRef<D3D9::eVertexShader9> vertexShader;
  tRef<D3D9::ePixelShader9> pixelShader;
  bool shadersTried = false;

  eOcclusionState() { pages.push_back(std::make_unique<eRecordPage>()); }
};

eOcclusionState& OcclusionState() {
  static eOcclusionState* state = new eOcclusionState();  // records may be released at exit
  return *state;
}

int32_t SceneFrame() { return Services::Scene().getFrameNumber(); }

// A random hold below n frames (0 when n is 0).
int32_t RandomBelow(int32_t n) { return n > 0 ? static_cast<int32_t>(Core::Random() % static_cast<uint32_t>(n)) : 0; }

// Drops one reference a test held.
void DropTest(eQueuedTest& test) {
  // Releasing may destroy the record, so the pointer is cleared to keep a second drop of the same
  // test harmless.
  if (test.record) test.record->Release();
  test.record = nullptr;
}

// Twelve triangles over the corner numbering in CreateCube, where bits 0, 1 and 2 of an index
// choose the x, y and z side. Changing either one alone would scramble the box.
constexpr uint16_t kCubeIndices[36] = {0, 2, 1, 1, 2, 3, 0, 1, 4, 4, 1, 5, 1, 3, 5, 5, 3, 7,
                                       2, 0, 4, 2, 4, 6, 3, 2, 6, 3, 6, 7, 4, 5, 6, 6, 5, 7};

void CreateCube(eDevice& device, eOcclusionState& state) {
  device.CreateVertexBuffer(8 * 12, D3D9::USAGE_WRITEONLY, D3D9::FVF_XYZ, D3D9::POOL_DEFAULT, state.cubeVertices);
  device.CreateIndexBuffer(sizeof kCubeIndices, D3D9::USAGE_WRITEONLY, D3D9::FMT_INDEX16, D3D9::POOL_DEFAULT,
                           state.cubeIndices);
  void* data = nullptr;
  if (state.cubeVertices && state.cubeVertices->Lock(0, 0, data, 0) == D3D9::OK && data) {
    auto* positions = static_cast<float*>(data);
    for (int i = 0; i < 8; ++i) {
      // Corner 5 is binary 101, so it lies at (0.5, -0.5, 0.5). The cube has side 1 and is centred
      // on the origin, which is what QueueTest's scaling relies on.
      positions[i * 3] = i & 1 ? 0.5f : -0.5f;
      positions[i * 3 + 1] = i & 2 ? 0.5f : -0.5f;
      positions[i * 3 + 2] = i & 4 ? 0.5f : -0.5f;
    }
    (void)state.cubeVertices->Unlock();
  }
  data = nullptr;
  if (state.cubeIndices && state.cubeIndices->Lock(0, 0, data, 0) == D3D9::OK && data) {
    std::copy(std::begin(kCubeIndices), std::end(kCubeIndices), static_cast<uint16_t*>(data));
    (void)state.cubeIndices->Unlock();
  }
}

void EnsureShaders(eOcclusionState& state) {
  if (state.shadersTried) return;
  // Set before the attempt, so a failed compile is not repeated on each frame. Init and Shutdown
  // clear it to allow another try.
  state.shadersTried = true;
  state.vertexShader = Shader::GetVertexShader("occlusion", "VS", nullptr, false);
  state.pixelShader = Shader::GetPixelShader("occlusion", "PS", nullptr, false);
}

}  // namespace

// --- The record pool ----------------------------------------------------------------------

struct eOcclusionPool {
  static eOcclusionTest* Make() {
    void* slot = AllocateOcclusionRecord();
    auto* record = new (slot) eOcclusionTest();
    // The low bits of flags are the reference count, so this gives the creator one reference. It
    // must precede Reset(), which preserves the count and adds Visible.
    record->flags = 1;
    record->Reset();
    OcclusionState().records.push_back(record);
    return record;
  }
  static void Destroy(eOcclusionTest* record) {
    record->~eOcclusionTest();
    FreeOcclusionRecord(record);
  }
};

void* AllocateOcclusionRecord() {
  eOcclusionState& state = OcclusionState();
  // The slot freed last is taken first. With no free slots, records fill the newest page, and the
  // 513th opens a second page at slot 0.
  if (!state.freeSlots.empty()) {
    const auto [page, slot] = state.freeSlots.back();
    state.freeSlots.pop_back();
    return state.pages[page]->slots[slot];
  }
  if (state.pages.back()->used == kPageRecords) state.pages.push_back(std::make_unique<eRecordPage>());
  eRecordPage& page = *state.pages.back();
  return page.slots[page.used++];
}

void FreeOcclusionRecord(void* record) {
  if (!record) return;
  eOcclusionState& state = OcclusionState();
  const auto* address = static_cast<const unsigned char*>(record);
  for (size_t page = 0; page < state.pages.size(); ++page) {
    const unsigned char* first = state.pages[page]->slots[0];
    const unsigned char* end = first + sizeof state.pages[page]->slots;
    // std::less gives a total order even for pointers into unrelated arrays, where the built-in
    // comparison does not. An address outside all pages falls through and is ignored.
    if (std::less<const unsigned char*>()(address, first) || !std::less<const unsigned char*>()(address, end)) {
      continue;
    }
    // The byte offset divided by the record size gives the slot. The memory stays in its page, and
    // the destructor must already have run.
    const auto slot = static_cast<uint32_t>(static_cast<size_t>(address - first) / sizeof(eOcclusionTest));
    state.freeSlots.emplace_back(static_cast<uint32_t>(page), slot);
    return;
  }
}

void UnregisterOcclusionRecord(eOcclusionTest* record) {
  if (!record) return;
  // The query is handed back while the record is still alive; afterwards the record leaves the
  // list that Shutdown and DropAllQueries walk.
  record->DropQuery();
  std::vector<eOcclusionTest*>& records = OcclusionState().records;
  records.erase(std::remove(records.begin(), records.end(), record), records.end());
}

// --- eOcclusionTest -----------------------------------------------------------------------

eOcclusionTest* eOcclusionTest::Create() { return eOcclusionPool::Make(); }

eOcclusionTest* eOcclusionTest::Create(const eOcclusionOwner* owner, bool secondBox) {
  eOcclusionTest* record = eOcclusionPool::Make();
  // Neither the owner nor the box in the other overload is owned by the record. They must outlive
  // its use, since GetBox reads them anew for each test.
  record->object = owner;
  if (secondBox) record->flags |= SecondBox;
  return record;
}

eOcclusionTest* eOcclusionTest::Create(const Box3* box, bool secondBox) {
  eOcclusionTest* record = eOcclusionPool::Make();
  record->box = box;
  if (secondBox) record->flags |= SecondBox;
  return record;
}

// Counting in flags works only while the count stays within ReferenceMask; beyond it the carry
// would alter the state bits.
void eOcclusionTest::AddReference() { ++flags; }

void eOcclusionTest::Release() {
  --flags;
  if ((flags & ReferenceMask) != 0) return;
  // Unregistering comes before destruction, or the record list would keep a dangling pointer.
  UnregisterOcclusionRecord(this);
  eOcclusionPool::Destroy(this);
}

void eOcclusionTest::Reset() {
  // Lets go of the query without returning it to the pool. The mask below keeps the count and box
  // choice but clears Pending and WasHidden.
  query.Reset();
  lastFrame = 0;
  holdUntil = 0;
  flags = (flags & (ReferenceMask | SecondBox)) | Visible;
}

void eOcclusionTest::GetBox(Box3& out, Mat34& transform) const {
  const bool second = (flags & SecondBox) != 0;
  if (object) {
    out = object->GetOcclusionBox(second);
  } else if (box) {
    // With SecondBox set the pointer must lead to an array of at least two boxes.
    out = second ? box[1] : box[0];
  } else {
    out = Box3();
  }
  transform = Mat34::Identity;
}

bool eOcclusionTest::IsOccluded() {
  if (!r_occlusionCulling.GetBool()) return false;
  // Freezes culling for inspection: no new tests start and the last answer stands.
  if (StopIssuing()) return (flags & Visible) == 0;
  const int32_t frame = SceneFrame();
  // A visible object rests until its hold ends. lastFrame is still advanced, so the continuity
  // check further down does not mistake the rest for an absence. Hidden objects get no such rest
  // and are tested again as soon as the previous result is in.
  if ((flags & Pending) == 0 && (flags & Visible) != 0 && frame < holdUntil) {
    lastFrame = frame;
    return false;
  }
  const int32_t previous = lastFrame;
  lastFrame = frame;
  const int32_t spread = std::max(0, r_occlusionVisibleFrames.GetInt());
  // This expects one call per frame: a second call in the same frame finds previous equal to frame
  // and takes this branch too.
  if (previous != frame - 1) {
    // Not asked last frame: it may have come into view anywhere.
    flags |= Visible;
    // With the default of 10 the hold is 0 to 4 frames, which spreads the first tests of objects
    // that appear together over several frames.
    holdUntil = frame + RandomBelow(spread) / 2;
    DropQuery();
    return false;
  }
  Box3 tested;
  Mat34 transform;
  GetBox(tested, transform);
  const Plane3& near = eCamera::Perspective().GetFrustum().planes[eFrustum::Near];
  const Vec3 centre((tested.min.x + tested.max.x) * 0.5f, (tested.min.y + tested.max.y) * 0.5f,
                    (tested.min.z + tested.max.z) * 0.5f);
  const Vec3 half((tested.max.x - tested.min.x) * 0.5f, (tested.max.y - tested.min.y) * 0.5f,
                  (tested.max.z - tested.min.z) * 0.5f);
  // Evaluates the plane at the box corner farthest along its normal, using the centre plus the
  // half extents projected on that normal. With a normal of (0, 0, 1) and half extents of 1, a
  // centre value of -3 gives -2 and is tested, while -0.5 gives 0.5 and counts as seen.
  const float reach = near.Evaluate(centre) + std::fabs(half.x * near.normal.x) + std::fabs(half.y * near.normal.y) +
                      std::fabs(half.z * near.normal.z);
  if (reach > 0.0f) {
    // The box reaches the viewer's side of the near plane: a test would
    // be clipped, so it counts as seen.
    flags |= Visible;
    DropQuery();
    return false;
  }
  // Renewed on each call that gets here while visible. By default the next test lies 5 to 14
  // frames ahead, used if the pending result again says visible.
  if (flags & Visible) holdUntil = frame + spread / 2 + RandomBelow(spread);
  if ((flags & Pending) == 0) {
    Issue(tested, transform);
    // Remembers the answer at the time of the test. CollectResults waits for objects that were
    // hidden, so that one coming into view is not left out for longer than needed.
    if (flags & Visible) {
      flags &= ~WasHidden;
    } else {
      flags |= WasHidden;
    }
  }
  return (flags & Visible) == 0;
}

bool eOcclusionTest::IsSphereOccluded(const Vec3& centre, float radius) {
  // There is no hold, near plane check or frame continuity here, so a new test starts whenever the
  // last one is done. WasHidden is cleared, and CollectResults therefore does not wait for it.
  if ((flags & Pending) == 0) {
    const Box3 sphereBox(Vec3(centre.x - radius, centre.y - radius, centre.z - radius),
                         Vec3(centre.x + radius, centre.y + radius, centre.z + radius));
    Issue(sphereBox, Mat34::Identity);
    flags &= ~WasHidden;
  }
  return (flags & Visible) == 0;
}

void eOcclusionTest::Issue(const Box3& tested, const Mat34& transform) {
  // The query must be in place before the layer draws, because Draw discards a test whose record
  // has none.
  EnsureQuery();
  Occlusion::QueueTest(*this, tested, transform);
  flags |= Pending;
}

void eOcclusionTest::EnsureQuery() {
  if (query) return;
  std::vector<tRef<D3D9::eQuery9>>& pool = OcclusionState().pool;
  // The pool is a starting stock, not a limit: once it is empty a new query is created, and it
  // joins the pool when released.
  if (!pool.empty()) {
    query = std::move(pool.back());
    pool.pop_back();
    return;
  }
  query = Occlusion::CreateQuery();
}

void eOcclusionTest::DropQuery() {
  if (!query) return;
  // Cancels the test as well: a test still queued or issued for this record is discarded when its
  // turn comes and no query is found.
  flags &= ~Pending;
  Occlusion::ReleaseQuery(std::move(query));
  query.Reset();
}

// --- The module ---------------------------------------------------------------------------

namespace Occlusion {

tRef<D3D9::eQuery9> CreateQuery() {
  tRef<D3D9::eQuery9> query;
  eDevice* device = GetDevice();
  if (!device || device->GetDevice()->CreateQuery(D3D9::QUERYTYPE_OCCLUSION, query) != D3D9::OK) return {};
  return query;
}

void ReleaseQuery(tRef<D3D9::eQuery9> query) {
  if (!query) return;
  eOcclusionState& state = OcclusionState();
  // S_FALSE means the GPU has not finished with the query. It is parked instead of pooled, so the
  // next user does not receive one with an old result outstanding.
  if (query->GetData(nullptr, 0, 0) == D3D9::S_FALSE) {
    state.draining.push_back(std::move(query));
  } else {
    state.pool.push_back(std::move(query));
  }
}

void QueueTest(eOcclusionTest& record, const Box3& box, const Mat34& transform) {
  eQueuedTest test;
  Mat44 cube;
  // Scale is the box size and translation its centre. For x from 2 to 6 the scale is 4 and the
  // offset 4, so the cube's -0.5 and 0.5 land on 2 and 6.
  Mat44::Scaling(cube, Vec3(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z));
  cube.m[12] = (box.min.x + box.max.x) * 0.5f;
  cube.m[13] = (box.min.y + box.max.y) * 0.5f;
  cube.m[14] = (box.min.z + box.max.z) * 0.5f;
  for (int row = 0; row < 4; ++row) {
    // values refers to the matrix row itself, so each row is transformed in place and cube ends up
    // as the box map followed by transform.
    float(&values)[4] = *reinterpret_cast<float(*)[4]>(&cube.m[row * 4]);
    Mat44::TransformRow(values, values, transform);
  }
  test.matrix = cube;
  test.record = &record;
  record.AddReference();
  OcclusionState().queued.push_back(test);
}

void CollectResults() {
  eOcclusionState& state = OcclusionState();
  std::vector<eQueuedTest> kept;
  for (eQueuedTest& test : state.issued) {
    eOcclusionTest& record = *test.record;
    // One reference left means that just this test keeps the record alive: its owner has let go,
    // and dropping the test destroys it.
    if (record.GetReferences() <= 1 || !record.query) {
      DropTest(test);
      continue;
    }
    // Waiting is limited to objects last seen hidden. A late result for a visible one merely draws
    // it a little longer, whereas a hidden one would be missing from the picture.
    const bool wait = (record.flags & eOcclusionTest::WasHidden) != 0 && WaitForHidden();
    uint32_t pixels = 0;
    D3D9::eResult result =
        record.query->GetData(&pixels, sizeof pixels, wait ? static_cast<uint32_t>(D3D9::GETDATA_FLUSH) : 0u);
    // A wait asks its own query again, a bounded number of times.
    for (int poll = 0; wait && result == D3D9::S_FALSE && poll < kWaitPolls; ++poll) {
      result = record.query->GetData(&pixels, sizeof pixels, D3D9::GETDATA_FLUSH);
    }
    // An unfinished test stays in the list with its reference and is asked again at the next
    // collection.
    if (result == D3D9::S_FALSE && !wait) {
      kept.push_back(test);
      continue;
    }
    if (result == D3D9::OK && pixels > static_cast<uint32_t>(r_occlusionThreshold.GetInt())) {
      record.flags |= eOcclusionTest::Visible;
    } else if (result == D3D9::OK) {
      record.flags &= ~eOcclusionTest::Visible;
    } else {
      record.flags |= eOcclusionTest::Visible;  // an error, or a wait that ran out
    }
    // Clears Pending so that the next call can start a new test. A query whose wait ran out goes
    // to the draining list.
    record.DropQuery();
    DropTest(test);
  }
  state.issued = std::move(kept);
  std::vector<tRef<D3D9::eQuery9>> stillDraining;
  for (tRef<D3D9::eQuery9>& query : state.draining) {
    if (query->GetData(nullptr, 0, 0) == D3D9::S_FALSE) {
      stillDraining.push_back(std::move(query));
    } else {
      state.pool.push_back(std::move(query));
    }
  }
  state.draining = std::move(stillDraining);
}

void DropAllQueries() {
  eOcclusionState& state = OcclusionState();
  for (eOcclusionTest* record : state.records) record->DropQuery();
  // Records live on with their owners but are no longer listed, so a later Shutdown does not reach
  // their queries through this list.
  state.records.clear();
}

void Init() {
  eOcclusionState& state = OcclusionState();
  state.supported = false;
  eDevice* device = GetDevice();
  if (!device) return;
  tRef<D3D9::eQuery9> probe = CreateQuery();
  // Support is found by trying: a device that cannot make an occlusion query leaves supported
  // false, and neither cube nor pool is built.
  state.supported = static_cast<bool>(probe);
  probe.Reset();
  if (state.supported && r_occlusionCullingNVOnly.GetBool() && !Caps().hardwareShadows) state.supported = false;
  if (!state.supported) return;
  CreateCube(*device, state);
  state.pool.reserve(kPooledQueries);
  while (state.pool.size() < kPooledQueries) {
    tRef<D3D9::eQuery9> query = CreateQuery();
    // A failed creation ends the filling early, leaving a smaller pool that EnsureQuery extends on
    // demand.
    if (!query) break;
    state.pool.push_back(std::move(query));
  }
  // The "occlusion" shaders are compiled by the first draw of the layer,
  // as every shader user builds its shaders on first use.
  state.shadersTried = false;
}

void Shutdown() {
  eOcclusionState& state = OcclusionState();
  state.vertexShader.Reset();
  state.pixelShader.Reset();
  state.shadersTried = false;
  state.cubeVertices.Reset();
  state.cubeIndices.Reset();
  // This comes before the pools are cleared, because dropping a query moves it into one of them.
  // Device objects have to be let go before a Direct3D 9 device can be reset.
  for (eOcclusionTest* record : std::vector<eOcclusionTest*>(state.records)) record->DropQuery();
  state.pool.clear();
  state.draining.clear();
  // Both lists are emptied before the references are dropped, since dropping one may destroy its
  // record.
  std::vector<eQueuedTest> tests = std::move(state.issued);
  tests.insert(tests.end(), state.queued.begin(), state.queued.end());
  state.issued.clear();
  state.queued.clear();
  for (eQueuedTest& test : tests) DropTest(test);
  state.supported = false;
}

bool IsSupported() { return OcclusionState().supported; }
size_t GetQueuedCount() { return OcclusionState().queued.size(); }
size_t GetIssuedCount() { return OcclusionState().issued.size(); }
size_t GetPooledQueryCount() { return OcclusionState().pool.size(); }
size_t GetRecordCount() { return OcclusionState().records.size(); }

}  // namespace Occlusion

// --- The layer ----------------------------------------------------------------------------

e_LAYER_OCCLUSIONTEST::e_LAYER_OCCLUSIONTEST(int32_t id) : eLayer3d(id) {}

bool e_LAYER_OCCLUSIONTEST::HasItems() const { return !OcclusionState().queued.empty(); }

void e_LAYER_OCCLUSIONTEST::SetTransforms() {
  // Set before the base applies its transforms, so that the bias is part of what they use.
  if (camera_) camera_->SetDepthBias(1.0f);
  eLayer3d::SetTransforms();
  eDevice* device = GetDevice();
  if (!device) return;
  eOcclusionState& state = OcclusionState();
  EnsureShaders(state);
  const bool drawBoxes = r_occlusionDrawBoxes.GetBool();
  // Without colour writes the boxes leave no trace, yet pixels passing the depth test are still
  // counted by the query.
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, drawBoxes ? 0xF : 0);
  if (drawBoxes) device->SetRenderState(D3D9::RS_FILLMODE, D3D9::FILL_WIREFRAME);
  device->SetRenderState(D3D9::RS_ALPHABLENDENABLE, 0);
  device->SetRenderState(D3D9::RS_ALPHATESTENABLE, 0);
  device->SetRenderState(D3D9::RS_ZENABLE, 1);
  // Depth is tested but not written, so one box cannot hide another and the scene's depth stays
  // intact.
  device->SetRenderState(D3D9::RS_ZWRITEENABLE, 0);
  device->SetRenderState(D3D9::RS_ZFUNC, D3D9::CMP_LESSEQUAL);
  device->SetRenderState(D3D9::RS_STENCILENABLE, 0);
  device->SetRenderState(D3D9::RS_CULLMODE, D3D9::CULL_CCW);
  device->SetTextureStageState(0, D3D9::TSS_COLOROP, D3D9::TOP_DISABLE);
  device->SetTextureStageState(0, D3D9::TSS_ALPHAOP, D3D9::TOP_DISABLE);
  eHaze::Disable();
  device->SetStreamSource(state.cubeVertices.Get(), 12, 0);
  device->SetIndices(state.cubeIndices.Get(), 0);
  device->SetFVF(D3D9::FVF_XYZ);
  device->SetVertexShader(state.vertexShader.Get());
  device->SetPixelShader(state.pixelShader.Get());
  const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  device->SetPixelShaderConstantF(2, black, 1);
}

void e_LAYER_OCCLUSIONTEST::Draw() {
  eDevice* device = GetDevice();
  eOcclusionState& state = OcclusionState();
  if (!device || !context_) return;
  context_->BeginScene(false);
  device->BeginScene();
  SetTransforms();
  for (eQueuedTest& test : state.queued) {
    eOcclusionTest& record = *test.record;
    // The owner may have released the record, or the query may have been dropped, since the test
    // was queued.
    if (record.GetReferences() <= 1 || !record.query) {
      DropTest(test);
      continue;
    }
    (void)record.query->Issue(D3D9::ISSUE_BEGIN);
    const float* m = test.matrix.m;
    // The three registers hold the matrix columns with the translation last in each; the fourth
    // column is left out because the map is affine.
    const float rows[12] = {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14]};
    device->SetVertexShaderConstantF(13, rows, 3);
    // Must stay between the begin and end of the query, which counts just the pixels of these 8
    // vertices and 12 triangles.
    device->DrawIndexedPrimitive(D3D9::PT_TRIANGLELIST, 0, 8, 0, 12);
    (void)record.query->Issue(D3D9::ISSUE_END);
    // The reference moves along with the copied test, so none is added here and clearing the queue
    // releases none.
    state.issued.push_back(test);
  }
  state.queued.clear();
  // Puts back the fill mode and colour writes that SetTransforms changed; later layers would
  // otherwise draw in wireframe or not at all.
  device->SetRenderState(D3D9::RS_FILLMODE, D3D9::FILL_SOLID);
  device->SetRenderState(D3D9::RS_COLORWRITEENABLE, 0xF);
  device->SetPixelShader(nullptr);
  device->EndScene();
}

namespace {

const eLayerRegistrar g_occlusionTestLayer("occlusion_test",
                                           [](int32_t id) { return std::make_unique<e_LAYER_OCCLUSIONTEST>(id); });

}  // namespace
}  // namespace Render

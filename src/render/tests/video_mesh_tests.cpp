/*
 * Exercises a mesh's vertex and index buffers on the render fixture's device, from creation
 * through locking, growing and copying to drawing. Create takes a vertex format and two counts,
 * and the tests read the outcome from the buffers' descriptions, their contents or the log of
 * device calls. Vertices are reached in two ways: eLock objects share one mapping that the mesh
 * counts, while LockVertices gives a raw pointer that needs its own unlock, as LockIndices does
 * for indices. The log also gathers calls made during setup, so a test clears it or notes a count
 * before the step it measures.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/video_mesh.h"
#include "render_fixture.h"

namespace VideoMeshTests {

namespace {

using namespace RenderTests;

using eLock = eVideoMesh::eLock;

// The tRef takes over the new mesh's first reference, so the tests release nothing by hand.
tRef<eVideoMesh> NewMesh(bool systemMemory = false, bool dynamic = false) {
  return tRef<eVideoMesh>(new eVideoMesh(systemMemory, dynamic), kAdoptRef);
}

// The mesh must have a vertex buffer, as the pointer is used unchecked. A failure is reported with
// EXPECT because ASSERT cannot be used in a function that returns a value.
D3D9::eVertexBufferDesc VertexDesc(const eVideoMesh& mesh) {
  D3D9::eVertexBufferDesc desc;
  EXPECT_EQ(mesh.GetVertexBuffer()->GetDesc(desc), D3D9::OK);
  return desc;
}

// Needs an index buffer in the same way; where one may be absent, the caller asserts it first.
D3D9::eIndexBufferDesc IndexDesc(const eVideoMesh& mesh) {
  D3D9::eIndexBufferDesc desc;
  EXPECT_EQ(mesh.GetIndexBuffer()->GetDesc(desc), D3D9::OK);
  return desc;
}

class eVideoMeshTest : public eRenderTest {};

TEST_F(eVideoMeshTest, CreatingSizesTheBuffersFromTheFormatAndCounts) {
  const tRef<eVideoMesh> mesh = NewMesh();
  mesh->Create(0x152, 4096, 6144);
  EXPECT_EQ(mesh->stride, 36);
  EXPECT_EQ(mesh->indicesPerPrimitive, 3);
  // 4096 vertices of 36 bytes make 147456, and the 6144 indices below take 2 bytes each, 12288 in
  // all.
  EXPECT_EQ(VertexDesc(*mesh).size, 147456u);
  EXPECT_EQ(VertexDesc(*mesh).pool, D3D9::POOL_MANAGED);
  EXPECT_EQ(IndexDesc(*mesh).size, 12288u);
  EXPECT_EQ(IndexDesc(*mesh).format, D3D9::FMT_INDEX16);

  // A count of 0 makes no buffer; a dynamic mesh lives in the default pool.
  const tRef<eVideoMesh> dynamic = NewMesh(false, true);
  dynamic->Create(0x042, 0, 30);
  EXPECT_EQ(dynamic->GetVertexBuffer(), nullptr);
  ASSERT_NE(dynamic->GetIndexBuffer(), nullptr);
  EXPECT_EQ(IndexDesc(*dynamic).pool, D3D9::POOL_DEFAULT);
  EXPECT_EQ(IndexDesc(*dynamic).usage, D3D9::USAGE_WRITEONLY | D3D9::USAGE_DYNAMIC);

  // The sizes add up from the components: 0x042 is 12 bytes of position and 4 of diffuse colour,
  // and 0x242 adds two coordinate pairs of 8 bytes, giving 32.
  const std::pair<uint32_t, int32_t> sizes[] = {{0x002, 12}, {0x042, 16}, {0x152, 36}, {0x242, 32}};
  for (const auto& [fvf, size] : sizes) EXPECT_EQ(GetFVFVertexSize(fvf), size) << fvf;
}

TEST_F(eVideoMeshTest, ALockPlacesEachComponentOfTheFormat) {
  struct Case {
    uint32_t fvf;
    uint8_t offsets[eLock::ComponentCount];
  };
  // Marks a component that the format does not have.
  constexpr uint8_t kNo = eLock::Absent;
  const Case cases[] = {
      {0x152, {0, 12, 24, kNo, 28, kNo, kNo, 36}},
      {0x042, {0, kNo, 12, kNo, kNo, kNo, kNo, 16}},
      {0x242, {0, kNo, 12, kNo, 16, 24, kNo, 32}},
  };
  for (const Case& c : cases) {
    eLock lock;
    // The layout follows from the stride and format alone, so no mesh or buffer is needed. The
    // last offset in each row equals the stride, 36, 16 or 32.
    lock.SetFormat(GetFVFVertexSize(c.fvf), c.fvf);
    for (int i = 0; i < eLock::ComponentCount; ++i) {
      EXPECT_EQ(lock.GetOffset(static_cast<eLock::eComponent>(i)), c.offsets[i]) << c.fvf << " component " << i;
    }
  }
}

TEST_F(eVideoMeshTest, LiveLocksShareOneMappingThatTheLastReleaseUnmaps) {
  const tRef<eVideoMesh> mesh = NewMesh();
  mesh->Create(0x042, 4, 6);
  eLock first;
  eLock second;
  first.Init(*mesh, 0);
  second.Init(*mesh, 0);
  EXPECT_EQ(mesh->GetLockCount(), 2);
  ASSERT_NE(first.GetVertex(3).GetAddress(), nullptr);
  // Vertices are 16 bytes apart, so vertex 3 starts at byte 48. The mesh has four, and asking for
  // index 4 gives null and not an address past the end.
  EXPECT_EQ(first.GetVertex(3).GetAddress(), first.GetData() + 3 * 16);
  EXPECT_EQ(first.GetVertex(4).GetAddress(), nullptr);
  EXPECT_EQ(first.GetVertex(1).GetElement(eLock::Diffuse), first.GetData() + 16 + 12);
  EXPECT_EQ(first.GetVertex(1).GetElement(eLock::Normal), nullptr);
  EXPECT_EQ(mesh->GetLockedVertex(2), first.GetData() + 2 * 16);
  // Taken as a starting point, since only the change matters. Release returns the locks still
  // live: the first leaves 1 and must not unmap, the second leaves 0 and does.
  const size_t unlocks = Log().Count("Unlock");
  EXPECT_EQ(first.Release(), 1);
  EXPECT_EQ(Log().Count("Unlock"), unlocks);
  EXPECT_EQ(second.Release(), 0);
  EXPECT_EQ(Log().Count("Unlock"), unlocks + 1);
  // With the mapping gone the mesh gives null, not a stale address.
  EXPECT_EQ(mesh->GetLockedVertex(2), nullptr);

  // A view over memory belongs to no mesh.
  uint8_t memory[32] = {};
  eLock layout;
  layout.SetFormat(16, 0x042);
  // The view takes its format from layout and its bytes from the caller: two vertices of 16 fill
  // the 32 exactly. With no mesh behind it, its release has nothing to unmap and returns 0.
  eLock view(memory, 2, layout);
  EXPECT_EQ(view.GetVertex(1).GetAddress(), memory + 16);
  EXPECT_EQ(view.Release(), 0);
}

TEST_F(eVideoMeshTest, ReservingGrowsOnlyTheBuffersThatAreTooSmall) {
  const tRef<eVideoMesh> mesh = NewMesh();
  mesh->Create(0x002, 10, 12);
  // Held, so that a new buffer cannot reuse an old one's address.
  const tRef<D3D9::eVertexBuffer9> vertices(mesh->GetVertexBuffer());
  const tRef<D3D9::eIndexBuffer9> indices(mesh->GetIndexBuffer());
  // Both requests fit in the 10 vertices and 12 indices already there, so neither buffer is
  // replaced.
  mesh->ReserveIndices(10, 6);
  EXPECT_EQ(mesh->GetVertexBuffer(), vertices.Get());
  EXPECT_EQ(mesh->GetIndexBuffer(), indices.Get());
  // Only the vertices are short, so only their buffer is made anew, with 40 x 12 = 480 bytes.
  mesh->ReserveIndices(40, 12);
  EXPECT_NE(mesh->GetVertexBuffer(), vertices.Get());
  EXPECT_EQ(mesh->GetIndexBuffer(), indices.Get());
  EXPECT_EQ(mesh->vertexCount, 40);
  EXPECT_EQ(VertexDesc(*mesh).size, 40u * 12u);
  mesh->ReserveIndices(20, 12);
  EXPECT_EQ(mesh->vertexCount, 40);  // never shrinks
}

TEST_F(eVideoMeshTest, ACopySharesTheBuffersOrOwnsEqualCopiesOfThem) {
  const tRef<eVideoMesh> source = NewMesh(false, true);
  source->Create(0x042, 3, 3);
  auto* written = static_cast<uint8_t*>(source->LockVertices(eVideoMesh::LockWrite, 0, 0));
  ASSERT_NE(written, nullptr);
  // Three vertices of 16 bytes are 48. The values run from 1 to 48, so a copy left at zero cannot
  // pass.
  for (int i = 0; i < 48; ++i) written[i] = static_cast<uint8_t>(i + 1);
  source->UnlockVertices();
  auto* indices = static_cast<uint16_t*>(source->LockIndices(eVideoMesh::LockWrite, 0, 0));
  ASSERT_NE(indices, nullptr);
  indices[0] = 2;
  indices[1] = 1;
  indices[2] = 0;
  source->UnlockIndices();

  const tRef<eVideoMesh> shared = NewMesh();
  // With no copy flags both meshes hold the same buffers, and the copy takes on the source's
  // Dynamic flag and stride although it was made without them.
  shared->CopyFrom(*source, 0);
  EXPECT_EQ(shared->GetVertexBuffer(), source->GetVertexBuffer());
  EXPECT_EQ(shared->GetIndexBuffer(), source->GetIndexBuffer());
  EXPECT_EQ(shared->GetMeshFlags(), eVideoMesh::Dynamic);
  EXPECT_EQ(shared->stride, 16);

  const tRef<eVideoMesh> owned = NewMesh();
  // Each flag asks for a buffer of its own, so the pointers must differ while the contents agree.
  owned->CopyFrom(*source, eVideoMesh::CopyVertices | eVideoMesh::CopyIndices);
  ASSERT_NE(owned->GetVertexBuffer(), nullptr);
  ASSERT_NE(owned->GetIndexBuffer(), nullptr);
  EXPECT_NE(owned->GetVertexBuffer(), source->GetVertexBuffer());
  EXPECT_NE(owned->GetIndexBuffer(), source->GetIndexBuffer());
  auto* copied = static_cast<uint8_t*>(owned->LockVertices(eVideoMesh::LockRead, 0, 0));
  ASSERT_NE(copied, nullptr);
  uint8_t expected[48];
  for (int i = 0; i < 48; ++i) expected[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(std::memcmp(copied, expected, 48), 0);
  owned->UnlockVertices();
  auto* copiedIndices = static_cast<uint16_t*>(owned->LockIndices(eVideoMesh::LockRead, 0, 0));
  ASSERT_NE(copiedIndices, nullptr);
  EXPECT_EQ(copiedIndices[0], 2);
  EXPECT_EQ(copiedIndices[2], 0);
  owned->UnlockIndices();
}

TEST_F(eVideoMeshTest, ThirtyTwoBitIndicesSizeTheBufferTheLocksAndTheCopies) {
  // A managed mesh whose index buffer alone is dynamic, with 32-bit indices.
  const tRef<eVideoMesh> mesh = NewMesh();
  // Index width and dynamic use are set before Create, which picks the index buffer's size, format
  // and pool from them: 6 indices of 4 bytes are 24.
  mesh->SetIndexSize(4);
  mesh->SetDynamicIndices(true);
  mesh->Create(0x152, 4, 6);
  EXPECT_EQ(VertexDesc(*mesh).pool, D3D9::POOL_MANAGED);
  EXPECT_EQ(IndexDesc(*mesh).size, 24u);
  EXPECT_EQ(IndexDesc(*mesh).format, D3D9::FMT_INDEX32);
  EXPECT_EQ(IndexDesc(*mesh).pool, D3D9::POOL_DEFAULT);
  EXPECT_EQ(IndexDesc(*mesh).usage, D3D9::USAGE_WRITEONLY | D3D9::USAGE_DYNAMIC);
  Log().Clear();
  // The first index and the count are in indices, while the device is given bytes: 2 x 4 = 8 and 3
  // x 4 = 12.
  auto* indices = static_cast<uint32_t*>(mesh->LockIndices(eVideoMesh::LockDiscard, 2, 3));
  ASSERT_NE(indices, nullptr);
  // The pointer starts at index 2, so this is read back below as copied[2]. 70000 is above 65535,
  // so a copy narrowed to 16 bits would lose it.
  indices[0] = 70000;
  mesh->UnlockIndices();
  const std::vector<D3D9::eCall> locks = Log().Find("Lock");
  ASSERT_EQ(locks.size(), 1u);
  // The first argument is compared with itself, so only the offset, size and flag are really
  // tested.
  EXPECT_TRUE(locks[0].Matches("Lock", {locks[0].args[0], 8, 12, D3D9::LOCK_DISCARD})) << locks[0].Text();

  // A copy keeps the width and owns the same indices.
  const tRef<eVideoMesh> owned = NewMesh();
  owned->CopyFrom(*mesh, eVideoMesh::CopyIndices);
  EXPECT_EQ(owned->GetIndexSize(), 4);
  EXPECT_EQ(IndexDesc(*owned).format, D3D9::FMT_INDEX32);
  const auto* copied = static_cast<const uint32_t*>(owned->LockIndices(eVideoMesh::LockRead, 0, 0));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied[2], 70000u);
  owned->UnlockIndices();
}

TEST_F(eVideoMeshTest, DrawingAPrimitiveWithoutAVertexCountUsesTheMeshsCapacity) {
  const tRef<eVideoMesh> mesh = NewMesh();
  mesh->Create(0x042, 8, 12);
  Render::ePrimitive primitive;
  primitive.baseVertex = 2;
  primitive.firstPrimitive = 1;
  primitive.primitiveCount = 2;
  primitive.minVertex = 1;
  Render::eContext context;
  Log().Clear();
  mesh->Bind(context, primitive);
  const auto draws = Log().Find("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 1u);
  // The 8 is the mesh's vertex count, used because the primitive gives none. The start index is 3,
  // as one skipped triangle has three indices; base vertex 2, lowest vertex 1 and the count of 2
  // pass through unchanged.
  EXPECT_EQ(draws[0].args, (std::vector<uint64_t>{D3D9::PT_TRIANGLELIST, 2, 1, 8, 3, 2}));
}

}  // namespace

}  // namespace VideoMeshTests

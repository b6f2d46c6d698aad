// The pools' binding: one stream, or split streams with their vertex
// declarations, the group matrix and the wind vector in the vertex
// registers, and the indexed draw of a pass buffer's range.
#include <array>

#include "core/eventable.h"
#include "platform/d3d9/records.h"
#include "render/pass_state.h"
#include "render/primitive.h"
#include "render/render_device.h"
#include "view/mesh/group_mesh.h"
#include "view/mesh/poly_mesh.h"
#include "view/mesh/wind_sway.h"

namespace {

using D3D9::eVertexElement;

// Carries out the draw of a group primitive: Bind finds the index buffer through the primitive's
// user pointer, picks one of three stream setups, loads the vertex registers and issues the call.
// The vertex declarations for split streams sit in one shared manager, which makes each on demand
// through GetDeclaration. A lost device or ReleaseDeclarations empties it, and a later request
// makes them anew.
constexpr int kGroupEventDeviceLost = 103;
constexpr int kGroupEventDeviceReset = 104;

// Four float4 registers of a 4 x 4 matrix, transposed: register j holds
// column j.
void StoreGroupMatrixTransposed(const Mat44& m, float (&out)[16]) {
  for (int r = 0; r < 4; ++r) {
    // The element at row 3, column 0 (m.m[12]) lands in out[3], the last component of register 0.
    for (int c = 0; c < 4; ++c) out[4 * c + r] = m.m[4 * r + c];
  }
}

// The elements of declaration A to D, each ended by DECL_END.
std::vector<eVertexElement> GroupDeclarationElements(int32_t which) {
  const eVertexElement position{0, 0, D3D9::DECLTYPE_FLOAT3, D3D9::DECLMETHOD_DEFAULT, D3D9::DECLUSAGE_POSITION, 0};
  std::vector<eVertexElement> elements{position};
  auto add = [&elements](uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index) {
    elements.push_back({stream, offset, type, D3D9::DECLMETHOD_DEFAULT, usage, index});
  };
  // A and B keep texture set 0 in stream 0 behind the position, 20 bytes in all, so it remains
  // available when Bind sets stream 0 alone. C and D have only the 12-byte position there, and
  // their texture sets follow the colour in stream 1 at offsets 16 and 24.
  if (which == eGroupMesh::DeclarationA || which == eGroupMesh::DeclarationB) {
    add(0, 12, D3D9::DECLTYPE_FLOAT2, D3D9::DECLUSAGE_TEXCOORD, 0);
    add(1, 0, D3D9::DECLTYPE_FLOAT3, D3D9::DECLUSAGE_NORMAL, 0);
    add(1, 12, D3D9::DECLTYPE_D3DCOLOR, D3D9::DECLUSAGE_COLOR, 0);
    if (which == eGroupMesh::DeclarationB) add(1, 16, D3D9::DECLTYPE_FLOAT2, D3D9::DECLUSAGE_TEXCOORD, 1);
  } else {
    add(1, 0, D3D9::DECLTYPE_FLOAT3, D3D9::DECLUSAGE_NORMAL, 0);
    add(1, 12, D3D9::DECLTYPE_D3DCOLOR, D3D9::DECLUSAGE_COLOR, 0);
    add(1, 16, D3D9::DECLTYPE_FLOAT2, D3D9::DECLUSAGE_TEXCOORD, 0);
    if (which == eGroupMesh::DeclarationD) add(1, 24, D3D9::DECLTYPE_FLOAT2, D3D9::DECLUSAGE_TEXCOORD, 1);
  }
  elements.push_back(D3D9::DECL_END);
  return elements;
}

// The four declarations: made when the device is ready (or at their first
// use), let go before it resets.
class eManageDeclarations : public eEventable {
 public:
  eManageDeclarations() {
    Subscribe(kGroupEventDeviceLost);
    Subscribe(kGroupEventDeviceReset);
  }

  void HandleEvent(eEvent& event) override {
    if (event.id == kGroupEventDeviceLost) {
      Release();
    } else if (event.id == kGroupEventDeviceReset) {
      // Get leaves filled slots alone, so this creates only the missing ones.
      for (int32_t which = 0; which < eGroupMesh::DeclarationCount; ++which) (void)Get(which);
    }
  }

  // Returns null for a number out of range, without a device, or when creation leaves the slot
  // empty; a later call then tries again. The slot keeps its reference, so the caller only borrows
  // the pointer, until Release.
  D3D9::eVertexDeclaration9* Get(int32_t which) {
    if (which < 0 || which >= eGroupMesh::DeclarationCount) return nullptr;
    tRef<D3D9::eVertexDeclaration9>& slot = declarations_[static_cast<size_t>(which)];
    if (!slot) {
      Render::eDevice* device = Render::GetDevice();
      if (!device) return nullptr;
      const std::vector<eVertexElement> elements = GroupDeclarationElements(which);
      device->CreateVertexDeclaration(elements.data(), slot);
    }
    return slot.Get();
  }

  void Release() {
    for (tRef<D3D9::eVertexDeclaration9>& slot : declarations_) slot.Reset();
  }

 private:
  std::array<tRef<D3D9::eVertexDeclaration9>, eGroupMesh::DeclarationCount> declarations_;
};

// Never destroyed: the render shut-down and the device reset reach it
// through its events, the groups' teardown through ReleaseDeclarations.
eManageDeclarations& GroupDeclarations() {
  // The manager is made at the first call and hears device events only from then on.
  static auto* declarations = new eManageDeclarations;
  return *declarations;
}

}  // namespace

D3D9::eVertexDeclaration9* eGroupMesh::GetDeclaration(int32_t which) { return GroupDeclarations().Get(which); }

void eGroupMesh::ReleaseDeclarations() { GroupDeclarations().Release(); }

void eGroupMesh::ePool::Bind(Render::eContext&, const Render::ePrimitive& primitive) {
  Render::eDevice* device = Render::GetDevice();
  const auto* pass = static_cast<const ePassBuffer*>(primitive.user);
  if (!device || !group || !pass || !pass->buffer || !streams[0]) return;
  // Depth-only passes ignore the second stream and draw from stream 0 alone.
  const bool split = streams[1] && !Render::IsDepthOnlyPass();
  // When stream 1 has the group's full vertex format, it suffices by itself: it is bound in slot 0
  // with a plain FVF, and no declaration is needed.
  const bool duplicated = split && stream1Format == group->format_;
  device->SetIndices(pass->buffer.Get(), 0);
  if (split && !duplicated) {
    device->SetStreamSource(streams[0].Get(), static_cast<uint32_t>(stride), 0);
    device->SetStreamSource(streams[1].Get(), static_cast<uint32_t>(stream1Size), 1);
    device->SetVertexDeclaration(GetDeclaration(group->declaration_));
  } else if (duplicated) {
    device->SetStreamSource(streams[1].Get(), static_cast<uint32_t>(stream1Size), 0);
    device->SetFVF(stream1Format);
  } else {
    device->SetStreamSource(streams[0].Get(), static_cast<uint32_t>(stride), 0);
    // SetFVF would replace the current vertex declaration, so a primitive flagged as using one is
    // left with it.
    if (!(primitive.flags & Render::ePrimitive::UsesDeclaration)) device->SetFVF(fvf);
  }
  Mat44 world;
  Mat44::FromMat34(world, primitive.world);
  float rows[16];
  if (wind) {
    StoreGroupMatrixTransposed(world, rows);
    // Three registers take columns 0 to 2 of the world matrix; column 3 is not sent. Without wind,
    // the same registers take all four columns of the inverse instead.
    device->SetVertexShaderConstantF(ePolyMesh::BoneRegister, rows, 3);
    const eWindSway sway = ComputeWindSway(primitive.world, true);
    const float vector[4] = {sway.x, sway.y, sway.z, sway.w};
    device->SetVertexShaderConstantF(ePolyMesh::WindRegister, vector, 1);
  } else {
    Mat44 inverse = Mat44::Identity;
    // A world matrix that cannot be inverted falls back to identity, so the registers never
    // receive a failed result.
    if (!Mat44::Invert(inverse, world)) inverse = Mat44::Identity;
    StoreGroupMatrixTransposed(inverse, rows);
    device->SetVertexShaderConstantF(ePolyMesh::BoneRegister, rows, 4);
  }
  // The start is counted in indices, three to a triangle: a batch whose first primitive is 10
  // starts at index 30.
  device->DrawIndexedPrimitive(
      D3D9::PT_TRIANGLELIST, static_cast<uint32_t>(primitive.minVertex), static_cast<uint32_t>(primitive.vertexCount),
      static_cast<uint32_t>(primitive.firstPrimitive * 3), static_cast<uint32_t>(primitive.primitiveCount));
  // Only the split setup fills slot 1, so only it has to clear the slot, before a later draw with
  // one stream finds the buffer still bound.
  if (split && !duplicated) device->SetStreamSource(nullptr, 0, 1);
}

// The line mesh: a dynamic buffer of coloured 3D line segments, filled during
// a frame and submitted as one line-list draw without an index buffer. The
// scene, the map editors and the perception code keep their own; the debug
// drawing of volumes and meshes goes to one shared debug line mesh
// (GetDebug), which the geometry's volume drawing reaches through its view
// service group.
//
// A frame's use: any number of AddLine (the buffer is mapped at the first
// line and stays mapped), then one Flush into the frame's render context,
// which unmaps it and queues the draw. Lines beyond the capacity are dropped.
// The buffer lives in the default pool: on event 103 (the device is about to
// be reset) it is released and the lines collected are lost; on event 104 it
// is made again, empty.
#pragma once

#include <cstdint>

#include "core/eventable.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"
#include "render/material/material.h"
#include "render/video_mesh.h"

namespace Render {
class eContext;
class ePrimitive;
}  // namespace Render

class eLineMesh : public eVideoMesh, public eEventable {
 public:
  // 2 x 32760 vertices stay within 16-bit range.
  static constexpr int32_t kMaxLines = 32760;
  static constexpr uint32_t kVertexFormat = 0x42;  // position and diffuse colour
  static constexpr int32_t kVertexSize = 16;
  static constexpr int kEventDeviceLost = 103;
  static constexpr int kEventDeviceReset = 104;

  // At most kMaxLines lines; layer -1 draws on the ground layer.
  eLineMesh(int32_t capacity, int32_t layer);
  // Unmaps the buffer and releases the material; the subscriptions go with
  // the event base.
  ~eLineMesh() override;

  // Appends the line; false (nothing written) when the mesh is full or its
  // buffer cannot be mapped.
  bool AddLine(const Vec3& from, const Vec3& to, uint32_t argb);
  // Unmaps the buffer and queues one primitive over the lines collected;
  // 1 when it queued one, 0 without lines.
  int Flush(Render::eContext& context);
  // Unmaps the buffer when mapped.
  void Unlock();

  // Draws the primitive's lines from vertex 0.
  void Bind(Render::eContext& context, const Render::ePrimitive& primitive) override;
  void HandleEvent(eEvent& event) override;

  int32_t GetLineCount() const { return lineCount_; }
  int32_t GetCapacity() const { return capacity_; }
  int32_t GetLayer() const { return layer_; }
  bool IsLocked() const { return locked_ != nullptr; }
  Render::eMaterial* GetMaterial() const { return material_.Get(); }

  // The shared debug line mesh, made at the first use (on the debug layer).
  static eLineMesh& GetDebug();
  // Drops it (before the device goes, and in tests).
  static void ReleaseDebug();

 private:
  int32_t lineCount_ = 0;
  int32_t capacity_;
  uint8_t* locked_ = nullptr;
  int32_t layer_;
  tRef<Render::eMaterial> material_;
};

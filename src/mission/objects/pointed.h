// The common base of the mission objects that stand at a point of the map,
// zones and waypoints: a position whose height always follows the terrain,
// the editor's selection mark and picking radius, and the editor's view
// object (a bone model hung at the position). Reading and writing the
// "position" block and the "position" property are shared here, so a zone
// and a waypoint moved in the property editor land on the ground alike.
//
// Main thread.
#pragma once

#include <cstdint>

#include "dda/server.h"
#include "io/keyword_list.h"
#include "io/resource.h"
#include "math/vec3.h"
#include "platform/counted_ref.h"

class eBone;
class eSDLReader;
class eSDLWriter;

namespace Render {
class eContext;
}

namespace Helper {

class ePointed : public DDA::eServer, public eResource {
 public:
  // Bit 1 of the marks: the editor's selection.
  static constexpr uint32_t MarkSelected = 0x2;
  // The picking radius of an object drawn without a view.
  static constexpr float kDefaultPickRadius = 30.0f;

  ePointed() = default;
  ~ePointed() override;

  const char* GetServerName() const override { return "helper"; }
  // "position": setting a value that differs from the present one puts the
  // object on the ground (the z given is replaced by the terrain height).
  void DDA_Handle() override;

  // z from the terrain under (x, y); the view's bone follows.
  virtual void PlaceOnGround();
  virtual void Draw(Render::eContext& context);

  // One block of the object's entry: "position" with three numbers; any
  // other keyword is handed to eResource.
  void Read(int32_t phase, eSDLReader& reader) override;
  // The "position" block.
  void WritePosition(eSDLWriter& writer) const;

  const Vec3& GetPosition() const { return position_; }
  // Stores the position as given (no terrain), for readers and tests.
  void SetPositionRaw(const Vec3& position) { position_ = position; }
  // Stores (x, y) and puts the object on the ground.
  void MoveTo(const Vec3& position);

  uint32_t GetMarks() const { return marks_; }
  void SetMarks(uint32_t marks) { marks_ = marks; }
  bool IsSelected() const { return (marks_ & MarkSelected) != 0; }
  void SetSelected(bool on) { marks_ = on ? (marks_ | MarkSelected) : (marks_ & ~MarkSelected); }
  float GetPickRadius() const { return pickRadius_; }

  eBone* GetView() const { return view_.Get(); }
  // Holds an instance of the shared view resource (a private copy when the
  // resource asks for one for editor use).
  void SetViewFrom(eBone* shared);

  // The keyword list of the "position" block, shared by zones and waypoints.
  static eSDLKeyword* s_keywords;
  static constexpr int32_t kPosition = 67;

 protected:
  // The picking radius after the first drawing.
  void UpdatePickRadius();

 private:
  uint32_t marks_ = 0;
  float pickRadius_ = 0.0f;
  Vec3 position_{0.0f, 0.0f, 0.0f};
  tRef<eBone> view_;
};

// The bone model named by a key-tree value ("editor/view/zone"), or null
// when the key or the file is missing.
tRef<eBone> LoadEditorView(const char* key);

}  // namespace Helper

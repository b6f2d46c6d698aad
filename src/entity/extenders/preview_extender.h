// Previews: named cameras and lights with which an entity's model is drawn
// into a small picture (item icons and the like). An entity description
// holds them in its "preview" extender, one object shared by the
// description and every entity spawned from it, read and written through
// the extender's reflected properties:
//
//   {Extender "preview"
//     {"icon"
//       {camera {origin 10 -20 15} {lookat 0 0 1} {fov 30}}
//       {lights {"key" {type "directional"} {direction -1 1 -1}}}
//     }
//   }
//
// A draw asks for a preview by name; an entity without one is drawn with
// the built-in "preview_dummy". Drawing a preview leaves the renderer as it
// found it: its camera, the scene's lights and the per-draw state are put
// back.
#pragma once

#include <cstdint>
#include <string>

#include "core/rgba_color.h"
#include "core/tag.h"
#include "dda/named_vector.h"
#include "dda/server.h"
#include "entity/extenders/extender.h"
#include "math/vec3.h"
#include "platform/d3d9/records.h"

class eEntity;

namespace Render {
class eTarget;
}

namespace Entity {

namespace Preview {

// Angles in degrees.
class eCamera : public DDA::eServer {
 public:
  void DDA_Handle() override;

  Vec3 origin{0.0f, 0.0f, 0.0f};
  Vec3 lookAt{1.0f, 0.0f, 0.0f};
  float horizon = 0.0f;  // roll about the viewing axis
  float fov = 45.0f;
};

class eLight : public DDA::eServer {
 public:
  enum eType : int32_t { Directional = 0, Point = 1, Spot = 2 };

  void DDA_Handle() override;
  const std::string& GetName() const { return name.GetText(); }
  void SetName(const char* text);

  // The device light it stands for: a directional light is a point light
  // far away against its direction; colours halved; cone angles in radians.
  D3D9::eLight ToDeviceLight() const;
  // Its ambient colour halved, each channel / 255.
  Vec3 GetAmbientShare() const;

  eTag name;
  int32_t type = Directional;
  eRGBAColor ambient{0x00000000};
  eRGBAColor diffuse{0x00FFFFFF};
  Vec3 position{0.0f, 0.0f, 0.0f};
  Vec3 direction{1.0f, 0.0f, 0.0f};
  float range = 10000.0f;
  float theta = 45.0f;  // inner cone of a spot, degrees
  float phi = 90.0f;    // outer cone of a spot, degrees
  float falloff = 0.0f;
};

class eLights : public DDA::eNamedVector<eLight> {
 public:
  eLights() = default;
  ~eLights() override { Clear(); }
  eLights(const eLights&) = delete;
  eLights& operator=(const eLights&) = delete;
};

}  // namespace Preview

class ePreview : public DDA::eServer {
 public:
  ePreview() = default;
  ePreview(const ePreview&) = delete;
  ePreview& operator=(const ePreview&) = delete;
  ~ePreview() override = default;

  void DDA_Handle() override;
  const std::string& GetName() const { return name.GetText(); }
  void SetName(const char* text);
  // A copy of the camera and of every light.
  void CopyFrom(const ePreview& source);

  // Draws the entity's model into the target with this camera and these
  // lights; the renderer is left as it was.
  void Render(eEntity& entity, Render::eTarget& target) const;

  Preview::eCamera camera;
  Preview::eLights lights;
  eTag name;
};

// The built-in preview "preview_dummy", made at first use, used for an
// entity without a preview of the asked name.
class ePreviewDummy : public ePreview {
 public:
  static const ePreviewDummy& Get();

 private:
  ePreviewDummy();
};

class ePreviews : public DDA::eNamedVector<ePreview> {
 public:
  ePreviews() = default;
  ~ePreviews() override { Clear(); }
  ePreviews(const ePreviews&) = delete;
  ePreviews& operator=(const ePreviews&) = delete;
};

class ePreviewExtender : public eExtender {
 public:
  // Read through its properties, and shared by every copy.
  ePreviewExtender();

  void DDA_Handle() override { previews.DDA_Handle(); }
  tRef<eResource> New() const override;
  eResource* CopyFrom(const eResource& source, uint32_t flags) override;

  // Draws a game entity with its preview of the name (any case) and
  // returns true; without one, with useDefault, warns and draws it with
  // "preview_dummy". False for any other entity, or when the name was not
  // found.
  static bool Render(eEntity* entity, Render::eTarget& target, const std::string& name, bool useDefault);

  ePreviews previews;
};

}  // namespace Entity

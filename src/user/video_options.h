// The video group of the option set ("video/..."): the display mode, the
// anti-aliasing, the texture detail and filtering, shadows, shaders and
// surface effects, the water, the grass, bloom, the clip distance and the
// gamma ramp. Every option has its default, its list or range, and its
// validation here, so whatever a profile file holds, the renderer reads a
// value it can use. A change made while the group is active applies at once
// through the renderer's apply operations (option_devices.h), or sets a
// pending flag (pending_flags.h) for what only the options pages can carry
// out (a new mode, new shaders, the textures at another detail).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dda/option_enumerations.h"
#include "platform/d3d9/multisample_type.h"
#include "user/option_devices.h"
#include "user/options_server.h"

namespace User {

class eVideo : public eOptionsServer {
 public:
  const char* GetServerName() const override { return "video options"; }
  void DDA_Handle() override;
  void Validate() override;

  // When active: mode change pending, and the refresh rate moved into the
  // new mode's list (a change of "resolution/mode" or "resolution/depth").
  virtual void OnModeChanged();
  // When active: mode change pending (a change of "resolution/refresh" or
  // "full_screen").
  virtual void OnRefreshChanged();
  // When active: detail change pending.
  virtual void OnDetailChanged();

  // Stores a different preset name and calls OnDetailChanged.
  void SetDetail(const std::string& name);
  // Shader model 1.4 draws no shadow above the ground shadow map, unless the
  // renderer's override says otherwise.
  void LimitShadow();
  // A refresh rate the selected mode does not offer becomes the first it
  // offers ("60" when it offers none).
  void CheckRefresh();
  // "current_mode" and "adapter" from the screen, before every request.
  void UpdateCurrentMode();
  // The index of the screen mode the options select; -1 without a screen.
  int32_t FindMode() const;

  // The value lists.
  static std::vector<std::string> ListVideoModes();
  std::vector<std::string> ListRefreshRates() const;
  static std::vector<std::string> ListDetailPresets();
  static std::vector<std::string> ListFilters();
  std::vector<std::string> ListAntialiasingQualities() const;

  // The options, in declaration order.
  std::string adapter;
  std::string currentMode;
  std::string mode = "desktop";
  std::string refresh = "60";
  eColorDepth depth = ColorDepth16;
  _D3DMULTISAMPLE_TYPE antialiasing{};
  int32_t antialiasingQuality = 0;
  bool fullScreen = false;
  bool verticalSync = false;
  std::string detail = "detail_low";
  eShadowType shadow = ShadowNone;
  int32_t filtering = 0;
  eModelQuality modelQuality = ModelQualityLow;
  // The default profile gives these three; the initial values are the best.
  eFxQuality fxQuality = FxQualityHigh;
  eLightsQuality lightsQuality = LightsFull;
  eShaderVersion shaderVersion = ShaderVersionDx9;
  bool bump = false;
  bool specular = false;
  bool environment = false;
  bool waterBump = false;
  eWaterReflection waterReflection = WaterReflectionFake;
  bool grass = false;
  float bloom = 0.0f;
  float clipDistance = 1.0f;
  float gamma = 1.0f;
  float brightness = 1.0f;
  float contrast = 1.0f;

 private:
  // The mode's width, height and bits, from the mode text and the depth, or
  // the desktop's for "desktop"; false when there is no such mode.
  bool SelectedSize(int32_t& width, int32_t& height, int32_t& bits) const;
  // Runs the renderer's operation when the group is active.
  void ApplyIfActive(eVideoApply operation) const;
};

// The index of the screen mode the current option set selects; -1 without
// one.
int32_t GetVideoModeIndex();
// The current option set's "full_screen"; false without one.
bool IsFullScreen();

}  // namespace User

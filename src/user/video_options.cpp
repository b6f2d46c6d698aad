/*
 * Serves the video options to requests, lists the values each can take on the present device, and
 * passes changes on. A request enters at DDA_Handle, which offers the fields one after another; a
 * changed value is stored first and then either goes to the renderer through ApplyIfActive or
 * raises a pending flag. The list functions read the device through OptionDevices and feed both
 * the value-list callbacks and Validate, so what a page offers and what is accepted come from the
 * same source. The refresh rate depends on the mode and the depth, so it has to be looked at again
 * after either of them changes.
 */
#include "user/video_options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "core/format.h"
#include "dda/dispatcher.h"
#include "dda/enumeration.h"
#include "dda/handlers.h"
#include "dda/value_list.h"
#include "io/localised_text.h"
#include "render/caps.h"
#include "render/image/texture_quality.h"
#include "render/video_settings.h"
#include "user/option_hints.h"
#include "user/options.h"
#include "user/pending_flags.h"
#include "user/profiles.h"

namespace User {
namespace {

using Hints::ServeOnCopy;

// Each pair is the lowest and the highest value, in that order. DDA_Handle gives the pair to the
// slider and Validate tests against the same one, so a range changed here changes both together.
constexpr float kBloomRange[2] = {0.0f, 0.5f};
constexpr float kClipDistanceRange[2] = {0.5f, 1.0f};
constexpr float kGammaRange[2] = {1.0f, 2.0f};
constexpr float kBrightnessRange[2] = {1.0f, 3.0f};
constexpr float kContrastRange[2] = {0.6f, 1.4f};

// Every entry ListFilters can give, on the best device: the names a profile
// file holds, whatever this device offers.
constexpr const char* kFilterNames[] = {"bilinear",      "trilinear",      "anisotropic2x",
                                        "anisotropic4x", "anisotropic8x",  "anisotropic16x"};
// Counts every name, not just those the device offers; Validate uses it as the limit for a stored
// position.
constexpr int32_t kFilterPositions = static_cast<int32_t>(std::size(kFilterNames));

// The device's shader version (major x 10 + minor), as the renderer's
// filters read it.
int32_t DeviceShaderVersion() { return Render::Caps().psVersion; }

// Both ends belong to the range. A NaN fails both comparisons and so counts as outside, which lets
// Validate replace it.
bool InRange(float value, const float* range) { return value >= range[0] && value <= range[1]; }

bool Contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// Keeps the order of first appearance. The search is linear, which is enough for the short lists
// of modes and rates.
void AddOnce(std::vector<std::string>& list, std::string text) {
  if (!Contains(list, text)) list.push_back(std::move(text));
}

// "WxH": the numbers before and after the first 'x'.
void ParseModeText(const std::string& text, int32_t& width, int32_t& height) {
  // "1280x1024" gives 1280 and 1024. Without an 'x' the whole text is read as the width and the
  // height is 0; text that does not start with a number gives 0 as well, as atoi does.
  const size_t x = text.find('x');
  width = std::atoi(text.substr(0, x).c_str());
  height = x == std::string::npos ? 0 : std::atoi(text.substr(x + 1).c_str());
}

// Null for an index outside the list. The negative test comes before the cast to size_t, which
// would turn -1 into a huge number. The pointer refers to the type's own list and holds only while
// that list is unchanged.
const Device::eScreen::eMode* ModeAt(const Device::eScreen::eDeviceType& type, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= type.modes.size()) return nullptr;
  return &type.modes[static_cast<size_t>(index)];
}

// The value-list callbacks; the argument is the group.
void VideoModesCallback(DDA::eBrowseItems& list, intptr_t, int) { Hints::AddAll(list, eVideo::ListVideoModes()); }
// The group argument carries the address of the eVideo whose DDA_Handle built the hint, because
// the rates depend on that object's mode and depth. The object must still exist when the list is
// asked for.
void RefreshRatesCallback(DDA::eBrowseItems& list, intptr_t video, int) {
  Hints::AddAll(list, reinterpret_cast<const eVideo*>(video)->ListRefreshRates());
}
void DetailPresetsCallback(DDA::eBrowseItems& list, intptr_t, int) {
  Hints::AddAll(list, eVideo::ListDetailPresets());
}
void FiltersCallback(DDA::eBrowseItems& list, intptr_t, int) { Hints::AddAll(list, eVideo::ListFilters()); }
void AllFiltersCallback(DDA::eBrowseItems& list, intptr_t, int) {
  for (const char* name : kFilterNames) list.Add(name);
}
void QualitiesCallback(DDA::eBrowseItems& list, intptr_t video, int) {
  Hints::AddAll(list, reinterpret_cast<const eVideo*>(video)->ListAntialiasingQualities());
}

}  // namespace

// --- Lists ----------------------------------------------------------------------------------------

std::vector<std::string> eVideo::ListVideoModes() {
  // "desktop" is in the list even without a device, so the default mode passes Validate on every
  // machine.
  std::vector<std::string> list{"desktop"};
  const Device::eScreen::eDeviceType* type = OptionDevices().DeviceType();
  if (!type) return list;
  for (const Device::eScreen::eMode& mode : type->modes) {
    // The device lists a size once for each depth and rate, but the option names only the size:
    // 1280x1024 at 60 and at 75 becomes one entry. 800x600 is left out as too small, and a device
    // marked as low on memory gets nothing wider than 1024.
    if (mode.width < 1024 || mode.height < 768) continue;
    if (type->lowMemory && mode.width > 1024) continue;
    AddOnce(list, eFormat("%1%x%2%") << mode.width << mode.height);
  }
  return list;
}

std::vector<std::string> eVideo::ListRefreshRates() const {
  std::vector<std::string> list;
  const Device::eScreen::eDeviceType* type = OptionDevices().DeviceType();
  int32_t width = 0, height = 0, bits = 0;
  if (!type || !SelectedSize(width, height, bits)) return list;
  for (const Device::eScreen::eMode& screenMode : type->modes) {
    // The rates are those of the selected size at the selected depth, so the same size can offer
    // fewer rates at 16 bits than at 32. They stand in the device's order, which need not be
    // ascending.
    if (screenMode.width == width && screenMode.height == height && screenMode.bits == bits) {
      AddOnce(list, std::to_string(screenMode.refresh));
    }
  }
  return list;
}

std::vector<std::string> eVideo::ListDetailPresets() {
  std::vector<std::string> list;
  for (size_t i = 0; i < Bitmap::GetQualityPresetCount(); ++i) list.push_back(Bitmap::GetQualityPreset(i).name);
  return list;
}

std::vector<std::string> eVideo::ListFilters() {
  std::vector<std::string> list{kFilterNames[0], kFilterNames[1]};
  const Device::eScreen::eDeviceType* type = OptionDevices().DeviceType();
  const uint32_t most = type ? type->caps.maxAnisotropy : 0;
  // Position runs along with the doubling samples, so an entry has the same index here as in
  // kFilterNames and a stored index keeps its meaning on another device. With a limit of 8,
  // samples 2, 4 and 8 take positions 2, 3 and 4; a limit of 0 or 1 adds nothing. The bound of 16
  // keeps position at 5 or less, inside the name table.
  for (uint32_t samples = 2, position = 2; samples <= 16 && samples <= most; samples *= 2, ++position) {
    list.push_back(kFilterNames[position]);
  }
  return list;
}

std::vector<std::string> eVideo::ListAntialiasingQualities() const {
  std::vector<std::string> list;
  uint32_t levels = 0;
  if (!OptionDevices().CheckMultiSample(FindMode(), fullScreen, antialiasing, &levels)) return list;
  // The entry at index n stands for level n, so the index chosen from the list can be stored as
  // the quality itself.
  for (uint32_t level = 0; level < levels; ++level) list.push_back(eFormat("%1%x") << level);
  return list;
}

// --- The mode ------------------------------------------------------------------------------------

bool eVideo::SelectedSize(int32_t& width, int32_t& height, int32_t& bits) const {
  // For "desktop" the size and the bits come from the screen, and the depth option plays no part.
  // The arguments are left untouched when false is returned.
  if (mode == "desktop") {
    const Device::eScreen::eDeviceType* type = OptionDevices().DeviceType();
    const Device::eScreen::eMode* desktop = type ? ModeAt(*type, type->desktopMode) : nullptr;
    if (!desktop) return false;
    width = desktop->width;
    height = desktop->height;
    bits = desktop->bits;
    return true;
  }
  ParseModeText(mode, width, height);
  bits = depth == ColorDepth16 ? 16 : 32;
  return true;
}

int32_t eVideo::FindMode() const {
  const eOptionDevices& devices = OptionDevices();
  if (mode == "desktop") {
    const Device::eScreen::eDeviceType* type = devices.DeviceType();
    const Device::eScreen::eMode* desktop = type ? ModeAt(*type, type->desktopMode) : nullptr;
    if (!desktop) return -1;
    // Each side is raised by itself to the smallest size ListVideoModes offers: a desktop of
    // 800x600 searches for 1024x768, one of 1280x720 for 1280x768. Depth and rate stay the
    // desktop's.
    return devices.FindMode(std::max(desktop->width, 1024), std::max(desktop->height, 768), desktop->bits,
                            desktop->refresh);
  }
  int32_t width = 0, height = 0;
  ParseModeText(mode, width, height);
  return devices.FindMode(width, height, static_cast<int32_t>(depth), std::atoi(refresh.c_str()));
}

void eVideo::UpdateCurrentMode() {
  const eOptionDevices& devices = OptionDevices();
  const Device::eScreen::eDeviceType* type = devices.DeviceType();
  // Cleared before the first return, so that a device or mode that is gone leaves no old text on
  // show.
  adapter.clear();
  currentMode.clear();
  if (!type) return;
  adapter = eFormat("%1% [%2%]") << devices.AdapterDescription() << type->name;
  const Device::eScreen::eMode* current = ModeAt(*type, type->currentMode);
  if (!current) return;
  // A rate of 0 names no frequency, so it is left out: "1280 x 1024 x 32" where a known rate of 75
  // would add it in brackets with the localised unit.
  if (current->refresh == 0) {
    currentMode = eFormat("%1% x %2% x %3%") << current->width << current->height << current->bits;
  } else {
    currentMode = eFormat("%1% x %2% x %3% (%4% %5%)") << current->width << current->height << current->bits
                                                        << current->refresh
                                                        << Core::GetText("options/video/display_hz");
  }
}

void eVideo::CheckRefresh() {
  const std::vector<std::string> rates = ListRefreshRates();
  if (Contains(rates, refresh)) return;
  // Writes the field directly, without OnRefreshChanged: OnModeChanged has raised the flag
  // already, and Validate raises none.
  refresh = rates.empty() ? "60" : rates.front();
}

void eVideo::LimitShadow() {
  // Relies on the order of eShadowType, where the types that need more stand above
  // ShadowGroundShadowmap. The shadow is only ever lowered; going back to a higher shader version
  // does not restore the earlier choice.
  if (shaderVersion == ShaderVersionDx8 && shadow > ShadowGroundShadowmap && !Render::VideoSettings().shadowOverride) {
    shadow = ShadowGroundShadowmap;
  }
}

// --- Changes --------------------------------------------------------------------------------------

void eVideo::OnModeChanged() {
  // An inactive group keeps its refresh rate as it is, even if the new mode does not offer it,
  // until Validate checks it.
  if (!IsActive()) return;
  PendingFlags().modeChange = true;
  CheckRefresh();
}

void eVideo::OnRefreshChanged() {
  if (IsActive()) PendingFlags().modeChange = true;
}

void eVideo::OnDetailChanged() {
  if (IsActive()) PendingFlags().detailChange = true;
}

void eVideo::SetDetail(const std::string& name) {
  // DDA_Handle calls this on every request, so without this test merely reading the options would
  // ask for a texture change.
  if (name == detail) return;
  detail = name;
  OnDetailChanged();
}

void eVideo::ApplyIfActive(eVideoApply operation) const {
  if (!IsActive()) return;
  // The renderer reads the options by path: a request of its own, apart
  // from the one being served.
  const DDA::eFreshRecord fresh;
  OptionDevices().Apply(operation);
}

void eVideo::DDA_Handle() {
  UpdateCurrentMode();
  const DDA::eParamHints shown = Hints::ReadOnly();
  DDA::Parameter<std::string>("adapter", &adapter, &shown);
  DDA::Parameter<std::string>("current_mode", &currentMode, &shown);

  if (DDA::BeginGroup("resolution")) {
    DDA::eParamHints modes = Hints::List(DDA::eParamHints::ListText, &VideoModesCallback, 0);
    modes.SetFlag(DDA::eParamHints::FlagApplyAtOnce, true).SetFlag(DDA::eParamHints::FlagNode, true);
    if (ServeOnCopy(mode, [&](std::string* text) { DDA::Parameter<std::string>("mode", text, &modes); })) {
      OnModeChanged();
    }
    // The mode is served first, so this test sees the value just set. On the desktop, size, bits
    // and rate are the screen's, and the two options have nothing to decide.
    if (mode != "desktop") {
      const DDA::eParamHints rates =
          Hints::List(DDA::eParamHints::ListText, &RefreshRatesCallback, reinterpret_cast<intptr_t>(this));
      if (ServeOnCopy(refresh, [&](std::string* text) { DDA::Parameter<std::string>("refresh", text, &rates); })) {
        OnRefreshChanged();
      }
      // Treated as a change of mode, since the rates are listed for one depth and the current one
      // may not exist at the new depth.
      if (ServeOnCopy(depth, [](eColorDepth* value) { DDA::EnumParameter("depth", value); })) OnModeChanged();
    }
    DDA::EndGroup();
  }

  DDA::EnumParameter("antialiasing", &antialiasing);
  // In Direct3D 9 the value 1 is the non-maskable type, the one whose strength is chosen by a
  // quality level.
  if (antialiasing == 1) {
    // A profile file holds the number: the device's list, which names the
    // qualities, may be empty when the file is read.
    const DDA::eParamHints qualities =
        Hints::IsFileRequest()
            ? DDA::eParamHints()
            : Hints::List(DDA::eParamHints::ListIndex, &QualitiesCallback, reinterpret_cast<intptr_t>(this));
    DDA::Parameter<int32_t>("antialiasing_quality", &antialiasingQuality, &qualities);
  }
  const DDA::eParamHints check = Hints::Switch();
  // The rate list does not depend on full screen, so the mode flag is enough and the refresh rate
  // needs no check.
  if (ServeOnCopy(fullScreen, [&](bool* on) { DDA::Parameter<bool>("full_screen", on, &check); })) {
    OnRefreshChanged();
  }
  DDA::Parameter<bool>("vertical_sync", &verticalSync, &check);

  const DDA::eParamHints presets = Hints::List(DDA::eParamHints::ListText, &DetailPresetsCallback, 0);
  // Served on a copy so that SetDetail can still compare the new name with the stored one.
  std::string chosen = detail;
  DDA::Parameter<std::string>("detail", &chosen, &presets);
  SetDetail(chosen);

  if (ServeOnCopy(shadow, [](eShadowType* value) { DDA::EnumParameter("shadow", value); }) && IsActive()) {
    // The shadow maps read the option when they start again.
    LimitShadow();
  }
  // A profile file keeps a filter position this device does not offer: the
  // renderer holds it to what the device can do.
  const DDA::eParamHints filters = Hints::List(
      DDA::eParamHints::ListIndex, Hints::IsFileRequest() ? &AllFiltersCallback : &FiltersCallback, 0);
  if (ServeOnCopy(filtering, [&](int32_t* position) { DDA::Parameter<int32_t>("filtering", position, &filters); })) {
    ApplyIfActive(eVideoApply::Filtering);
  }
  if (ServeOnCopy(modelQuality, [](eModelQuality* value) { DDA::EnumParameter("model_quality", value); })) {
    ApplyIfActive(eVideoApply::ModelQuality);
  }
  if (ServeOnCopy(fxQuality, [](eFxQuality* value) { DDA::EnumParameter("fx_quality", value); })) {
    ApplyIfActive(eVideoApply::FxQuality);
  }
  // "full" is -1, which an enumerated property takes for no value: written
  // all the same.
  const DDA::eParamHints written(DDA::eParamHints::FlagWrite, true);
  if (ServeOnCopy(lightsQuality,
                  [&](eLightsQuality* value) { DDA::EnumParameter("lights_quality", value, &written); })) {
    ApplyIfActive(eVideoApply::LightsQuality);
  }
  // The option is served before IsActive is asked. With the two tests swapped, an inactive group
  // would never read or give its shader version.
  if (ServeOnCopy(shaderVersion, [](eShaderVersion* value) { DDA::EnumParameter("shader_version", value); }) &&
      IsActive()) {
    LimitShadow();
    PendingFlags().shaderChange = true;
  }

  // The four surface switches go to the renderer in one call.
  const DDA::eParamHints surface = Hints::Switch(DeviceShaderVersion() < 14);
  bool surfaceChanged = ServeOnCopy(bump, [&](bool* on) { DDA::Parameter<bool>("bump", on, &surface); });
  // |= evaluates its right side in any case. With || the switches after the first changed one
  // would not be served at all.
  surfaceChanged |= ServeOnCopy(specular, [&](bool* on) { DDA::Parameter<bool>("specular", on, &surface); });
  surfaceChanged |= ServeOnCopy(environment, [&](bool* on) { DDA::Parameter<bool>("environment", on, &check); });
  surfaceChanged |= ServeOnCopy(waterBump, [&](bool* on) { DDA::Parameter<bool>("waterBump", on, &check); });
  if (surfaceChanged) ApplyIfActive(eVideoApply::Bump);

  if (ServeOnCopy(waterReflection, [](eWaterReflection* value) { DDA::EnumParameter("water_reflection", value); })) {
    ApplyIfActive(eVideoApply::WaterReflection);
  }
  if (ServeOnCopy(grass, [&](bool* on) { DDA::Parameter<bool>("grass", on, &check); })) {
    ApplyIfActive(eVideoApply::Grass);
  }
  const DDA::eParamHints bloomSlider = Hints::Slider(kBloomRange);
  if (ServeOnCopy(bloom, [&](float* value) { DDA::Parameter<float>("bloom", value, &bloomSlider); })) {
    ApplyIfActive(eVideoApply::Bloom);
  }
  const DDA::eParamHints clipSlider = Hints::Slider(kClipDistanceRange);
  if (ServeOnCopy(clipDistance, [&](float* value) { DDA::Parameter<float>("clip_distance", value, &clipSlider); })) {
    ApplyIfActive(eVideoApply::ClipDistance);
  }
  // Gamma, brightness and contrast make one ramp: one call for them all.
  const DDA::eParamHints gammaSlider = Hints::Slider(kGammaRange);
  const DDA::eParamHints brightnessSlider = Hints::Slider(kBrightnessRange);
  const DDA::eParamHints contrastSlider = Hints::Slider(kContrastRange);
  bool rampChanged = ServeOnCopy(gamma, [&](float* value) { DDA::Parameter<float>("gamma", value, &gammaSlider); });
  // Joined with |= for the same reason as the surface switches: all three sliders must be served
  // even when the first has changed.
  rampChanged |=
      ServeOnCopy(brightness, [&](float* value) { DDA::Parameter<float>("brightness", value, &brightnessSlider); });
  rampChanged |= ServeOnCopy(contrast, [&](float* value) { DDA::Parameter<float>("contrast", value, &contrastSlider); });
  if (rampChanged) ApplyIfActive(eVideoApply::Gamma);
}

// --- Validation ----------------------------------------------------------------------------------

void eVideo::Validate() {
  // The mode is settled first because CheckRefresh lists the rates for it. Without a device the
  // list holds only "desktop", so any other mode is given up. The corrections here write the
  // fields directly and neither raise a pending flag nor call the renderer.
  if (!Contains(ListVideoModes(), mode)) mode = "desktop";
  CheckRefresh();
  LimitShadow();
  if (depth != ColorDepth16 && depth != ColorDepth32) depth = ColorDepth16;
  if (!Contains(ListDetailPresets(), detail)) detail = "detail_low";
  // The enumeration's table decides, not a numeric range, so a number that falls between or beyond
  // the named values is replaced too.
  if (!DDA::FindEnumEntry(DDA::eEnumTraits<eShadowType>::Get().table, shadow)) shadow = ShadowNone;
  // Tested against all the names, as a profile file may keep a position this device lacks: 5 stays
  // on a device without anisotropy, 6 becomes 0.
  if (filtering < 0 || filtering >= kFilterPositions) filtering = 0;
  if (!DDA::FindEnumEntry(DDA::eEnumTraits<eModelQuality>::Get().table, modelQuality)) modelQuality = ModelQualityLow;
  if (!DDA::FindEnumEntry(DDA::eEnumTraits<eLightsQuality>::Get().table, lightsQuality)) lightsQuality = LightsFull;
  // The renderer divides by the effects quality.
  if (!DDA::FindEnumEntry(DDA::eEnumTraits<eFxQuality>::Get().table, fxQuality)) fxQuality = FxQualityHigh;
  if (!DDA::FindEnumEntry(DDA::eEnumTraits<_D3DMULTISAMPLE_TYPE>::Get().table, antialiasing)) antialiasing = {};

  const int32_t device = DeviceShaderVersion();
  const bool known = DDA::FindEnumEntry(DDA::eEnumTraits<eShaderVersion>::Get().table, shaderVersion) != nullptr;
  // A device below ShaderVersionDx9 always ends at ShaderVersionDx8, whatever was stored. On a
  // better device a known choice stays, even the lower one, and an unknown one becomes
  // ShaderVersionDx9.
  if (!known || device < ShaderVersionDx9) shaderVersion = device >= ShaderVersionDx9 ? ShaderVersionDx9 : ShaderVersionDx8;
  // Once more: a device of shader model 1.4 has just brought the version
  // down, and the shadow must follow it.
  LimitShadow();
  if (device < ShaderVersionDx8) {
    bump = false;
    specular = false;
  }

  uint32_t levels = 0;
  const int32_t most =
      OptionDevices().CheckMultiSample(FindMode(), fullScreen, 1, &levels) ? static_cast<int32_t>(levels) : 4;
  if (antialiasingQuality < 0 || antialiasingQuality > most) antialiasingQuality = 0;

  // A value outside its range is not moved to the nearer end but replaced by a fixed one: a clip
  // distance of 0.3 becomes 1.0, not 0.5.
  if (!InRange(bloom, kBloomRange)) bloom = kBloomRange[0];
  if (!InRange(clipDistance, kClipDistanceRange)) clipDistance = kClipDistanceRange[1];
  if (!InRange(gamma, kGammaRange)) gamma = kGammaRange[0];
  if (!InRange(brightness, kBrightnessRange)) brightness = kBrightnessRange[0];
  // The low end would be 0.6, a visibly changed picture, so contrast goes back to its default in
  // the middle of the range.
  if (!InRange(contrast, kContrastRange)) contrast = 1.0f;
}

// --- Program-wide --------------------------------------------------------------------------------

int32_t GetVideoModeIndex() {
  // The index is searched for at each call and follows the options as they stand, so while a mode
  // change is pending it can differ from the mode on the screen.
  eOptions* options = GetOptions();
  return options ? options->video.FindMode() : -1;
}

bool IsFullScreen() {
  eOptions* options = GetOptions();
  return options && options->video.fullScreen;
}

}  // namespace User

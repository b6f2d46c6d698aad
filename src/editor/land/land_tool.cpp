#include "editor/land/land_tool.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <strings.h>

#include "core/error.h"
#include "core/format.h"
#include "dda/handlers.h"
#include "dda/request.h"
#include "editor/land/land_context.h"

namespace SceneEditor {

namespace {

eLandToolRegistration*& LandToolRegistryHead() {
  static eLandToolRegistration* head = nullptr;
  return head;
}

std::string LowerToolName(const char* text) {
  std::string out(text ? text : "");
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

eLandToolRegistration::eLandToolRegistration(const char* toolName, eCreator toolCreator)
    : name(toolName), creator(toolCreator) {
  eLandToolRegistration** tail = &LandToolRegistryHead();
  while (*tail) tail = &(*tail)->next;
  *tail = this;
}

eLandEditorTool* CreateLandTool(const char* name, eLandEditor* editor) {
  for (eLandToolRegistration* node = LandToolRegistryHead(); node; node = node->next) {
    if (strcasecmp(node->name, name ? name : "") != 0) continue;
    eLandEditorTool* tool = node->creator();
    tool->name_ = eTag(LowerToolName(name));
    tool->Init(editor);
    return tool;
  }
  ERROR_RAISE(eFormat("LandEditor tool  \"%s\" is undefined!") << (name ? name : ""));
}

void eLandEditorTool::Init(eLandEditor* editor) {
  editor_ = editor;
  land_ = &LandContext();
  Register(this, "land_editor/" + name_.GetText());
}

void eLandEditorTool::DDA_Handle() {
  const DDA::eRequest* request = DDA::CurrentRequest();
  const bool packing = request && request->Mode() == (DDA::eRequest::Pack & 0xFFFF);
  if (!packing || std::fabs(sharpness - kDefaultSharpness) > 0.00001f) DDA::Parameter<float>("brushSharpness", &sharpness);
  if (!packing || std::fabs(intensity - kDefaultIntensity) > 0.00001f) DDA::Parameter<float>("brushIntensity", &intensity);
  // Exact: the radius moves in whole steps of 20 and 120.
  if (!packing || radius != kDefaultRadius) DDA::Parameter<float>("brushRadius", &radius);
  // A radius read from a desktop file keeps to the keyboard's range: a
  // radius of 0 or less would make a brush that touches nothing (or
  // everything), one that is not a number a brush nowhere.
  radius = ClampRadius(radius);
}

float eLandEditorTool::ClampRadius(float value) {
  if (!std::isfinite(value)) return kDefaultRadius;
  return std::clamp(value, kMinRadius, kMaxRadius);
}

}  // namespace SceneEditor

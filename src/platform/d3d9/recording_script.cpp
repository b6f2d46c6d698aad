/*
 * Copies the standard facts over the base part of a script, then renames its first adapter, which
 * those facts must supply.
 */
#include "platform/d3d9/recording_script.h"

namespace D3D9 {

eRecordingScript eRecordingScript::Default() {
  eRecordingScript script;
  static_cast<eBackEndFacts&>(script) = eBackEndFacts::Standard();
  eAdapterIdentifier& identifier = script.adapters[0].identifier;
  identifier.driver = "recording";
  identifier.description = "Recording device (draws nothing)";
  identifier.deviceName = "recording0";
  return script;
}

}  // namespace D3D9

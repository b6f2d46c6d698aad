/*
 * Builds the editor hints the profile groups pass with their declarations, and tells file requests
 * from the rest. Each builder starts from default hints and returns them by value, so a caller may
 * go on changing its copy.
 */
#include "user/option_hints.h"

#include "dda/operation_record.h"

namespace User::Hints {

DDA::eParamHints ReadOnly() {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorPlain);
  hints.SetFlag(DDA::eParamHints::FlagGroupItem, true);
  hints.SetFlag(DDA::eParamHints::FlagWrite, false);
  return hints;
}

DDA::eParamHints Switch(bool readOnly) {
  DDA::eParamHints hints;
  // Unlike ReadOnly(), the read-only form is still saved; only the editor and the group flag
  // differ.
  hints.SetEditor(readOnly ? DDA::eParamHints::EditorPlain : DDA::eParamHints::EditorCheck);
  hints.SetFlag(DDA::eParamHints::FlagWrite, true);
  if (readOnly) hints.SetFlag(DDA::eParamHints::FlagGroupItem, true);
  return hints;
}

DDA::eParamHints List(int listMode, DDA::eListCallback callback, intptr_t argument) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorCombo);
  hints.SetListMode(listMode);
  hints.SetListCallback(callback, argument);
  return hints;
}

DDA::eParamHints Slider(const float* range) {
  DDA::eParamHints hints;
  hints.SetEditor(DDA::eParamHints::EditorSlider);
  // The range travels as a pointer inside an integer, so the array must outlive the hints. The
  // field is assigned directly, so its mask bit is added by hand below.
  hints.sourceArgument = reinterpret_cast<intptr_t>(range);
  hints.setMask = static_cast<uint16_t>(hints.setMask | DDA::eParamHints::MaskArgument);
  return hints;
}

DDA::eParamHints Unsaved() {
  DDA::eParamHints hints;
  hints.SetFlag(DDA::eParamHints::FlagWrite, false);
  return hints;
}

void AddAll(DDA::eBrowseItems& list, const std::vector<std::string>& texts) {
  for (const std::string& text : texts) list.Add(text.c_str());
}

bool IsFileRequest() {
  const DDA::eRequest* request = DDA::CurrentRequest();
  // Outside a request there is no file being read or written.
  if (!request) return false;
  const uint32_t mode = request->Mode();
  return mode == (DDA::eRequest::Pack & 0xFFFF) || mode == (DDA::eRequest::Unpack & 0xFFFF);
}

}  // namespace User::Hints

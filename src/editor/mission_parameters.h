// Two property declarations of the mission editor, which the mission
// properties window calls inside its DDA_Handle: an entry that is only a
// browse button, opening a picker by dialog name (BrowserParameter) or
// through a presentation object that makes its picker
// (PresentationParameter). Each declares one string property of that name
// over an empty string that lives only during the call: reading it gives the
// empty text, a set is dropped, and packing writes nothing. The hints say:
// text with a browse button, no typing field, and the picker neither takes
// nor gives back a value.
#pragma once

namespace DDA {
class eItemPresentationExtended;
}

namespace SceneEditor {

void BrowserParameter(const char* name, const char* picker);
void PresentationParameter(const char* name, const DDA::eItemPresentationExtended* presenter);

}  // namespace SceneEditor

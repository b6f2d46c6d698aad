// The FX editor: effect definitions (the ".def" files of FX entities below
// "/entity/fx/") edited as a tree of named blocks. What a definition may hold
// is not written in code but read from one template file,
// "/interface/editor/efx/def.tpl" (efx_template.h); the definition model
// (efx_model.h) binds every block it reads or the designer adds to the
// template item of its path, gives it the typed value that item asks for
// (efx_values.h), and writes the definition back keeping what the template
// does not know, token for token.
//
// The area sits above the editor framework and calls only areas below it;
// the FX editor window and the program call into it. Every log line of the
// FX editor begins with "[EFX] " (LogText).
#pragma once

#include <string>

namespace EFX {

// "[EFX] " followed by text, then text2 when given, then "(" text3 ")" when
// text3 is given.
std::string LogText(const char* text, const char* text2 = nullptr, const char* text3 = nullptr);

}  // namespace EFX

// The checks a picker applies to a name the user typed or picked before it
// becomes a full resource name under the picker's root folder: the name must
// stay below the root (no "..", no absolute start, no drive), and it takes
// one of the allowed extensions. The pickers and the shells' Save As and
// Load share them.
#pragma once

#include <string>
#include <string_view>

namespace SceneEditor {

// Whether a typed or picked name, taken relative to the picker's root (or
// to a folder below it), stays there: not empty, no NUL, no ':', no leading
// '/' or '\', and no ".." component (either separator).
[[nodiscard]] bool IsNameUnderRoot(std::string_view name);

// Appends the first entry of `exts` (extensions with their dots, separated
// by single spaces) unless the name's extension equals one of them; an
// empty `exts` leaves the name alone.
void ApplyExtension(std::string& name, std::string_view exts);

// The picker's check of a typed name: it stays under the root, takes its
// extension, and stays under the root with it (the extension list is the
// opener's and is not trusted to be a plain extension). False leaves "ok"
// disabled; the name may have changed.
[[nodiscard]] bool AcceptTypedName(std::string& name, std::string_view exts);

// A name typed into a picker, taken relative to the folder it shows
// (relative to the root, "" or ending in '/'): false when the typed part
// leaves the root; else `out` is the folder and the typed part together as
// a resource name (lower case, '/' separators), still without extension.
[[nodiscard]] bool TypedNameInFolder(std::string_view folder, std::string_view typed, std::string& out);

}  // namespace SceneEditor

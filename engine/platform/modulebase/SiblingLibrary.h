// Opening another engine library from the folder of the module that asks. A bare-name
// dlopen ignores the opener's RUNPATH under the sanitizer build, so the name is joined to
// the opener's own folder; a name holding "/" is opened as it stands.
#pragma once

namespace hxengine {

// Null when the name is null or empty, the folder cannot be found or the load fails.
void* openSiblingLibrary(const char* name, int flags);

} // namespace hxengine

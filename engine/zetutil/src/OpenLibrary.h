// Opening a native library by name for the engine's loaders.
#pragma once

// A name with a "/" is opened as given; a bare name is opened in the folder of
// libZetutil.so itself, the one its RUNPATH $ORIGIN names. The dynamic loader's
// own search is never asked: under the sanitizer build it ignores the opening
// library's RUNPATH, and a root daemon that followed a search path could load a
// user's code.
void* zetOpenLibrary(const char* name, int flags);

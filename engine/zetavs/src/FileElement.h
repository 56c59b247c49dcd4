// The element under which the coordinator knows a virtual file: the file system's record keeps
// its opened element in its fourth word, for files it opened and for a walk's members alike.
#pragma once

#include "zetvfs.h"

inline ZETFWDAT_OBJECT* elementOf(void* file)
{
    return static_cast<FichComp*>(file)->StreamPadre;
}

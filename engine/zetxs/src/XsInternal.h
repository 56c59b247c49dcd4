// Shared between the parts of the cross-system layer.
#ifndef ZETXS_XS_INTERNAL_H
#define ZETXS_XS_INTERNAL_H

#include "zetxs.h"

// Answers one information type from a record; `openFile` allows the types of open files only.
ZETRESULT xsInfoQuery(const XS_FILE_INFO& info, bool openFile, uint32_t type, void* buffer, uint32_t* size);

// Removes one trailing "/" in place, unless the path is a single character.
void xsTrimSlash(char* path);

#endif

// The coordinator's layer wrappers for this library's sources. libZetsys exports identification
// helpers under the names this library exports with other arguments; its declarations are
// renamed here so that both can be seen in one unit (no call of this library reaches them).
#pragma once

#define GetTechnologyHandle zetsys_GetTechnologyHandle
#define ReleaseTechnologyHandle zetsys_ReleaseTechnologyHandle
#include "zetcoord_layers.h"
#undef GetTechnologyHandle
#undef ReleaseTechnologyHandle

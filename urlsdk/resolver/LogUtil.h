#pragma once

// The resolver client's messages that matter beyond the trace: the same text
// goes to the trace, the system log and, for the levels an operator must
// see at once, standard error.

#include "drx/Trace.h"

namespace RAVOSDK {

// level is a syslog priority; 7 (debug) stays out of the system log, and
// 0, 1 and 3 also go to standard error. Texts are cut at 20,479 characters.
void LogUtil(int level, const char* format, ...) DRX_PRINTF_FORMAT(2, 3);

} // namespace RAVOSDK

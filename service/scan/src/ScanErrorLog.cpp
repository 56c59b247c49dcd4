/*
 * Logs a scan's first errors in full and only counts the rest, which finish sums up once: with
 * Logged at 10, 13 reports leave 3 for the summary.
 */
#include "ScanErrorLog.h"

#include "Tivor/Base/LogText.h"

#include <log4cplus/loggingmacros.h>

namespace Tivor {

void ScanErrorLog::report(const std::string& text)
{
    if (++_count <= Logged)
        LOG4CPLUS_ERROR(_logger, logSafe(text));
}

void ScanErrorLog::finish()
{
    if (_finished || _count <= Logged)
        return;
    _finished = true;
    LOG4CPLUS_ERROR(_logger, "Scan #" << _scanId << ": " << (_count - Logged) << " more errors were not logged ("
                                      << _count << " in all)");
}

} // namespace Tivor

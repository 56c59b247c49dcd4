// The main object's two background threads. Their work (cache sync, local
// custom categories, TLD refresh, counter reports) comes with the custom
// categories, which replace this file; until then both threads only keep
// their tick, so shutdown already cancels and joins real threads.

#include "Main.h"

namespace RAVOSDK {

unsigned int CMain::_ServiceManagerThread(void* main)
{
    static_cast<CMain*>(main)->ServiceManagerThread();
    return 0;
}

unsigned int CMain::_ReportingThread(void* main)
{
    static_cast<CMain*>(main)->ReportingThread();
    return 0;
}

void CMain::ServiceManagerThread()
{
    g_tlsBgConnectionThread = true;
    for (;;)
        m_tick.Lock(5000);
}

void CMain::ReportingThread()
{
    g_tlsBgConnectionThread = true;
    for (;;)
        m_tick.Lock(5000);
}

} // namespace RAVOSDK

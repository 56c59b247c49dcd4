// libHxpetest: the native library that the loader's test modules import from.
// It counts the entry-point calls the modules report.
#include <atomic>
#include <cstdint>

#define HXPETEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int> g_attaches {0};
std::atomic<int> g_detaches {0};
std::atomic<int> g_others {0};
} // namespace

HXPETEST_EXPORT int hxpe_record(uint32_t reason)
{
    if (reason == 1)
        ++g_attaches;
    else if (reason == 0)
        ++g_detaches;
    else
        ++g_others;
    return 1;
}

HXPETEST_EXPORT int hxpe_attaches(void)
{
    return g_attaches;
}
HXPETEST_EXPORT int hxpe_detaches(void)
{
    return g_detaches;
}
HXPETEST_EXPORT int hxpe_others(void)
{
    return g_others;
}

HXPETEST_EXPORT void hxpe_reset(void)
{
    g_attaches = 0;
    g_detaches = 0;
    g_others = 0;
}

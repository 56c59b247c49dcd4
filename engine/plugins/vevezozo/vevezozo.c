/* The signature-container reader's first form: no live objects, nothing supported. */
#define NOT_SUPPORTED 0x80000006u

unsigned SIGCV_GetNumberOfObjects(void)
{
    return 0;
}

#define UNSUPPORTED(name) \
    unsigned name(void) \
    { \
        return NOT_SUPPORTED; \
    }

UNSUPPORTED(SIGCV_LoadContainer)
UNSUPPORTED(SIGCV_GetFirstOptimized)
UNSUPPORTED(SIGCV_GetNextOptimized)
UNSUPPORTED(SIGCV_Container_GetInfo)
UNSUPPORTED(SIGCV_Optimized_GetInfo)
UNSUPPORTED(SIGCV_GetData)
UNSUPPORTED(SIGCV_Optimized_Release)
UNSUPPORTED(SIGCV_Container_Release)

// Process-wide state of the shared-memory blocks: nothing to set up until
// versioned shared blocks exist; the start-up sequence already calls these.
#include "zetalloc.h"

extern "C" {
void PSHOneTimeInit(void) {}
void PSHOneTimeRelease(void) {}
}

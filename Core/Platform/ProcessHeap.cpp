#include "ProcessHeap.h"

#include "Support/BackgroundWork.h"

#include <malloc.h>

namespace ProcessHeap {

void shareOneHeap()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

void keepLargeBlocksMapped()
{
#ifdef __GLIBC__
    // glibc's own initial size; setting it stops glibc from raising it.
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
}

void giveBackFreedMemory()
{
#ifdef __GLIBC__
    Vorix::startInBackground([] { malloc_trim(0); });
#endif
}

} // namespace ProcessHeap

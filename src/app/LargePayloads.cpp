#include "app/LargePayloads.h"

#include <malloc.h>

namespace velmo::app {

void keep_large_buffers_in_the_heap()
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

} // namespace velmo::app

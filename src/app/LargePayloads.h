#pragma once

namespace velmo::app {

// Pages send installer chunks as strings of megabytes that are parsed,
// decoded and freed on every call. Above glibc's default threshold each of
// those buffers would be fresh zeroed pages, mapped and unmapped again, and
// the page faults would cost more than the work itself; this keeps them in
// the heap for reuse. Call once, before the shell is built.
void keep_large_buffers_in_the_heap();

} // namespace velmo::app

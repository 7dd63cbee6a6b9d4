#pragma once

#include <string>

namespace velmo::shell {

// The graphics driver (Mesa) keeps the shaders it compiles in a cache whose
// index file it maps into memory before the disk holds its pages: on a full
// disk, the first write into the map kills the process with SIGBUS. For the
// page process that is in the engine's compositor, and again after every
// reload, so the window is left dead. Where the cache's disk has no room,
// the cache is turned off for this run (the driver then compiles afresh),
// and standard error says so once.
//
// The caches are this process's, below the user's cache directory, and the
// page processes', below `page_processes_cache`. It sets an environment
// variable, which the engine's processes inherit: call it before any thread
// starts and before the driver is loaded.
void keep_shader_cache_off_a_full_disk(const std::string& page_processes_cache);

} // namespace velmo::shell

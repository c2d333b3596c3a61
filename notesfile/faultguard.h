#pragma once

// Reading a file through a mapping while another program may shorten it. A
// read of a mapped page the file no longer has raises SIGBUS, which would end
// the process; inside a guarded scan it ends only the scan.
//
// The guard leaves a scan by siglongjmp, which runs no destructors: a scan
// must hold no object that has one, take no lock, and only read the mapping
// and write plain memory. A thread runs one guarded scan at a time.

#include <cstddef>

namespace notesfile::faultguard {

using Scan = void (*)(void* context);

// Installs the SIGBUS handler, once per process; a SIGBUS outside a guarded
// scan goes on to the action that was in place before. A handler someone sets
// later must pass SIGBUS on to it, as crash reporters do, or scans are no
// longer guarded. Returns false with errno set when the system refused.
[[nodiscard]] bool install();

// Runs scan(context) with SIGBUS raised by a read of [begin, begin + size)
// guarded. Gives nullptr when the scan ran to its end, else the address whose
// read failed; the scan stopped there. Needs install().
[[nodiscard]] const void* run(const void* begin, std::size_t size, Scan scan, void* context);

}  // namespace notesfile::faultguard

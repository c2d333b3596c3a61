#pragma once

// The notes file reports through the error values and the fault layer of the
// durable file library; these names keep them at hand as notesfile's own.

#include "error.h"
#include "sysio.h"

namespace notesfile {

using durable::Error;
using durable::Result;
using durable::Status;
using durable::systemReason;
namespace sysio = durable::sysio;

// Whether a reader waits while another window or program changes the file
// (up to durable::lockWait()), or gives an Error of Kind::Busy at once: the
// window's thread asks so first, and leaves the waiting to a worker.
enum class Wait { ForWriters, Never };

}  // namespace notesfile

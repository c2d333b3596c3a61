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

}  // namespace notesfile

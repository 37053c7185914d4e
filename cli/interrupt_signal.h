// Ctrl-C in the graphmatch program: SIGINT sets a flag that the pipeline's
// interrupt hook reads at its polls; the program then ends with
// "graphmatch: interrupted" and exit code 130, its outputs unwritten. A
// second SIGINT before that ends the program at once, as without a handler.
#pragma once

#include "interrupt.h"

namespace cli {

// Installs the SIGINT handler (sigaction). Call once, before the work.
void catchInterrupts();

// True once SIGINT has arrived.
bool interruptRequested();

// The hook for the pipeline: asks interruptRequested().
graphmatch::InterruptHook interruptHook();

// Throws graphmatch::Interrupted when SIGINT has arrived: for the points
// between the pipeline and the outputs.
void stopIfInterrupted();

}  // namespace cli

// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace quorvel::cli {

// Turns SIGINT, SIGTERM and SIGHUP into a return from the event loop with status 128 + the
// signal's number, so that the run unwinds normally: a download under way then drops its
// temporary file instead of leaving it behind, as dying on the signal would.
void exitEventLoopOnSignals();

// True once one of those signals has arrived. Blocking reads (the password prompt) end early
// then, without SA_RESTART, and their caller leaves the exit to the event loop.
bool signalArrived();

} // namespace quorvel::cli

#pragma once
// Ctrl-C and SIGTERM: the first asks the running operation to stop and the session to close the
// tracker; a second one ends the process at once.

namespace trackerctl {

constexpr int kExitInterrupted = 130;

void InstallInterruptHandlers();
bool Interrupted();
// Forgets a request (the shell goes on with the next line after an interrupted command).
void ClearInterrupt();

}  // namespace trackerctl

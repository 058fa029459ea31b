/*
 * Runs a process to its end; a failed start returns its error without waiting.
 */
#include "platform/process.h"

namespace tarnholt::platform {

Status RunProcess(ProcessOptions options) {
    TARNHOLT_ASSIGN_OR_RETURN(auto process, Process::Start(std::move(options)));
    return process->Wait();
}

}  // namespace tarnholt::platform

#include "platform/process.h"

namespace tarnholt::platform {

Status RunProcess(ProcessOptions options) {
    auto process = Process::Start(std::move(options));
    if (!process) return Fail(process.error());
    return (*process)->Wait();
}

}  // namespace tarnholt::platform

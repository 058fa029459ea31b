/*
 * Nothing needs doing here, so every call succeeds.
 */
#include "platform/hidden_file.h"

namespace tarnholt::platform {

Status HideFile(const std::string&) {
    return {};
}

}  // namespace tarnholt::platform

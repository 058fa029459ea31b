// The process's standard error as a log output.
#pragma once

#include "base/writer.h"

namespace tarnholt::logger {

class StderrWriter : public WriteCloser {
public:
    // One fwrite and a flush per block, so each line leaves the process whole
    // and at once.
    Progress<std::size_t> Write(std::string_view block) override;
    // Standard error belongs to the process, not to the log: left open.
    Status Close() override { return {}; }
};

}  // namespace tarnholt::logger

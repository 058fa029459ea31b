// Unpacking the delivery service's ZIP archives (runtimes, asset packs) into
// the client's folders.
#pragma once

#include <string>

#include "base/error.h"

namespace tarnholt::client {

// Extracts every entry of `archive` below `destination` (both full UTF-8
// paths), creating the destination as needed. An entry that would land
// outside the destination (a climb with ".." or "..\", an absolute name, the
// destination itself, or a symbolic link already on disk that leads out)
// stops the extraction with "illegal file path: <target>". Symbolic-link
// entries are written as regular files holding the link's target. Entries
// extracted before a failure stay on disk.
Status Unzip(const std::string& archive, const std::string& destination);

// unzip, then deletes the archive. On a failed extraction the archive is kept
// and the error reads "extract <archive> error: <cause>".
Status UnzipAndRemove(const std::string& archive, const std::string& destination);

}  // namespace tarnholt::client

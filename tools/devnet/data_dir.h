// Where the network keeps what it generates: a folder the user names (kept),
// or a fresh temporary one removed when the network ends.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace tarnholt::devnet {

class DataDir {
public:
    // `given` empty: a new temporary folder.
    static Result<DataDir> Open(const std::string& given);

    DataDir(DataDir&& other) noexcept;
    DataDir& operator=(DataDir&&) = delete;
    DataDir(const DataDir&) = delete;
    DataDir& operator=(const DataDir&) = delete;
    ~DataDir();

    const std::filesystem::path& Path() const { return path_; }

private:
    DataDir(std::filesystem::path path, bool temporary)
        : path_(std::move(path)), temporary_(temporary) {}

    std::filesystem::path path_;
    bool temporary_ = false;
};

}  // namespace tarnholt::devnet

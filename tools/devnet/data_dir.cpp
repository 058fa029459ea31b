/*
 * Opens the data folder and ties its removal to the object's lifetime. A folder named by the
 * caller is made if needed and kept; a temporary one is deleted with its contents by the
 * destructor of the object that owns it.
 */
#include "data_dir.h"

#include <utility>

#include "base/path.h"
#include "random_text.h"

namespace tarnholt::devnet {

namespace fs = std::filesystem;

Result<DataDir> DataDir::Open(const std::string& given) {
    std::error_code ec;
    if (!given.empty()) {
        // Made absolute so that a later change of working directory does not move it.
        fs::path folder = fs::absolute(PathFromUtf8(given), ec);
        if (ec) return Fail(Errorf("data folder {}: {}", given, ec.message()));
        fs::create_directories(folder, ec);
        if (ec) return Fail(Errorf("data folder {}: {}", given, ec.message()));
        return DataDir(folder, false);
    }
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec) return Fail(Errorf("no temporary folder: {}", ec.message()));
    for (int attempt = 0; attempt < 10; ++attempt) {
        fs::path folder = temp / ("tarnholt-devnet-" + RandomText(12));
        // True only when the folder was newly made, so a name already taken leads to another try.
        if (fs::create_directory(folder, ec)) return DataDir(folder, true);
    }
    return Fail(Errorf("cannot make a temporary folder in {}", PathToUtf8(temp)));
}

// The source gives up its flag; otherwise its destructor would delete the folder the new object
// uses.
DataDir::DataDir(DataDir&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::exchange(other.temporary_, false)) {}

DataDir::~DataDir() {
    if (!temporary_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

}  // namespace tarnholt::devnet

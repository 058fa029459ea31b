// A source folder named "X.zip" packed into the archive X.zip: its files and
// folders in name order, each with its permission bits (a runtime's bin/java
// stays executable) and one fixed time, so the same folder gives the same
// archive.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "content_store.h"

namespace tarnholt::publish {

struct FolderMember {
    std::string name;  // "/"-separated; a folder's ends in "/"
    std::filesystem::path disk;
    unsigned mode = 0;  // permission bits
    FileDigest digest;  // files only
    bool Folder() const { return name.ends_with("/"); }
};

// 2024-03-01 12:00 local time, the one time every member of an archive the
// network makes carries, so the same contents give the same archive.
std::time_t FixedMemberTime();

// Every file and folder below `folder`, digested.
Result<std::vector<FolderMember>> ListFolder(const std::filesystem::path& folder);

// Names, modes and MD5s in one text's MD5: equal keys give equal archives.
std::string ListingKey(const std::vector<FolderMember>& members);

// Writes the archive to `zip_file`.
Status PackFolder(const std::vector<FolderMember>& members, const std::filesystem::path& zip_file,
                  const std::string& folder_name);

}  // namespace tarnholt::publish

// The folder an operator publishes from, laid out as a player's home folder
// should end up:
//
//   publish.json            {"clients": {"vale": {"version": "1.20.1", "jre": "jre-17"}}}
//   vale/...                a client folder, with its manifest.json
//   1.20.1/...              a version folder, shared by the clients of that version
//   runtime/jre-17.zip/...  anything else whose path holds a client's "jre" name
//   @windows-amd64/...      the same layout again, for files only that platform
//   @linux-amd64/...        gets (runtimes, natives): its "arch_files"
//   launcher/windows-amd64/launcher.exe, launcher/linux-amd64/launcher
//                           the launcher builds the launcher document offers
//
// A folder whose name ends in ".zip" is packed into that archive. Everything
// else is published byte for byte, ".zip" files included.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "platforms.h"

namespace tarnholt::publish {

inline constexpr std::string_view kDescriptionFile = "publish.json";

struct ClientSource {
    std::string name;
    std::string version;
    std::string jre;
};

// One entry-to-be of the file lists.
struct SourceItem {
    std::string path;  // relative to the home folder, "/" between elements
    std::filesystem::path disk;
    std::string platform;              // "" for every platform, else the overlay's key
    bool packed = false;               // a folder to be packed into the archive `path`
    std::vector<std::string> clients;  // whose lists carry it
};

struct LauncherSource {
    const Platform* platform = nullptr;
    std::filesystem::path disk;
};

struct SourceTree {
    std::filesystem::path root;
    std::vector<ClientSource> clients;  // by name
    std::vector<SourceItem> items;      // by path, then platform
    std::vector<LauncherSource> launchers;
};

// Every problem is a sentence naming the file or folder at fault.
Result<SourceTree> ReadSourceTree(const std::filesystem::path& root);

}  // namespace tarnholt::publish

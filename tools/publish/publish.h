// A publish: the source folder (source_tree.h) turned into the static tree
// (tree_layout.h) that any plain HTTP server, object store or CDN serves to
// the launcher. Nothing is written until every client's manifest reads well;
// then every file goes to its address first and the documents naming them
// last, each replaced whole, so players never see a list whose files are not
// there yet. Only what changed is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "file_list_builder.h"
#include "model/cdn.h"

namespace tarnholt::publish {

struct PublishOptions {
    std::filesystem::path source;
    std::filesystem::path out;
    // Where `out` is served: "https://cdn.example.net" (a trailing "/" is dropped).
    std::string base;
    // Hears how far storing the files has come; may be empty.
    ProgressFn progress;
};

struct PublishReport {
    std::vector<std::string> clients;
    int64_t files_written = 0;
    int64_t bytes_written = 0;
    int64_t files_unchanged = 0;
    int64_t documents_written = 0;
    int64_t documents_unchanged = 0;
    std::vector<std::string> warnings;  // sentences, one problem each
    std::map<std::string, ClientDocuments> documents;
    std::vector<model::CdnFile> launcher_document;
};

Result<PublishReport> Publish(const PublishOptions& options);

}  // namespace tarnholt::publish

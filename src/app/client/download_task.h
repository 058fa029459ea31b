// One file the preparation run has to fetch, and the record that lets a large
// transfer continue where an interrupted one stopped, even after a restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/error.h"
#include "json/json.h"
#include "model/cdn.h"

namespace tarnholt::client {

// Kept as <file>.download next to the partial file.
struct ResumeData {
    std::string md5;    // the list MD5 of the file being fetched
    int64_t saved = 0;  // length of the partial file known to be good

    static constexpr auto JsonFields() {
        return std::make_tuple(json::Field("md5", &ResumeData::md5),
                               json::Field("saved", &ResumeData::saved));
    }
};

struct DownloadTask {
    model::CdnFile in;
    std::string out;            // full path on disk (UTF-8)
    bool resume = false;        // the next attempt continues the partial file
    int64_t resume_offset = 0;  // bytes of the partial file already on disk

    // Only large files fetched as they are resume: an inflated stream cannot
    // be continued from a byte of its output.
    bool CanResume() const;
    // Bytes still to come over the network (compressed when a variant is used).
    int64_t RemainingBytes() const;
    // Picks up a valid record left by an earlier transfer; a stale one is deleted.
    void LoadResume();
    // Records `offset` good bytes; false when the task cannot resume, `out` is
    // gone or the record cannot be written.
    bool SaveResume(int64_t offset);
    void RemoveResume();

    std::string ResumePath() const { return out + ".download"; }
    // The variant fetched instead of the file itself, if any.
    const model::CdnFile* DeflateVariant() const;
};

// The outcome of one transfer attempt: the bytes written to the file and how
// it ended. An error of kind kTransient is worth another attempt.
struct AttemptResult : Progress<int64_t> {
    // What this attempt added to the session's received-bytes counter; the
    // worker takes it back when the next attempt starts over.
    int64_t received = 0;
};

}  // namespace tarnholt::client

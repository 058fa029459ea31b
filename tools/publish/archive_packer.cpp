/*
 * Lists a folder as a flat, ordered sequence of members with modes and digests, and works from
 * that list alone afterwards. The list can be reduced to a key, which tells whether an archive
 * would come out the same without packing it, or be written as a ZIP with libzip. Order, modes and
 * one fixed time are what make equal folders give equal archives, so a change to one of them
 * changes the archives' bytes.
 */
#include "archive_packer.h"

#include <zip.h>

#include <algorithm>
#include <ctime>

#include "base/path.h"
#include "platform/md5.h"
#include "sorted_listing.h"

namespace tarnholt::publish {
namespace {

namespace fs = std::filesystem;

unsigned PermissionBits(const fs::path& p) {
    std::error_code ec;
    // Status follows links, so a link gets its target's bits. The mask drops the set-id and sticky
    // bits.
    const auto perms = fs::status(p, ec).permissions();
    return ec ? 0644u : static_cast<unsigned>(perms) & 0777u;
}

Status ListInto(const fs::path& folder, const std::string& prefix,
                std::vector<FolderMember>& members) {
    std::error_code ec;
    TARNHOLT_ASSIGN_OR_RETURN(auto listed, SortedListing(folder));
    for (const fs::path& child : listed) {
        const std::string name = prefix + PathToUtf8(child.filename());
        const auto status = fs::status(child, ec);
        if (fs::is_directory(status)) {
            // The folder goes in before its contents, so a parent stands ahead of its children:
            // "bin/", then "bin/java".
            members.push_back({name + "/", child, PermissionBits(child), {}});
            TARNHOLT_RETURN_IF_ERROR(ListInto(child, name + "/", members));
        } else if (fs::is_regular_file(status)) {
            TARNHOLT_ASSIGN_OR_RETURN(auto digest, DigestFile(child));
            members.push_back({name, child, PermissionBits(child), digest});
        } else {
            return Fail(
                Errorf("{} is neither a file nor a folder (a broken link?)", PathToUtf8(child)));
        }
    }
    return {};
}

}  // namespace

// tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024; the -1 lets mktime
// work out whether daylight saving applies.
std::time_t FixedMemberTime() {
    // Archives record local times, and this one reads the same in every zone.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 1;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

Result<std::vector<FolderMember>> ListFolder(const fs::path& folder) {
    std::vector<FolderMember> members;
    TARNHOLT_RETURN_IF_ERROR(ListInto(folder, "", members));
    return members;
}

std::string ListingKey(const std::vector<FolderMember>& members) {
    platform::Md5 md5;
    // Each member adds its name, octal mode and MD5 on lines of their own, such as "bin/java",
    // "755" and the digest. The order counts, but the place on disk does not: a copy of the folder
    // elsewhere has the same key.
    for (const FolderMember& m : members) {
        md5.Update(m.name);
        md5.Update(fmt::format("\n{:o}\n{}\n", m.mode, m.digest.md5));
    }
    return md5.HexDigest();
}

Status PackFolder(const std::vector<FolderMember>& members, const fs::path& zip_file,
                  const std::string& folder_name) {
    // An archive of nothing is never written: the library drops it.
    if (members.empty())
        return Fail(Errorf("{} is an empty folder: there is nothing to pack", folder_name));
    int code = 0;
    zip_t* archive = zip_open(PathToUtf8(zip_file).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        Error e =
            Errorf("cannot make the archive of {}: {}", folder_name, zip_error_strerror(&error));
        // Frees the text that zip_error_strerror returned, so the message has to be formatted
        // first.
        zip_error_fini(&error);
        return Fail(e);
    }
    const std::time_t stamp = FixedMemberTime();
    for (const FolderMember& m : members) {
        zip_int64_t index = -1;
        if (m.Folder()) {
            index = zip_dir_add(archive, m.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The contents are read from disk when the archive is closed, so the files must stay
            // in place until then.
            zip_source_t* data = zip_source_file(archive, PathToUtf8(m.disk).c_str(), 0, 0);
            if (data) index = zip_file_add(archive, m.name.c_str(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0 && data) zip_source_free(data);
        }
        // For a failed add this is a huge number, but the `index >= 0` test below stops before it
        // is used.
        const auto i = static_cast<zip_uint64_t>(index);
        const unsigned type = m.Folder() ? 0040000u : 0100000u;
        const bool ok = index >= 0 && zip_file_set_mtime(archive, i, stamp, 0) == 0 &&
                        zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX,
                                                         (type | m.mode) << 16) == 0;
        if (!ok) {
            // The message is taken before the discard, which frees the archive and its error text
            // with it.
            Error e = Errorf("cannot pack {} into {}: {}", PathToUtf8(m.disk), folder_name,
                             zip_strerror(archive));
            zip_discard(archive);
            return Fail(e);
        }
    }
    if (zip_close(archive) < 0) {
        Error e = Errorf("cannot write the archive of {}: {}", folder_name, zip_strerror(archive));
        zip_discard(archive);
        return Fail(e);
    }
    return {};
}

}  // namespace tarnholt::publish

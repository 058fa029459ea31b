/*
 * Builds a ZIP in a libzip memory buffer and copies the finished bytes out. Members are added in
 * the order given, with one fixed time, which keeps the result repeatable. The archive is written
 * when it is closed, so the buffer is read back after that.
 */
#include "zip_archive.h"

#include <zip.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "publish/archive_packer.h"

namespace tarnholt::devnet {
namespace {

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};

Result<std::string> ReadAll(zip_source_t* buffer) {
    if (zip_source_open(buffer) < 0) return Fail("zip: cannot reopen the archive buffer");
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    // A negative size, which means tell failed, becomes an empty string here, so that the source
    // is still closed before the failure is returned.
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    const zip_int64_t read =
        bytes.empty() ? 0 : zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    if (size < 0 || read != size) return Fail("zip: cannot read the archive back");
    return bytes;
}

}  // namespace

Result<std::string> BuildZip(const std::vector<ZipMember>& members) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, SourceFree> buffer(
        zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) return Fail("zip: cannot make a buffer");
    zip_source_keep(buffer.get());  // the archive's close must not free it
    // On success the archive takes over one reference to the buffer and `buffer` keeps the other
    // for ReadAll.
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (!archive) return Fail("zip: cannot open an archive in memory");

    const std::time_t stamp = publish::FixedMemberTime();
    for (const ZipMember& member : members) {
        zip_int64_t index = -1;
        if (member.name.ends_with("/")) {
            index = zip_dir_add(archive, member.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The data stays alive in `members` until the archive is closed.
            zip_source_t* data =
                zip_source_buffer(archive, member.data.data(), member.data.size(), 0);
            if (data) index = zip_file_add(archive, member.name.c_str(), data, ZIP_FL_ENC_UTF_8);
            // Adding a file hands its source to the archive only when it succeeds; after a
            // failure, such as a duplicate name, it is still ours to free.
            if (index < 0 && data) zip_source_free(data);
        }
        bool ok = index >= 0 &&
                  zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), stamp, 0) == 0;
        if (ok && member.mode != 0) {
            // The Unix mode sits in the upper 16 bits: a program with 0755 becomes 0100755, which
            // is 0x81ED, stored as 0x81ED0000.
            const unsigned type = member.name.ends_with("/") ? 0040000u : 0100000u;
            ok = zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                  ZIP_OPSYS_UNIX, (type | member.mode) << 16) == 0;
        }
        if (!ok) {
            zip_discard(archive);
            return Fail(Errorf("zip: cannot add {}", member.name));
        }
    }
    // A failed close leaves the archive allocated, so it has to be discarded.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        return Fail("zip: cannot write the archive");
    }
    return ReadAll(buffer.get());
}

}  // namespace tarnholt::devnet

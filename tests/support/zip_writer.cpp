/*
 * Builds an archive entirely in memory: libzip writes into a growable buffer source, which is then
 * read back into a string. The archive has to be closed before the read, because closing is what
 * writes the members out.
 */
#include "support/zip_writer.h"

#include <zip.h>

#include <stdexcept>

namespace tarnholt::testing {

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& members,
                    const std::map<std::string, unsigned>& modes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("zip buffer");
    // zip_close drops the archive's reference; this extra one keeps the buffer alive for the read
    // below, until zip_source_free.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip open");
    for (const auto& [name, content] : members) {
        if (name.ends_with("/")) {
            zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        // The bytes are not copied, so members must outlive zip_close.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index =
            data ? zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) throw std::runtime_error("zip add " + name);
        // The mode sits in the upper 16 bits with the regular-file bit: 0755 becomes 0100755,
        // stored as 0x81ED0000.
        if (auto mode = modes.find(name); mode != modes.end())
            zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (0100000u | mode->second) << 16);
    }
    if (zip_close(archive) < 0) throw std::runtime_error("zip close");

    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string bytes(static_cast<size_t>(size), '\0');
    zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

}  // namespace tarnholt::testing

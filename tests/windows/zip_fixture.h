// Small ZIP archives built byte by byte for the reader's tests, with the
// damage a download or a careless tool can do: a wrong CRC-32, a broken
// deflate stream, ZIP64 records where none were needed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/raw_deflate.h"

namespace tarnholt::testing {

struct ZipMember {
    std::string name;  // UTF-8; a name ending in "/" is a folder
    std::string content;
    bool deflate = false;
    // Unix type and permission bits ("made by" Unix); 0 makes the entry look
    // as if made on Windows, with only the DOS folder attribute.
    std::uint32_t unixMode = 0;
    bool wrongCrc = false;
    bool corruptStream = false;  // compressed bytes damaged after the CRC was taken
};

namespace zip_fixture_detail {

inline void put16(std::string& out, std::uint64_t v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
inline void put32(std::string& out, std::uint64_t v) {
    put16(out, v & 0xffff);
    put16(out, (v >> 16) & 0xffff);
}
inline void put64(std::string& out, std::uint64_t v) {
    put32(out, v & 0xffffffff);
    put32(out, v >> 32);
}

}  // namespace zip_fixture_detail

// Local headers with their data, the central directory and the end record.
// `zip64` writes every size and offset through ZIP64 extra fields and ends with
// the ZIP64 end record and its locator, as streaming tools do.
inline std::string BuildZip(const std::vector<ZipMember>& members, bool zip64 = false) {
    using namespace zip_fixture_detail;
    const std::uint32_t kAll = 0xffffffff;
    std::string body, directory;
    for (const ZipMember& m : members) {
        std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(m.content.data()),
                                  static_cast<uInt>(m.content.size()));
        if (m.wrongCrc) crc ^= 0x5a5a5a5a;
        std::string data = m.deflate ? testing::RawDeflate(m.content) : m.content;
        if (m.corruptStream)
            for (std::size_t i = 2; i < data.size(); i += 7) data[i] = char(data[i] ^ 0xff);
        const std::uint64_t offset = body.size();
        const int version = zip64 ? 45 : 20;
        auto common = [&](std::string& out, std::size_t extraSize) {
            put16(out, version);            // needed to extract
            put16(out, 0x0800);             // names in UTF-8
            put16(out, m.deflate ? 8 : 0);  // method
            put32(out, 0);                  // time and date
            put32(out, crc);
            put32(out, zip64 ? kAll : data.size());
            put32(out, zip64 ? kAll : m.content.size());
            put16(out, m.name.size());
            put16(out, extraSize);
        };
        put32(body, 0x04034b50);
        common(body, zip64 ? 20 : 0);
        body += m.name;
        if (zip64) {
            put16(body, 1);
            put16(body, 16);
            put64(body, m.content.size());
            put64(body, data.size());
        }
        body += data;

        put32(directory, 0x02014b50);
        put16(directory, m.unixMode ? (3 << 8) | version : version);  // made by Unix or DOS
        common(directory, zip64 ? 28 : 0);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, m.unixMode ? m.unixMode << 16 : (m.name.ends_with('/') ? 0x10 : 0));
        put32(directory, zip64 ? kAll : offset);
        directory += m.name;
        if (zip64) {
            put16(directory, 1);
            put16(directory, 24);
            put64(directory, m.content.size());
            put64(directory, data.size());
            put64(directory, offset);
        }
    }
    std::string out = body + directory;
    if (zip64) {
        const std::uint64_t recordAt = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);  // size of the rest of the record
        put16(out, (3 << 8) | 45);
        put16(out, 45);
        put32(out, 0);  // this disk
        put32(out, 0);  // the directory's disk
        put64(out, members.size());
        put64(out, members.size());
        put64(out, directory.size());
        put64(out, body.size());
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, recordAt);
        put32(out, 1);  // disks in all
    }
    put32(out, 0x06054b50);
    put32(out, 0);  // disk numbers
    put16(out, zip64 ? 0xffff : members.size());
    put16(out, zip64 ? 0xffff : members.size());
    put32(out, zip64 ? kAll : directory.size());
    put32(out, zip64 ? kAll : body.size());
    put16(out, 0);  // comment
    return out;
}

}  // namespace tarnholt::testing

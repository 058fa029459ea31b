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
    std::uint32_t unix_mode = 0;
    bool wrong_crc = false;
    bool corrupt_stream = false;  // compressed bytes damaged after the CRC was taken
};

namespace zip_fixture_detail {

inline void Put16(std::string& out, std::uint64_t v) {
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}
inline void Put32(std::string& out, std::uint64_t v) {
    Put16(out, v & 0xffff);
    Put16(out, (v >> 16) & 0xffff);
}
inline void Put64(std::string& out, std::uint64_t v) {
    Put32(out, v & 0xffffffff);
    Put32(out, v >> 32);
}

}  // namespace zip_fixture_detail

// Local headers with their data, the central directory and the end record.
// `zip64` writes every size and offset through ZIP64 extra fields and ends with
// the ZIP64 end record and its locator, as streaming tools do.
inline std::string BuildZip(const std::vector<ZipMember>& members, bool zip64 = false) {
    using namespace zip_fixture_detail;
    const std::uint32_t k_all = 0xffffffff;
    std::string body, directory;
    for (const ZipMember& m : members) {
        std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(m.content.data()),
                                  static_cast<uInt>(m.content.size()));
        if (m.wrong_crc) crc ^= 0x5a5a5a5a;
        std::string data = m.deflate ? testing::RawDeflate(m.content) : m.content;
        if (m.corrupt_stream)
            for (std::size_t i = 2; i < data.size(); i += 7) data[i] = char(data[i] ^ 0xff);
        const std::uint64_t offset = body.size();
        const int version = zip64 ? 45 : 20;
        auto common = [&](std::string& out, std::size_t extra_size) {
            Put16(out, version);            // needed to extract
            Put16(out, 0x0800);             // names in UTF-8
            Put16(out, m.deflate ? 8 : 0);  // method
            Put32(out, 0);                  // time and date
            Put32(out, crc);
            Put32(out, zip64 ? k_all : data.size());
            Put32(out, zip64 ? k_all : m.content.size());
            Put16(out, m.name.size());
            Put16(out, extra_size);
        };
        Put32(body, 0x04034b50);
        common(body, zip64 ? 20 : 0);
        body += m.name;
        if (zip64) {
            Put16(body, 1);
            Put16(body, 16);
            Put64(body, m.content.size());
            Put64(body, data.size());
        }
        body += data;

        Put32(directory, 0x02014b50);
        Put16(directory, m.unix_mode ? (3 << 8) | version : version);  // made by Unix or DOS
        common(directory, zip64 ? 28 : 0);
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, m.unix_mode ? m.unix_mode << 16 : (m.name.ends_with('/') ? 0x10 : 0));
        Put32(directory, zip64 ? k_all : offset);
        directory += m.name;
        if (zip64) {
            Put16(directory, 1);
            Put16(directory, 24);
            Put64(directory, m.content.size());
            Put64(directory, data.size());
            Put64(directory, offset);
        }
    }
    std::string out = body + directory;
    if (zip64) {
        const std::uint64_t record_at = out.size();
        Put32(out, 0x06064b50);
        Put64(out, 44);  // size of the rest of the record
        Put16(out, (3 << 8) | 45);
        Put16(out, 45);
        Put32(out, 0);  // this disk
        Put32(out, 0);  // the directory's disk
        Put64(out, members.size());
        Put64(out, members.size());
        Put64(out, directory.size());
        Put64(out, body.size());
        Put32(out, 0x07064b50);
        Put32(out, 0);
        Put64(out, record_at);
        Put32(out, 1);  // disks in all
    }
    Put32(out, 0x06054b50);
    Put32(out, 0);  // disk numbers
    Put16(out, zip64 ? 0xffff : members.size());
    Put16(out, zip64 ? 0xffff : members.size());
    Put32(out, zip64 ? k_all : directory.size());
    Put32(out, zip64 ? k_all : body.size());
    Put16(out, 0);  // comment
    return out;
}

}  // namespace tarnholt::testing

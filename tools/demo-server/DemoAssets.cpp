/*
 * Makes demo files in memory: a bordered single-colour PNG assembled chunk by chunk with zlib, and
 * a small zip of fixed text files made with minizip. The PNG never touches the disk, while the zip
 * goes through a temporary file that is read back and deleted.
 */
#include "DemoAssets.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace demo {
namespace {

// Highest byte first, as PNG requires: 300 becomes 00 00 01 2C.
void putBigEndian(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The length counts the data alone, but the checksum covers the type as well. The type must have
// four characters; empty data is fine, as for IEND.
void putChunk(std::string& png, const char* type, const std::string& data)
{
    putBigEndian(png, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    putBigEndian(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
}

// The text is measured with strlen, so it must not contain a zero byte.
struct BundleFile {
    const char* name;
    const char* text;
};

constexpr BundleFile kBundle[] = {
    {"ssl/cacert.pem", "# Demo certificate bundle: a placeholder for the maker's CA list.\n"
                       "-----BEGIN CERTIFICATE-----\n"
                       "ZGVtbyBjZXJ0aWZpY2F0ZSBidW5kbGUgZm9yIHRoZSBzdG9yeSBnYW1lIGRlbW8gc2VydmVy\n"
                       "-----END CERTIFICATE-----\n"},
    {"ssl/README.txt", "Unpacked by the game's certificate bundle refresh.\n"},
};

} // namespace

std::string makePng(int width, int height, Rgb fill, Rgb border)
{
    // A picture 8 pixels or less in either direction is all border.
    constexpr int kBorder = 4;
    std::vector<unsigned char> raw;
    // Each row takes three bytes per pixel and one filter byte: 100 x 50 needs 50 x 301 = 15050.
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const bool edge = x < kBorder || y < kBorder || x >= width - kBorder || y >= height - kBorder;
            const Rgb& c = edge ? border : fill;
            raw.insert(raw.end(), {c.r, c.g, c.b});
        }
    }
    // This is the upper limit for the packed size; compress2 replaces it with the real size, and
    // the string is then cut to that.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(),
              static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);

    std::string header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    // The explicit length is needed because the bytes include zeros, which would end a plain C
    // string early.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter set, no interlace

    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    putChunk(png, "IEND", "");
    return png;
}

bool makeBundle(std::string* bytes, std::string* error)
{
    std::string path = (std::filesystem::temp_directory_path() / "demo-ssl-XXXXXX").string();
    // mkstemp fills in the X characters in place and creates the file. Only the name is needed, as
    // minizip opens it again by path.
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        *error = "cannot create a temporary file for ssl.zip: " + std::string(std::strerror(errno));
        return false;
    }
    close(fd);

    bool ok = false;
    if (zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE)) {
        ok = true;
        for (const BundleFile& file : kBundle) {
            zip_fileinfo info{};
            info.tmz_date.tm_year = 2024; // 1 January 2024; minizip takes the full year
            info.tmz_date.tm_mday = 1;
            // After the first failure the remaining files are skipped.
            ok = ok &&
                 zipOpenNewFileInZip64(zip, file.name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
                 zipWriteInFileInZip(zip, file.text, static_cast<unsigned>(std::strlen(file.text))) ==
                     ZIP_OK &&
                 zipCloseFileInZip(zip) == ZIP_OK;
        }
        // zipClose stands first so that it runs even after a failure; it writes the archive's
        // directory and releases the handle.
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    }
    if (ok) {
        std::ifstream in(path, std::ios::binary);
        bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ok = !bytes->empty();
    }
    if (!ok) {
        *error = "cannot write ssl.zip with minizip";
    }
    // Reached on success and failure alike, so the temporary file does not stay behind.
    std::remove(path.c_str());
    return ok;
}

} // namespace demo

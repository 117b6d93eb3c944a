/*
 * Builds paths inside the pack folder and puts whole files there. A copy first reads its source
 * into memory and then goes through the same write as generated bytes, so both get their parent
 * folders made before the file is opened.
 */
#include "OutputFiles.h"

#include "Manifest.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace assetgen {

std::string packFile(const std::string& packDir, const std::string& path)
{
    if (packDir.empty()) {
        return path;
    }
    return packDir.back() == '/' ? packDir + path : packDir + "/" + path;
}

bool makeParentFolders(const std::string& file, std::string* error)
{
    std::filesystem::path parent = std::filesystem::path(file).parent_path();
    // A bare file name has no parent, so there is nothing to make.
    if (parent.empty()) {
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
        *error = parent.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool writeWholeFile(const std::string& file, const std::string& bytes, std::string* error)
{
    if (!makeParentFolders(file, error)) {
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffered bytes, so the stream test that follows also catches a failure
    // that shows only then.
    out.close();
    if (!out) {
        *error = file + ": cannot be written";
        return false;
    }
    return true;
}

bool copyWholeFile(const std::string& from, const std::string& to, std::string* error)
{
    std::optional<std::string> bytes = readTextFile(from);
    if (!bytes) {
        *error = from + ": cannot be read";
        return false;
    }
    return writeWholeFile(to, *bytes, error);
}

} // namespace assetgen

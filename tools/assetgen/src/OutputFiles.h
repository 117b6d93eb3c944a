// Writing into the pack folder: whole files, with their parent folders made first.
// Failures return false and set an error text naming the file and the reason.
#pragma once

#include <string>

namespace assetgen {

// Joins the pack folder and a path inside the pack.
std::string packFile(const std::string& packDir, const std::string& path);
bool makeParentFolders(const std::string& file, std::string* error);
bool writeWholeFile(const std::string& file, const std::string& bytes, std::string* error);
bool copyWholeFile(const std::string& from, const std::string& to, std::string* error);

} // namespace assetgen

// Archives for the unpacking tests, made by the real Info-ZIP `zip` tool from files
// staged in a folder, and a delegate that records what a MyDownloader reports.
#pragma once

#include "net/MyDownloaderDelegate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

using Files = std::vector<std::pair<std::string, std::string>>; // name, content

// Zips `files` (staged under `stage`) into `zipPath` with `zip -q <flags>`; the bytes.
inline std::string makeZip(const std::string& stage, const std::string& zipPath, const Files& files,
                           const std::string& flags = "-D")
{
    namespace fs = std::filesystem;
    fs::remove_all(stage);
    std::string names;
    for (const auto& [name, content] : files) {
        const fs::path path = fs::path(stage) / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        names += " '" + name + "'";
    }
    fs::remove(zipPath);
    const std::string command = "cd '" + stage + "' && zip -q " + flags + " '" + zipPath + "'" + names;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(zipPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces every `from` by `to` (of the same length) in the archive's bytes: names the
// zip tool would refuse to store, and damage it would never make.
inline void patch(const std::string& zipPath, const std::string& from, const std::string& to)
{
    ASSERT_EQ(from.size(), to.size());
    std::string bytes;
    {
        std::ifstream in(zipPath, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t replaced = 0;
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
        bytes.replace(at, from.size(), to);
        ++replaced;
    }
    ASSERT_GT(replaced, 0u) << from;
    std::ofstream(zipPath, std::ios::binary | std::ios::trunc) << bytes;
}

class RecordingDelegate : public MyDownloaderDelegate {
public:
    std::vector<std::string> outcomes; // "success" or "error <code>"
    std::vector<int> progress;

    void onError(MyDownloader::ErrorCode code) override
    {
        outcomes.push_back("error " + std::to_string(code));
    }
    void onProgress(int percent) override { progress.push_back(percent); }
    void onSuccess() override { outcomes.push_back("success"); }
};

} // namespace nettest

// A copy of the generated asset pack in a scratch folder with one file damaged, for
// the tests that play on broken assets: the file removed, cut to its first half, or
// one frame taken out of a sprite sheet. The copy goes with the object.
//
// How it fails: `root()` is empty when the copy could not be made or the file to
// damage is not in the pack (or the sheet has no such frame), with the reason in
// `error()`.
#pragma once

#include "support/ChildProcess.h"
#include "support/TestDriver.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace testing_support {

class DamagedAssetPack {
public:
    enum class Damage { Missing, CutInHalf, FrameMissing };

    // `file` is relative to the pack's root; `frame` names the sheet frame for FrameMissing.
    DamagedAssetPack(const std::string& file, Damage damage, const std::string& frame = "")
    {
        namespace fs = std::filesystem;
        if (_scratch.path().empty()) {
            _error = "no scratch folder";
            return;
        }
        const std::string root = _scratch.path() + "assets/";
        std::error_code ec;
        fs::copy(TestDriver::defaultAssetRoot(), root, fs::copy_options::recursive, ec);
        if (ec) {
            _error = "copying the pack: " + ec.message();
            return;
        }
        const fs::path target = root + file;
        std::ifstream in(target, std::ios::binary);
        if (!in) {
            _error = file + " is not in the pack";
            return;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        switch (damage) {
        case Damage::Missing:
            fs::remove(target, ec);
            break;
        case Damage::CutInHalf:
            bytes.resize(bytes.size() / 2);
            ec = write(target, bytes);
            break;
        case Damage::FrameMissing: {
            // A frame of a property-list sheet is its key and the dict that follows it.
            const size_t key = bytes.find("<key>" + frame + "</key>");
            const size_t end = key == std::string::npos ? key : bytes.find("</dict>", key);
            if (end == std::string::npos) {
                _error = file + " has no frame " + frame;
                return;
            }
            bytes.erase(key, end + std::string("</dict>").size() - key);
            ec = write(target, bytes);
            break;
        }
        }
        if (ec) {
            _error = "damaging " + file + ": " + ec.message();
            return;
        }
        _root = root;
    }

    // The damaged pack's folder, with a trailing slash.
    const std::string& root() const { return _root; }
    const std::string& error() const { return _error; }

private:
    static std::error_code write(const std::filesystem::path& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return out ? std::error_code() : std::make_error_code(std::errc::io_error);
    }

    ScratchFolder _scratch{"damaged-pack"};
    std::string _root;
    std::string _error;
};

} // namespace testing_support

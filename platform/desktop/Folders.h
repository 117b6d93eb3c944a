// The two folders of a run: the asset folder the game reads and the writable folder
// it keeps its settings and downloads in, from the options or their defaults, made
// absolute and given to the file utilities.
//
// How it fails: an asset folder that was asked for and does not exist, or a writable
// folder that was asked for (or made for an autoplayed run) and cannot be made, is an error (the run ends
// with code 2). An asset folder without the game's first assets is an error too, told apart so that questions
// about the configuration can still be answered. A writable folder that cannot be written is not: the game
// plays on without keeping anything, and `writeProblem` says so for the program to tell the player once.
#pragma once

#include "desktop/Options.h"

#include <string>
#include <vector>

namespace desktop {

// A folder of one run's own, removed with all it holds when the run ends.
class ScratchFolder {
public:
    ScratchFolder() = default;
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    // A new empty folder under the temporary folder, its name starting with `prefix`;
    // false with the reason in `error`.
    bool make(const std::string& prefix, std::string* error);
    // Ending in "/"; empty before make.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

struct Folders {
    std::string assets;   // absolute, ending in "/"
    std::string writable; // absolute, ending in "/"
    // Empty when files can be made in the writable folder; else why not, and what it costs.
    std::string writeProblem;
    // An autoplayed run given no writable folder plays in a fresh one of its own, so it
    // always plays a first start, whatever a game played by hand left in the per-user
    // folder (the sound switched off, the consent given); it goes with this object.
    ScratchFolder autoplayFolder;

    // Sets both folders up; false with the reason in `error`.
    bool setUp(const Options& options, std::string* error);
    // False, with the reason naming the folder and the files, when the asset folder
    // lacks what the game opens first.
    bool hasFirstAssets(std::string* error) const;
    // Those files, by their names in the pack.
    static std::vector<std::string> firstAssets();
};

// `path` made absolute from the working directory of now, ending in "/".
std::string absoluteFolder(const std::string& path);

} // namespace desktop

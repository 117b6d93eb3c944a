// The command line of the `story` program. Every option takes its value as the next
// argument or after "=" ("--seed 7", "--seed=7"). Parsing never exits: it returns
// false with the reason, and the caller prints it, points to --help and exits with
// code 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktop {

// The application id the desktop host reports unless told another.
constexpr const char* kDefaultPackageId = "org.storygame.desktop";

// A screenshot asked for on the command line: the frame at simulated time `t`, as a PNG.
struct ShotRequest {
    double t = 0.0;
    std::string file;
};

struct Options {
    std::string assets;   // asset folder; empty: the generated pack next to the program
    std::string writable; // writable folder; empty: the per-user folder
    std::optional<unsigned int> seed;
    std::optional<uint64_t> frames; // --frames, or --seconds turned into frames
    std::string script;
    std::string events;
    std::string start; // a scene name of SceneDirectory; empty: the logo scene
    std::vector<std::pair<std::string, std::string>> configValues; // --config KEY=VALUE, in order
    std::string server; // --server URL: the maker's server to use instead of the demo server
    bool offline = false;
    int versionCode = 1;
    std::string packageId = kDefaultPackageId;
    bool openLinks = false;
    // Offscreen on simulated time, without waiting and without sound; else a window.
    bool headless = false;
    std::vector<ShotRequest> shots; // --shot-at S:FILE, in order
    // A missing file, sprite frame or animation ends the run with code 1.
    bool strict = false;
    bool autoplay = false; // play the whole story by itself
    int loops = 1;         // --loops N: stories the autoplayer plays
    std::string gallery;   // --gallery DIR: the autoplayer's screenshots of each scene, stage and popup
    // Headless: draw every frame offscreen, as a window would (for measuring).
    bool drawEveryFrame = false;
    // Every picture filtered as it is drawn, as a GPU draws, with no still pictures.
    bool noStillPictures = false;
    // A window that loses focus or is minimised leaves the game playing, instead of
    // sending it to the background as a phone's Home key does.
    bool keepRunning = false;
    bool quiet = false;
    bool help = false;
    bool listScenes = false;
    bool printConfig = false;
};

// `args` without the program name. False, with the reason in `error`, for an unknown
// option, a missing or malformed value (a --server that is not an http or https
// address), or --frames together with --seconds. The --config keys are checked
// against config.json when the run reads it.
bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* error);

// The help text.
std::string usageText(const std::string& program);

} // namespace desktop

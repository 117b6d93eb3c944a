#include "desktop/Options.h"

#include "desktop/EventLog.h"

#include "app/HostLink.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace desktop {
namespace {

// A whole number from `low` to `high`, all of `text`.
bool parseWhole(const std::string& text, long long low, long long high, long long* out)
{
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9'))) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

bool parseSeconds(const std::string& text, double* out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value > 1e7) {
        return false;
    }
    *out = value;
    return true;
}

// "S:FILE": seconds of simulated time, then the file to write.
bool parseShot(const std::string& text, ShotRequest* shot)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) {
        return false;
    }
    shot->file = text.substr(colon + 1);
    return parseSeconds(text.substr(0, colon), &shot->t);
}

} // namespace

bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* error)
{
    Options result;
    bool sawFrames = false;
    bool sawSeconds = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        // The value of an option that takes one; false (and `error` set) when there is none.
        std::string value;
        const auto takeValue = [&]() {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        const auto flag = [&](bool* target) {
            if (inlineValue) {
                *error = name + " takes no value";
                return false;
            }
            *target = true;
            return true;
        };
        const auto bad = [&](const char* what) {
            *error = name + " " + what + ", not \"" + value + "\"";
            return false;
        };

        long long whole = 0;
        if (name == "--assets" || name == "--writable" || name == "--script" || name == "--events" ||
            name == "--start" || name == "--package-id" || name == "--server") {
            if (!takeValue()) {
                return false;
            }
            if (value.empty()) {
                return bad("needs a value");
            }
            if (name == "--server" && !HostLink::isWebAddress(value)) {
                return bad("needs an http or https address");
            }
            std::string* target = name == "--assets"     ? &result.assets
                                  : name == "--writable" ? &result.writable
                                  : name == "--script"   ? &result.script
                                  : name == "--events"   ? &result.events
                                  : name == "--start"    ? &result.start
                                  : name == "--server"   ? &result.server
                                                         : &result.packageId;
            *target = value;
        } else if (name == "--seed") {
            if (!takeValue()) {
                return false;
            }
            if (!parseWhole(value, 0, UINT_MAX, &whole)) {
                return bad("needs a whole number from 0");
            }
            result.seed = static_cast<unsigned int>(whole);
        } else if (name == "--frames") {
            if (!takeValue()) {
                return false;
            }
            if (!parseWhole(value, 0, LLONG_MAX, &whole)) {
                return bad("needs a whole number of frames from 0");
            }
            result.frames = static_cast<uint64_t>(whole);
            sawFrames = true;
        } else if (name == "--seconds") {
            if (!takeValue()) {
                return false;
            }
            double seconds = 0.0;
            if (!parseSeconds(value, &seconds)) {
                return bad("needs a number of seconds from 0");
            }
            result.frames = static_cast<uint64_t>(std::llround(seconds / EventLog::kFrameSeconds));
            sawSeconds = true;
        } else if (name == "--version-code") {
            if (!takeValue()) {
                return false;
            }
            if (!parseWhole(value, INT_MIN, INT_MAX, &whole)) {
                return bad("needs a whole number");
            }
            result.versionCode = static_cast<int>(whole);
        } else if (name == "--config") {
            if (!takeValue()) {
                return false;
            }
            const size_t equals = value.find('=');
            if (equals == 0 || equals == std::string::npos) {
                return bad("needs KEY=VALUE");
            }
            result.configValues.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (name == "--offline") {
            if (!flag(&result.offline)) {
                return false;
            }
        } else if (name == "--open-links") {
            if (!flag(&result.openLinks)) {
                return false;
            }
        } else if (name == "--quiet") {
            if (!flag(&result.quiet)) {
                return false;
            }
        } else if (name == "--headless" || name == "--offscreen") {
            if (!flag(&result.headless)) {
                return false;
            }
        } else if (name == "--shot-at") {
            if (!takeValue()) {
                return false;
            }
            ShotRequest shot;
            if (!parseShot(value, &shot)) {
                return bad("needs SECONDS:FILE");
            }
            result.shots.push_back(shot);
        } else if (name == "--strict") {
            if (!flag(&result.strict)) {
                return false;
            }
        } else if (name == "--autoplay") {
            if (!flag(&result.autoplay)) {
                return false;
            }
        } else if (name == "--loops") {
            if (!takeValue()) {
                return false;
            }
            if (!parseWhole(value, 1, 1000, &whole)) {
                return bad("needs a whole number from 1 to 1000");
            }
            result.loops = static_cast<int>(whole);
        } else if (name == "--draw-every-frame") {
            if (!flag(&result.drawEveryFrame)) {
                return false;
            }
        } else if (name == "--gallery") {
            if (!takeValue()) {
                return false;
            }
            if (value.empty()) {
                return bad("needs a value");
            }
            result.gallery = value;
        } else if (name == "--list-scenes") {
            if (!flag(&result.listScenes)) {
                return false;
            }
        } else if (name == "--print-config") {
            if (!flag(&result.printConfig)) {
                return false;
            }
        } else if (name == "--help" || name == "-h") {
            if (!flag(&result.help)) {
                return false;
            }
        } else {
            *error = "unknown option \"" + args[i] + "\"";
            return false;
        }
    }
    if ((result.loops != 1 || !result.gallery.empty()) && !result.autoplay) {
        *error = "--loops and --gallery need --autoplay";
        return false;
    }
    if (sawFrames && sawSeconds) {
        *error = "--frames and --seconds cannot be given together";
        return false;
    }
    *options = std::move(result);
    return true;
}

std::string usageText(const std::string& program)
{
    return "usage: " + program +
           " [options]\n"
           "Runs the story game in a window, with sound, at 60 frames a second (the mouse is the\n"
           "finger, Escape the back key); with --headless, offscreen on simulated time (1/60 s\n"
           "frames, no waiting, silent).\n"
           "\n"
           "  --assets DIR        asset folder (default: the generated pack, ../../assets/ from the "
           "program)\n"
           "  --writable DIR      folder for settings and downloads\n"
           "                      (default: $XDG_DATA_HOME/storygame/ or ~/.local/share/storygame/)\n"
           "  --seed N            fixed random seed (default: the current time)\n"
           "  --frames N          run N frames, then exit 0\n"
           "  --seconds S         run S seconds of simulated time, then exit 0\n"
           "                      (neither: until the window closes or the script quits; headless,\n"
           "                      else 10 s or 1 s after the script's last input or shot, whichever\n"
           "                      is later)\n"
           "  --headless          run offscreen on simulated time, without a display or sound\n"
           "                      (--offscreen is the same; so is SDL_VIDEODRIVER=offscreen or dummy)\n"
           "  --shot-at S:FILE    write the frame at S seconds as a PNG (repeatable)\n"
           "  --script FILE       replay timed inputs (JSON lines; \"shot\" lines take screenshots)\n"
           "  --events FILE       write what the game does (JSON lines)\n"
           "  --strict            a missing file, sprite frame or animation ends the run (code 1)\n"
           "  --autoplay          play the whole story by itself, as a child would, and print its\n"
           "                      timeline (with --events: \"autoplay\" lines); runs until the replay\n"
           "                      reaches the puzzle scene again\n"
           "  --loops N           with --autoplay: play the story N times (default 1)\n"
           "  --gallery DIR       with --autoplay: a screenshot of each scene, stage and popup in DIR\n"
           "  --draw-every-frame  headless: draw every frame offscreen, as a window does\n"
           "  --start NAME        open this scene instead of the logo scene (see --list-scenes; also\n"
           "                      ToastBoxShowcase, BlingBlingShowcase: widgets shown for screenshots)\n"
           "  --list-scenes       print the scene names for --start and exit\n"
           "  --server URL        use this server and CDN (default: a demo server the program starts\n"
           "                      on a free loopback port, when config.json names a loopback server)\n"
           "  --config KEY=VALUE  set a configuration value over config.json (repeatable)\n"
           "  --print-config      print the configuration in force as JSON and exit\n"
           "  --offline           the host reports no network\n"
           "  --version-code N    the version code the host reports (default 1)\n"
           "  --package-id ID     the package id the host reports (default " +
           std::string(kDefaultPackageId) +
           ")\n"
           "  --open-links        open web and store pages with xdg-open (default: only log them)\n"
           "  --quiet             keep the debug log off standard error\n"
           "  --help              print this text and exit\n"
           "\n"
           "Exit codes: 0 done, 1 the game could not start, 2 bad options, script or files.\n";
}

} // namespace desktop

/*
 * Turns command-line arguments into an Options value and builds the help text, both from the one
 * table kOptions. parseOptions finds the table entry of an argument, settles its value, and hands
 * both to the entry's parser in a Parse, which fills a working Options. A parser that refuses a
 * value leaves the reason in the error string and returns false, which ends the parse. Rules that
 * join several options are checked after the last argument, so options may come in any order. A
 * new option needs one table entry and, where the text and flag templates do not fit, a parser of
 * its own.
 */
#include "desktop/Options.h"

#include "desktop/EventLog.h"

#include "app/HostLink.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace desktop {
namespace {

// A whole number from `low` to `high`, all of `text`.
bool parseWhole(const std::string& text, long long low, long long high, long long* out)
{
    // strtoll alone would skip leading spaces and accept a "+", so the first character must be a
    // digit or a minus. A lone "-" passes here, but strtoll then converts nothing and leaves `end`
    // on the minus, which fails below.
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9'))) {
        return false;
    }
    // strtoll reports overflow through errno and does not clear it on success, so an older error
    // would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // `end` stands on the first character not read: "12x" stops at the x and is refused. Both
    // bounds are inclusive, and `out` is written only when the whole text passes.
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// A decimal number from 0 to 1e7, all of `text`. Asking for a digit first rules out signs, spaces,
// "inf" and "nan", and also ".5", which has to be written "0.5".
bool parseSeconds(const std::string& text, double* out)
{
    if (text.empty() || text[0] < '0' || text[0] > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The upper limit also keeps the frame count that --seconds makes from this value far inside
    // 64 bits.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || value > 1e7) {
        return false;
    }
    *out = value;
    return true;
}

// "S:FILE": seconds of simulated time, then the file to write.
bool parseShot(const std::string& text, ShotRequest* shot)
{
    // The first colon splits, so the file name may hold others: "2.5:a:b.png" is 2.5 seconds and
    // "a:b.png".
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) {
        return false;
    }
    // Set before the time is checked, so after a false return `shot` may be half filled and has to
    // be dropped.
    shot->file = text.substr(colon + 1);
    return parseSeconds(text.substr(0, colon), &shot->t);
}

// What an option's parser is handed: its name as given, its value (empty for a flag),
// and the options being filled.
struct Parse {
    // References into parseOptions' locals: a Parse is good only for the one parser call it is
    // made for.
    const std::string& name;
    const std::string& value;
    Options* options;
    bool* sawFrames;
    bool* sawSeconds;
    std::string* error;

    // The result is false in every case, so a parser can report and fail in one statement.
    // "--seed=x" gives: --seed needs a whole number from 0, not "x".
    bool bad(const char* what) const
    {
        *error = name + " " + what + ", not \"" + value + "\"";
        return false;
    }
};

using Parser = bool (*)(const Parse& parse);

// A text that must not be empty, into one member.
template <std::string Options::*member> bool text(const Parse& p)
{
    if (p.value.empty()) {
        return p.bad("needs a value");
    }
    p.options->*member = p.value;
    return true;
}

// A flag can only be switched on, so giving it twice changes nothing.
template <bool Options::*member> bool flag(const Parse& p)
{
    p.options->*member = true;
    return true;
}

// An empty value skips the address check on purpose of the order here: text() then refuses it with
// "needs a value".
bool server(const Parse& p)
{
    if (!p.value.empty() && !HostLink::isWebAddress(p.value)) {
        return p.bad("needs an http or https address");
    }
    return text<&Options::server>(p);
}

// The range ends at UINT_MAX, so the cast to unsigned int loses nothing.
bool seed(const Parse& p)
{
    long long whole = 0;
    if (!parseWhole(p.value, 0, UINT_MAX, &whole)) {
        return p.bad("needs a whole number from 0");
    }
    p.options->seed = static_cast<unsigned int>(whole);
    return true;
}

// --seconds fills the same member, so sawFrames records which option was given; parseOptions needs
// that to refuse the pair.
bool frames(const Parse& p)
{
    long long whole = 0;
    if (!parseWhole(p.value, 0, LLONG_MAX, &whole)) {
        return p.bad("needs a whole number of frames from 0");
    }
    p.options->frames = static_cast<uint64_t>(whole);
    *p.sawFrames = true;
    return true;
}

bool seconds(const Parse& p)
{
    double value = 0.0;
    if (!parseSeconds(p.value, &value)) {
        return p.bad("needs a number of seconds from 0");
    }
    // Rounded, not cut off, so a quotient that floating-point error leaves just under a whole
    // number still gives that number. With frames of 1/60 s, 2.5 seconds become 150 frames.
    p.options->frames = static_cast<uint64_t>(std::llround(value / EventLog::kFrameSeconds));
    *p.sawSeconds = true;
    return true;
}

// Unlike the other whole numbers, this one may be negative.
bool versionCode(const Parse& p)
{
    long long whole = 0;
    if (!parseWhole(p.value, INT_MIN, INT_MAX, &whole)) {
        return p.bad("needs a whole number");
    }
    p.options->versionCode = static_cast<int>(whole);
    return true;
}

bool config(const Parse& p)
{
    // The first "=" splits, so "A=b=c" sets A to "b=c". The key must not be empty, but the value
    // may be: "A=" passes.
    const size_t equals = p.value.find('=');
    if (equals == 0 || equals == std::string::npos) {
        return p.bad("needs KEY=VALUE");
    }
    p.options->configValues.emplace_back(p.value.substr(0, equals), p.value.substr(equals + 1));
    return true;
}

bool shot(const Parse& p)
{
    ShotRequest request;
    if (!parseShot(p.value, &request)) {
        return p.bad("needs SECONDS:FILE");
    }
    p.options->shots.push_back(request);
    return true;
}

bool loops(const Parse& p)
{
    long long whole = 0;
    if (!parseWhole(p.value, 1, 1000, &whole)) {
        return p.bad("needs a whole number from 1 to 1000");
    }
    p.options->loops = static_cast<int>(whole);
    return true;
}

// One row of the table. `value` matters beyond the help: parseOptions fetches a value only for an
// entry that has one, so a row whose parser reads the value must set it.
struct OptionEntry {
    const char* name;
    const char* alias; // another name for it, not in the usage text; or null
    const char* value; // what the usage text calls its value; null for a flag
    Parser parse;
    std::string help; // lines after the first are indented under it
};

// In the order the usage text lists them.
const OptionEntry kOptions[] = {
    {"--assets", nullptr, "DIR", text<&Options::assets>,
     "asset folder (default: the generated pack, ../../assets/ from the program)"},
    {"--writable", nullptr, "DIR", text<&Options::writable>,
     "folder for settings and downloads\n"
     "(default: $XDG_DATA_HOME/storygame/ or ~/.local/share/storygame/)"},
    {"--seed", nullptr, "N", seed, "fixed random seed (default: the current time)"},
    {"--frames", nullptr, "N", frames, "run N frames, then exit 0"},
    {"--seconds", nullptr, "S", seconds,
     "run S seconds of simulated time, then exit 0\n"
     "(neither: until the window closes or the script quits; headless,\n"
     "else 10 s or 1 s after the script's last input or shot, whichever\n"
     "is later)"},
    {"--headless", "--offscreen", nullptr, flag<&Options::headless>,
     "run offscreen on simulated time, without a display or sound\n"
     "(--offscreen is the same; so is SDL_VIDEODRIVER=offscreen or dummy)"},
    {"--shot-at", nullptr, "S:FILE", shot, "write the frame at S seconds as a PNG (repeatable)"},
    {"--script", nullptr, "FILE", text<&Options::script>,
     "replay timed inputs (JSON lines; \"shot\" lines take screenshots)"},
    {"--events", nullptr, "FILE", text<&Options::events>, "write what the game does (JSON lines)"},
    {"--strict", nullptr, nullptr, flag<&Options::strict>,
     "a missing file, sprite frame or animation ends the run (code 1)"},
    {"--autoplay", nullptr, nullptr, flag<&Options::autoplay>,
     "play the whole story by itself, as a child would, and print its\n"
     "timeline (with --events: \"autoplay\" lines); runs until the replay\n"
     "reaches the puzzle scene again"},
    {"--loops", nullptr, "N", loops, "with --autoplay: play the story N times (default 1)"},
    {"--gallery", nullptr, "DIR", text<&Options::gallery>,
     "with --autoplay: a screenshot of each scene, stage and popup in DIR"},
    {"--draw-every-frame", nullptr, nullptr, flag<&Options::drawEveryFrame>,
     "headless: draw every frame offscreen, as a window does"},
    {"--no-still-pictures", nullptr, nullptr, flag<&Options::noStillPictures>,
     "draw every picture as a GPU does: on a software rasteriser a large\n"
     "picture drawn unchanged frame after frame is otherwise drawn once at\n"
     "its pixels and shown from there (the same pixels, less filtering)"},
    {"--keep-running", nullptr, nullptr, flag<&Options::keepRunning>,
     "in a window: play on when the window loses focus or is minimised\n"
     "(default: the game goes to the background, as on a phone's Home key)"},
    {"--start", nullptr, "NAME", text<&Options::start>,
     "open this scene instead of the logo scene (see --list-scenes; also\n"
     "ToastBoxShowcase, BlingBlingShowcase: widgets shown for screenshots)"},
    {"--list-scenes", nullptr, nullptr, flag<&Options::listScenes>,
     "print the scene names for --start and exit"},
    {"--server", nullptr, "URL", server,
     "use this server and CDN (default: a demo server the program starts\n"
     "on a free loopback port, when config.json names a loopback server)"},
    {"--config", nullptr, "KEY=VALUE", config, "set a configuration value over config.json (repeatable)"},
    {"--print-config", nullptr, nullptr, flag<&Options::printConfig>,
     "print the configuration in force as JSON and exit"},
    {"--offline", nullptr, nullptr, flag<&Options::offline>, "the host reports no network"},
    {"--version-code", nullptr, "N", versionCode, "the version code the host reports (default 1)"},
    {"--package-id", nullptr, "ID", text<&Options::packageId>,
     std::string("the package id the host reports (default ") + kDefaultPackageId + ")"},
    {"--open-links", nullptr, nullptr, flag<&Options::openLinks>,
     "open web and store pages with xdg-open (default: only log them)"},
    {"--quiet", nullptr, nullptr, flag<&Options::quiet>, "keep the debug log off standard error"},
    {"--help", "-h", nullptr, flag<&Options::help>, "print this text and exit"},
};

// Where the help column starts in the usage text.
constexpr size_t kHelpColumn = 22;

// Matches the full name or alias exactly, with no abbreviations. The pointer leads into the static
// table and stays valid; null means an unknown option.
const OptionEntry* findOption(const std::string& name)
{
    for (const OptionEntry& entry : kOptions) {
        if (name == entry.name || (entry.alias && name == entry.alias)) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

bool parseOptions(const std::vector<std::string>& args, Options* options, std::string* error)
{
    // Filled aside and moved out at the end, so a failed parse leaves the caller's options
    // untouched.
    Options result;
    bool sawFrames = false;
    bool sawSeconds = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only a name starting with "--" is split, at its first "=": "--config=A=b" gives
        // "--config" and "A=b". Anything else is looked up whole.
        if (const size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionEntry* entry = findOption(name);
        if (!entry) {
            *error = "unknown option \"" + args[i] + "\"";
            return false;
        }
        std::string value;
        if (!entry->value) {
            // Being optional, inlineValue tells "--quiet=" from "--quiet", so even an empty value
            // is refused for a flag.
            if (inlineValue) {
                *error = name + " takes no value";
                return false;
            }
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, which lets "--version-code -1"
            // work. Advancing `i` keeps the loop from reading it again as an option.
            value = args[++i];
        } else {
            *error = name + " needs a value";
            return false;
        }
        // --help is stored like any other flag, so a bad argument after it still fails the parse.
        if (!entry->parse(Parse{name, value, &result, &sawFrames, &sawSeconds, error})) {
            return false;
        }
    }
    // Compares with the default, so "--loops 1" passes without --autoplay.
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
    std::string text =
        "usage: " + program +
        " [options]\n"
        "Runs the story game in a window, with sound, at 60 frames a second (the mouse is the\n"
        "finger, Escape the back key); with --headless, offscreen on simulated time (1/60 s\n"
        "frames, no waiting, silent). In the window: F11 or Alt+Enter fullscreen, F12 a\n"
        "screenshot, M mutes the sound, F3 the frame figures.\n"
        "\n";
    for (const OptionEntry& entry : kOptions) {
        std::string line = std::string("  ") + entry.name;
        if (entry.value) {
            line += std::string(" ") + entry.value;
        }
        // At least two spaces follow the name: "  --seed N" is 10 wide and is padded to 22, while
        // "  --no-still-pictures" is 21 wide and gets 23.
        line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
        for (size_t start = 0; start <= entry.help.size();) {
            // With no newline left, find gives npos and min turns it into the end of the text;
            // `start` then lands one past the size and ends the loop.
            const size_t end = std::min(entry.help.find('\n', start), entry.help.size());
            text += line + entry.help.substr(start, end - start) + "\n";
            // Later help lines have no option name before them, only the indent.
            line.assign(kHelpColumn, ' ');
            start = end + 1;
        }
    }
    text += "\n"
            "Exit codes: 0 done, 1 the game could not start, 2 bad options, script or files.\n";
    return text;
}

} // namespace desktop

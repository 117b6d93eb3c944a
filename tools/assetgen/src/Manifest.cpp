/*
 * Turns a line-based text listing of assets into checked entries, or stops at the first bad line
 * with a message that names it. A line starting in the first column declares one or more assets,
 * and the indented lines below it add frames or animations to them, so the order of lines matters.
 * Braced ranges are expanded before paths are checked, so the path, extension and duplicate rules
 * hold for each resulting name, not for the pattern. Entries gather in a local list that becomes
 * the manifest only once the whole text has passed. Lookups and output lists then work from those
 * finished entries.
 */
#include "Manifest.h"

#include <cstdio>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace assetgen {

namespace {

// The second word of a top line is matched here exactly, case included; topLine refuses a word
// that is not a key.
const std::map<std::string, AssetKind> kKindNames = {
    {"image", AssetKind::Image},   {"sheet", AssetKind::Sheet},         {"skeleton", AssetKind::Skeleton},
    {"effect", AssetKind::Effect}, {"narration", AssetKind::Narration}, {"music", AssetKind::Music},
    {"font", AssetKind::Font},     {"copy", AssetKind::Copy},           {"text", AssetKind::Text},
};

// Pictures and skeletons are kept within what a texture of the engine can hold.
constexpr int kMaxSide = 4096;

// The size test must come first: with a longer tail the unsigned subtraction would wrap round and
// compare would throw.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Splits at runs of whitespace and drops them, so a caller that cares about indentation has to
// look at the raw line.
std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        words.push_back(w);
    }
    return words;
}

// Digits only: no sign, space or empty text. Nine digits at most keep the value at 999999999 or
// less, which fits a 32-bit int, so atoi cannot overflow.
bool parseInt(const std::string& s, int* out)
{
    if (s.empty() || s.size() > 9) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    *out = std::atoi(s.c_str());
    return true;
}

// Reads "WxH", split at the first "x": "64x32" gives 64 and 32. In "64x" the second part is empty
// and parseInt refuses it. Both sides must be from 1 to kMaxSide. The outputs may already be
// written when this returns false, so use them only on true.
bool parseSize(const std::string& s, int* w, int* h)
{
    size_t x = s.find('x');
    if (x == std::string::npos) {
        return false;
    }
    return parseInt(s.substr(0, x), w) && parseInt(s.substr(x + 1), h) && *w > 0 && *h > 0 &&
           *w <= kMaxSide && *h <= kMaxSide;
}

// The whole word must be a number above 0 and up to 600.
bool parseSeconds(const std::string& s, double* out)
{
    if (s.empty()) {
        return false;
    }
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // A non-null character at end means trailing text, as in "2s". Written as !(v > 0.0), the test
    // also refuses NaN, which v <= 0.0 would let through.
    if (end == nullptr || *end != '\0' || !(v > 0.0) || v > 600.0) {
        return false;
    }
    *out = v;
    return true;
}

// A relative path inside the pack: no leading "/", no "..", no empty parts.
bool isPackPath(const std::string& p)
{
    // The trailing slash needs its own test, because getline yields no empty last part: "a/" would
    // split into just "a".
    if (p.empty() || p[0] == '/' || p.back() == '/') {
        return false;
    }
    std::istringstream in(p);
    std::string part;
    while (std::getline(in, part, '/')) {
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
    }
    return true;
}

// Holds the state of one pass over one text: the current line number for messages and the output
// files claimed so far. Both carry on from line to line, so each text needs a new Parser.
class Parser {
public:
    std::optional<Manifest> run(const std::string& text, std::vector<AssetEntry>* entries);
    std::string error;

private:
    // Returns false so that a caller can record the reason and give up in one statement.
    bool fail(const std::string& reason)
    {
        error = "line " + std::to_string(_line) + ": " + reason;
        return false;
    }
    bool topLine(const std::vector<std::string>& words, std::vector<AssetEntry>* entries);
    bool subLine(const std::vector<std::string>& words, AssetEntry* owner);
    bool options(const std::vector<std::string>& words, size_t from, AssetEntry* e);

    int _line = 0;
    // Output files claimed by the entries so far, across the whole manifest, not only the current
    // line.
    std::set<std::string> _paths;
};

// Reads the words from index `from` on into the entry. The kind must already be set, because an
// option given to the wrong kind falls through to the "unknown option" error. A repeated option
// overwrites the earlier one.
bool Parser::options(const std::vector<std::string>& words, size_t from, AssetEntry* e)
{
    for (size_t i = from; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Only the first "=" splits the word, so "look=a=b" has the value "a=b". A bare word has
        // no "=", which is how rotate and trim are told from "rotate=1", which is refused.
        size_t eq = w.find('=');
        std::string key = eq == std::string::npos ? w : w.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : w.substr(eq + 1);
        if (key == "look" && !value.empty()) {
            e->look = value;
        } else if (key == "format" && e->kind == AssetKind::Sheet && (value == "2" || value == "3")) {
            e->sheetFormat = value[0] - '0';
        } else if (key == "rotate" && eq == std::string::npos && e->kind == AssetKind::Sheet) {
            e->rotate = true;
        } else if (key == "trim" && eq == std::string::npos && e->kind == AssetKind::Sheet) {
            e->trim = true;
        } else if (key == "spine" && e->kind == AssetKind::Skeleton && !value.empty()) {
            e->spine = value;
        } else if (key == "atlas" && e->kind == AssetKind::Skeleton && (value == "3" || value == "4")) {
            e->atlasLayout = value[0] - '0';
        } else if ((key == "mouth" || key == "eyes") && e->kind == AssetKind::Skeleton) {
            float x = 0.0f;
            float y = 0.0f;
            char end = '\0';
            // The extra %c catches trailing text: "10,20" converts two items and passes, "10,20px"
            // converts three and "10" only one, so both of those fail.
            if (std::sscanf(value.c_str(), "%f,%f%c", &x, &y, &end) != 2) {
                return fail("\"" + w + "\" is not " + key + "=X,Y");
            }
            (key == "mouth" ? e->mouth : e->eyes) = std::array<float, 2>{x, y};
        } else {
            return fail("unknown option \"" + w + "\"");
        }
    }
    return true;
}

// Checks run from the shared parts of the line to each expanded path. Entries are appended as they
// pass, so a failure on a later path leaves earlier ones in the list; parse drops the list in that
// case.
bool Parser::topLine(const std::vector<std::string>& words, std::vector<AssetEntry>* entries)
{
    if (words.size() < 2) {
        return fail("expected a path and a kind");
    }
    auto kind = kKindNames.find(words[1]);
    if (kind == kKindNames.end()) {
        return fail("unknown kind \"" + words[1] + "\"");
    }
    std::vector<std::string> paths = expandBraces(words[0]);
    if (paths.empty()) {
        return fail("malformed range in \"" + words[0] + "\"");
    }
    // A template for the line: every path from the range gets a copy that differs only in its
    // path.
    AssetEntry e;
    e.kind = kind->second;
    e.line = _line;
    size_t next = 2;
    switch (e.kind) {
    case AssetKind::Image:
    case AssetKind::Skeleton:
        if (words.size() < 3 || !parseSize(words[2], &e.width, &e.height)) {
            return fail("expected a size WxH");
        }
        next = 3;
        break;
    case AssetKind::Effect:
    case AssetKind::Narration:
    case AssetKind::Music:
        if (words.size() < 3 || !parseSeconds(words[2], &e.seconds)) {
            return fail("expected a duration in seconds");
        }
        next = 3;
        break;
    case AssetKind::Font:
    case AssetKind::Copy:
    case AssetKind::Text:
        if (words.size() < 3) {
            return fail("expected a source file");
        }
        e.source = words[2];
        next = 3;
        break;
    case AssetKind::Sheet:
        break;
    }
    if (!options(words, next, &e)) {
        return false;
    }
    // Tested after all options are read, since they may come in any order. Zero means not given,
    // as options stores only 2 or 3 here.
    if (e.kind == AssetKind::Sheet && e.sheetFormat == 0) {
        return fail("a sheet needs format=2 or format=3");
    }
    if (e.kind == AssetKind::Skeleton && (e.spine.empty() || e.atlasLayout == 0)) {
        return fail("a skeleton needs spine=VERSION and atlas=3|4");
    }
    if (e.eyes && !e.mouth) {
        return fail("eyes= needs mouth=");
    }
    for (const std::string& p : paths) {
        if (!isPackPath(p)) {
            return fail("\"" + p + "\" is not a relative path inside the pack");
        }
        bool extensionOk = true;
        switch (e.kind) {
        case AssetKind::Image:
            extensionOk = endsWith(p, ".png") || endsWith(p, ".jpg");
            break;
        case AssetKind::Sheet:
            extensionOk = endsWith(p, ".plist");
            break;
        case AssetKind::Skeleton:
            // No dot may appear anywhere in the path, folders included; outputFiles adds the
            // extensions itself.
            extensionOk = p.find('.') == std::string::npos;
            break;
        case AssetKind::Effect:
        case AssetKind::Narration:
        case AssetKind::Music:
            extensionOk = endsWith(p, ".mp3");
            break;
        case AssetKind::Font:
            extensionOk = endsWith(p, ".ttf");
            break;
        case AssetKind::Text:
            extensionOk = endsWith(p, ".json");
            break;
        case AssetKind::Copy:
            break;
        }
        if (!extensionOk) {
            return fail("\"" + p + "\" has the wrong extension for a " + words[1]);
        }
        AssetEntry copy = e;
        copy.path = p;
        // Claims all files an entry produces, not just its path: the sheet "ui/a.plist" also
        // claims "ui/a.png", so an image listed as "ui/a.png" is refused as a duplicate.
        for (const std::string& out : copy.outputFiles()) {
            if (!_paths.insert(out).second) {
                return fail("\"" + out + "\" is listed twice");
            }
        }
        entries->push_back(copy);
    }
    return true;
}

// Adds the frames or animations of one indented line to a single owner; run calls it once for each
// entry of the group.
bool Parser::subLine(const std::vector<std::string>& words, AssetEntry* owner)
{
    std::vector<std::string> names = expandBraces(words[0]);
    if (names.empty()) {
        return fail("malformed range in \"" + words[0] + "\"");
    }
    if (owner->kind == AssetKind::Sheet) {
        FrameSpec f;
        if (words.size() < 2 || !parseSize(words[1], &f.width, &f.height)) {
            return fail("expected a frame name and a size WxH");
        }
        for (size_t i = 2; i < words.size(); ++i) {
            if (words[i].compare(0, 5, "look=") == 0 && words[i].size() > 5) {
                f.look = words[i].substr(5);
            } else {
                return fail("unknown frame option \"" + words[i] + "\"");
            }
        }
        for (const std::string& n : names) {
            // Names need to be unique only within their owner, so two sheets may each have a frame
            // of the same name.
            if (owner->findFrame(n) != nullptr) {
                return fail("frame \"" + n + "\" is listed twice in " + owner->path);
            }
            f.name = n;
            owner->frames.push_back(f);
        }
        return true;
    }
    if (owner->kind == AssetKind::Skeleton) {
        AnimationSpec a;
        if (words.size() != 2 || !parseSeconds(words[1], &a.seconds)) {
            return fail("expected an animation name and its length in seconds");
        }
        for (const std::string& n : names) {
            if (owner->findAnimation(n) != nullptr) {
                return fail("animation \"" + n + "\" is listed twice in " + owner->path);
            }
            a.name = n;
            owner->animations.push_back(a);
        }
        return true;
    }
    return fail("an indented line must follow a sheet or a skeleton");
}

// Returns an empty Manifest as the sign of success, with the results in `entries`; on failure the
// reason is in `error`. Blank lines and lines whose first word starts with "#" are skipped but
// still counted, so reported numbers match the file.
std::optional<Manifest> Parser::run(const std::string& text, std::vector<AssetEntry>* entries)
{
    std::istringstream in(text);
    std::string raw;
    // A range on a sheet or skeleton line makes several entries; their indented
    // lines apply to all of them.
    size_t groupStart = 0;
    while (std::getline(in, raw)) {
        ++_line;
        if (!raw.empty() && raw.back() == '\r') {
            raw.pop_back();
        }
        std::vector<std::string> words = splitWords(raw);
        if (words.empty() || words[0][0] == '#') {
            continue;
        }
        bool indented = raw[0] == ' ' || raw[0] == '\t';
        if (!indented) {
            // Taken before topLine appends, so the group runs from here to the end of the list.
            // After "hero{1..2}.plist sheet format=3", each indented line goes to both sheets.
            groupStart = entries->size();
            if (!topLine(words, entries)) {
                return std::nullopt;
            }
            continue;
        }
        // True only while no top line has been read, since a successful topLine appends at least
        // one entry.
        if (groupStart >= entries->size()) {
            fail("an indented line must follow a sheet or a skeleton");
            return std::nullopt;
        }
        for (size_t i = groupStart; i < entries->size(); ++i) {
            if (!subLine(words, &(*entries)[i])) {
                return std::nullopt;
            }
        }
    }
    // Whether a sheet or skeleton stayed empty is known only when the text ends. The line number
    // is set back to the entry's own, so the message points there and not at the last line.
    for (const AssetEntry& e : *entries) {
        if (e.kind == AssetKind::Sheet && e.frames.empty()) {
            _line = e.line;
            fail("sheet " + e.path + " has no frames");
            return std::nullopt;
        }
        if (e.kind == AssetKind::Skeleton && e.animations.empty()) {
            _line = e.line;
            fail("skeleton " + e.path + " has no animations");
            return std::nullopt;
        }
    }
    return Manifest();
}

} // namespace

std::vector<std::string> AssetEntry::outputFiles() const
{
    switch (kind) {
    case AssetKind::Sheet:
        return {path, texturePath()};
    case AssetKind::Skeleton:
        return {path + ".json", path + ".atlas", texturePath()};
    default:
        return {path};
    }
}

// Empty for kinds without a texture of their own.
std::string AssetEntry::texturePath() const
{
    if (kind == AssetKind::Sheet) {
        // Six is the length of ".plist", which topLine has already required: "ui/a.plist" becomes
        // "ui/a.png".
        return path.substr(0, path.size() - 6) + ".png";
    }
    if (kind == AssetKind::Skeleton) {
        return path + ".png";
    }
    return "";
}

// The pointer refers into `frames`, so adding a frame may invalidate it.
const FrameSpec* AssetEntry::findFrame(const std::string& name) const
{
    for (const FrameSpec& f : frames) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

const AnimationSpec* AssetEntry::findAnimation(const std::string& name) const
{
    for (const AnimationSpec& a : animations) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

// `error` may be null, and is written only on failure.
std::optional<Manifest> Manifest::parse(const std::string& text, std::string* error)
{
    Parser parser;
    std::vector<AssetEntry> entries;
    std::optional<Manifest> m = parser.run(text, &entries);
    if (!m) {
        if (error != nullptr) {
            *error = parser.error;
        }
        return std::nullopt;
    }
    m->_entries = std::move(entries);
    return m;
}

std::optional<Manifest> Manifest::load(const std::string& path, std::string* error)
{
    std::optional<std::string> text = readTextFile(path);
    if (!text) {
        if (error != nullptr) {
            *error = path + ": cannot be read";
        }
        return std::nullopt;
    }
    std::optional<Manifest> m = parse(*text, error);
    if (!m && error != nullptr) {
        *error = path + ": " + *error;
    }
    return m;
}

// Matches the path as listed, so a skeleton is found without an extension and a sheet by its
// ".plist", not its texture. Returns the first match in manifest order, or null.
const AssetEntry* Manifest::find(const std::string& path) const
{
    for (const AssetEntry& e : _entries) {
        if (e.path == path) {
            return &e;
        }
    }
    return nullptr;
}

std::vector<std::string> Manifest::outputFiles() const
{
    std::vector<std::string> files;
    for (const AssetEntry& e : _entries) {
        // outputFiles returns a fresh vector, so its strings can be moved out without touching the
        // entry.
        for (std::string& f : e.outputFiles()) {
            files.push_back(std::move(f));
        }
    }
    return files;
}

// Expands the first range and joins each number to every expansion of the rest, so the last range
// varies fastest: "a{1..2}b{3..4}" gives a1b3, a1b4, a2b3, a2b4. Text without braces comes back as
// the single result. Success yields at least one string, so callers can take an empty list to mean
// a malformed pattern.
std::vector<std::string> expandBraces(const std::string& pattern)
{
    size_t open = pattern.find('{');
    if (open == std::string::npos) {
        if (pattern.find('}') != std::string::npos) {
            return {};
        }
        return {pattern};
    }
    size_t close = pattern.find('}', open);
    size_t dots = pattern.find("..", open);
    int from = 0;
    int to = 0;
    // Bounds must be plain digits in rising order; equal bounds give one number. The limit on
    // their difference keeps a mistyped range from producing a huge list.
    if (close == std::string::npos || dots == std::string::npos || dots > close ||
        !parseInt(pattern.substr(open + 1, dots - open - 1), &from) ||
        !parseInt(pattern.substr(dots + 2, close - dots - 2), &to) || from > to || to - from > 10000) {
        return {};
    }
    std::vector<std::string> tails = expandBraces(pattern.substr(close + 1));
    if (tails.empty()) {
        return {};
    }
    // A leading zero asks for numbers padded to its width, as in "{01..04}".
    std::string fromText = pattern.substr(open + 1, dots - open - 1);
    // "{08..11}" has width 2 and gives 08, 09, 10, 11; "{0..3}" has a single digit and is not
    // padded.
    size_t width = (fromText.size() > 1 && fromText[0] == '0') ? fromText.size() : 0;
    std::vector<std::string> out;
    std::string head = pattern.substr(0, open);
    for (int i = from; i <= to; ++i) {
        std::string n = std::to_string(i);
        if (n.size() < width) {
            n.insert(0, width - n.size(), '0');
        }
        for (const std::string& t : tails) {
            out.push_back(head + n + t);
        }
    }
    return out;
}

// Binary mode keeps line endings as stored, so run has to drop the "\r" itself. An empty file
// gives an empty string, not nullopt, and parses to a manifest with no entries.
std::optional<std::string> readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return s.str();
}

} // namespace assetgen

// The game's JSON text files: an object whose string members are user-visible
// texts (the story texts of a folder, the copyright text).
//
// How it fails: a file that cannot be read, is not JSON or whose root is not an
// object changes nothing and logs one line naming the file and the reason; a member
// that is missing or is not a string gives an empty text.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TextResource {
public:
    // Each pair names a member and the text it fills.
    using Members = std::vector<std::pair<const char*, std::string*>>;

    // True when the file was read; the texts are then all set.
    static bool read(const std::string& file, const Members& members);
};

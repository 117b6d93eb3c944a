// The scenes `story --start NAME` can open instead of the logo scene, by the name of
// the class the scene shows, and the naming of a running scene for the event log.
// Adding a scene is one line in the table of SceneDirectory.cpp. Besides the game's
// scenes, --start opens the desktop program's showcases (see Showcase.h), which
// --list-scenes leaves out since the game never shows them.
#pragma once

#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace desktop {

class SceneDirectory {
public:
    using Factory = engine::Scene* (*)();
    struct Entry {
        const char* name;
        Factory create;
        // The scene it opens when that is not `name`: a habit stage started alone
        // runs inside the habit scene ("GameHabitCharacter").
        const char* shows = nullptr;
    };

    // Every entry, in the order `--list-scenes` prints them.
    static const std::vector<Entry>& entries();
    // The showcase scenes of the desktop program.
    static const std::vector<Entry>& showcases();
    // The entry of `name` among both, or null.
    static const Entry* find(const std::string& name);

    // What a scene shows, as a demangled class name: the class of its
    // first child (a scene holds its layer), or of the scene itself when it has none.
    // "" for null.
    static std::string nameOf(engine::Scene* scene);
};

} // namespace desktop

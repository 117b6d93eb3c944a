// The page's program: mounts the settings folder over IndexedDB, loads what an earlier
// visit saved there, and only then starts the game (web::start), from the browser's
// callback. main returns at once; the browser's frames run the game from then on.
#include "web/WebApp.h"

#include <emscripten.h>

extern "C" {
// library_story.js: calls story_web_start once the saved settings are loaded.
void story_mount_settings();

EMSCRIPTEN_KEEPALIVE void story_web_start()
{
    web::start();
}
}

int main()
{
    story_mount_settings();
    return 0;
}

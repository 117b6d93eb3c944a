// The page's program: mounts the settings folder over IndexedDB, loads what an earlier
// visit saved there, and only then starts the game (web::start), from the browser's
// callback. main returns at once; the browser's frames run the game from then on.
#include "web/WebApp.h"

#include <emscripten.h>

extern "C" EMSCRIPTEN_KEEPALIVE void story_web_start()
{
    web::start();
}

int main()
{
    EM_ASM({
        FS.mkdir('/storage');
        FS.mount(IDBFS, {}, '/storage');
        FS.syncfs(true, function(error) {
            if (error) console.warn('web: the saved settings could not be read: ' + error);
            Module._story_web_start();
        });
    });
    return 0;
}

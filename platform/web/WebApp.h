// The game in a browser page: what the desktop program's run is to a window, driven by
// the browser's frame callback instead of a loop of its own. start() sets everything
// up once the page's file system is ready (the asset pack preloaded under /assets, the
// settings folder loaded from IndexedDB); from then on each animation frame of the
// browser runs the game's frames and draws the last of them. Nothing here blocks.
//
// What the page's address asks (URL parameters): autoplay=1 plays the story as the
// desktop's --autoplay does (in a fresh folder of its own, never the saved settings),
// loops=N, seed=N, start=NAME (a scene of the desktop's --list-scenes), strict=1,
// step=fixed (1/60 s of game time per frame, as the desktop's headless runs, rather
// than the wall time between frames), speed=N (up to N game frames per browser frame
// while no answer of the server is awaited), shotAt=S (the frame at S seconds read back
// into /shot.png, for tests). The server comes from the page's /web/config.json
// (written into /web-config.json by the page before start).
//
// How it fails: a page without WebGL, or a game that does not launch, ends with one
// line in the log and Module.storyExit set to 1; a finished autoplay sets it to 0 (or
// 1 when the story got stuck or an asset was missing in strict mode).
#pragma once

namespace web {

// Called once by the page when its file system is ready; returns at once.
void start();

} // namespace web

// The page's speed in headless Chromium (software WebGL), beside the desktop's headless
// run of the same scene: the start-up to the title scene's first drawn frame, and frames
// per second while the jigsaw is played by the autoplayer (one game frame drawn per
// browser frame). It prints; it checks nothing.
//   node bench/web_speed.js BUILD BUILD_WEB     (after ./test --web)
'use strict';
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const [build, buildWeb] = process.argv.slice(2).map((p) => path.resolve(p));
process.env.STORY_DEMO_SERVER = path.join(build, 'tools/demo-server/demo-server');
process.env.STORY_WEB_DIR = path.join(buildWeb, 'web');
const web = require(path.join(__dirname, '../tests/web/support.js'));

(async () => {
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  try {
    const title = await web.openPage(browser.context, `${server.url}/?start=MainScene`);
    await title.waitForFunction(() => Module.storyFrame >= 1, null, { polling: 'raf' });
    const startup = await title.evaluate(() => performance.now());
    console.log(`page: start-up to the first drawn title frame ${startup.toFixed(0)} ms`);
    await title.close();

    const jigsaw = await web.openPage(browser.context, `${server.url}/?autoplay=1&start=PuzzleGameLayer&seed=1`);
    await jigsaw.waitForFunction(() => Module.storyFrame >= 120);
    const [f0, t0] = await jigsaw.evaluate(() => [Module.storyFrame, performance.now()]);
    await jigsaw.waitForTimeout(5000);
    const [f1, t1] = await jigsaw.evaluate(() => [Module.storyFrame, performance.now()]);
    console.log(`page: jigsaw ${((f1 - f0) * 1000 / (t1 - t0)).toFixed(1)} frames/s (browser frames, each drawn)`);
    await jigsaw.close();
  } finally {
    await browser.close();
    server.stop();
  }
  const frames = 600;
  const started = process.hrtime.bigint();
  execFileSync(path.join(build, 'platform/desktop/story'), ['--headless', '--quiet', '--autoplay', '--start',
    'PuzzleGameLayer', '--seed', '1', '--draw-every-frame', '--frames', String(frames), '--assets',
    path.join(build, 'assets')]);
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`desktop headless: jigsaw ${(frames / seconds).toFixed(1)} frames/s (${frames} frames drawn, start-up included)`);
})();

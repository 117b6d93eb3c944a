// Frames drawn in the page equal the desktop's headless frames of the same moments (the
// same scene, seed and second of game time, against a demo server each): the title and a
// habit stage.
// at most 1% of the pixels may differ by more than 48 in a colour channel, which
// leaves room for the two GL drivers' rounding of scaled and blended pictures but not
// for a picture missing, misplaced or drawn in the wrong colour.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const web = require('./support');

const kThreshold = 48;
const kMaxShare = 0.01;

// The scene, whether the autoplayer plays it, and the second of game time of the shot.
// Not the jigsaw: its pieces are dealt by the C library's rand(), and the same seed deals
// them differently in glibc and in emscripten's C library.
const kMoments = [
  { name: 'the title scene with its first event', scene: 'MainScene', autoplay: false, seconds: 2 },
  { name: 'the wake-up stage a second into play', scene: 'WakeupLayer', autoplay: true, seconds: 2 },
];

// The engine's own read-back of the page's frame, as the desktop writes its shots.
async function pageShot(page) {
  await page.waitForFunction(() => Module.storyShot !== undefined || Module.storyExit !== undefined,
                             null, { timeout: 60000 });
  const base64 = await page.evaluate(() => {
    const bytes = FS.readFile('/shot.png');
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

test('frames drawn in the page match the desktop headless frames of the same moments', async (t) => {
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  t.after(async () => { await browser.close(); server.stop(); });
  for (const moment of kMoments) {
    await t.test(moment.name, async () => {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'story-shot-'));
      const desktopShot = path.join(folder, 'desktop.png');
      execFileSync(web.env('STORY_PROGRAM'), ['--headless', '--quiet', '--start', moment.scene, '--seed', '1',
        ...(moment.autoplay ? ['--autoplay'] : []), '--writable', path.join(folder, 'w'),
        '--shot-at', `${moment.seconds}:${desktopShot}`, '--seconds', String(moment.seconds + 0.5)]);

      const page = await web.openPage(browser.context, `${server.url}/?start=${moment.scene}&seed=1&step=fixed` +
                                      `${moment.autoplay ? '&autoplay=1' : ''}&shotAt=${moment.seconds}`);
      const webShot = path.join(folder, 'web.png');
      fs.writeFileSync(webShot, await pageShot(page));
      const share = web.differingShare(web.readPng(fs.readFileSync(desktopShot)), web.readPng(fs.readFileSync(webShot)),
                                       kThreshold);
      assert.ok(share <= kMaxShare, `${(share * 100).toFixed(2)}% of the pixels differ (${webShot} vs ${desktopShot})`);
      assert.deepStrictEqual(page.errors, []);
      await page.close();
      fs.rmSync(folder, { recursive: true, force: true });
    });
  }
});

// The title scene drawn in the page equals the desktop's headless frame of the same
// moment (the same scene, seed and second of game time, against a demo server each):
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

const kShotSeconds = 2;
const kThreshold = 48;
const kMaxShare = 0.01;

test('the title frame in the page matches the desktop headless frame', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'story-title-'));
  const desktopShot = path.join(folder, 'desktop.png');
  execFileSync(web.env('STORY_PROGRAM'), ['--headless', '--quiet', '--start', 'MainScene', '--seed', '1',
    '--writable', path.join(folder, 'w'), '--shot-at', `${kShotSeconds}:${desktopShot}`,
    '--seconds', String(kShotSeconds + 0.5)]);

  const server = await web.startServer();
  const browser = await web.launchBrowser();
  try {
    const page = await web.openPage(browser.context,
      `${server.url}/?start=MainScene&seed=1&step=fixed&shotAt=${kShotSeconds}`);
    await page.waitForFunction(() => Module.storyShot !== undefined || Module.storyExit !== undefined,
                               null, { timeout: 60000 });
    const base64 = await page.evaluate(() => {
      const bytes = FS.readFile('/shot.png');
      let text = '';
      for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
      return btoa(text);
    });
    const webShot = path.join(folder, 'web.png');
    fs.writeFileSync(webShot, Buffer.from(base64, 'base64'));
    const share = web.differingShare(web.readPng(fs.readFileSync(desktopShot)), web.readPng(fs.readFileSync(webShot)),
                                     kThreshold);
    assert.ok(share <= kMaxShare, `${(share * 100).toFixed(2)}% of the pixels differ (${webShot} vs ${desktopShot})`);
    assert.deepStrictEqual(page.errors, []);
    fs.rmSync(folder, { recursive: true, force: true });
  } finally {
    await browser.close();
    server.stop();
  }
});

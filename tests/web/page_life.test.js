// The page across its life: the settings kept in IndexedDB through a reload, sound held
// back until the first touch, the tab hidden and shown again, a picture that does not
// arrive, and the title scene's notice when the server cannot be reached.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const web = require('./support');

const scenes = (log) => log.filter((e) => e.type === 'scene').map((e) => e.name);

test('page life', async (t) => {
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  t.after(async () => { await browser.close(); server.stop(); });

  await t.test('a reload after the consent was given opens the title directly', async () => {
    // One story played in the page's saved folder gives the consent, as a child would.
    const first = await web.openPage(browser.context, `${server.url}/?autoplay=1&keep=1&seed=2&speed=30`);
    await first.waitForFunction(() => Module.storyExit !== undefined, null, { timeout: 900000, polling: 500 });
    assert.strictEqual(await first.evaluate(() => Module.storyExit), 0);
    assert.ok(scenes(await web.events(first)).includes('PrivacyPopupScene'));
    // Flushed settings reach IndexedDB; the last sync must be over before the page goes.
    await first.waitForFunction(() => Module.storySynced > 0 && !Module.storySync.running);
    await first.close();

    const again = await web.openPage(browser.context, `${server.url}/?step=fixed&seed=2`);
    await web.waitForFrame(again, 300);
    assert.deepStrictEqual(scenes(await web.events(again)).slice(0, 2), ['LogoScene', 'MainScene']);
    await again.close();
  });

  await t.test('no sound reaches the browser before the first touch, and sound starts after it', async () => {
    // The title scene starts its music at once, which plays silently until the touch.
    const page = await web.openPage(browser.context, `${server.url}/?start=MainScene&step=fixed&seed=3`);
    await web.waitForFrame(page, 120);
    const log = await web.events(page);
    assert.ok(log.some((e) => e.type === 'sound' && e.op === 'play'), 'the game played sounds (silently)');
    assert.strictEqual(await page.evaluate(() => Module.storyAudioStarted || 0), 0);
    await page.mouse.click(10, 10);
    // The touch itself reaches the game too.
    await page.waitForFunction(() => Module.storyEvents.some((line) => line.includes('"touch_began"')));
    await page.waitForFunction(() => Module.storyAudioStarted > 0, null, { timeout: 30000 });
    await page.close();
  });

  await t.test('two fingers on a touch screen are touches 0 and 1 in design coordinates', async () => {
    const page = await web.openPage(browser.context, `${server.url}/?start=MainScene&step=fixed&seed=6`);
    await web.waitForFrame(page, 30);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 100, y: 100, id: 7 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart',
      touchPoints: [{ x: 100, y: 100, id: 7 }, { x: 300, y: 200, id: 9 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [{ x: 300, y: 200, id: 9 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await page.waitForFunction(() => Module.storyEvents.filter((line) => line.includes('"touch_ended"')).length >= 2);
    const touches = (await web.events(page)).filter((e) => e.type === 'input')
      .map((e) => `${e.input} ${e.id} ${e.x},${e.y}`);
    // The second finger lifts first; the first keeps its id meanwhile.
    assert.deepStrictEqual(touches, ['touch_began 0 100,620', 'touch_began 1 300,520', 'touch_ended 1 300,520',
                                     'touch_ended 0 100,620']);
    await page.close();
  });

  await t.test('a tab hidden mid-stage sends the game to the background and back, and the stage plays on', async () => {
    const page = await web.openPage(browser.context, `${server.url}/?autoplay=1&start=WakeupLayer&seed=4`);
    await web.waitForFrame(page, 120);
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const hiddenAt = await page.evaluate(() => Module.storyFrame);
    await web.waitForFrame(page, hiddenAt + 60);
    await setHidden(false);
    await page.waitForFunction(() => Module.storyEvents.some((line) => line.includes('"WashFaceLayer"')),
                               null, { timeout: 120000, polling: 200 });
    const calls = (await web.events(page)).filter((e) => e.type === 'native' && e.by === 'page').map((e) => e.call);
    assert.deepStrictEqual(calls, ['applicationDidEnterBackground', 'applicationWillEnterForeground']);
    await page.close();
  });

  await t.test('a picture that fails to download reaches the game as a failed answer, and the page plays on', async () => {
    const page = await browser.context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    await page.route('**/cdn/img/event_1.png', (route) => route.abort('connectionreset'));
    // Autoplayed, so in a fresh folder: the picture cache of the saved one already holds it.
    await page.goto(`${server.url}/?autoplay=1&start=MainScene&seed=5`);
    await page.waitForFunction(() => Module.storyEvents.some((line) => /GET .*event_1\.png failed/.test(line)),
                               null, { timeout: 60000, polling: 200 });
    const failedAt = await page.evaluate(() => Module.storyFrame);
    await web.waitForFrame(page, failedAt + 60);
    const log = await web.events(page);
    assert.deepStrictEqual(scenes(log).slice(-1), ['MainScene']);
    assert.strictEqual(await page.evaluate(() => Module.storyExit), undefined);
    assert.deepStrictEqual(page.errors, []);
    await page.close();
  });

  await t.test('an unreachable server gives the title scene its network notice', async () => {
    // A port the demo server just left is closed.
    const gone = await web.startServer();
    gone.stop();
    await new Promise((resolve) => setTimeout(resolve, 200));
    const page = await web.openPage(browser.context, `${server.url}/?start=MainScene&step=fixed&server=${gone.url}`);
    await page.waitForFunction(() => Module.ccall('story_showing', 'number', ['string'], ['CommonPopup']) === 1,
                               null, { timeout: 60000, polling: 200 });
    const log = await web.events(page);
    assert.ok(log.some((e) => e.type === 'log' && e.line.includes(`POST ${gone.url}/rpc/mobile/other/main/init/v2 failed`)),
              'the init request failed');
    await page.close();
  });
});

// The whole story autoplayed in the page, read back from the page's event log: the same
// scenes, stages and endings in the same order as the desktop's end-to-end run, each
// stage's cards, and the requests the demo server was sent, all to the server that
// served the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const web = require('./support');

const kOneStory = ['LogoScene', 'PrivacyPopupScene', 'MainScene', 'PuzzleGameLayer', 'SketchGameLayer',
  'GameHabitCharacter', 'WakeupLayer', 'WashFaceLayer', 'EatLayer', 'BrushTeethLayer', 'PoopooLayer',
  'HabitEnding', 'FinalEnding', 'PuzzleGameLayer'];
const kStageCards = [['WakeupLayer', 4], ['WashFaceLayer', 4], ['EatLayer', 6], ['BrushTeethLayer', 3],
  ['PoopooLayer', 4]];
const kPlainCard = 1000;

test('the autoplayed story plays through in the page as on the desktop', async () => {
  const server = await web.startServer();
  const browser = await web.launchBrowser();
  try {
    const page = await web.openPage(browser.context, `${server.url}/?autoplay=1&seed=1&speed=30&strict=1`);
    await page.waitForFunction(() => Module.storyExit !== undefined, null, { timeout: 900000, polling: 500 });
    const log = await web.events(page);
    const seen = (what) => log.filter((e) => e.type === 'autoplay' && what.includes(e.what));

    assert.strictEqual(await page.evaluate(() => Module.storyExit), 0);
    assert.strictEqual(log[log.length - 1].type, 'exit');
    assert.strictEqual(seen(['done']).length, 1);
    assert.deepStrictEqual(seen(['scene', 'stage', 'ending']).map((e) => e.name), kOneStory);

    const cards = seen(['card']);
    assert.strictEqual(cards.length, kStageCards.reduce((sum, [, n]) => sum + n, 0));
    let next = 0;
    for (const [stage, count] of kStageCards) {
      const numbers = new Set();
      for (let slot = 1; slot <= count; ++slot, ++next) {
        assert.strictEqual(cards[next].name, stage);
        assert.strictEqual(cards[next].slot, slot, stage);
        if (stage === 'EatLayer') {
          assert.ok(cards[next].number >= 0 && cards[next].number <= 31, String(cards[next].number));
          numbers.add(cards[next].number);
        } else {
          assert.strictEqual(cards[next].number, kPlainCard, stage);
        }
      }
      if (stage === 'EatLayer') assert.strictEqual(numbers.size, count, 'six different foods');
    }

    const requests = log.filter((e) => e.type === 'request');
    assert.ok(requests.length >= 9, `${requests.length} requests`);
    assert.strictEqual(requests[0].method, 'POST');
    assert.strictEqual(requests[0].url, `${server.url}/rpc/mobile/other/main/init/v2`);
    assert.strictEqual(requests[0].body, 'os=android&package_name=org.storygame.web&language=korean');
    const paths = requests.map((e) => {
      assert.ok(e.url.startsWith(server.url), e.url);
      return `${e.method} ${e.url.slice(server.url.length)}`;
    });
    const count = (p) => paths.filter((x) => x === p).length;
    for (const picture of ['youtube_icon', 'more_icon', 'event_1', 'event_2', 'promo_1']) {
      assert.strictEqual(count(`GET /cdn/img/${picture}.png`), 1, picture);
    }
    assert.strictEqual(count('POST /rpc/mobile/advertise/event'), 2, 'one report per event shown');
    assert.ok(count('POST /rpc/mobile/advertise/show') >= 1);
    // Every answer arrived: no request failed in the browser.
    assert.deepStrictEqual(log.filter((e) => e.type === 'log' && /HttpClient: .* failed/.test(e.line)), []);
    const titleLeft = log.filter((e) => e.type === 'scene')[3].t;
    assert.ok(requests[requests.length - 1].t < titleLeft, 'all of it while the title scene ran');
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await browser.close();
    server.stop();
  }
});

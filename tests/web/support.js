// What the browser tests share: the demo server serving the web build on a free
// loopback port, Debian's Chromium (headless, software WebGL) driven through
// playwright-core, the page's event log and a PNG reader for screenshot comparisons.
// Paths come from the environment ctest gives (tests/web/CMakeLists.txt).
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run through ctest)`);
  return value;
};

// Starts `demo-server --port 0 --web DIR`; resolves to {url, stop} once it says where it is.
function startServer() {
  const child = spawn(env('STORY_DEMO_SERVER'), ['--port', '0', '--web', env('STORY_WEB_DIR')],
                      { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = /serving on (http:\/\/127\.0\.0\.1:\d+)/.exec(seen);
      if (found) resolve({ url: found[1], stop: () => child.kill('SIGTERM') });
    });
    child.on('exit', (code) => reject(new Error(`demo-server ended with ${code}: ${seen}`)));
  });
}

// The flags a closed network and software WebGL need; a new empty profile each time.
async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'story-chromium-'));
  const args = ['--enable-unsafe-swiftshader', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.STORY_CHROMIUM || '/usr/bin/chromium',
    headless: true, args, viewport: { width: 1280, height: 720 },
  });
  return {
    context,
    close: async () => { await context.close(); fs.rmSync(profile, { recursive: true, force: true }); },
  };
}

// Opens `address` in a new tab; page errors are collected in page.errors.
async function openPage(context, address) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(address);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.storyEvents !== undefined);
  return page;
}

// The page's event log so far, parsed.
async function events(page) {
  const lines = await page.evaluate(() => Module.storyEvents.slice());
  return lines.map((line) => JSON.parse(line));
}

// Waits until the game has run `frame` frames.
async function waitForFrame(page, frame, timeout = 120000) {
  await page.waitForFunction((f) => Module.storyFrame >= f || Module.storyExit !== undefined, frame,
                             { timeout, polling: 100 });
}

// A PNG of 8-bit RGB or RGBA, not interlaced (what the engine's writer and Chromium
// write): {width, height, channels, pixels}.
function readPng(bytes) {
  let offset = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`colour type ${body[9]} not read`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

// The share of pixels whose colour differs by more than `threshold` in any of R, G, B.
function differingShare(first, second, threshold) {
  if (first.width !== second.width || first.height !== second.height) return 1;
  let differing = 0;
  for (let i = 0; i < first.width * first.height; ++i) {
    for (let c = 0; c < 3; ++c) {
      if (Math.abs(first.pixels[i * first.channels + c] - second.pixels[i * second.channels + c]) > threshold) {
        ++differing;
        break;
      }
    }
  }
  return differing / (first.width * first.height);
}

module.exports = { env, startServer, launchBrowser, openPage, events, waitForFrame, readPng, differingShare };

#!/usr/bin/env node
// Plays a Streamhub stream in headless Chromium with a real web player and
// reports what the page saw, as one JSON line.
//
// node play.js hls|dash STREAM_URL SECONDS SCREENSHOT.png
//
// The page comes from this script's own loopback origin and the stream from
// the server's, so the server's cross-origin headers are used for real.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [mode, streamUrl, secondsText, shot] = process.argv.slice(2);
const seconds = Number(secondsText);
const mod = path.join(__dirname, 'node_modules');
const scripts = {
  '/hls.min.js': path.join(mod, 'hls.js/dist/hls.min.js'),
  '/dash.all.min.js': path.join(mod, 'dashjs/dist/modern/umd/dash.all.min.js'),
};

function page(src) {
  const setup = mode === 'hls'
    ? `const hls = new Hls({ liveSyncDurationCount: 1 });
       hls.on(Hls.Events.ERROR, (e, d) => { if (d.fatal) window.fatal = d.type + ':' + d.details; });
       hls.loadSource(${JSON.stringify(src)}); hls.attachMedia(v);`
    : `const p = dashjs.MediaPlayer().create();
       p.on(dashjs.MediaPlayer.events.ERROR, (e) => { window.fatal = JSON.stringify(e.error || e); });
       p.initialize(v, ${JSON.stringify(src)}, true);`;
  return `<!doctype html><html><body style="margin:0;background:#000">
<video id="v" muted autoplay playsinline width="320" height="240"></video>
<script src="${mode === 'hls' ? '/hls.min.js' : '/dash.all.min.js'}"></script>
<script>window.fatal = null; const v = document.getElementById('v'); ${setup}</script></body></html>`;
}

const server = http.createServer((req, res) => {
  if (req.url === '/') {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(page(streamUrl));
  } else if (scripts[req.url]) {
    res.writeHead(200, { 'Content-Type': 'application/javascript' });
    fs.createReadStream(scripts[req.url]).pipe(res);
  } else {
    res.writeHead(404);
    res.end();
  }
});

async function main() {
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `http://127.0.0.1:${server.address().port}/`;
  // No traffic of the browser's own: the machine has no network beyond loopback,
  // and refused or unanswered look-ups of its services only slow the page.
  const profile = fs.mkdtempSync('/tmp/streamhub-web-');
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium-headless-shell',
    headless: 'shell',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio', '--disable-gpu',
           '--disable-background-networking', '--disable-component-update', '--disable-sync', '--disable-quic',
           '--no-first-run', `--user-data-dir=${profile}`],
  });
  const result = { ok: false };
  try {
    const tab = await browser.newPage();
    await tab.setViewport({ width: 320, height: 240 });
    await tab.goto(origin);
    const frames = () => tab.evaluate(() => (v.getVideoPlaybackQuality ? v.getVideoPlaybackQuality().totalVideoFrames : 0));
    let first = null;
    const deadline = Date.now() + (seconds + 90) * 1000; // generous: not a measured pace
    for (;;) {
      const s = await tab.evaluate(() => ({ t: v.currentTime, fatal: window.fatal }));
      if (s.fatal) { result.fatal = s.fatal; break; }
      if (first === null && s.t > 0) first = await frames();
      if (s.t > seconds) { result.ok = true; break; }
      if (Date.now() > deadline) { result.timeout = true; break; }
      await new Promise((ok) => setTimeout(ok, 250));
    }
    result.currentTime = await tab.evaluate(() => v.currentTime);
    result.framesAtStart = first;
    result.framesAtEnd = await frames();
    // What the picture shows: its colours, read from the decoded frame.
    result.picture = await tab.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = v.videoWidth; c.height = v.videoHeight;
      const g = c.getContext('2d');
      g.drawImage(v, 0, 0);
      const d = g.getImageData(0, 0, c.width, c.height).data;
      const colours = new Set();
      let sum = 0;
      for (let i = 0; i < d.length; i += 4) { colours.add((d[i] >> 4) << 8 | (d[i + 1] >> 4) << 4 | (d[i + 2] >> 4)); sum += d[i] + d[i + 1] + d[i + 2]; }
      return { width: c.width, height: c.height, colours: colours.size, mean: sum / (d.length / 4) / 3 };
    });
    if (shot) await tab.screenshot({ path: shot });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  console.log(JSON.stringify(result));
}

main().catch((e) => { console.log(JSON.stringify({ ok: false, error: String(e) })); process.exit(1); });

// night_speed.mjs - times what a night of songs asks of the web player in headless Chromium or
// Firefox: a zipped song opened against the same song loose, and the singers' screen's lag
// behind the host's
//
//   node tests/browser/browse.mjs [--browser firefox] --root DIR --script bench/web/night_speed.mjs \
//        --out OUT SONG.cdg SOUND.mp3 SONG.zip STORED.zip
//
// DIR holds web/dist's files, SONG.cdg and SOUND.mp3, SONG.zip of the two and STORED.zip of the
// two with the sound stored. Opening: the song from its bytes (as the page fetches a song given by
// its address) and from a Blob (as a file chosen is given), to the song open, its screen ready to
// draw, and to its sound ready to play (an object URL of it, the loose MP3 a Blob as the page
// has it either way): loose, zipped and zipped with the sound stored in turn, 7 times each; the
// median of each and their ratios to the loose pair. Lag: the host plays the song with its singers' screen open for
// 5 s, and the singers' screen notes how long after the host drew it each screen came (both
// windows read one clock, performance.timeOrigin + now()); in Chromium only, as Firefox's driver
// here opens no second window. Prints a table and writes it to OUT/night.txt.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

const kRuns = 7;
const kPlayMs = 5000;

export default async function ({ page, baseUrl, args, out }) {
  const [song, sound, zip, stored] = args;
  await page.goto(`${baseUrl}index.html`);
  await page.waitForSelector('html[data-state]', { state: 'attached' });
  const openings = await page.evaluate(async ([cdgUrl, soundUrl, zipUrls, runs]) => {
    const { Tilegrab } = await import('./tilegrab.js');
    const tilegrab = await Tilegrab.load();
    const blobOf = async (url) => (await fetch(url)).blob();
    const bytesOf = async (url) => new Uint8Array(await (await fetch(url)).arrayBuffer());
    const mp3 = await blobOf(soundUrl);
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const results = [];
    for (const [kind, read] of [['bytes', bytesOf], ['Blob', blobOf]]) {
      const cdg = await read(cdgUrl);
      const zips = await Promise.all(zipUrls.map(read));
      const loose = [];
      const zipped = zips.map(() => ({ picture: [], sound: [] }));
      for (let run = 0; run < runs; ++run) {
        let start = performance.now();
        const looseSong = await tilegrab.open(cdg);
        URL.revokeObjectURL(URL.createObjectURL(mp3));
        loose.push(performance.now() - start);
        looseSong.close();
        for (const [index, zip] of zips.entries()) {
          start = performance.now();
          const zippedSong = await tilegrab.open(zip);
          zipped[index].picture.push(performance.now() - start);
          URL.revokeObjectURL(URL.createObjectURL(await zippedSong.sound.blob()));
          zipped[index].sound.push(performance.now() - start);
          zippedSong.close();
        }
      }
      results.push({ kind, loose: median(loose), zipped: zipped.map(({ picture, sound }, index) => ({
        picture: median(picture), sound: median(sound),
        bytes: zips[index].size ?? zips[index].byteLength })) });
    }
    return results;
  }, [song, sound, [zip, stored], kRuns]);

  const lag = await singersLag(page, baseUrl, song, sound);
  const ms = (value) => value.toFixed(1);
  const lines = [];
  for (const { kind, loose, zipped } of openings) {
    const ratio = (value) => `${(value / loose).toFixed(2)}x`;
    lines.push(`opening from its ${kind}, median of ${kRuns}: loose ${ms(loose)} ms`,
               ...zipped.map(({ picture, sound: ready, bytes }, index) =>
                 `  ${['zipped', 'zipped, sound stored'][index]} (${bytes} bytes): its screen ` +
                 `${ms(picture)} ms (${ratio(picture)}), its sound ${ms(ready)} ms (${ratio(ready)})`));
  }
  if (lag) {
    const { lags, frameMs } = lag;
    lines.push(`singers' screen, ${lags.length} screens in ${kPlayMs / 1000} s: lag median ` +
               `${ms(lags[Math.floor(lags.length / 2)] ?? 0)} ms, max ${ms(lags[lags.length - 1] ?? 0)} ms ` +
               `(an animation frame: ${ms(frameMs)} ms)`);
  }
  process.stdout.write(lines.join('\n') + '\n');
  await writeFile(path.join(out, 'night.txt'), lines.join('\n') + '\n');
}

// The singers' screen's lag behind the host's, over kPlayMs of the song playing; null in a browser
// whose driver opens no second window here (Firefox's).
async function singersLag(page, baseUrl, song, sound) {
  if (typeof page.context !== 'function') {
    return null;
  }
  await page.goto(`${baseUrl}index.html?cdg=${encodeURIComponent(song)}&audio=${encodeURIComponent(sound)}`);
  await page.waitForSelector('html[data-state]', { state: 'attached' });
  const [singers] = await Promise.all([page.context().waitForEvent('page'),
                                       page.click('#singers-button')]);
  await singers.waitForSelector('html[data-state="ready"]', { state: 'attached' });
  await singers.evaluate(() => {
    window.lags = [];
    new BroadcastChannel('tilegrab-singers').onmessage = ({ data }) => {
      if (data?.type === 'frame') {
        window.lags.push(performance.timeOrigin + performance.now() - data.sentAt);
      }
    };
  });
  await page.evaluate(async (milliseconds) => {
    const audio = document.getElementById('sound');
    await audio.play();
    await new Promise((done) => setTimeout(done, milliseconds));
    audio.pause();
  }, kPlayMs);
  const lags = await singers.evaluate(() => window.lags.sort((a, b) => a - b));
  const frameMs = await page.evaluate(() => new Promise((done) => {
    requestAnimationFrame((first) => requestAnimationFrame((second) => done(second - first)));
  }));
  return { lags, frameMs };
}

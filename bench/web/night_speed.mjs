// night_speed.mjs - times what a night of songs asks of the web player in headless Chromium or
// Firefox: a zipped song opened against the same song loose, and the singers' screen's lag
// behind the host's
//
//   node tests/browser/browse.mjs [--browser firefox] --root DIR --script bench/web/night_speed.mjs \
//        --out OUT SONG.cdg SOUND.mp3 SONG.zip STORED.zip LIST.txt
//
// DIR holds web/dist's files, SONG.cdg and SOUND.mp3, SONG.zip of the two, STORED.zip of the two
// with the sound stored, and LIST.txt, a list of SONG.zip several times. Opening: the song from its
// bytes (as the page fetches a song given by its address) and from a Blob (as a file chosen is
// given), to the song open, its screen ready to draw, and to its sound ready to play, as the page
// does it: the song opened, then its sound (the loose MP3 a Blob as the page has it either way, a
// zip's once unpacked) given to a media element as an object URL, until the element can play it
// (its canplay event). Loose, zipped and zipped with the sound stored take turns, 9 times each; the
// median of each and their ratios to the loose pair. The next song: the page plays the list with no
// pause between songs, each from 3 s before its end, and notes how long after a song ended the next
// one played (opened ahead of its turn); in Chromium only, as Firefox here has no sound device to
// play on (its audio sink fails). Lag: the host plays the song with its singers' screen open for
// 5 s, and the singers' screen notes how long after the host drew it each screen came (both windows
// read one clock, performance.timeOrigin + now()); in Chromium only, as Firefox's driver here opens
// no second window. Prints a table and writes it to OUT/night.txt.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

const kRuns = 9;
const kPlayMs = 5000;

export default async function ({ page, baseUrl, args, out }) {
  const [song, sound, zip, stored, list] = args;
  await page.goto(`${baseUrl}index.html`);
  await page.waitForSelector('html[data-state]', { state: 'attached' });
  const openings = await page.evaluate(async ([cdgUrl, soundUrl, zipUrls, runs]) => {
    const { Tilegrab } = await import('./tilegrab.js');
    const tilegrab = await Tilegrab.load();
    const blobOf = async (url) => (await fetch(url)).blob();
    const bytesOf = async (url) => new Uint8Array(await (await fetch(url)).arrayBuffer());
    const mp3 = await blobOf(soundUrl);
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const audio = new Audio();
    audio.preload = 'auto';
    // The sound as the page plays it: an object URL of its Blob or of its stream's MediaSource,
    // until the element can play it.
    const untilPlayable = async (sound) => {
      const url = URL.createObjectURL(sound);
      await new Promise((done, fail) => {
        audio.oncanplay = done;
        audio.onerror = () => fail(new Error(`the sound does not play: ${audio.error?.message}`));
        audio.src = url;
      });
      audio.oncanplay = audio.onerror = null;
      audio.removeAttribute('src');
      audio.load();
      URL.revokeObjectURL(url);
    };
    // The song opened from `source`, its screen ready, then its sound ready to play.
    const timeOpening = async (source, soundOf) => {
      const start = performance.now();
      const opened = await tilegrab.open(source, { streamSound: true });
      const screen = performance.now() - start;
      await untilPlayable(await soundOf(opened));
      const ready = performance.now() - start;
      // A stream inflates on after its element can play: the next opening does not share its
      // worker with the rest of it.
      await opened.sound?.stream()?.done.catch(() => {});
      opened.close();
      return { screen, sound: ready };
    };
    const results = [];
    for (const [kind, read] of [['bytes', bytesOf], ['Blob', blobOf]]) {
      const cdg = await read(cdgUrl);
      const zips = await Promise.all(zipUrls.map(read));
      const loose = { screen: [], sound: [] };
      const zipped = zips.map(() => ({ screen: [], sound: [] }));
      const note = (times, { screen, sound }) => {
        times.screen.push(screen);
        times.sound.push(sound);
      };
      for (let run = 0; run < runs; ++run) {
        note(loose, await timeOpening(cdg, async () => mp3));
        for (const [index, zipBytes] of zips.entries()) {
          note(zipped[index], await timeOpening(zipBytes, (opened) =>
            opened.sound.stream()?.mediaSource ?? opened.sound.blob()));
        }
      }
      const medians = ({ screen, sound }) => ({ screen: median(screen), sound: median(sound) });
      results.push({ kind, streamed: MediaSource.isTypeSupported('audio/mpeg'), loose: medians(loose), zipped: zipped.map((times, index) => ({
        ...medians(times), bytes: zips[index].size ?? zips[index].byteLength })) });
    }
    return results;
  }, [song, sound, [zip, stored], kRuns]);

  // Playwright's page (Chromium's) has a context; Puppeteer's in Firefox has none.
  const chromium = typeof page.context === 'function';
  const gaps = chromium ? await nextSongGaps(page, baseUrl, list) : null;
  const lag = await singersLag(page, baseUrl, song, sound);
  const ms = (value) => value.toFixed(1);
  const lines = [];
  for (const { kind, streamed, loose, zipped } of openings) {
    const ratio = (value, of) => `${(value / of).toFixed(2)}x`;
    lines.push(`opening from its ${kind}, median of ${kRuns}: loose, its screen ${ms(loose.screen)} ` +
               `ms, its sound ${ms(loose.sound)} ms; a zip's MP3 ` +
               (streamed ? 'streamed to a MediaSource' : 'a Blob (no MediaSource takes MP3 here)'),
               ...zipped.map(({ screen, sound: ready, bytes }, index) =>
                 `  ${['zipped', 'zipped, sound stored'][index]} (${bytes} bytes): its screen ` +
                 `${ms(screen)} ms (${ratio(screen, loose.screen)}), its sound ${ms(ready)} ms ` +
                 `(${ratio(ready, loose.sound)})`));
  }
  if (gaps) {
    lines.push(`the next zipped song, ${gaps.length} times: it plays ` +
               `${ms(gaps[Math.floor(gaps.length / 2)])} ms after the one before ended at the ` +
               `median, ${ms(gaps[gaps.length - 1])} ms at the slowest`);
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

// How long after each song of the list at `list` ends the next one plays, the host's pause set to
// none, in milliseconds and in order, each song played from kBeforeEndSeconds before its end.
const kBeforeEndSeconds = 3;

async function nextSongGaps(page, baseUrl, list) {
  await page.goto(`${baseUrl}index.html?list=${encodeURIComponent(list)}`);
  await page.waitForSelector('html[data-state]', { state: 'attached' });
  return page.evaluate(async (beforeEnd) => {
    const sound = document.getElementById('sound');
    const pause = document.getElementById('pause');
    pause.value = '0';
    pause.dispatchEvent(new Event('change'));
    const songs = document.querySelectorAll('#queue li').length;
    const once = (type) => new Promise((done) => sound.addEventListener(type, done, { once: true }));
    const gaps = [];
    for (let song = 0; song + 1 < songs; ++song) {
      if (!(sound.readyState >= HTMLMediaElement.HAVE_METADATA)) {
        await once('loadedmetadata');
      }
      // A sound streamed to a MediaSource has its length once all of it is in.
      while (!Number.isFinite(sound.duration)) {
        await once('durationchange');
      }
      const sought = once('seeked');
      sound.currentTime = sound.duration - beforeEnd;
      await sought;
      await sound.play();
      await once('ended');
      const ended = performance.now();
      await once('playing');
      gaps.push(performance.now() - ended);
    }
    return gaps.sort((a, b) => a - b);
  }, kBeforeEndSeconds);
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

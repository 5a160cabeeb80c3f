// night_speed.mjs - times what a night of songs asks of the web player in headless Chromium: a
// zipped song opened against the same song loose, and the singers' screen's lag behind the host's
//
//   node tests/browser/browse.mjs --root DIR --script bench/web/night_speed.mjs --out OUT \
//        SONG.cdg SOUND.mp3 SONG.zip
//
// DIR holds web/dist's files, SONG.cdg and SOUND.mp3, and SONG.zip of the two. Opening: the
// bytes in memory (as a chosen file's are) to the song open and its sound ready to play (an
// object URL of it), loose and zipped in turn, 7 times each; the median of each and their ratio.
// Lag: the host plays the song with its singers' screen open for 5 s, and the singers' screen
// notes how long after the host drew it each screen came (both windows read one clock,
// performance.timeOrigin + now()). Prints a table and writes it to OUT/night.txt.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

const kRuns = 7;
const kPlayMs = 5000;

export default async function ({ page, baseUrl, args, out }) {
  const [song, sound, zip] = args;
  await page.goto(`${baseUrl}index.html`);
  await page.waitForSelector('html[data-state]', { state: 'attached' });
  const opening = await page.evaluate(async ([cdgUrl, soundUrl, zipUrl, runs]) => {
    const { Tilegrab } = await import('./tilegrab.js');
    const tilegrab = await Tilegrab.load();
    const bytesOf = async (url) => new Uint8Array(await (await fetch(url)).arrayBuffer());
    const [cdg, mp3, zipped] = await Promise.all([bytesOf(cdgUrl), bytesOf(soundUrl), bytesOf(zipUrl)]);
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    const loose = [];
    const inZip = [];
    for (let run = 0; run < runs; ++run) {
      let start = performance.now();
      const looseSong = await tilegrab.open(cdg);
      URL.revokeObjectURL(URL.createObjectURL(new Blob([mp3], { type: 'audio/mpeg' })));
      loose.push(performance.now() - start);
      looseSong.close();
      start = performance.now();
      const zippedSong = await tilegrab.open(zipped);
      const { bytes, type } = zippedSong.sound;
      URL.revokeObjectURL(URL.createObjectURL(new Blob([bytes], { type })));
      inZip.push(performance.now() - start);
      zippedSong.close();
    }
    return { loose: median(loose), zip: median(inZip), zipBytes: zipped.length,
             looseBytes: cdg.length + mp3.length };
  }, [song, sound, zip, kRuns]);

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

  const ms = (value) => value.toFixed(1);
  const lines = [
    `opening, median of ${kRuns}: loose ${ms(opening.loose)} ms (${opening.looseBytes} bytes), ` +
        `zipped ${ms(opening.zip)} ms (${opening.zipBytes} bytes): ${(opening.zip / opening.loose).toFixed(2)}x`,
    `singers' screen, ${lags.length} screens in ${kPlayMs / 1000} s: lag median ` +
        `${ms(lags[Math.floor(lags.length / 2)] ?? 0)} ms, max ${ms(lags[lags.length - 1] ?? 0)} ms ` +
        `(an animation frame: ${ms(frameMs)} ms)`,
  ];
  process.stdout.write(lines.join('\n') + '\n');
  await writeFile(path.join(out, 'night.txt'), lines.join('\n') + '\n');
}

// player_speed.mjs - times the web player's decoder (tilegrab.js and tilegrab.wasm) in headless
// Chromium
//
//   node tests/browser/browse.mjs --root DIR --script bench/web/player_speed.mjs --out OUT SONG...
//
// DIR holds web/dist's files and the songs. For each song: opening it (the copy into the
// module, the check and the decoding of the whole song with its saved states), as the median
// of 5; its first frame, as the page draws it on opening; seeks to 300 places in a random order
// and to the farthest place from a saved state after a jump back, each followed by the drawing of
// its frame on a canvas; the frames of playing on, five packs each; and the bytes its saved
// states take. Prints a table and writes it to OUT/speed.txt. performance.now() counts in steps
// of 0.1 ms here.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

export default async function ({ page, baseUrl, args, out }) {
  await page.goto(`${baseUrl}index.html`);
  await page.waitForSelector('html[data-state]', { state: 'attached' });
  const rows = [];
  for (const song of args) {
    const row = await page.evaluate(async (url) => {
      const { Tilegrab } = await import('./tilegrab.js');
      const tilegrab = await Tilegrab.load();
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const context = document.createElement('canvas').getContext('2d');
      const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
      const opens = [];
      let opened = null;
      for (let run = 0; run < 5; ++run) {
        opened?.close();
        const start = performance.now();
        opened = await tilegrab.open(bytes);
        opens.push(performance.now() - start);
      }
      const packs = opened.packCount;
      const spacing = opened.savedStateSpacing;
      const show = (target) => {
        const start = performance.now();
        if (opened.seek(target)) {
          context.putImageData(opened.image(), 0, 0);
        }
        return performance.now() - start;
      };
      // The page draws the first screen when it opens a song; that frame also compiles what the
      // module's first frame runs, which Chromium compiles on first use.
      const first = show(0);
      // A fixed generator, so that every run seeks to the same places.
      let seed = 12345;
      const random = () => {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        return seed / 2147483648;
      };
      const seeks = [];
      for (let seek = 0; seek < 300; ++seek) {
        seeks.push(show(Math.floor(random() * packs)));
      }
      // The most packs a seek decodes: to the pack before a saved state, from the start.
      const farthest = [];
      for (let saved = spacing; saved <= packs && farthest.length < 200; saved += spacing) {
        show(0);
        farthest.push(show(saved - 1));
      }
      show(0);
      const frames = [];
      for (let at = 5; at <= Math.min(packs, 3000); at += 5) {
        frames.push(show(at));
      }
      return {
        url, packs, open: median(opens), first, seekMedian: median(seeks),
        seekMax: Math.max(...seeks), farthestMax: Math.max(0, ...farthest),
        frameMedian: median(frames), frameMax: Math.max(...frames),
        savedMiB: opened.savedStateBytes / 1048576,
      };
    }, song);
    rows.push(row);
  }
  const ms = (value) => value.toFixed(1).padStart(6);
  const lines = ['song                                        packs  open ms  first frame ms  '
                 + 'seek median/max ms  farthest seek ms  frame median/max ms  saved MiB'];
  for (const row of rows) {
    lines.push(`${row.url.padEnd(42)} ${String(row.packs).padStart(7)}  ${ms(row.open)}  `
               + `${ms(row.first)}          ${ms(row.seekMedian)} ${ms(row.seekMax)}        `
               + `${ms(row.farthestMax)}         ${ms(row.frameMedian)} ${ms(row.frameMax)}`
               + `     ${row.savedMiB.toFixed(1).padStart(5)}`);
  }
  process.stdout.write(lines.join('\n') + '\n');
  await writeFile(path.join(out, 'speed.txt'), lines.join('\n') + '\n');
}

// package_page.mjs - imports the decoder's npm package, installed in the served folder, and
// draws a song's screen with it, as another web app would
//
//   args: SONG PACKS MODE
//
// Opens SONG (a .cdg file or a zip of the served folder) with node_modules/tilegrab, draws the
// screen after PACKS packs in MODE on a canvas at 1:1 and shoots it as screen.png; writes to
// OUT/package.txt the song's pack count, its duration, the name of its zip's sound ("-" for
// none), its holds as "LENGTH:COUNT" pairs, the lengths in increasing order, and the version the
// module says.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

export default async function ({ page, baseUrl, shoot, args, out }) {
  const [song, packs, mode] = args;
  await page.goto(`${baseUrl}page.html`);
  const lines = await page.evaluate(async ([url, after, wanted]) => {
    const { Tilegrab } = await import('./node_modules/tilegrab/tilegrab.js');
    const tilegrab = await Tilegrab.load();
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const opened = await tilegrab.open(bytes, { mode: wanted });
    document.getElementById('c').getContext('2d').putImageData(opened.imageAfter(after), 0, 0);
    const counts = new Map();
    for (const hold of opened.holds()) {
      counts.set(hold.packs, (counts.get(hold.packs) ?? 0) + 1);
    }
    const histogram = [...counts].sort((a, b) => a[0] - b[0]).map(([length, count]) =>
      `${length}:${count}`);
    return [String(opened.packCount), String(opened.duration), opened.sound?.name ?? '-',
            histogram.join(' '), tilegrab.version];
  }, [song, Number(packs), mode]);
  await shoot('screen', '#c');
  await writeFile(path.join(out, 'package.txt'), lines.join('\n') + '\n');
}

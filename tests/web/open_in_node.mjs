// open_in_node.mjs - opens songs with the decoder's npm package in Node, all at once, as a web
// app's server may, and prints what each one gives
//
//   node open_in_node.mjs PACKAGE_DIR SONG ...
//
// Node has no workers for the package: a zip's members unpack on its one thread, side by side.
// Prints a line a song, in the order given: "NAME PACKS SOUND-BYTES" ("-" for a song without a
// sound), or "NAME failed MESSAGE".
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, ...songs] = process.argv.slice(2);
const { Tilegrab } = await import(pathToFileURL(path.join(packageDir, 'tilegrab.js')).href);
const tilegrab = await Tilegrab.load(await readFile(path.join(packageDir, 'tilegrab.wasm')));
const lines = await Promise.all(songs.map(async (song) => {
  const name = path.basename(song);
  try {
    const opened = await tilegrab.open(new Uint8Array(await readFile(song)));
    const sound = opened.sound ? String((await opened.sound.blob()).size) : '-';
    return `${name} ${opened.packCount} ${sound}`;
  } catch (error) {
    return `${name} failed ${error.message}`;
  }
}));
process.stdout.write(lines.join('\n') + '\n');

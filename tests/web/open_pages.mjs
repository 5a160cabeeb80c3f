// open_pages.mjs - opens the web player at each address given and records what it shows
//
//   args: NAME=QUERY ...   (QUERY is what follows "index.html?")
//
// For each address: waits until the page is ready or has failed (html[data-state]), writes the
// line "NAME<TAB>STATE<TAB>PACKS<TAB>MESSAGE" to OUT/pages.txt (PACKS: the canvas's data-packs,
// the screen it shows), and, when it is ready, shoots the whole viewport as NAME.png; to
// OUT/boxes.txt the line "NAME WIDTHxHEIGHT", the size the canvas takes on the page; and, in
// Chromium, to OUT/unpacked.txt the line "NAME MEMBER ...", the zip members the page handed to
// its workers to unpack by the time it was ready.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

export default async function ({ page, baseUrl, shoot, args, out }) {
  const lines = [];
  const boxes = [];
  const unpacked = [];
  const { width, height } = page.viewportSize();
  const watchesWorkers = typeof page.addInitScript === 'function';
  if (watchesWorkers) {
    await page.addInitScript(() => {
      window.unpackedMembers = [];
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (message, ...rest) {
        if (message?.member) {
          window.unpackedMembers.push(message.member.name);
        }
        return post.call(this, message, ...rest);
      };
    });
  }
  for (const arg of args) {
    const split = arg.indexOf('=');
    const name = arg.slice(0, split);
    await page.goto(`${baseUrl}index.html?${arg.slice(split + 1)}`);
    await page.waitForSelector('html[data-state]', { state: 'attached' });
    const shown = await page.evaluate(() => ({
      state: document.documentElement.dataset.state,
      packs: document.getElementById('screen').dataset.packs ?? '',
      message: document.getElementById('message').textContent.replace(/\s+/g, ' '),
    }));
    lines.push([name, shown.state, shown.packs, shown.message].join('\t'));
    const box = await page.evaluate(() => {
      const { width: boxWidth, height: boxHeight } =
          document.getElementById('screen').getBoundingClientRect();
      return `${boxWidth}x${boxHeight}`;
    });
    boxes.push(`${name} ${box}`);
    if (watchesWorkers) {
      unpacked.push([name, ...await page.evaluate(() => window.unpackedMembers)].join(' '));
    }
    if (shown.state === 'ready') {
      await shoot(name, { x: 0, y: 0, width, height });
    }
  }
  await writeFile(path.join(out, 'pages.txt'), lines.join('\n') + '\n');
  await writeFile(path.join(out, 'boxes.txt'), boxes.join('\n') + '\n');
  await writeFile(path.join(out, 'unpacked.txt'), unpacked.join('\n') + '\n');
}

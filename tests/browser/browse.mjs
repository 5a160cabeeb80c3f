// browse.mjs - serves a folder on loopback and runs a test script against it in headless Chromium,
// or in headless Firefox
//
//   node browse.mjs --root DIR --script FILE.mjs --out OUTDIR [--viewport WIDTHxHEIGHT]
//                   [--no-ranges] [--browser chromium|firefox] [ARG...]
//
// FILE.mjs exports a default async function ({ page, baseUrl, fileUrl, shoot, args, out }): `page` is a
// Playwright page at a device scale of 1 (so a screenshot holds the page's own pixels), `baseUrl`
// the address DIR is served at, `fileUrl` its address on disk (file:), `shoot(name, target)` writes OUTDIR/name.png of `target` (a CSS
// selector, or a clip {x, y, width, height} of the page), `args` the ARGs, `out` the path of
// OUTDIR, for other files the script writes there. The tests read the screenshots back with
// libpng.
//
// The page gets no network but this server: any other request is refused and fails the run, so a
// page that fetches something from elsewhere cannot pass. Files are served with HTTP range
// requests, which media elements need to seek; with --no-ranges they are served whole, as
// Python's http.server serves them.
//
// With --browser firefox the page is Puppeteer's in Firefox ESR (firefox.mjs), for scripts that
// ask no more of it than both browsers give.
//
// Exit status: 0 done; 1 the script, the page or a request failed (the reason on standard error);
// 77 no such browser, or no playwright-core or puppeteer-core, here, so that the caller can skip.
import { createReadStream } from 'node:fs';
import { mkdir, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { findChromium, launchOptions } from './chromium.mjs';
import { startFirefox } from './firefox.mjs';

const kSkipStatus = 77;
const kDefaultViewport = '800x600';
const kDefaultTimeoutMs = 60_000;

const kContentTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.mp4': 'video/mp4',
  '.mkv': 'video/x-matroska',
  '.mp3': 'audio/mpeg',
  '.wav': 'audio/wav',
  '.ogg': 'audio/ogg',
};

// One file of `root`, whole or the byte range asked for; nothing outside `root`.
async function serveFile(root, request, response, ranges) {
  const url = new URL(request.url, 'http://localhost');
  const file = path.join(root, decodeURIComponent(url.pathname));
  if (!file.startsWith(root + path.sep) && file !== root) {
    response.writeHead(403).end();
    return;
  }
  let info;
  try {
    info = await stat(file);
  } catch {
    response.writeHead(404).end();
    return;
  }
  if (!info.isFile()) {
    response.writeHead(404).end();
    return;
  }
  const headers = {
    'Content-Type': kContentTypes[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
    'Cache-Control': 'no-store',
  };
  if (ranges) {
    headers['Accept-Ranges'] = 'bytes';
  }
  let start = 0;
  let end = info.size - 1;
  let status = 200;
  const range = ranges ? /^bytes=(\d*)-(\d*)$/.exec(request.headers.range ?? '') : null;
  if (range && (range[1] !== '' || range[2] !== '')) {
    if (range[1] === '') {
      start = Math.max(0, info.size - Number(range[2]));
    } else {
      start = Number(range[1]);
      end = range[2] === '' ? end : Math.min(end, Number(range[2]));
    }
    if (start > end || start >= info.size) {
      response.writeHead(416, { 'Content-Range': `bytes */${info.size}` }).end();
      return;
    }
    status = 206;
    headers['Content-Range'] = `bytes ${start}-${end}/${info.size}`;
  }
  headers['Content-Length'] = info.size === 0 ? 0 : end - start + 1;
  response.writeHead(status, headers);
  if (request.method === 'HEAD' || info.size === 0) {
    response.end();
    return;
  }
  createReadStream(file, { start, end }).pipe(response);
}

function listen(root, ranges) {
  const server = createServer((request, response) => {
    serveFile(root, request, response, ranges).catch(() => response.destroy());
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

function parseViewport(text) {
  const match = /^(\d+)x(\d+)$/.exec(text);
  if (!match) {
    throw new Error(`--viewport ${text}: expected WIDTHxHEIGHT`);
  }
  return { width: Number(match[1]), height: Number(match[2]) };
}

async function main() {
  const { values, positionals } = parseArgs({
    options: {
      root: { type: 'string' },
      script: { type: 'string' },
      out: { type: 'string' },
      viewport: { type: 'string', default: kDefaultViewport },
      timeout: { type: 'string', default: String(kDefaultTimeoutMs) },
      'no-ranges': { type: 'boolean', default: false },
      browser: { type: 'string', default: 'chromium' },
    },
    allowPositionals: true,
  });
  if (!values.root || !values.script || !values.out) {
    throw new Error('usage: browse.mjs --root DIR --script FILE.mjs --out OUTDIR [ARG...]');
  }
  const root = path.resolve(values.root);
  const out = path.resolve(values.out);
  await mkdir(out, { recursive: true });
  const script = await import(pathToFileURL(path.resolve(values.script)).href);

  const server = await listen(root, !values['no-ranges']);
  const baseUrl = `http://127.0.0.1:${server.address().port}/`;
  const fileUrl = pathToFileURL(`${root}/`).href;
  const refused = [];
  const problems = [];
  const allowed = (url) => url.startsWith(baseUrl) || url.startsWith(fileUrl) ||
                           url.startsWith('data:') || url.startsWith('blob:');
  if (values.browser === 'firefox') {
    return runInFirefox({ values, script, server, baseUrl, fileUrl, allowed, refused, problems, out,
                          positionals });
  }
  const chromium = await findChromium();
  if (!chromium) {
    server.close();
    return kSkipStatus;
  }
  const browser = await chromium.launch(launchOptions());
  try {
    const context = await browser.newContext({
      viewport: parseViewport(values.viewport),
      deviceScaleFactor: 1,
    });
    context.setDefaultTimeout(Number(values.timeout));
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (allowed(url)) {
        return route.continue();
      }
      refused.push(url);
      return route.abort('blockedbyclient');
    });
    const page = await context.newPage();
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    const shoot = shooter(page, out);
    await script.default({ page, baseUrl, fileUrl, shoot, args: positionals, out });
  } finally {
    await browser.close();
    server.close();
  }
  return outcome(refused, problems);
}

function outcome(refused, problems) {
  if (refused.length > 0) {
    problems.push(`requests outside the served folder: ${refused.join(', ')}`);
  }
  if (problems.length > 0) {
    throw new Error(problems.join('\n'));
  }
  return 0;
}

function shooter(page, out) {
  return async (name, target) => {
    const file = path.join(out, `${name}.png`);
    if (typeof target === 'string') {
      await page.locator(target).screenshot({ path: file });
    } else {
      await page.screenshot({ path: file, clip: target });
    }
    return file;
  };
}

async function runInFirefox({ values, script, server, baseUrl, fileUrl, allowed, refused, problems,
                              out, positionals }) {
  const firefox = await startFirefox({ allowed, refuse: (url) => refused.push(url) });
  if (!firefox) {
    server.close();
    return kSkipStatus;
  }
  try {
    const page = await firefox.newPage(parseViewport(values.viewport), Number(values.timeout));
    page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
    await script.default({ page, baseUrl, fileUrl, shoot: shooter(page, out), args: positionals,
                           out });
  } finally {
    await firefox.close();
    server.close();
  }
  return outcome(refused, problems);
}

main().then(
  (status) => process.exit(status),
  (error) => {
    process.stderr.write(`browse.mjs: ${error.stack ?? error}\n`);
    process.exit(1);
  },
);

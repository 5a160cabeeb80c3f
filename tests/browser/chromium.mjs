// chromium.mjs - finds the Chromium a browser test drives, and the flags it starts with
import { access, constants } from 'node:fs/promises';
import path from 'node:path';

// Where users keep Chromium differs: TILEGRAB_CHROMIUM names it, else the first of these on PATH.
const kChromiumNames = ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'];

async function executable(file) {
  try {
    await access(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

async function chromiumPath() {
  if (process.env.TILEGRAB_CHROMIUM) {
    return (await executable(process.env.TILEGRAB_CHROMIUM)) ? process.env.TILEGRAB_CHROMIUM : null;
  }
  for (const folder of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of kChromiumNames) {
      const file = path.join(folder, name);
      if (folder !== '' && (await executable(file))) {
        return file;
      }
    }
  }
  return null;
}

let executablePath = null;

// Playwright's chromium launcher, or null where playwright-core or Chromium is missing.
export async function findChromium() {
  executablePath = await chromiumPath();
  if (!executablePath) {
    return null;
  }
  try {
    const { chromium } = await import('playwright-core');
    return chromium;
  } catch {
    return null;
  }
}

// Headless, and quiet on the network: without the background-networking flags Chromium calls
// its own services at every start, which a closed network refuses. Media play without a click.
export function launchOptions() {
  return {
    executablePath,
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--autoplay-policy=no-user-gesture-required',
    ],
  };
}

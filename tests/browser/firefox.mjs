// firefox.mjs - finds the Firefox a browser test drives, and starts it with Puppeteer
//
// Playwright drives only a Firefox of its own build; Debian's Firefox ESR speaks WebDriver BiDi,
// which Puppeteer drives. The page a script gets is Puppeteer's, with Playwright's
// viewportSize() beside it, so that a script that asks no more of its page than going to an
// address, waiting for an element, evaluating and shooting runs in either browser.
import { access, constants } from 'node:fs/promises';
import path from 'node:path';

// TILEGRAB_FIREFOX names it, else the first of these on PATH.
const kFirefoxNames = ['firefox-esr', 'firefox'];

async function firefoxPath() {
  const candidates = process.env.TILEGRAB_FIREFOX
    ? [process.env.TILEGRAB_FIREFOX]
    : (process.env.PATH ?? '').split(path.delimiter).filter(Boolean)
        .flatMap((folder) => kFirefoxNames.map((name) => path.join(folder, name)));
  for (const file of candidates) {
    try {
      await access(file, constants.X_OK);
      return file;
    } catch {
      // not this one
    }
  }
  return null;
}

// A started Firefox: { newPage(viewport), close() }, or null where Firefox or puppeteer-core is
// missing. `allowed(url)` says which requests the page may make; the others are refused and
// handed to `refuse`.
export async function startFirefox({ allowed, refuse }) {
  const executablePath = await firefoxPath();
  if (!executablePath) {
    return null;
  }
  let puppeteer;
  try {
    ({ default: puppeteer } = await import('puppeteer-core'));
  } catch {
    return null;
  }
  const browser = await puppeteer.launch({ browser: 'firefox', executablePath, headless: true });
  return {
    async newPage(viewport, timeout) {
      const page = await browser.newPage();
      page.setDefaultTimeout(timeout);
      await page.setViewport({ ...viewport, deviceScaleFactor: 1 });
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (allowed(request.url())) {
          request.continue();
        } else {
          refuse(request.url());
          request.abort();
        }
      });
      page.viewportSize = () => viewport;
      page.locator = (selector) => ({
        screenshot: async (options) => (await page.$(selector)).screenshot(options),
      });
      return page;
    },
    close: () => browser.close(),
  };
}

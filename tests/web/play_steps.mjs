// play_steps.mjs - drives the web player through steps and records what its canvas shows
//
//   args: STEP ...
//     open:QUERY        loads index.html?QUERY and waits for the song's sound (or silence)
//     disk              loads index.html from disk (a file: address), and notes its message
//     choose:FILE,...   gives the files (paths on this machine) to the page's file input
//     drop:NAME,...     drops files of the served folder on the page
//     seek:SECONDS      sets the sound's time and waits for the seek to end
//     rate:RATE         sets the playback rate
//     play:MS[:SECONDS] plays for MS milliseconds, noting time and screen at each animation frame
//                       (and seeking to SECONDS halfway), then pauses
//     mode:MODE         picks cdg or cdeg in the page's mode control
//     fullscreen        presses the page's full-screen button
//     shot:NAME         shoots the canvas as it is on the page (scaled) as NAME.png
//     view:NAME         shoots the whole viewport as NAME.png
//     message           waits for the page's message
//     key:KEY           presses KEY (as Playwright names keys: Space, ArrowLeft, n, f)
//     click:SELECTOR    clicks an element of the page
//     set:ID=VALUE      types VALUE into the field ID, or chooses it in the list ID, as the host would
//     note:NAME         notes the moment without a shot
//     singers           opens the singers' screen with its button; shots shoot it too from then on
//     through:MS        plays until the queue's last song has ended (MS milliseconds at most),
//                       noting each change of song or of what the screen shows
//     reload            reloads the page, and waits for it as open does
//     offline:on|off    cuts the page off from the network, or gives it back
//     worker            waits until the page's service worker controls it
//     wait:MS           waits MS milliseconds
//     adjust            notes the key, the tempo and the channel as the page shows them
//     frequency:MS      plays MS milliseconds, then notes the loudest frequency of the page's
//                       sound output (its Web Audio output, once a key or channel is set)
//     queue             notes the queue's songs, in order
//     tags              notes the title and artist the queue shows under each song that has them
//     button:ID:FILE,...  clicks the button ID and gives the files to the chooser it opens
//     until:SHOWING     plays until the screen shows SHOWING ("next-up")
//     stop              waits for the sound to play (as a song the page starts does), then pauses it
//     unlabelled        notes the controls that have no name for screen readers
//     fetch:FILE,...    fetches each file of the page's folder, as the page would
//     fetched:NAME      waits until the page has fetched the file NAME, then notes the zips it has
//                       fetched
//     text:SELECTOR     notes the text of an element of the page
//     keepurl           keeps the address the sound plays from (an object URL of the page's)
//     urls              notes whether each address kept can still be fetched
//
// Each shot, play, choose and drop adds a line to OUT/steps.txt:
//   shot NAME TIME PACKS DURATION    the sound's currentTime, the canvas's data-packs and the
//                                    sound's duration
//   play TIME:PACKS ...              one pair an animation frame
//   choose STATE MESSAGE          and the same for drop
//   message TEXT
//   note NAME TIME PACKS SHOWING PLAYING CURRENT FULLSCREEN
//                                    the sound's time, the canvas's data-packs ("-" without), what
//                                    it shows ("song" or "next-up"), whether the sound plays, the
//                                    queue's current song and the full-screen element ("-": none)
//   singers NAME PACKS SHOWING SAME  after a shot with the singers' screen open: its data-packs,
//                                    what it shows, and "same" where its canvas holds the very
//                                    pixels of the host's, else "differs"
//   through CURRENT:SHOWING ...      each change while playing through the queue
//   queue NAME ...
//   tags TEXT                        one line a song with them
//   unlabelled ID ...
//   adjust KEY TEMPO RATE PITCH-KEPT CHANNEL   the key's and tempo's displays, the sound's
//                                    playbackRate and preservesPitch, the channel chosen
//   frequency HZ DB                  the loudest frequency and its level
//   fullscreen ELEMENT WIDTHxHEIGHT  the full-screen element's id and the canvas's CSS size
//   fetch FILE ...                   the files that could not be fetched
//   urls live|revoked ...            each address kept, in order: fetched, or not
//   text TEXT
//   fetched NAME ...                 the zips fetched, in the order their fetches started
import { writeFile } from 'node:fs/promises';
import path from 'node:path';

// How long fetched: waits for a file, which the page fetches ahead of its turn at once.
const kFetchedWaitMs = 10_000;

// Two animation frames: whatever the page draws in reply to an event is on screen after them.
function settle(page) {
  return page.evaluate(
      () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

function waitForState(page) {
  return page.waitForSelector('html[data-state]', { state: 'attached' });
}

async function waitForMetadata(page) {
  await page.evaluate(() => new Promise((done) => {
    const sound = document.getElementById('sound');
    if (sound.readyState >= HTMLMediaElement.HAVE_METADATA) {
      done();
    } else {
      sound.addEventListener('loadedmetadata', done, { once: true });
    }
  }));
}

// After files were given to the page: its state and message, noted as `step`, and, when it opened
// them, its sound loaded.
async function noteOpened(page, lines, step) {
  await waitForState(page);
  const [state, message] = await page.evaluate(() => [
    document.documentElement.dataset.state,
    document.getElementById('message').textContent.replace(/\s+/g, ' '),
  ]);
  if (state === 'ready') {
    await waitForMetadata(page);
    await settle(page);
  }
  lines.push(`${step} ${state} ${message}`);
}

// What the page shows now, in the fields of a note line after its name.
async function moment(page) {
  return page.evaluate(() => {
    const sound = document.getElementById('sound');
    const screen = document.getElementById('screen');
    const current = document.querySelector('#queue li[aria-current="true"] .song');
    return [sound.currentTime, screen.dataset.packs ?? '-', screen.dataset.showing ?? 'song',
            sound.paused ? 'paused' : 'playing', current ? current.textContent : '-',
            document.fullscreenElement?.id ?? '-'].join(' ');
  });
}

function canvasPixels(page) {
  return page.evaluate(() => {
    const screen = document.getElementById('screen');
    const { data } = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height);
    return Array.from(data).join(',');
  });
}

const steps = {
  async open(page, query, { baseUrl }) {
    await page.goto(`${baseUrl}index.html?${query}`);
    await waitForState(page);
    if (query.includes('cdg=') || query.includes('list=')) {
      await waitForMetadata(page);
    }
    await settle(page);
  },

  async disk(page, _, { fileUrl, lines }) {
    await page.goto(`${fileUrl}index.html`);
    await waitForState(page);
    lines.push(`disk ${await page.evaluate(() => document.body.textContent.trim())}`);
  },

  async choose(page, files, { lines }) {
    await page.evaluate(() => delete document.documentElement.dataset.state);
    await page.setInputFiles('#files', files.split(','));
    await noteOpened(page, lines, 'choose');
  },

  // Files of the served folder dropped on the page, as a file manager drops them.
  async drop(page, names, { lines }) {
    await page.evaluate(() => delete document.documentElement.dataset.state);
    const dataTransfer = await page.evaluateHandle(async (list) => {
      const files = new DataTransfer();
      for (const name of list) {
        const blob = await (await fetch(name)).blob();
        files.items.add(new File([blob], name));
      }
      return files;
    }, names.split(','));
    await page.dispatchEvent('html', 'dragover', { dataTransfer });
    await page.dispatchEvent('html', 'drop', { dataTransfer });
    await noteOpened(page, lines, 'drop');
  },

  async seek(page, seconds) {
    await page.evaluate((time) => new Promise((done) => {
      const sound = document.getElementById('sound');
      sound.addEventListener('seeked', done, { once: true });
      sound.currentTime = time;
    }), Number(seconds));
    await settle(page);
  },

  async rate(page, rate) {
    await page.evaluate((value) => { document.getElementById('sound').playbackRate = value; },
                        Number(rate));
    await settle(page);
  },

  // play:MS, or play:MS:SECONDS to seek to SECONDS halfway through.
  async play(page, value, { lines }) {
    const [milliseconds, seekTo = null] = value.split(':').map(Number);
    const samples = await page.evaluate(async ([duration, target]) => {
      const sound = document.getElementById('sound');
      const screen = document.getElementById('screen');
      await sound.play();
      const noted = [];
      const start = performance.now();
      let sought = target === null;
      while (performance.now() < start + duration) {
        await new Promise((done) => requestAnimationFrame(done));
        noted.push(`${sound.currentTime}:${screen.dataset.packs}`);
        if (!sought && performance.now() > start + duration / 2) {
          sound.currentTime = target;
          sought = true;
        }
      }
      sound.pause();
      return noted;
    }, [milliseconds, seekTo]);
    await settle(page);
    lines.push(`play ${samples.join(' ')}`);
  },

  async mode(page, mode) {
    await page.selectOption('#mode', mode);
    await settle(page);
  },

  async fullscreen(page, _, { lines }) {
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await settle(page);
    const [element, size] = await page.evaluate(() => {
      const { style } = document.getElementById('screen');
      return [document.fullscreenElement.id, `${style.width}x${style.height}`];
    });
    lines.push(`fullscreen ${element} ${size.replaceAll('px', '')}`);
  },

  async shot(page, name, { shoot, lines, singers }) {
    const [time, packs, duration] = await page.evaluate(() => [
      document.getElementById('sound').currentTime,
      document.getElementById('screen').dataset.packs,
      document.getElementById('sound').duration,
    ]);
    await shoot(name, '#screen');
    lines.push(`shot ${name} ${time} ${packs} ${duration}`);
    if (singers) {
      await settle(singers);
      const [singersPacks, showing] = await singers.evaluate(() => [
        document.getElementById('screen').dataset.packs ?? '-',
        document.getElementById('screen').dataset.showing ?? 'song',
      ]);
      const same = (await canvasPixels(page)) === (await canvasPixels(singers));
      await singers.locator('#screen').screenshot({ path: path.join(shoot.out, `${name}-singers.png`) });
      lines.push(`singers ${name} ${singersPacks} ${showing} ${same ? 'same' : 'differs'}`);
    }
  },

  async key(page, key) {
    await page.keyboard.press(key);
    await settle(page);
  },

  async click(page, selector) {
    await page.click(selector);
    await settle(page);
  },

  async set(page, value) {
    const split = value.indexOf('=');
    const selector = `#${value.slice(0, split)}`;
    if (await page.evaluate((wanted) => document.querySelector(wanted).tagName === 'SELECT', selector)) {
      await page.selectOption(selector, value.slice(split + 1));
    } else {
      await page.fill(selector, value.slice(split + 1));
      await page.dispatchEvent(selector, 'change');
    }
    await settle(page);
  },

  async note(page, name, { lines }) {
    lines.push(`note ${name} ${await moment(page)}`);
  },

  async singers(page, _, context) {
    const [popup] = await Promise.all([page.context().waitForEvent('page'),
                                       page.click('#singers-button')]);
    await popup.waitForSelector('html[data-state="ready"]', { state: 'attached' });
    await settle(popup);
    context.singers = popup;
  },

  async through(page, milliseconds, { lines }) {
    const changes = await page.evaluate(async (longest) => {
      const sound = document.getElementById('sound');
      const screen = document.getElementById('screen');
      const noted = [];
      const start = performance.now();
      let last = '';
      await sound.play();
      while (performance.now() < start + longest) {
        await new Promise((done) => requestAnimationFrame(done));
        const current = document.querySelector('#queue li[aria-current="true"] .song');
        const next = screen.dataset.next ? `=${screen.dataset.next}` : '';
        const now = `${current ? current.textContent : '-'}:${screen.dataset.showing ?? 'song'}${next}`;
        if (now !== last) {
          noted.push(now);
          last = now;
        }
        const items = document.querySelectorAll('#queue li');
        const onLast = items.length > 0 && items[items.length - 1].getAttribute('aria-current');
        if (onLast && sound.ended) {
          break;
        }
      }
      return noted;
    }, Number(milliseconds));
    lines.push(`through ${changes.join(' ')}`);
  },

  async button(page, value, { lines }) {
    const split = value.indexOf(':');
    await page.evaluate(() => delete document.documentElement.dataset.state);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'),
                                         page.click(`#${value.slice(0, split)}`)]);
    await chooser.setFiles(value.slice(split + 1).split(','));
    await noteOpened(page, lines, 'button');
  },

  async until(page, showing) {
    await page.evaluate(() => document.getElementById('sound').play());
    await page.waitForFunction((wanted) => document.getElementById('screen').dataset.showing === wanted,
                               showing);
    await settle(page);
  },

  async stop(page) {
    await page.waitForFunction(() => !document.getElementById('sound').paused);
    await page.evaluate(() => document.getElementById('sound').pause());
    await settle(page);
  },

  async unlabelled(page, _, { lines }) {
    const unnamed = await page.evaluate(() => [...document.querySelectorAll('button, input, select, audio')]
        .filter((control) => !control.getAttribute('aria-label') &&
                             !(control.labels?.[0]?.textContent.trim()) &&
                             !control.textContent.trim())
        .map((control) => control.id || control.outerHTML));
    lines.push(`unlabelled ${unnamed.join(' ')}`.trim());
  },

  async reload(page) {
    await page.evaluate(() => delete document.documentElement.dataset.state);
    await page.reload();
    await waitForState(page);
    await settle(page);
  },

  async wait(page, milliseconds) {
    await page.waitForTimeout(Number(milliseconds));
  },

  async worker(page) {
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  },

  async adjust(page, _, { lines }) {
    const shown = await page.evaluate(() => {
      const sound = document.getElementById('sound');
      return [document.getElementById('key-value').textContent,
              document.getElementById('tempo-value').textContent.replace(/\s+/g, ''),
              sound.playbackRate, sound.preservesPitch, document.getElementById('channel').value]
          .join(' ');
    });
    lines.push(`adjust ${shown}`);
  },

  async frequency(page, milliseconds, { lines }) {
    const [hertz, level] = await page.evaluate(async (duration) => {
      const { thePage } = await import('./player.js');
      const sound = document.getElementById('sound');
      await sound.play();
      await new Promise((done) => setTimeout(done, duration));
      const analyser = thePage().adjustments.output;
      analyser.fftSize = 32768;
      const bins = new Float32Array(analyser.frequencyBinCount);
      analyser.getFloatFrequencyData(bins);
      sound.pause();
      let peak = 1;
      for (let bin = 1; bin < bins.length - 1; ++bin) {
        if (bins[bin] > bins[peak]) {
          peak = bin;
        }
      }
      // The peak between its bins: the vertex of the parabola through the three around it.
      const [left, middle, right] = [bins[peak - 1], bins[peak], bins[peak + 1]];
      const offset = 0.5 * (left - right) / (left - 2 * middle + right);
      const binHertz = analyser.context.sampleRate / analyser.fftSize;
      return [(peak + offset) * binHertz, middle];
    }, Number(milliseconds));
    lines.push(`frequency ${hertz.toFixed(2)} ${level.toFixed(1)}`);
  },

  async offline(page, value) {
    await page.context().setOffline(value === 'on');
  },

  async fetch(page, names, { lines }) {
    const failed = await page.evaluate(async (list) => {
      const answers = await Promise.all(list.map((name) => fetch(name).then((response) => response.ok,
                                                                            () => false)));
      return list.filter((_, index) => !answers[index]);
    }, names.split(','));
    lines.push(`fetch ${failed.join(' ')}`.trim());
  },

  async fetched(page, name, { lines }) {
    await page.evaluate(() => {
      window.fetchedZips = () => performance.getEntriesByType('resource')
          .sort((a, b) => a.startTime - b.startTime)
          .map(({ name: url }) => decodeURIComponent(new URL(url).pathname.split('/').pop()))
          .filter((file) => file.endsWith('.zip'));
    });
    await page.waitForFunction((wanted) => window.fetchedZips().includes(wanted), name,
                               { timeout: kFetchedWaitMs });
    await settle(page);
    lines.push(`fetched ${(await page.evaluate(() => window.fetchedZips())).join(' ')}`);
  },

  async text(page, selector, { lines }) {
    lines.push(`text ${await page.evaluate((wanted) => document.querySelector(wanted).textContent,
                                           selector)}`);
  },

  async keepurl(page) {
    await page.evaluate(() => {
      window.keptUrls = [...window.keptUrls ?? [], document.getElementById('sound').src];
    });
  },

  async urls(page, _, { lines }) {
    const states = await page.evaluate(() => Promise.all((window.keptUrls ?? []).map(
        (url) => fetch(url).then(() => 'live', () => 'revoked'))));
    lines.push(`urls ${states.join(' ')}`);
  },

  async tags(page, _, { lines }) {
    const shown = await page.evaluate(
        () => [...document.querySelectorAll('#queue li .tags')].map((tags) => tags.textContent));
    lines.push(...shown.map((text) => `tags ${text}`));
  },

  async queue(page, _, { lines }) {
    const names = await page.evaluate(
        () => [...document.querySelectorAll('#queue li .song')].map((song) => song.textContent));
    lines.push(`queue ${names.join(' ')}`);
  },

  async view(page, name, { shoot }) {
    const { width, height } = page.viewportSize();
    await shoot(name, { x: 0, y: 0, width, height });
  },

  async message(page, _, { lines }) {
    await page.waitForSelector('#message:not([hidden])');
    const text = await page.evaluate(
        () => document.getElementById('message').textContent.replace(/\s+/g, ' '));
    lines.push(`message ${text}`);
  },
};

export default async function ({ page, baseUrl, fileUrl, shoot, args, out }) {
  const lines = [];
  const context = { baseUrl, fileUrl, shoot: Object.assign(shoot, { out }), lines, singers: null };
  for (const arg of args) {
    const split = arg.indexOf(':');
    const [name, value] = split < 0 ? [arg, ''] : [arg.slice(0, split), arg.slice(split + 1)];
    if (!steps[name]) {
      throw new Error(`unknown step ${arg}`);
    }
    await steps[name](page, value, context);
  }
  await writeFile(path.join(out, 'steps.txt'), lines.join('\n') + '\n');
}

// player.js - the web player's page: a queue of songs played in time with their sounds, a screen
// for the singers, and the still view
//
// The decoding is tilegrab.js's (the package other web apps use too); this module loads songs,
// keeps to the sound's clock and draws the screens it gives.
//
//   index.html                                   choose or drop songs and their sounds
//   index.html?cdg=URL[&audio=URL][&mode=cdeg][&t=SECONDS]
//                                                play a song (a .cdg file or a zip) from its address
//   index.html?list=URL[&mode=cdeg]              play the songs a text file lists, one address a line
//   index.html?cdg=URL&t=SECONDS&still[&mode=cdeg]
//                                                the screen at that time alone, at 1:1
//   index.html?singers                           the singers' screen, which the host's page opens
//
// At audio time t the canvas shows the screen on at t, the snapshot after floor(300 t) packs, as
// tilegrab-video's frames do. A song without sound plays against a silent track of its own
// length, made here, so that the sound's controls and clock serve it all the same.

import { DecoderStopped, SongError, Tilegrab, kPacksPerSecond, modes, packsAt } from './tilegrab.js';
import { SingersLink } from './singers_link.js';
import { SoundNotFetched, baseName, fetchBytes, fetchSound, mediaProblem, parseTime, silentTrack }
  from './page_sources.js';
import { showQueue, tagsText } from './queue_view.js';
import { Screen } from './screen.js';
import { SoundAdjustments, kKeyRange, kTempoRange } from './sound_adjustments.js';
import { soundTags } from './sound_tags.js';

const kSeekStepSeconds = 5;
const kLongestPauseSeconds = 30;
const kDefaultPauseSeconds = 5;
// A time the page set stands for the sound's own clock while it reads back within this much of
// it: browsers give a sought time back a few microseconds off.
const kSoughtTimeSlack = 0.001;
const kSaved = { queue: 'tilegrab.queue', pause: 'tilegrab.pause' };
const kSoundExtensions = /\.(mp3|ogg|oga|opus|wav|flac|m4a|aac|webm)$/i;
const kSongExtensions = /\.(cdg|zip)$/i;

// ---------------------------------------------------------------------------------------------
// The page

const elements = Object.fromEntries(
    ['stage', 'screen', 'message', 'sound', 'files', 'mode', 'fullscreen', 'welcome', 'open-songs',
     'next', 'pause', 'singers-button', 'key-down', 'key-up', 'key-value',
     'tempo-down', 'tempo-up', 'tempo-value', 'channel']
        .map((id) => [id.replace(/-(\w)/g, (_, letter) => letter.toUpperCase()),
                      document.getElementById(id)]));
elements.root = document.documentElement;

// The page's player (or still view), for a tool that drives the page: thePage().adjustments.output
// is the node the sound leaves by, once Web Audio carries it.
let shownPage = null;
export function thePage() {
  return shownPage;
}

function main() {
  const query = new URLSearchParams(location.search);
  const view = query.has('still') ? 'still' : query.has('singers') ? 'singers' : 'playing';
  elements.root.classList.add(view);
  if (view === 'singers') {
    new SingersScreen().start();
    return;
  }
  const page = view === 'still' ? new StillView() : new Player();
  shownPage = page;
  page.start(query).catch((error) => page.fail(error.message));
}

function showMessage(text) {
  elements.message.textContent = text;
  elements.message.hidden = false;
}

// ---------------------------------------------------------------------------------------------
// The still view: one screen, at 1:1, or the message in its place.

class StillView {
  async start(query) {
    const mode = query.get('mode') ?? 'cdg';
    if (!modes.includes(mode)) {
      throw new Error(`unknown mode "${mode}": cdg or cdeg`);
    }
    const timeText = query.get('t') ?? '0';
    const time = parseTime(timeText);
    if (!Number.isFinite(time)) {
      throw new Error(`t=${timeText}: a time in seconds, such as 61.5`);
    }
    const url = query.get('cdg');
    if (!url) {
      throw new Error('the still view shows a song: ?cdg=URL&t=SECONDS&still');
    }
    const tilegrab = await Tilegrab.load();
    const bytes = await fetchBytes(url);
    let song;
    try {
      song = await tilegrab.open(bytes, { mode });
    } catch (error) {
      throw new Error(`${baseName(url)}: ${error.message}`);
    }
    new Screen().showSong(song, packsAt(time));
    elements.root.dataset.state = 'ready';
  }

  fail(text) {
    showMessage(text);
    elements.screen.hidden = true;
    elements.root.dataset.state = 'failed';
  }
}

// ---------------------------------------------------------------------------------------------
// The singers' screen: the host's picture, frame for frame, and nothing else.

class SingersScreen {
  start() {
    const screen = new Screen();
    screen.watchSize();
    const link = new SingersLink();
    link.onFrame = ({ pixels, packs, showing }) => {
      if (pixels) {
        screen.draw(pixels);
      }
      if (packs === null) {
        delete elements.screen.dataset.packs;
      } else {
        elements.screen.dataset.packs = String(packs);
      }
      elements.screen.dataset.showing = showing ?? 'song';
      elements.root.dataset.state = 'ready';
    };
    link.listenAsSingers();
    const fullscreen = () => {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        elements.stage.requestFullscreen().catch(() => {});
      }
    };
    elements.screen.addEventListener('dblclick', fullscreen);
    document.addEventListener('keydown', (event) => {
      if (event.key === 'f' || event.key === 'F') {
        fullscreen();
      }
    });
  }
}

// ---------------------------------------------------------------------------------------------
// The host's player: the queue, the sound, the controls and the keys.

// A song of the queue. `source` says where it comes from: { url, audio } for an address (which
// the queue keeps across a reload), or { file, sound } for files chosen or dropped.
let nextEntryId = 1;
function queueEntry(name, source) {
  return { id: nextEntryId++, name, source, tags: null, problem: null };
}

class Player {
  constructor() {
    this.tilegrab = null;
    this.screen = new Screen();
    this.link = new SingersLink();
    this.mode = 'cdg';
    this.queue = [];
    this.current = -1;     // the index in the queue of the song open, -1 for none
    this.song = null;      // the open Song
    this.soundUrl = null;  // an object URL of this page's, revoked when the sound is replaced
    this.silent = false;
    this.soughtTime = null;
    this.ownSeek = null;   // a time the page itself is seeking to, until the seek starts
    this.animating = false;
    this.pauseTimer = null;
    this.opening = Promise.resolve();
    this.adjustments = new SoundAdjustments(elements.sound);
  }

  async start(query) {
    const mode = query.get('mode') ?? 'cdg';
    if (!modes.includes(mode)) {
      throw new Error(`unknown mode "${mode}": cdg or cdeg`);
    }
    this.mode = mode;
    const timeText = query.get('t') ?? '0';
    const time = parseTime(timeText);
    if (!Number.isFinite(time)) {
      throw new Error(`t=${timeText}: a time in seconds, such as 61.5`);
    }
    if (query.has('cdg') && !query.get('cdg')) {
      throw new Error('cdg= names no song: give its address, ?cdg=URL');
    }
    this.listen();
    this.tilegrab = await Tilegrab.load();
    this.registerServiceWorker();
    if (query.has('cdg')) {
      const url = query.get('cdg');
      this.queue = [queueEntry(baseName(url), { url, audio: query.get('audio') || null })];
    } else if (query.has('list')) {
      this.queue = await this.listedSongs(query.get('list'));
    } else {
      this.queue = this.savedQueue();
    }
    // From now on the queue is the page's own, kept across a reload: the address goes back to
    // the page itself, so that a reload brings the queue back as the host left it.
    if (query.has('cdg') || query.has('list')) {
      history.replaceState(null, '', location.pathname + (this.mode === 'cdg' ? '' : `?mode=${this.mode}`));
    }
    this.showQueue();
    if (this.queue.length === 0) {
      elements.welcome.hidden = false;
      elements.root.dataset.state = 'ready';
      return;
    }
    await this.play(query.has('cdg') || query.has('list') ? 0 : this.savedCurrent(),
                    { time, autoplay: false });
    elements.root.dataset.state = elements.message.hidden ? 'ready' : 'failed';
  }

  // The page's files, cached by a service worker so that the page opens and plays without the
  // network once it has been loaded.
  registerServiceWorker() {
    if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
      navigator.serviceWorker.register('service-worker.js').catch(() => {});
    }
  }

  // The songs of the text file at `url`: one address a line (relative to the list), with its
  // sound's address after a space where it has one apart; blank lines and lines starting with
  // "#" are passed over.
  async listedSongs(url) {
    const text = new TextDecoder().decode(await fetchBytes(url));
    const base = new URL(url, location.href);
    const songs = [];
    for (const line of text.split(/\r?\n/)) {
      const fields = line.trim().split(/\s+/);
      if (fields[0] === '' || fields[0].startsWith('#')) {
        continue;
      }
      const song = new URL(fields[0], base).href;
      const audio = fields[1] ? new URL(fields[1], base).href : null;
      songs.push(queueEntry(baseName(fields[0]), { url: song, audio }));
    }
    if (songs.length === 0) {
      throw new Error(`${baseName(url)} lists no song: one address a line`);
    }
    return songs;
  }

  savedQueue() {
    try {
      const saved = JSON.parse(localStorage.getItem(kSaved.queue) ?? 'null');
      return (saved?.songs ?? []).map(({ name, url, audio }) => queueEntry(name, { url, audio }));
    } catch {
      return [];
    }
  }

  savedCurrent() {
    try {
      const saved = JSON.parse(localStorage.getItem(kSaved.queue) ?? 'null');
      const { songs = [], current = 0 } = saved ?? {};
      return current >= 0 && current < songs.length ? current : 0;
    } catch {
      return 0;
    }
  }

  // Keeps the songs given by address, and which of them is on, for the next load of the page.
  saveQueue() {
    const byAddress = this.queue.filter((entry) => entry.source.url);
    const current = byAddress.indexOf(this.queue[this.current]);
    try {
      localStorage.setItem(kSaved.queue, JSON.stringify({
        songs: byAddress.map(({ name, source }) => ({ name, url: source.url,
                                                       audio: source.audio })),
        current: Math.max(0, current),
      }));
    } catch {
      // A browser that keeps nothing for the page (private windows may not) forgets the queue.
    }
  }

  // The controls, the sound's events, drops, keys and the window's size.
  listen() {
    const { sound, files, mode, fullscreen, screen, root, next, pause } = elements;
    mode.value = this.mode;
    mode.addEventListener('change', () => this.setMode(mode.value));
    files.addEventListener('change', () => {
      this.openFiles([...files.files]);
      files.value = '';
    });
    elements.openSongs.addEventListener('click', () => files.click());
    fullscreen.addEventListener('click', () => this.toggleFullscreen());
    screen.addEventListener('dblclick', () => this.toggleFullscreen());
    next.addEventListener('click', () => this.next());
    elements.singersButton.addEventListener('click', () => this.openSingersScreen());
    elements.keyDown.addEventListener('click', () => this.changeKey(-kKeyRange.step));
    elements.keyUp.addEventListener('click', () => this.changeKey(kKeyRange.step));
    elements.tempoDown.addEventListener('click', () => this.changeTempo(-kTempoRange.step));
    elements.tempoUp.addEventListener('click', () => this.changeTempo(kTempoRange.step));
    elements.channel.addEventListener('change', () => {
      this.adjustments.setChannel(elements.channel.value).catch((error) => this.soundEffectFailed(error));
    });
    const savedPause = Number(localStorage.getItem(kSaved.pause));
    pause.value = String(localStorage.getItem(kSaved.pause) !== null &&
                         Number.isFinite(savedPause) ? savedPause : kDefaultPauseSeconds);
    pause.addEventListener('change', () => {
      const seconds = Math.min(kLongestPauseSeconds, Math.max(0, Math.round(Number(pause.value))
                                                                 || 0));
      pause.value = String(seconds);
      localStorage.setItem(kSaved.pause, String(seconds));
    });
    // Every event that moves the sound's time or stops it shows that time's screen at once.
    for (const type of ['loadedmetadata', 'seeked', 'pause', 'ratechange']) {
      sound.addEventListener(type, () => this.drawAtSoundTime());
    }
    // A seek shows the time sought, which the sound's clock reads back a little off: the time
    // the page set, for a seek of its own, or the one the element holds as the seek starts.
    sound.addEventListener('seeking', () => {
      this.soughtTime = this.ownSeek ?? sound.currentTime;
      this.ownSeek = null;
      this.drawAtSoundTime();
    });
    sound.addEventListener('play', () => {
      this.cancelPause();
      this.animate();
    });
    sound.addEventListener('ended', () => {
      this.drawAtSoundTime();
      this.songEnded();
    });
    sound.addEventListener('error', () => this.soundFailed());
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      root.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => root.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      root.classList.remove('dragging');
      this.openDropped(event.dataTransfer);
    });
    document.addEventListener('keydown', (event) => this.key(event));
    this.screen.watchSize();
    this.link.listenAsHost(() => this.linkFrame());
  }

  // Space plays or pauses, the arrows go 5 s back or forward, N plays the next song and F shows
  // the picture in full screen, wherever the focus is but in a text field or a list to choose from.
  key(event) {
    if (event.ctrlKey || event.metaKey || event.altKey ||
        event.target.closest?.('input:not([type=file]), select, textarea')) {
      return;
    }
    const { sound } = elements;
    const actions = {
      ' ': () => (sound.paused ? this.resume() : sound.pause()),
      ArrowLeft: () => this.seekBy(-kSeekStepSeconds),
      ArrowRight: () => this.seekBy(kSeekStepSeconds),
      n: () => this.next(),
      N: () => this.next(),
      f: () => this.toggleFullscreen(),
      F: () => this.toggleFullscreen(),
      '+': () => this.changeKey(kKeyRange.step),
      '=': () => this.changeKey(kKeyRange.step),
      '-': () => this.changeKey(-kKeyRange.step),
      '[': () => this.changeTempo(-kTempoRange.step),
      ']': () => this.changeTempo(kTempoRange.step),
    };
    const action = actions[event.key];
    if (action) {
      event.preventDefault();
      action();
    }
  }

  // The key a semitone up or down (-12 to +12), shifted live while the song plays.
  changeKey(step) {
    const key = this.adjustments.key + step;
    this.adjustments.setKey(key).catch((error) => this.soundEffectFailed(error));
    const shown = this.adjustments.key;
    elements.keyValue.textContent = shown > 0 ? `+${shown}` : String(shown);
  }

  // The tempo 5 % faster or slower (50 % to 200 %); the picture follows the sound's clock.
  changeTempo(step) {
    this.adjustments.setTempo(this.adjustments.tempo + step);
    elements.tempoValue.textContent = `${Math.round(this.adjustments.tempo * 100)} %`;
  }

  soundEffectFailed(error) {
    showMessage(`could not change the key or the channel: ${error.message}`);
  }

  resume() {
    if (this.pauseTimer) {
      this.endPause();
      return;
    }
    elements.sound.play().catch(() => {});
  }

  seekBy(seconds) {
    const { sound } = elements;
    if (!this.song || !Number.isFinite(sound.duration)) {
      return;
    }
    this.seekTo(Math.max(0, Math.min(sound.duration, sound.currentTime + seconds)));
  }

  seekTo(seconds) {
    this.ownSeek = seconds;
    elements.sound.currentTime = seconds;
    this.soughtTime = seconds;
    this.drawAtSoundTime();
  }

  // Files chosen: every .cdg file and zip among them is a song, and each sound the sound of the
  // song whose name it shares. They join the end of the queue; the first of them plays at once
  // unless a song is playing.
  openFiles(files) {
    if (files.length === 0) {
      return;
    }
    this.opening = this.opening.then(() => this.addFiles(files)).catch(
        (error) => this.fail(error.message));
  }

  // A drop: files, or folders, whose files (and those of the folders inside) are taken as chosen.
  async openDropped(dataTransfer) {
    const items = [...dataTransfer.items ?? []];
    const entries = items.map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
    if (entries.length === 0 || !entries.some((entry) => entry.isDirectory)) {
      this.openFiles([...dataTransfer.files]);
      return;
    }
    const files = [];
    const readEntry = async (entry, folder) => {
      if (entry.isFile) {
        const file = await new Promise((done, fail) => entry.file(done, fail));
        files.push({ file, folder });
        return;
      }
      const reader = entry.createReader();
      for (;;) {
        const batch = await new Promise((done, fail) => reader.readEntries(done, fail));
        if (batch.length === 0) {
          break;
        }
        for (const inner of batch) {
          await readEntry(inner, `${folder}${entry.name}/`);
        }
      }
    };
    for (const entry of entries) {
      await readEntry(entry, '');
    }
    this.openFiles(files.sort((a, b) => (a.folder + a.file.name < b.folder + b.file.name ? -1 : 1))
                        .map(({ file, folder }) => Object.assign(file, { folder })));
  }

  async addFiles(files) {
    const isSound = (file) => /^(audio|video)\//.test(file.type) || kSoundExtensions.test(file.name);
    let songs = files.filter((file) => kSongExtensions.test(file.name));
    // Without a .cdg file or a zip, the first that is no sound is taken for the song (or the
    // first of all), so that a file given by mistake is told for what it is.
    if (songs.length === 0) {
      songs = [files.find((file) => !isSound(file)) ?? files[0]];
    }
    // A file that is no song by its name is opened at once, so that one given by mistake is
    // told for what it is and leaves the queue and the song playing as they were.
    for (const file of songs.filter((song) => !kSongExtensions.test(song.name))) {
      try {
        (await this.tilegrab.open(new Uint8Array(await file.arrayBuffer()))).close();
      } catch (error) {
        if (!(error instanceof SongError)) {
          throw error;
        }
        songs = songs.filter((song) => song !== file);
        this.fail(`${file.name}: ${error.message}`);
      }
    }
    if (songs.length === 0) {
      return;
    }
    const sounds = files.filter((file) => !songs.includes(file) && isSound(file));
    const folderOf = (file) => file.folder ?? file.webkitRelativePath?.replace(/[^/]*$/, '') ?? '';
    const added = [];
    for (const song of songs) {
      const beside = sounds.filter((sound) => folderOf(sound) === folderOf(song));
      // One song given with its sounds is taken as a zip's pair is; several, as a folder's songs.
      const names = beside.map((file) => file.name);
      let chosen = null;
      let problem = null;
      try {
        chosen = await this.tilegrab.soundFor(song.name, names, { onlySong: songs.length === 1 });
      } catch (error) {
        if (!(error instanceof SongError)) {
          throw error;
        }
        problem = `${song.name}: the names of the sounds given with it (${names.join(', ')}) do ` +
                  'not tell which is its own; it plays without sound';
      }
      const entry = queueEntry(song.name,
                               { file: song, sound: beside.find((file) => file.name === chosen) ?? null });
      entry.soundProblem = problem;
      added.push(entry);
    }
    const first = this.queue.length;
    this.queue.push(...added);
    this.showQueue();
    this.readTags(added);
    if (this.song && !elements.sound.paused) {
      elements.root.dataset.state = 'ready';
      return;
    }
    await this.play(first, { autoplay: false });
    elements.root.dataset.state = elements.message.hidden ? 'ready' : 'failed';
  }

  // The title and artist of each song's sound, where its tags have them, shown in the queue.
  async readTags(entries) {
    for (const entry of entries) {
      const { sound } = entry.source;
      if (sound instanceof Blob) {
        entry.tags = soundTags(new Uint8Array(await sound.slice(0, soundTags.headBytes)
                                                           .arrayBuffer()));
        this.showQueue();
      }
    }
  }

  // Opens the song at `index` of the queue: its bytes, then its sound, then its first screen.
  // Where it is no song, its message is shown and the song that was open stays as it was.
  async play(index, { time = 0, autoplay = true } = {}) {
    const entry = this.queue[index];
    if (!entry) {
      return false;
    }
    this.cancelPause();
    let song;
    try {
      const bytes = entry.source.url ? await fetchBytes(entry.source.url)
                                     : new Uint8Array(await entry.source.file.arrayBuffer());
      song = await this.tilegrab.open(bytes, { mode: this.mode });
    } catch (error) {
      if (!(error instanceof SongError || error instanceof DecoderStopped ||
            error.message.startsWith('could not load'))) {
        throw error;
      }
      entry.problem = error.message;
      this.showQueue();
      this.fail(error instanceof SongError || error instanceof DecoderStopped
                    ? `${entry.name}: ${error.message}` : error.message);
      return false;
    }
    let soundBlob = null;
    let soundName = null;
    let soundProblem = entry.soundProblem ?? null;
    if (entry.source.audio) {
      soundName = baseName(entry.source.audio);
      soundBlob = await fetchSound(entry.source.audio).catch((error) => {
        if (error instanceof SoundNotFetched) {
          // Played from its address, it may still play, but seek only where its server lets it.
          soundProblem = `the sound ${soundName} is played from its address, which does not let ` +
                         'the page fetch it whole: seeking in it may not work';
          return entry.source.audio;
        }
        soundProblem = `${error.message}; the pictures play without it`;
        return null;
      });
    } else if (entry.source.sound) {
      soundBlob = entry.source.sound;
      soundName = entry.source.sound.name;
    } else if (song.sound) {
      soundBlob = new Blob([song.sound.bytes], { type: song.sound.type });
      soundName = song.sound.name;
    }
    if (soundBlob instanceof Blob && !entry.tags) {
      entry.tags = soundTags(new Uint8Array(await soundBlob.slice(0, soundTags.headBytes)
                                                             .arrayBuffer()));
    }
    entry.problem = null;
    this.song?.close();
    this.song = song;
    this.current = index;
    elements.message.hidden = true;
    elements.welcome.hidden = true;
    if (soundProblem) {
      showMessage(soundProblem);
    }
    this.screen.shownPacks = -1;
    this.setSound(soundBlob, soundName, time, autoplay);
    this.showQueue();
    this.saveQueue();
    return true;
  }

  // Plays `source` (a Blob, or an address), or a silent track as long as the song without one,
  // from `time` on.
  setSound(source, name, time, autoplay) {
    const { sound } = elements;
    if (this.soundUrl) {
      URL.revokeObjectURL(this.soundUrl);
    }
    this.silent = !source;
    this.soundName = name;
    this.soundUrl = typeof source === 'string' ? null
                                               : URL.createObjectURL(source ?? silentTrack(this.song.duration));
    sound.src = this.soundUrl ?? source;
    this.soughtTime = time > 0 ? time : null;
    sound.addEventListener('loadedmetadata', () => {
      if (time > 0) {
        this.ownSeek = time;
        sound.currentTime = time;
      }
      if (autoplay) {
        sound.play().catch(() => {});
      }
    }, { once: true });
    this.drawAtSoundTime();
  }

  // A sound that does not play gives way to silence, and the page says why in its own words.
  soundFailed() {
    const { sound } = elements;
    if (this.silent || !sound.error || !this.song) {
      return;
    }
    const problem = mediaProblem(sound.error);
    const name = this.soundName;
    this.setSound(null, null, 0, false);
    showMessage(`could not play the sound ${name}: ${problem}; the pictures play without it`);
  }

  setMode(mode) {
    this.mode = mode;
    if (this.song) {
      this.song.setMode(mode);
      this.screen.shownPacks = -1;
      this.drawAtSoundTime();
    }
  }

  // One screen an animation frame while the sound plays.
  animate() {
    if (this.animating) {
      return;
    }
    this.animating = true;
    const frame = () => {
      this.drawAtSoundTime();
      if (elements.sound.paused) {
        this.animating = false;
        return;
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }

  // The time whose screen shows: the sound's, or, while it reads back within a millisecond of a
  // time the page or the host sought, that time.
  soundTime() {
    const { currentTime, paused } = elements.sound;
    if (this.soughtTime !== null && Math.abs(currentTime - this.soughtTime) <= kSoughtTimeSlack &&
        (paused || currentTime <= this.soughtTime)) {
      return this.soughtTime;
    }
    return currentTime;
  }

  drawAtSoundTime() {
    if (!this.song || this.pauseTimer) {
      return;
    }
    try {
      const before = this.screen.shownPacks;
      const changed = this.screen.showSong(this.song, packsAt(this.soundTime()));
      if (changed || this.screen.shownPacks !== before) {
        this.link.sendFrame({ pixels: changed ? this.song.pixels() : null,
                              packs: this.screen.shownPacks, showing: 'song' });
      }
    } catch (error) {
      if (!(error instanceof DecoderStopped)) {
        throw error;
      }
      this.song = null;
      this.fail(`${this.queue[this.current]?.name}: ${error.message}`);
    }
  }

  // What the singers' screen shows now.
  linkFrame() {
    return {
      pixels: this.screen.pixels(),
      packs: this.pauseTimer ? null : this.screen.shownPacks,
      showing: elements.screen.dataset.showing ?? 'song',
    };
  }

  openSingersScreen() {
    const features = 'popup,width=960,height=680';
    const opened = window.open('index.html?singers', 'tilegrab-singers', features);
    if (!opened) {
      showMessage('the browser blocked the singers\' screen: allow pop-ups for this page');
    }
  }

  // The song ended: after the host's pause, with the next song's name on screen, the next one.
  songEnded() {
    if (this.current + 1 >= this.queue.length) {
      return;
    }
    const seconds = Math.round(Number(elements.pause.value)) || 0;
    if (seconds <= 0) {
      this.play(this.current + 1);
      return;
    }
    const next = this.queue[this.current + 1];
    const detail = tagsText(next.tags);
    const ends = performance.now() + seconds * 1000;
    const tick = () => {
      const left = Math.ceil((ends - performance.now()) / 1000);
      if (left <= 0) {
        this.endPause();
        return;
      }
      this.screen.showNextUp(next.name, detail, left);
      this.link.sendFrame(this.linkFrame());
      this.pauseTimer = setTimeout(tick, Math.max(1, (ends - performance.now()) % 1000 || 1000));
    };
    this.pauseTimer = -1;
    elements.root.dataset.pause = 'next-up';
    tick();
  }

  cancelPause() {
    if (this.pauseTimer) {
      clearTimeout(this.pauseTimer);
      this.pauseTimer = null;
      delete elements.root.dataset.pause;
    }
  }

  endPause() {
    this.cancelPause();
    this.play(this.current + 1);
  }

  // The next song of the queue, at once.
  next() {
    if (this.current + 1 < this.queue.length) {
      this.opening = this.opening.then(() => this.play(this.current + 1));
    }
  }

  showQueue() {
    showQueue(this.queue, this.current, {
      play: (entry) => {
        this.opening = this.opening.then(() => this.play(this.queue.indexOf(entry)));
      },
      move: (entry, step) => this.move(entry, step),
      remove: (entry) => this.remove(entry),
    });
  }

  // Moves `entry` one place up (-1) or down (1); the song on stays on.
  move(entry, step) {
    const from = this.queue.indexOf(entry);
    const to = from + step;
    if (to < 0 || to >= this.queue.length) {
      return;
    }
    const playing = this.queue[this.current];
    this.queue.splice(from, 1);
    this.queue.splice(to, 0, entry);
    this.current = this.queue.indexOf(playing);
    this.showQueue();
    this.saveQueue();
  }

  // Takes `entry` out of the queue; the song on, taken out, stops and its screen goes.
  remove(entry) {
    const index = this.queue.indexOf(entry);
    const playing = this.queue[this.current];
    this.queue.splice(index, 1);
    if (entry === playing) {
      this.closeSong();
    }
    this.current = this.queue.indexOf(playing);
    this.showQueue();
    this.saveQueue();
  }

  closeSong() {
    const { sound } = elements;
    this.cancelPause();
    sound.pause();
    sound.removeAttribute('src');
    sound.load();
    this.song?.close();
    this.song = null;
    this.screen.context.clearRect(0, 0, elements.screen.width, elements.screen.height);
    this.screen.shownPacks = -1;
    delete elements.screen.dataset.packs;
    elements.welcome.hidden = this.queue.length > 0;
  }

  toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      elements.stage.requestFullscreen().catch((error) => this.fail(error.message));
    }
  }

  // Shows `text` beside the player.
  fail(text) {
    showMessage(text);
    elements.root.dataset.state = 'failed';
  }
}

// The page exists only where index.html loaded this module.
if (elements.screen) {
  main();
}

export { kPacksPerSecond, packsAt };

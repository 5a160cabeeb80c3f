// host_player.js - the host's player: the queue's songs opened one after the other and played in
// time with their sounds, with the controls, the queue and the singers' screen
//
// The decoding is tilegrab.js's (the package other web apps use too); the view of the song on
// is song_view.js's, the queue and its pauses song_queue.js's, the controls and keys
// controls.js's. This module opens the songs the address, the host's files or the queue kept
// name, the next one ahead of its turn (next_song.js), and answers the controls.

import { DecoderStopped, SongError, Tilegrab } from './tilegrab.js';
import { listenToControls, pauseSeconds } from './controls.js';
import { NextSong } from './next_song.js';
import { modeOf, timeOf } from './page_address.js';
import { elements } from './page_elements.js';
import { setPageState, settlePageState, showFailure } from './page_messages.js';
import { SoundNotFetched, baseName, fetchBytes, fetchSound, listedSongs } from './page_sources.js';
import { showQueue } from './queue_view.js';
import { toggleFullscreen } from './screen.js';
import { droppedFiles, songsAmong } from './song_files.js';
import { PauseBetweenSongs, SongQueue, queueEntry } from './song_queue.js';
import { SongView } from './song_view.js';
import { SoundAdjustments } from './sound_adjustments.js';
import { SoundStream } from './sound_stream.js';
import { soundTags } from './sound_tags.js';

// How long before a song's end the next one is opened, so that it starts at once: long enough for
// a zip fetched and unpacked on a slow machine.
const kOpenAheadSeconds = 10;

export class Player {
  constructor() {
    this.tilegrab = null;
    this.view = new SongView();
    this.queue = new SongQueue();
    this.pause = new PauseBetweenSongs(this.view);
    this.mode = 'cdg';
    this.opening = Promise.resolve();
    this.adjustments = new SoundAdjustments(elements.sound);
    this.nextSong = new NextSong();
    this.view.onPlay = () => this.pause.cancel();
    this.view.onEnded = () => this.songEnded();
    elements.sound.addEventListener('timeupdate', () => this.openNextIfNearEnd());
  }

  async start(query) {
    this.mode = modeOf(query);
    const time = timeOf(query);
    if (query.has('cdg') && !query.get('cdg')) {
      throw new Error('cdg= names no song: give its address, ?cdg=URL');
    }
    listenToControls(this, this.mode);
    this.view.listen();
    this.tilegrab = await Tilegrab.load();
    elements.version.textContent = `tilegrab ${this.tilegrab.version}`;
    this.registerServiceWorker();
    let current = 0;
    if (query.has('cdg')) {
      const url = query.get('cdg');
      this.queue.entries = [queueEntry(baseName(url), { url, audio: query.get('audio') || null })];
    } else if (query.has('list')) {
      this.queue.entries = (await listedSongs(query.get('list')))
                               .map(({ name, url, audio }) => queueEntry(name, { url, audio }));
    } else {
      ({ songs: this.queue.entries, current } = SongQueue.saved());
    }
    // From now on the queue is the page's own, kept across a reload: the address goes back to
    // the page itself, so that a reload brings the queue back as the host left it.
    if (query.has('cdg') || query.has('list')) {
      history.replaceState(null, '', location.pathname + (this.mode === 'cdg' ? '' : `?mode=${this.mode}`));
    }
    this.showQueue();
    if (this.queue.entries.length === 0) {
      elements.welcome.hidden = false;
      setPageState('ready');
      return;
    }
    await this.play(current, { time, autoplay: false });
    settlePageState();
  }

  // The page's files, cached by a service worker so that the page opens and plays without the
  // network once it has been loaded.
  registerServiceWorker() {
    if ('serviceWorker' in navigator && location.protocol.startsWith('http')) {
      navigator.serviceWorker.register('service-worker.js').catch(() => {});
    }
  }

  // Files chosen: every .cdg file and zip among them is a song, and each sound the sound of the
  // song whose name it shares. They join the end of the queue; the first of them plays at once
  // unless a song is playing.
  openFiles(files) {
    if (files.length === 0) {
      return;
    }
    this.opening = this.opening.then(() => this.addFiles(files)).catch(
        (error) => showFailure(error.message));
  }

  // A drop: files, or folders, whose files (and those of the folders inside) are taken as chosen.
  async openDropped(dataTransfer) {
    this.openFiles(await droppedFiles(dataTransfer));
  }

  async addFiles(files) {
    const added = await songsAmong(files, this.tilegrab, showFailure);
    if (added.length === 0) {
      return;
    }
    const first = this.queue.entries.length;
    this.queue.entries.push(...added);
    this.showQueue();
    this.readTags(added);
    this.openNextIfNearEnd();
    if (this.view.song && !elements.sound.paused) {
      setPageState('ready');
      return;
    }
    await this.play(first, { autoplay: false });
    settlePageState();
  }

  // The title and artist of each song's sound, where its tags have them, shown in the queue.
  async readTags(entries) {
    for (const entry of entries) {
      await this.readSoundTags(entry, entry.source.sound);
    }
  }

  // Opens the queue's song `entry`: its bytes, then its sound. Resolves to { song, sound,
  // soundName, soundProblem }, the sound a Blob, an address, a promise of a zip's sound still
  // unpacking, or null for none; or to { failure }, the error that says why it is no song or
  // could not be loaded.
  async openEntry(entry) {
    let song;
    try {
      // A file chosen or dropped is opened as it is: of a zip only its directory and the two
      // members are read.
      const file = entry.source.url ? await fetchBytes(entry.source.url) : entry.source.file;
      song = await this.tilegrab.open(file, { mode: this.mode, streamSound: true });
    } catch (error) {
      if (!(error instanceof SongError || error instanceof DecoderStopped ||
            error.message.startsWith('could not load'))) {
        throw error;
      }
      return { failure: error };
    }
    let sound = null;
    let soundName = null;
    let soundProblem = entry.soundProblem ?? null;
    if (entry.source.audio) {
      soundName = baseName(entry.source.audio);
      sound = await fetchSound(entry.source.audio).catch((error) => {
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
      sound = entry.source.sound;
      soundName = entry.source.sound.name;
    } else if (song.sound) {
      // Still unpacking: the screen shows before it is in place, and a stream plays as it comes.
      sound = song.sound.stream() ?? song.sound.blob();
      soundName = song.sound.name;
    }
    this.readSoundTags(entry, sound);
    return { song, sound, soundName, soundProblem };
  }

  // The title and artist of `sound`, the song's sound (or a promise of it), once it is a Blob,
  // or of a stream's first piece, shown in the queue and on the pause screen before the song.
  async readSoundTags(entry, sound) {
    if (sound instanceof SoundStream) {
      const head = await sound.head;
      if (head.length > 0 && !entry.tags) {
        entry.tags = soundTags(head.subarray(0, soundTags.headBytes));
        this.showQueue();
      }
      return;
    }
    const blob = await Promise.resolve(sound).catch(() => null);
    if (blob instanceof Blob && !entry.tags) {
      const head = await blob.slice(0, soundTags.headBytes).arrayBuffer();
      entry.tags = soundTags(new Uint8Array(head));
      this.showQueue();
    }
  }

  // Plays the song at `index` of the queue: opened then, or ahead of its turn. Its first screen
  // shows at once (a zipped song's before its sound is in place); resolves once the sound is in
  // place. Where it is no song, its message is shown and the song that was open stays as it was.
  async play(index, { time = 0, autoplay = true } = {}) {
    const entry = this.queue.entries[index];
    if (!entry) {
      return false;
    }
    this.pause.cancel();
    const opened = await (this.nextSong.take(entry) ?? this.openEntry(entry));
    if (opened.failure) {
      const { failure: error } = opened;
      entry.problem = error.message;
      this.showQueue();
      showFailure(error instanceof SongError || error instanceof DecoderStopped
               ? `${entry.name}: ${error.message}` : error.message);
      return false;
    }
    const { song, sound, soundName, soundProblem } = opened;
    if (song.mode !== this.mode) {
      song.setMode(this.mode);  // opened ahead, before the host changed the mode
    }
    entry.problem = null;
    this.queue.current = index;
    const shown = this.view.show(song, entry.name, { sound, soundName, problem: soundProblem, time,
                                                     autoplay });
    this.showQueue();
    this.queue.save();
    this.openNextIfNearEnd();
    await shown;
    return true;
  }

  // The next song of the queue opened ahead, once the song on has no more than kOpenAheadSeconds
  // left to play (a short song at once); a song held ahead that is no longer next is let go.
  openNextIfNearEnd() {
    const next = this.queue.entries[this.queue.current + 1];
    this.nextSong.keepOnly(next);
    const { song } = this.view;
    if (!next || !song) {
      return;
    }
    const { duration, currentTime } = elements.sound;
    const length = Number.isFinite(duration) ? duration : song.duration;
    if (length - currentTime <= kOpenAheadSeconds) {
      this.nextSong.prepare(next, (entry) => this.openEntry(entry));
    }
  }

  setMode(mode) {
    this.mode = mode;
    this.view.setMode(mode);
  }

  playOrPause() {
    if (!elements.sound.paused) {
      elements.sound.pause();
    } else if (this.pause.running) {
      this.endPause();
    } else {
      this.view.play();
    }
  }

  // The song ended: after the host's pause, with the next song's name on screen, the next one,
  // opened during the pause where it was not before.
  songEnded() {
    if (!this.queue.hasNext()) {
      return;
    }
    this.openNextIfNearEnd();
    const seconds = pauseSeconds();
    if (seconds <= 0) {
      this.play(this.queue.current + 1);
      return;
    }
    this.pause.start(this.queue.entries[this.queue.current + 1], seconds, () => this.endPause());
  }

  endPause() {
    this.pause.cancel();
    this.play(this.queue.current + 1);
  }

  // The next song of the queue, at once.
  next() {
    if (this.queue.hasNext()) {
      this.opening = this.opening.then(() => this.play(this.queue.current + 1));
    }
  }

  showQueue() {
    showQueue(this.queue.entries, this.queue.current, {
      play: (entry) => {
        this.opening = this.opening.then(() => this.play(this.queue.entries.indexOf(entry)));
      },
      move: (entry, step) => {
        if (this.queue.move(entry, step)) {
          this.showQueue();
          this.queue.save();
          this.openNextIfNearEnd();
        }
      },
      remove: (entry) => this.remove(entry),
    });
  }

  // Takes `entry` out of the queue; the song on, taken out, stops and its screen goes.
  remove(entry) {
    if (this.queue.remove(entry)) {
      this.pause.cancel();
      this.view.close();
      elements.welcome.hidden = this.queue.entries.length > 0;
    }
    this.showQueue();
    this.queue.save();
    this.openNextIfNearEnd();
  }

  toggleFullscreen() {
    toggleFullscreen((error) => showFailure(error.message));
  }

  // Shows `text` beside the player.
  fail(text) {
    showFailure(text);
  }
}

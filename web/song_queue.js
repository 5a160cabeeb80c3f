// song_queue.js - the host's queue: its songs in their playing order, which one is on, the songs
// given by address kept across a reload, and the pause between two songs
//
// A song of the queue is { id, name, source, tags, problem }: `source` says where it comes from,
// { url, audio } for an address (which the queue keeps across a reload), or { file, sound } for
// files chosen or dropped.

import { elements } from './page_elements.js';
import { tagsText } from './queue_view.js';

const kSavedQueue = 'tilegrab.queue';
const kMillisecondsPerSecond = 1000;

let nextEntryId = 1;
export function queueEntry(name, source) {
  return { id: nextEntryId++, name, source, tags: null, problem: null };
}

export class SongQueue {
  entries = [];
  current = -1;  // the index of the song open, -1 for none

  // The songs given by address that the page kept at its last load, and the index of the one
  // that was on.
  static saved() {
    let songs = [];
    try {
      const saved = JSON.parse(localStorage.getItem(kSavedQueue) ?? 'null');
      songs = (saved?.songs ?? []).map(({ name, url, audio }) => queueEntry(name, { url, audio }));
      const { songs: kept = [], current = 0 } = saved ?? {};
      return { songs, current: current >= 0 && current < kept.length ? current : 0 };
    } catch {
      return { songs, current: 0 };
    }
  }

  get playing() {
    return this.entries[this.current];
  }

  hasNext() {
    return this.current + 1 < this.entries.length;
  }

  // Keeps the songs given by address, and which of them is on, for the next load of the page.
  save() {
    const byAddress = this.entries.filter((entry) => entry.source.url);
    const current = byAddress.indexOf(this.playing);
    try {
      localStorage.setItem(kSavedQueue, JSON.stringify({
        songs: byAddress.map(({ name, source }) => ({ name, url: source.url,
                                                       audio: source.audio })),
        current: Math.max(0, current),
      }));
    } catch {
      // A browser that keeps nothing for the page (private windows may not) forgets the queue.
    }
  }

  // Moves `entry` one place up (-1) or down (1), the song on staying on: false where it is at the
  // end it would move past.
  move(entry, step) {
    const from = this.entries.indexOf(entry);
    const to = from + step;
    if (to < 0 || to >= this.entries.length) {
      return false;
    }
    const { playing } = this;
    this.entries.splice(from, 1);
    this.entries.splice(to, 0, entry);
    this.current = this.entries.indexOf(playing);
    return true;
  }

  // Takes `entry` out of the queue: true where it was the song on.
  remove(entry) {
    const { playing } = this;
    this.entries.splice(this.entries.indexOf(entry), 1);
    this.current = this.entries.indexOf(playing);
    return entry === playing;
  }
}

// The pause between two songs: the "next up" screen with the next song's name (and its title and
// artist) and the seconds left, counted down on `view` (a SongView), then the next song.
export class PauseBetweenSongs {
  #view;
  #timer = null;

  constructor(view) {
    this.#view = view;
  }

  get running() {
    return this.#timer !== null;
  }

  // Shows `next` coming for `seconds`, then calls `done`; its title and artist as soon as its
  // sound's tags are read.
  start(next, seconds, done) {
    const ends = performance.now() + seconds * kMillisecondsPerSecond;
    const tick = () => {
      const left = Math.ceil((ends - performance.now()) / kMillisecondsPerSecond);
      if (left <= 0) {
        done();
        return;
      }
      this.#view.showNextUp(next.name, tagsText(next.tags), left);
      // The next tick when the seconds shown change.
      const untilNext = (ends - performance.now()) % kMillisecondsPerSecond ||
                        kMillisecondsPerSecond;
      this.#timer = setTimeout(tick, Math.max(1, untilNext));
    };
    this.#timer = -1;
    elements.root.dataset.pause = 'next-up';
    tick();
  }

  cancel() {
    if (this.#timer !== null) {
      clearTimeout(this.#timer);
      this.#timer = null;
      this.#view.endNextUp();
      delete elements.root.dataset.pause;
    }
  }
}

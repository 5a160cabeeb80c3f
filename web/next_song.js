// next_song.js - the queue's next song opened ahead, so that it starts at once: its file fetched
// or read, a zip's members unpacked, its sound fetched, while the song before it plays its last
// seconds and during the pause between them
//
// One song at most is held ahead, and it is let go as soon as it is no longer the next one.

export class NextSong {
  #held = null;  // { entry, opened }: the queue's song, and the promise of its opening

  // Opens the queue's song `entry` ahead with `open(entry)`, a promise of what playing it takes
  // ({ song, ... }), unless it is held already; a song held for another entry is let go.
  prepare(entry, open) {
    if (this.#held?.entry === entry) {
      return;
    }
    this.release();
    const opened = open(entry);
    opened.catch(() => {});  // told when the song is played, as if it were opened then
    this.#held = { entry, opened };
  }

  // The opening held ahead for `entry`, handed over, or null where none was; one held for
  // another entry is let go.
  take(entry) {
    if (this.#held?.entry !== entry) {
      this.release();
      return null;
    }
    const { opened } = this.#held;
    this.#held = null;
    return opened;
  }

  // Lets the song held ahead go, unless it is `entry`'s (the next song of a queue that changed).
  keepOnly(entry) {
    if (this.#held && this.#held.entry !== entry) {
      this.release();
    }
  }

  release() {
    if (this.#held) {
      this.#held.opened.then((opened) => opened.song?.close(), () => {});
      this.#held = null;
    }
  }
}

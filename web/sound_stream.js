// sound_stream.js - a zipped sound played while it still unpacks: its pieces appended, as they
// come, to a MediaSource that a media element plays from its object URL
//
// A media element given a Blob reads it only once it is whole, so a deflated sound of a zip would
// play only once it is inflated; given a MediaSource, it plays as soon as the first pieces are in,
// and a seek past what is in waits until it is. The pieces are appended in order, one at a time
// (each append waits for the one before: `updateend`), and the stream is ended once the member's
// CRC-32 has been checked over all of it. Pieces that come before the element opens the
// MediaSource (the next song of a queue, opened ahead) wait for it.

import { mp3Length } from './mp3_length.js';

// A SourceBuffer holds a bounded amount (Chromium's took 11.3 MB of an MP3 and refused the rest),
// and what it holds is dropped only once played: a larger sound is a Blob, read whole.
export const kLargestStreamedSound = 10 * 1024 * 1024;

// Whether a sound of media type `type` and `size` bytes plays from a MediaSource here.
export function streamable(type, size) {
  return typeof MediaSource === 'function' && type !== '' && size <= kLargestStreamedSound &&
         MediaSource.isTypeSupported(type);
}

export class SoundStream {
  // The MediaSource to give the media element (by URL.createObjectURL, revoked as a Blob's).
  mediaSource = new MediaSource();
  #type;
  #buffer = null;
  #pieces = [];
  #ended = false;
  #stopped = false;
  #closed = false;
  #head = null;
  #headKnown;
  #settle;

  // `type`: the sound's media type, one streamable() takes. `head` resolves to its first piece
  // (empty where none came), and `done` once all of it is in and checked (or unpacked and checked,
  // where its element let it go first), or rejects with the reason it stopped short.
  constructor(type) {
    this.#type = type;
    this.head = new Promise((resolve) => {
      this.#headKnown = resolve;
    });
    this.done = new Promise((resolve, reject) => {
      this.#settle = { resolve, reject };
    });
    this.done.catch(() => {});  // told to whoever waits for it, and to no one else
    this.mediaSource.addEventListener('sourceopen', () => this.#opened(), { once: true });
    // Let go by its element: the pieces still to come are dropped.
    this.mediaSource.addEventListener('sourceclose', () => {
      this.#closed = true;
      this.#pieces = [];
    });
  }

  // `piece`, the next of the sound's bytes.
  add(piece) {
    if (this.#head === null) {
      this.#head = piece;
      this.#headKnown(piece);
    }
    if (!this.#stopped && !this.#closed) {
      this.#pieces.push(piece);
      this.#append();
    }
  }

  // All the pieces are in, and checked: the stream ends once they are appended (or at once, where
  // its element let it go).
  end() {
    this.#headKnown(new Uint8Array(0));
    this.#ended = true;
    if (this.#closed) {
      this.#settle.resolve();
    }
    this.#append();
  }

  // No more pieces go in, for `error`'s reason (the sound is damaged): what is in stays, unended.
  fail(error) {
    this.#headKnown(new Uint8Array(0));
    this.#stopped = true;
    this.#pieces = [];
    this.#settle.reject(error);
  }

  #opened() {
    try {
      this.#buffer = this.mediaSource.addSourceBuffer(this.#type);
    } catch {
      // Taken by isTypeSupported, refused here: the element says the sound does not play.
      this.mediaSource.endOfStream('decode');
      return;
    }
    this.#buffer.addEventListener('updateend', () => this.#append());
    this.#append();
  }

  #append() {
    const buffer = this.#buffer;
    if (!buffer || buffer.updating || this.mediaSource.readyState !== 'open') {
      return;
    }
    if (this.#pieces.length > 0) {
      try {
        if (this.#pieces[0] === this.#head) {
          this.#trim(buffer, this.#head);
        }
        buffer.appendBuffer(this.#pieces.shift());
      } catch (error) {
        // The buffer is full, or the element let the MediaSource go: nothing more goes in.
        this.fail(new Error(`the browser took no more of the sound (${error.name})`));
      }
    } else if (this.#ended && !this.#stopped) {
      this.mediaSource.endOfStream();
      this.#settle.resolve();
    }
  }

  // An MP3 ended at the length its first frame states, as a media element given the file ends it
  // (which starts it where the buffer does too): the same length, and the same last screen.
  #trim(buffer, head) {
    const seconds = this.#type === 'audio/mpeg' ? mp3Length(head) : null;
    if (seconds) {
      buffer.appendWindowEnd = seconds;
    }
  }
}

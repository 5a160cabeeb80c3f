// song_view.js - the view of a song playing: its screen kept on its sound's clock, each screen
// sent on to the singers' screen as it is drawn, and the pause screen between songs
//
// At audio time t the canvas shows the screen on at t, the snapshot after floor(300 t) packs, as
// tilegrab-video's frames do. A song without sound plays against a silent track of its own
// length, made here, so that the sound's controls and clock serve it all the same. A zipped
// song's screen shows as soon as its .cdg member is open, while its sound is still unpacking:
// play waits for the sound.

import { DecoderStopped, packsAt } from './tilegrab.js';
import { elements } from './page_elements.js';
import { hideMessage, showFailure, showMessage } from './page_messages.js';
import { mediaProblem, silentTrack } from './page_sources.js';
import { Screen } from './screen.js';
import { SoundStream } from './sound_stream.js';
import { SingersLink } from './singers_link.js';

// A time the page set stands for the sound's own clock while it reads back within this much of
// it: browsers give a sought time back a few microseconds off.
const kSoughtTimeSlack = 0.001;

export class SongView {
  screen = new Screen();
  link = new SingersLink();
  song = null;          // the open Song
  onPlay = () => {};    // called when the sound starts playing
  onEnded = () => {};   // and when it has played to its end
  #songName = null;
  #soundUrl = null;     // an object URL of this page's, revoked when the sound goes
  #soundName = null;
  #silent = false;
  #soughtTime = null;
  #ownSeek = null;      // a time the page itself is seeking to, until the seek starts
  #animating = false;
  #showingNextUp = false;
  #soundPending = false;  // the song's sound is still unpacking
  #playWhenSet = false;   // and the host asked to play meanwhile
  #shownSongs = 0;        // the songs shown, counted: a sound too late for its song is dropped

  // Every event that moves the sound's time or stops it shows that time's screen at once; the
  // window's size fits the picture, and a singers' screen that says hello gets the screen on.
  listen() {
    const { sound } = elements;
    for (const type of ['loadedmetadata', 'seeked', 'pause', 'ratechange']) {
      sound.addEventListener(type, () => this.drawAtSoundTime());
    }
    // A seek shows the time sought, which the sound's clock reads back a little off: the time
    // the page set, for a seek of its own, or the one the element holds as the seek starts.
    sound.addEventListener('seeking', () => {
      this.#soughtTime = this.#ownSeek ?? sound.currentTime;
      this.#ownSeek = null;
      this.drawAtSoundTime();
    });
    sound.addEventListener('play', () => {
      this.onPlay();
      this.animate();
    });
    sound.addEventListener('ended', () => {
      this.drawAtSoundTime();
      this.onEnded();
    });
    sound.addEventListener('error', () => this.soundFailed());
    this.screen.watchSize();
    this.link.listenAsHost(() => this.linkFrame());
  }

  // Shows `song` (the queue's song `name`) from `time` on, in time with `sound` (a Blob or an
  // address, a promise of a Blob still unpacking, a SoundStream playing as it unpacks, or null for
  // the silent track), saying `problem` where its sound has one. Resolves, once the sound is in
  // place, to the Blob it plays, if any.
  show(song, name, { sound, soundName, problem, time, autoplay }) {
    this.song?.close();
    this.song = song;
    this.#songName = name;
    hideMessage();
    elements.welcome.hidden = true;
    if (problem) {
      showMessage(problem);
    }
    this.screen.shownPacks = -1;
    const shown = ++this.#shownSongs;
    if (sound instanceof SoundStream) {
      this.#setSound(sound.mediaSource, soundName, time, autoplay);
      // A sound found damaged as it unpacks stops where it is, and gives way to silence.
      sound.done.catch((error) => {
        if (shown === this.#shownSongs) {
          this.#soundStopped(`${name}: ${error.message}; the pictures play without it`);
        }
      });
      return Promise.resolve(null);
    }
    if (!(sound instanceof Promise)) {
      this.#setSound(sound, soundName, time, autoplay);
      return Promise.resolve(sound);
    }
    this.#awaitSound(time);
    const inPlace = (blob) => {
      if (shown === this.#shownSongs) {
        this.#setSound(blob, blob ? soundName : null, time, autoplay || this.#playWhenSet);
      }
      return blob;
    };
    return sound.then(inPlace, (error) => {
      if (shown === this.#shownSongs) {
        showMessage(`${name}: ${error.message}; the pictures play without it`);
      }
      return inPlace(null);
    });
  }

  // No song: the sound stopped and let go, the canvas blank.
  close() {
    ++this.#shownSongs;
    this.#stopSound();
    this.song?.close();
    this.song = null;
    this.screen.clear();
  }

  // Plays the sound, or, while the song's sound is still unpacking, as soon as it is in place.
  play() {
    if (this.#soundPending) {
      this.#playWhenSet = true;
      return;
    }
    elements.sound.play().catch(() => {});
  }

  setMode(mode) {
    if (this.song) {
      this.song.setMode(mode);
      this.screen.shownPacks = -1;
      this.drawAtSoundTime();
    }
  }

  seekBy(seconds) {
    const { sound } = elements;
    if (!this.song || !Number.isFinite(sound.duration)) {
      return;
    }
    this.seekTo(Math.max(0, Math.min(sound.duration, sound.currentTime + seconds)));
  }

  seekTo(seconds) {
    this.#ownSeek = seconds;
    elements.sound.currentTime = seconds;
    this.#soughtTime = seconds;
    this.drawAtSoundTime();
  }

  // The screen between two songs, in place of the song's until endNextUp().
  showNextUp(name, detail, seconds) {
    this.#showingNextUp = true;
    this.screen.showNextUp(name, detail, seconds);
    this.link.sendFrame(this.linkFrame());
  }

  endNextUp() {
    this.#showingNextUp = false;
  }

  // The sound stopped and let go, with the object URL the page made for it.
  #stopSound() {
    const { sound } = elements;
    this.#soundPending = false;
    sound.pause();
    sound.removeAttribute('src');
    sound.load();
    this.#revokeSoundUrl();
  }

  #revokeSoundUrl() {
    if (this.#soundUrl) {
      URL.revokeObjectURL(this.#soundUrl);
      this.#soundUrl = null;
    }
  }

  // Until the song's sound is in place, its screen at `time` shows, with no sound to play.
  #awaitSound(time) {
    this.#stopSound();
    this.#soundPending = true;
    this.#playWhenSet = false;
    this.#soughtTime = time;
    this.drawAtSoundTime();
  }

  // Plays `source` (a Blob or a MediaSource, or an address), or a silent track as long as the
  // song without one, from `time` on.
  #setSound(source, name, time, autoplay) {
    const { sound } = elements;
    this.#soundPending = false;
    this.#revokeSoundUrl();
    this.#silent = !source;
    this.#soundName = name;
    this.#soundUrl = typeof source === 'string' ? null
                                                : URL.createObjectURL(source ?? silentTrack(this.song.duration));
    sound.src = this.#soundUrl ?? source;
    this.#soughtTime = time > 0 ? time : null;
    sound.addEventListener('loadedmetadata', () => {
      if (time > 0) {
        this.#ownSeek = time;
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
    if (this.#silent || !sound.error || !this.song) {
      return;
    }
    const problem = mediaProblem(sound.error);
    const name = this.#soundName;
    this.#setSound(null, null, 0, false);
    showMessage(`could not play the sound ${name}: ${problem}; the pictures play without it`);
  }

  // The sound gives way to silence where it stood, saying `message`, and plays on if it played.
  #soundStopped(message) {
    const { sound } = elements;
    const time = this.soundTime() ?? 0;
    const playing = !sound.paused;
    this.#setSound(null, null, time, playing);
    showMessage(message);
  }

  // One screen an animation frame while the sound plays.
  animate() {
    if (this.#animating) {
      return;
    }
    this.#animating = true;
    const frame = () => {
      this.drawAtSoundTime();
      if (elements.sound.paused) {
        this.#animating = false;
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
    if (this.#soundPending) {
      return this.#soughtTime;
    }
    if (this.#soughtTime !== null && Math.abs(currentTime - this.#soughtTime) <= kSoughtTimeSlack &&
        (paused || currentTime <= this.#soughtTime)) {
      return this.#soughtTime;
    }
    return currentTime;
  }

  drawAtSoundTime() {
    if (!this.song || this.#showingNextUp) {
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
      showFailure(`${this.#songName}: ${error.message}`);
    }
  }

  // What the singers' screen shows now.
  linkFrame() {
    return {
      pixels: this.screen.pixels(),
      packs: this.#showingNextUp ? null : this.screen.shownPacks,
      showing: elements.screen.dataset.showing ?? 'song',
    };
  }
}

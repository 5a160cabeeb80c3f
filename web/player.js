// player.js - the web player's page: opens a song, and draws its screens in time with its sound
//
// The decoding and the rendering are tilegrab's own C++ in tilegrab.wasm (web/src/exports.cpp):
// this module loads files, keeps to the sound's clock and draws the frames the module gives.
//
//   index.html                                   choose or drop song.cdg and its sound
//   index.html?cdg=URL[&audio=URL][&mode=cdeg][&t=SECONDS]
//                                                play a song from its address
//   index.html?cdg=URL&t=SECONDS&still[&mode=cdeg]
//                                                the screen at that time alone, at 1:1
//
// At audio time t the canvas shows the screen on at t, the snapshot after floor(300 t) packs, as
// tilegrab-video's frames do. A song without sound plays against a silent track of its own
// length, made here, so that the sound's controls and clock serve it all the same.

const kPacksPerSecond = 300;
const kModes = ['cdg', 'cdeg'];

// ---------------------------------------------------------------------------------------------
// The WebAssembly module

// The module ended its run: an internal error of the decoder, with the report it wrote on its
// standard error, or memory that could not grow, with none. The instance is of no more use.
class DecoderStopped extends Error {}

// tilegrab.wasm and its exports. One song is open at a time.
export class Decoder {
  static async load(url = new URL('tilegrab.wasm', import.meta.url)) {
    const response = await fetch(url);
    if (!response.ok) {
      throw new Error(`could not load ${url}: HTTP ${response.status} ${response.statusText}`);
    }
    const decoder = new Decoder();
    const { instance } = await WebAssembly.instantiate(await response.arrayBuffer(),
                                                       decoder.#imports());
    decoder.#exports = instance.exports;
    decoder.#exports._initialize();
    decoder.width = decoder.#exports.tilegrab_frame_width();
    decoder.height = decoder.#exports.tilegrab_frame_height();
    return decoder;
  }

  #exports = null;
  #standardError = '';
  width = 0;   // of the frame, in pixels
  height = 0;

  // Opens `bytes` (a Uint8Array) in `mode` ('cdg' or 'cdeg'): null when it is a song, else the
  // reason it is not.
  open(bytes, mode) {
    return this.#call(() => {
      const room = this.#exports.tilegrab_song_room(bytes.byteLength);
      this.#bytes(room, bytes.byteLength).set(bytes);
      if (this.#exports.tilegrab_open_song(kModes.indexOf(mode))) {
        return null;
      }
      return this.#text(this.#exports.tilegrab_message());
    });
  }

  setMode(mode) {
    this.#call(() => this.#exports.tilegrab_set_mode(kModes.indexOf(mode)));
  }

  get packCount() {
    return this.#exports.tilegrab_pack_count();
  }

  // The screen after the first `packs` packs as ImageData, or null when it is the one the last
  // call gave. The ImageData views the module's memory: draw it before the next call.
  show(packs) {
    if (!this.#call(() => this.#exports.tilegrab_show(packs))) {
      return null;
    }
    const pixels = new Uint8ClampedArray(this.#exports.memory.buffer,
                                         this.#exports.tilegrab_frame(),
                                         4 * this.width * this.height);
    return new ImageData(pixels, this.width, this.height);
  }

  #bytes(address, length) {
    return new Uint8Array(this.#exports.memory.buffer, address, length);
  }

  #text(address) {
    const memory = new Uint8Array(this.#exports.memory.buffer);
    const end = memory.indexOf(0, address);
    return new TextDecoder().decode(memory.subarray(address, end));
  }

  // Runs `call`; a run the module ends becomes a DecoderStopped with its report.
  #call(call) {
    try {
      return call();
    } catch (error) {
      if (error instanceof DecoderStopped) {
        error.message = this.#standardError.trim() || 'the decoder ran out of memory';
      }
      throw error;
    }
  }

  // What the module imports: a way to write its standard error (where the report of an internal
  // error would go) and one to end its run, and two calls that have nothing to do in a page.
  #imports() {
    const kSuccess = 0;
    return {
      env: {
        emscripten_notify_memory_growth: () => {},
        __syscall_poll: () => 1,  // standard error is always ready to write
      },
      wasi_snapshot_preview1: {
        fd_write: (descriptor, vectors, count, writtenAddress) => {
          const view = new DataView(this.#exports.memory.buffer);
          let written = 0;
          for (let index = 0; index < count; ++index) {
            const address = view.getUint32(vectors + 8 * index, true);
            const length = view.getUint32(vectors + 8 * index + 4, true);
            this.#standardError += new TextDecoder().decode(this.#bytes(address, length));
            written += length;
          }
          view.setUint32(writtenAddress, written, true);
          return kSuccess;
        },
        proc_exit: (status) => {
          throw new DecoderStopped(`the decoder stopped with status ${status}`);
        },
      },
    };
  }
}

// The number of packs played at audio time `seconds`: floor(300 t). Media clocks count whole
// microseconds, and a time in seconds is a double that only comes near them, so the time is taken
// back to its microseconds first; a screen that starts on a microsecond (every third pack does)
// then shows from that very time, as it does in a video of the song.
export function packsAt(seconds) {
  if (!(seconds > 0)) {
    return 0;
  }
  const kMicrosecondsPerSecond = 1_000_000;
  const microseconds = Math.round(seconds * kMicrosecondsPerSecond);
  // 300 packs a second are 3 packs per 10,000 microseconds: whole numbers throughout.
  return Math.floor((microseconds * 3) / 10_000);
}

// A WAV file of silence lasting `seconds`, 8-bit mono at 8 kHz (8 KB a second).
function silentTrack(seconds) {
  const kSampleRate = 8000;
  const kHeaderBytes = 44;
  const kSilence = 128;  // 8-bit samples are unsigned
  const samples = Math.max(1, Math.ceil(seconds * kSampleRate));
  const wav = new Uint8Array(kHeaderBytes + samples).fill(kSilence, kHeaderBytes);
  const view = new DataView(wav.buffer);
  const text = (offset, value) => {
    [...value].forEach((letter, index) => view.setUint8(offset + index, letter.charCodeAt(0)));
  };
  text(0, 'RIFF');
  view.setUint32(4, kHeaderBytes - 8 + samples, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);           // the format chunk's size
  view.setUint16(20, 1, true);            // PCM
  view.setUint16(22, 1, true);            // one channel
  view.setUint32(24, kSampleRate, true);
  view.setUint32(28, kSampleRate, true);  // bytes a second
  view.setUint16(32, 1, true);            // bytes a sample
  view.setUint16(34, 8, true);            // bits a sample
  text(36, 'data');
  view.setUint32(40, samples, true);
  return new Blob([wav], { type: 'audio/wav' });
}

// ---------------------------------------------------------------------------------------------
// The page

const elements = {
  root: document.documentElement,
  stage: document.getElementById('stage'),
  screen: document.getElementById('screen'),
  message: document.getElementById('message'),
  sound: document.getElementById('sound'),
  files: document.getElementById('files'),
  mode: document.getElementById('mode'),
  fullscreen: document.getElementById('fullscreen'),
  hint: document.getElementById('hint'),
};

function main() {
  const query = new URLSearchParams(location.search);
  const still = query.has('still');
  elements.root.classList.add(still ? 'still' : 'playing');
  const player = new Player(still);
  player.start(query).catch((error) => player.fail(error.message));
}

// The state of the page: the decoder, the song open in it, and the sound playing beside it.
class Player {
  constructor(still) {
    this.still = still;
    this.decoder = null;
    this.songName = '';
    this.mode = 'cdg';
    this.packCount = 0;
    this.shownPacks = -1;
    this.soundName = '';
    this.ownSoundUrl = null;  // an object URL of this page's, revoked when the sound is replaced
    this.silent = false;
    this.animating = false;
    this.context = elements.screen.getContext('2d');
  }

  async start(query) {
    const mode = query.get('mode') ?? 'cdg';
    if (!kModes.includes(mode)) {
      throw new Error(`unknown mode "${mode}": cdg or cdeg`);
    }
    this.mode = mode;
    const time = query.has('t') ? Number(query.get('t')) : 0;
    if (!(time >= 0)) {
      throw new Error(`t=${query.get('t')}: a time in seconds, 0 or more`);
    }
    if (this.still && !query.has('cdg')) {
      throw new Error('the still view shows a song: ?cdg=URL&t=SECONDS&still');
    }
    if (!this.still) {
      this.listen();
    }
    await this.loadDecoder();
    if (!query.has('cdg')) {
      elements.root.dataset.state = 'ready';
      return;
    }
    const song = query.get('cdg');
    if (!(await this.openSong(song, await fetchBytes(song)))) {
      return;
    }
    if (this.still) {
      this.draw(packsAt(time));
    } else {
      this.openSound(query.get('audio'), query.get('audio'), time);
    }
    elements.root.dataset.state = 'ready';
  }

  // The player's controls, the sound's events, drops and the window's size.
  listen() {
    const { sound, files, mode, fullscreen, stage, screen, root } = elements;
    mode.value = this.mode;
    mode.addEventListener('change', () => this.setMode(mode.value));
    files.addEventListener('change', () => this.openFiles([...files.files]));
    fullscreen.addEventListener('click', () => this.toggleFullscreen());
    screen.addEventListener('dblclick', () => this.toggleFullscreen());
    // Every event that moves the sound's time or stops it shows that time's screen at once.
    for (const type of ['loadedmetadata', 'seeking', 'seeked', 'pause', 'ratechange', 'ended']) {
      sound.addEventListener(type, () => this.drawAtSoundTime());
    }
    sound.addEventListener('play', () => this.animate());
    sound.addEventListener('error', () => this.soundFailed());
    document.addEventListener('dragover', (event) => {
      event.preventDefault();
      root.classList.add('dragging');
    });
    document.addEventListener('dragleave', () => root.classList.remove('dragging'));
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      root.classList.remove('dragging');
      this.openFiles([...event.dataTransfer.files]);
    });
    new ResizeObserver(() => this.fitScreen()).observe(stage);
  }

  // A decoder that stopped is replaced by a fresh one.
  async loadDecoder() {
    this.decoder ??= await Decoder.load();
    return this.decoder;
  }

  // Runs `call` on the decoder; a decoder that stops is dropped, the song with it, and the
  // reason shown after `name`.
  withDecoder(name, call) {
    try {
      return call(this.decoder);
    } catch (error) {
      if (!(error instanceof DecoderStopped)) {
        throw error;
      }
      this.decoder = null;
      this.packCount = 0;
      this.fail(`${name}: ${error.message}`);
      return undefined;
    }
  }

  // Opens a song's bytes and shows its first screen; false, with the reason shown, when they are
  // no song.
  async openSong(name, bytes) {
    this.packCount = 0;
    this.shownPacks = -1;
    this.songName = name;
    await this.loadDecoder();
    const problem = this.withDecoder(name, (decoder) => decoder.open(bytes, this.mode));
    if (problem === undefined) {
      return false;
    }
    if (problem !== null) {
      this.fail(`${name}: ${problem}`);
      return false;
    }
    this.packCount = this.decoder.packCount;
    elements.message.hidden = true;
    elements.hint.hidden = true;
    this.draw(0);
    return true;
  }

  // Plays the sound at `url`, or a silent track as long as the song without one, from `time` on.
  // `own` says that `url` is an object URL of this page's.
  openSound(url, name, time = 0, own = false) {
    const { sound } = elements;
    if (this.ownSoundUrl) {
      URL.revokeObjectURL(this.ownSoundUrl);
    }
    this.silent = !url;
    if (this.silent) {
      url = URL.createObjectURL(silentTrack(this.packCount / kPacksPerSecond));
      own = true;
    }
    this.ownSoundUrl = own ? url : null;
    this.soundName = name;
    sound.src = url;
    if (time > 0) {
      sound.addEventListener('loadedmetadata', () => { sound.currentTime = time; }, { once: true });
    }
    this.drawAtSoundTime();
  }

  // A sound that does not load gives way to silence. A media element does not say why it failed,
  // so an address of the sound's own is asked again for its HTTP status.
  async soundFailed() {
    const { sound } = elements;
    if (this.silent || !sound.error) {
      return;
    }
    const name = this.soundName;
    const url = sound.src;
    const fromAddress = url !== this.ownSoundUrl;
    let reason = sound.error.message || `media error ${sound.error.code}`;
    this.openSound(null, null);
    if (fromAddress) {
      const response = await fetch(url, { method: 'HEAD' }).catch(() => null);
      if (response && !response.ok) {
        reason = `HTTP ${response.status} ${response.statusText}`;
      }
    }
    this.fail(`could not play the sound ${name}: ${reason}; the pictures play without it`);
  }

  // Files chosen or dropped: the .cdg file is the song (without one, the first that is no sound,
  // so that a zip or a video given by mistake is told for what it is), another one its sound.
  async openFiles(files) {
    if (files.length === 0) {
      return;
    }
    const isSound = (file) => /^(audio|video)\//.test(file.type) ||
                              /\.(mp3|ogg|oga|opus|wav|flac|m4a|aac|webm)$/i.test(file.name);
    const song = files.find((file) => /\.cdg$/i.test(file.name)) ??
                 files.find((file) => !isSound(file)) ?? files[0];
    const sound = files.find((file) => file !== song);
    elements.sound.pause();
    try {
      if (await this.openSong(song.name, new Uint8Array(await song.arrayBuffer()))) {
        this.openSound(sound && URL.createObjectURL(sound), sound?.name, 0, true);
        elements.root.dataset.state = 'ready';
      }
    } catch (error) {
      this.fail(`${song.name}: ${error.message}`);
    }
  }

  setMode(mode) {
    this.mode = mode;
    if (this.packCount > 0) {
      this.withDecoder(this.songName, (decoder) => decoder.setMode(mode));
      this.shownPacks = -1;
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

  drawAtSoundTime() {
    this.draw(packsAt(elements.sound.currentTime));
  }

  // Shows the screen after the first `packs` packs (the song's pack count at most); the canvas's
  // data-packs attribute says which it shows.
  draw(packs) {
    if (this.packCount === 0) {
      return;
    }
    const shown = Math.min(packs, this.packCount);
    if (shown === this.shownPacks) {
      return;
    }
    const frame = this.withDecoder(this.songName, (decoder) => decoder.show(shown));
    if (frame === undefined) {
      return;
    }
    if (frame) {
      this.context.putImageData(frame, 0, 0);
    }
    this.shownPacks = shown;
    elements.screen.dataset.packs = String(shown);
  }

  // The canvas scaled by the largest whole number of device pixels a pixel that fits.
  fitScreen() {
    const { stage, screen } = elements;
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(stage.clientWidth * ratio / screen.width,
                                                  stage.clientHeight * ratio / screen.height)));
    screen.style.width = `${(screen.width * scale) / ratio}px`;
    screen.style.height = `${(screen.height * scale) / ratio}px`;
  }

  toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      elements.stage.requestFullscreen().catch((error) => this.fail(error.message));
    }
  }

  // Shows `text` in place of the song (the still view) or beside the player.
  fail(text) {
    elements.message.textContent = text;
    elements.message.hidden = false;
    if (this.still) {
      elements.screen.hidden = true;
    }
    elements.root.dataset.state = 'failed';
  }
}

async function fetchBytes(url) {
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw new Error(`could not load ${url}: ${error.message}`);
  }
  if (!response.ok) {
    throw new Error(`could not load ${url}: HTTP ${response.status} ${response.statusText}`);
  }
  return new Uint8Array(await response.arrayBuffer());
}

// The page exists only where index.html loaded this module; a test or a benchmark may import it
// elsewhere for Decoder and packsAt alone.
if (elements.screen) {
  main();
}

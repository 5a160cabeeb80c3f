// tilegrab.js - tilegrab's CD+G decoder for web apps: a song's screens as RGBA pixels, exact
//
// The decoding and the rendering are tilegrab's own C++ in tilegrab.wasm (web/src/exports.cpp),
// so a screen here is, pixel for pixel, the PNG snapshot `tilegrab` writes after as many packs.
// This module loads the WebAssembly, opens a song (the bytes or the Blob of a .cdg file, or of a
// zip archive of an MP3+G pair, whose sound it gives too) and answers for the screen at a time or
// after a number of packs. The web player's page is built on it; the package's README shows the
// few lines that draw a song on a canvas, and tilegrab.d.ts declares it all.

import { ZipError, kDeflateMethod, kStoredMethod, memberData, unpackBlob, unpackBytes,
         unpackStream, zipMembers, zipSource } from './song_zip.js';
import { SoundStream, streamable } from './sound_stream.js';

// Packs a second: 75 sectors of four packs each.
export const kPacksPerSecond = 300;
// The decoding modes, as tilegrab's mode word names them: CD+G, and CD+EG (extended graphics).
export const modes = Object.freeze(['cdg', 'cdeg']);

// The number of packs played at time `seconds`: floor(300 t). Media clocks count whole
// microseconds, and a time in seconds is a double that only comes near them, so the time is taken
// to its microsecond first; a screen that starts on a microsecond (every third pack does) then
// shows from that very time, as it does in a video of the song.
export function packsAt(seconds) {
  if (!(seconds > 0)) {
    return 0;
  }
  const kMicrosecondsPerSecond = 1_000_000;
  const microseconds = Math.round(seconds * kMicrosecondsPerSecond);
  // 300 packs a second are 3 packs per 10,000 microseconds: whole numbers throughout.
  return Math.floor((microseconds * 3) / 10_000);
}

// A file that is no song, or a zip whose song cannot be read: the message says why, as a
// sentence to show after the file's name.
export class SongError extends Error {}

// The module ended its run: an internal error of the decoder, with the report it wrote on its
// standard error, or memory that could not grow, with none. The song is of no more use.
export class DecoderStopped extends Error {}

const kSoundTypes = { mp3: 'audio/mpeg', ogg: 'audio/ogg', wav: 'audio/wav', flac: 'audio/flac',
                      m4a: 'audio/mp4' };
// The module's numbers for a member's kind and for no member or a failure (exports.cpp).
const kCdgMember = 0;
const kSoundMember = 1;
const kNoMember = -1;
const kMemberFailure = -2;
// The first bytes of a file that tell a zip from a song.
const kKindBytes = 64;

// ICU's general categories (UCharCategory) that quoting a name treats apart; any other stands
// for a printable character (web/src/unicode_lookups.cpp).
const kCategories = [
  [/\p{gc=Cn}/u, 0], [/\p{gc=Zs}/u, 12], [/\p{gc=Zl}/u, 13], [/\p{gc=Zp}/u, 14],
  [/\p{gc=Cc}/u, 15], [/\p{gc=Cf}/u, 16], [/\p{gc=Co}/u, 17], [/\p{gc=Cs}/u, 18],
];
const kPrintable = 1;

function codePointCategory(codePoint) {
  const character = String.fromCodePoint(codePoint);
  return kCategories.find(([pattern]) => pattern.test(character))?.[1] ?? kPrintable;
}

// `codePoint` in its case folding, from the browser's case mappings: the lower case of its upper
// case, where each is one character (so "ς" and "Σ" both become "σ"), else its lower case, else
// itself. ICU's simple folding agrees for all but a few letters (the dotless "ı" becomes "i"
// here), and names that differ only in case fold alike.
function foldedCodePoint(codePoint) {
  const single = (text) => ([...text].length === 1 ? text : null);
  const character = String.fromCodePoint(codePoint);
  const upper = single(character.toUpperCase());
  const folded = (upper && single(upper.toLowerCase())) ?? single(character.toLowerCase()) ??
                 character;
  return folded.codePointAt(0);
}

async function compile(source) {
  if (source instanceof WebAssembly.Module) {
    return source;
  }
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) {
    return WebAssembly.compile(source);
  }
  const response = source instanceof Response ? source : await fetch(source);
  if (!response.ok) {
    throw new Error(`could not load ${response.url || source}: HTTP ${response.status} ` +
                    response.statusText);
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

// The decoder: tilegrab.wasm compiled once; each song opened gets an instance of its own, whose
// memory goes with the song when it is closed.
export class Tilegrab {
  // `source`: where tilegrab.wasm is (by default beside this module), its bytes, a Response, or
  // a compiled WebAssembly.Module.
  static async load(source = new URL('tilegrab.wasm', import.meta.url)) {
    const module = await compile(source);
    const instance = await Instance.create(module);
    return new Tilegrab(module, instance.text(instance.exports.tilegrab_version()));
  }

  #module;
  #workers = null;

  constructor(module, version) {
    this.#module = module;
    this.version = version;  // tilegrab's version, "0.6.0", which the package's is too
  }

  // Where a zip's members are unpacked: in workers of this decoder's, made on the first zip,
  // where there are workers (in browsers), one for the songs' .cdg members and one for their
  // sounds, so that a song's picture never waits for its sound's inflating; else on this thread.
  #unpackers() {
    if (typeof Worker !== 'function') {
      return { bytes: unpackBytes, blob: unpackBlob, stream: unpackStream };
    }
    this.#workers ??= { packs: new MemberUnpacker(), sounds: new MemberUnpacker() };
    return {
      bytes: (data, member) => this.#workers.packs.unpack(data, member, null),
      blob: (data, member, type) => this.#workers.sounds.unpack(data, member, type),
      stream: (data, member, send) => this.#workers.sounds.unpack(data, member, null, send),
    };
  }

  // Opens `source` (a .cdg file or a zip: a Uint8Array or ArrayBuffer of its bytes, or a Blob,
  // such as a File, of which a zip's directory and members alone are read) in `mode`. Resolves to
  // a Song once its .cdg file is open, while a zip's sound may still be unpacking (with
  // `streamSound`, into the stream of Song.sound.stream() where a MediaSource takes it), or,
  // without `unpackSound`, waits to unpack until it is asked for; rejects with a SongError that
  // says why the bytes are no song.
  async open(source, { mode = 'cdg', unpackSound = true, streamSound = false } = {}) {
    checkMode(mode);
    const instance = await Instance.create(this.#module);
    const head = source instanceof Blob
                     ? new Uint8Array(await source.slice(0, kKindBytes).arrayBuffer())
                     : bytesOf(source).subarray(0, kKindBytes);
    if (!instance.isZip(head)) {
      const packs = source instanceof Blob ? new Uint8Array(await source.arrayBuffer())
                                           : bytesOf(source);
      instance.openSong(packs, mode);
      return new Song(instance, mode, null, null);
    }
    const { member, sound, packs } = await readZippedSong(
        instance, zipSource(source), this.#unpackers(), { unpackSound, streamSound });
    instance.openSong(packs, mode);
    return new Song(instance, mode, member, sound);
  }

  // Which of `names` (the other files in its folder) is the sound of the song named
  // `songName`, by the rule both programs follow (input/sound_rule), or null where none is.
  // With `onlySong`, the files are a song's own, as a zip's members are: a sound of another
  // name is its sound where it is the one of the best kind; a SongError says where the names
  // leave it in doubt.
  async soundFor(songName, names, { onlySong = false } = {}) {
    const instance = await Instance.create(this.#module);
    const all = [songName, ...names];
    instance.listMembers(all.map((name) => ({ name, method: kStoredMethod, encrypted: false,
                                             size: 0 })));
    const chosen = instance.call((exports) => (onlySong ? exports.tilegrab_choose_sound_member(0)
                                                        : exports.tilegrab_sound_of_song(0)));
    if (chosen === kMemberFailure) {
      throw new SongError(instance.message());
    }
    return chosen === kNoMember ? null : all[chosen];
  }
}

function bytesOf(bytes) {
  return bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
}

function checkMode(mode) {
  if (!modes.includes(mode)) {
    throw new SongError(`unknown mode "${mode}": cdg or cdeg`);
  }
}

// Unpacks members in a worker of its own, one after the other, answering each in turn.
class MemberUnpacker {
  #worker = new Worker(new URL('song_zip_worker.js', import.meta.url), { type: 'module' });
  #waiting = new Map();
  #next = 0;

  constructor() {
    this.#worker.onmessage = ({ data: { id, content, piece, problem, failure } }) => {
      const { resolve, reject, send } = this.#waiting.get(id);
      if (piece) {
        send(piece);
        return;
      }
      this.#waiting.delete(id);
      if (content) {
        resolve(content);
      } else {
        reject(problem !== undefined ? new ZipError(problem) : new Error(failure));
      }
    };
  }

  // The member unpacked from `data` (memberData()'s part) in the worker: its bytes, or with a
  // media type a Blob; or, with `send`, its pieces handed to `send` as they unpack, resolving once
  // all are sent and checked. A Blob goes over as it is; bytes are copied out of the archive and
  // handed over (a view would take the whole archive with it).
  unpack(data, member, type, send = null) {
    const id = this.#next++;
    const own = data instanceof Blob ? data : data.slice();
    return new Promise((resolve, reject) => {
      this.#waiting.set(id, { resolve, reject, send });
      this.#worker.postMessage({ id, data: own, member: { ...member, nameBytes: undefined }, type,
                                 stream: send !== null },
                               own instanceof Blob ? [] : [own.buffer]);
    });
  }
}

// The .cdg member of the zip `source` (zipSource()), unpacked, and its sound, by the programs'
// rules: { name, type, blob(), stream() }, whose blob() resolves once the sound is unpacked and
// checked, and whose stream() is a SoundStream fed as it unpacks (sound_stream.js), where a
// MediaSource takes the sound, else null. It unpacks beside the .cdg member (with `streamSound`,
// streamed where it can be), or with `unpackSound` false on the first call of either.
async function readZippedSong(instance, source, unpackers, { unpackSound, streamSound }) {
  let members;
  try {
    members = await zipMembers(source);
  } catch (error) {
    throw error instanceof ZipError ? new SongError(error.message) : error;
  }
  instance.listMembers(members);
  const cdgIndex = instance.call((exports) => exports.tilegrab_choose_cdg_member());
  if (cdgIndex === kMemberFailure) {
    throw new SongError(instance.message());
  }
  const soundIndex = instance.call(
      (exports) => exports.tilegrab_choose_sound_member(cdgIndex));
  if (soundIndex === kMemberFailure) {
    throw new SongError(instance.message());
  }
  const cdg = members[cdgIndex];
  // Both members are checked, the .cdg first, before either is unpacked; then they are unpacked
  // side by side.
  checkMember(instance, members, cdgIndex, kCdgMember);
  if (soundIndex !== kNoMember) {
    checkMember(instance, members, soundIndex, kSoundMember);
  }
  const packs = unpack(source, cdg, unpackers.bytes);
  let sound = null;
  if (soundIndex !== kNoMember) {
    const member = members[soundIndex];
    const extension = member.name.slice(member.name.lastIndexOf('.') + 1).toLowerCase();
    const type = kSoundTypes[extension] ?? '';
    let blob = null;
    const unpacked = () => {
      if (!blob) {
        blob = unpack(source, member, (data) => unpackers.blob(data, member, type));
        blob.catch(() => {});  // told to whoever asks for the sound, and to no one else
      }
      return blob;
    };
    // Where a MediaSource takes a deflated sound and streamSound asks for it, the sound is
    // streamed, and a Blob made only when asked for. A stored sound is a Blob at once (a part of
    // the file chosen, read only for its CRC-32), which an element plays as soon as a stream.
    let stream = null;
    const streamed = () => {
      if (!stream) {
        stream = new SoundStream(type);
        unpack(source, member, (data) => unpackers.stream(data, member, (piece) => stream.add(piece)))
            .then(() => stream.end(), (error) => stream.fail(error));
      }
      return stream;
    };
    const streams = member.method === kDeflateMethod && streamable(type, member.size);
    if (unpackSound) {
      (streams && streamSound ? streamed : unpacked)();
    }
    sound = { name: member.name, type, blob: unpacked, stream: streams ? streamed : () => null };
  }
  return { member: cdg.name, sound, packs: await packs };
}

// Fails with the programs' reason where member `index` cannot be unpacked as `kind`.
function checkMember(instance, members, index, kind) {
  const { method } = members[index];
  const supported = method === kStoredMethod || method === kDeflateMethod;
  const readable = instance.call(
      (exports) => exports.tilegrab_check_member(index, kind, supported ? 1 : 0));
  if (!readable) {
    throw new SongError(instance.message());
  }
}

async function unpack(source, member, unpackData) {
  try {
    return await unpackData(await memberData(source, member), member);
  } catch (error) {
    if (error instanceof ZipError) {
      throw new SongError(`member ${JSON.stringify(member.name)}: ${error.message}`);
    }
    throw error;
  }
}

// One instance of the module, and the few imports it needs: a way to write its standard error
// (where the report of an internal error would go) and one to end its run, the page's answers
// to quoting's character lookups, and two calls that have nothing to do here.
class Instance {
  static async create(module) {
    let created = null;
    const imports = {
      env: {
        emscripten_notify_memory_growth: () => {},
        __syscall_poll: () => 1,  // standard error is always ready to write
        code_point_category: codePointCategory,
        code_point_extends_grapheme: (codePoint) =>
          (/\p{Grapheme_Extend}/u.test(String.fromCodePoint(codePoint)) ? 1 : 0),
        code_point_folded: foldedCodePoint,
      },
      wasi_snapshot_preview1: {
        fd_write: (descriptor, vectors, count, writtenAddress) =>
          created.writeStandardError(vectors, count, writtenAddress),
        proc_exit: (status) => {
          throw new DecoderStopped(`the decoder stopped with status ${status}`);
        },
      },
    };
    created = new Instance(await WebAssembly.instantiate(module, imports));
    return created;
  }

  exports;
  #standardError = '';

  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize();
  }

  bytes(address, length) {
    return new Uint8Array(this.exports.memory.buffer, address, length);
  }

  text(address) {
    const memory = new Uint8Array(this.exports.memory.buffer);
    const end = memory.indexOf(0, address);
    return new TextDecoder().decode(memory.subarray(address, end));
  }

  message() {
    return this.text(this.exports.tilegrab_message());
  }

  // Runs `call` with the exports; a run the module ends becomes a DecoderStopped with its report.
  call(call) {
    try {
      return call(this.exports);
    } catch (error) {
      if (error instanceof DecoderStopped) {
        error.message = this.#standardError.trim() || 'the decoder ran out of memory';
      }
      throw error;
    }
  }

  isZip(bytes) {
    const head = bytes.subarray(0, kKindBytes);
    return this.call((exports) => {
      this.bytes(exports.tilegrab_text_room(head.length), head.length).set(head);
      return exports.tilegrab_text_is_zip() === 1;
    });
  }

  listMembers(members) {
    this.call((exports) => {
      exports.tilegrab_clear_members();
      for (const member of members) {
        const name = member.nameBytes ?? new TextEncoder().encode(member.name);
        this.bytes(exports.tilegrab_text_room(name.length), name.length).set(name);
        exports.tilegrab_add_member(member.method, member.encrypted ? 1 : 0, member.size);
      }
    });
  }

  openSong(packs, mode) {
    const opened = this.call((exports) => {
      this.bytes(exports.tilegrab_song_room(packs.byteLength), packs.byteLength).set(packs);
      return exports.tilegrab_open_song(modes.indexOf(mode));
    });
    if (!opened) {
      throw new SongError(this.message());
    }
  }

  writeStandardError(vectors, count, writtenAddress) {
    const view = new DataView(this.exports.memory.buffer);
    let written = 0;
    for (let index = 0; index < count; ++index) {
      const address = view.getUint32(vectors + 8 * index, true);
      const length = view.getUint32(vectors + 8 * index + 4, true);
      this.#standardError += new TextDecoder().decode(this.bytes(address, length));
      written += length;
    }
    view.setUint32(writtenAddress, written, true);
    return 0;  // success
  }
}

// An open song: its screen after any number of packs, its holds, and its length.
export class Song {
  #instance;
  #mode;
  #packCount;

  constructor(instance, mode, member, sound) {
    this.#instance = instance;
    this.#mode = mode;
    this.#packCount = instance.exports.tilegrab_pack_count();
    this.member = member;  // the .cdg member's name in a zip, or null for a .cdg file
    this.sound = sound;    // a zip's sound: { name, type, blob(), stream() }, or null
    this.width = instance.exports.tilegrab_frame_width();
    this.height = instance.exports.tilegrab_frame_height();
  }

  get mode() {
    return this.#mode;
  }
  get packCount() {
    return this.#packCount;
  }
  // The song's length in seconds: its packs at 300 a second.
  get duration() {
    return this.#packCount / kPacksPerSecond;
  }
  // The bytes the decoder states saved along the song take (64 MiB at most).
  get savedStateBytes() {
    return this.#live().exports.tilegrab_checkpoint_bytes();
  }

  // The packs between two saved states (900, or more for a song of hours): a seek decodes fewer.
  get savedStateSpacing() {
    return this.#live().exports.tilegrab_checkpoint_packs();
  }

  // Decodes the song again in `mode`; the screen is then the one after no pack.
  setMode(mode) {
    checkMode(mode);
    this.#live().call((exports) => exports.tilegrab_set_mode(modes.indexOf(mode)));
    this.#mode = mode;
  }

  // Makes the screen the one after the first `packs` packs (packCount at most): true when it may
  // differ from the one pixels() gave last.
  seek(packs) {
    const target = Math.max(0, Math.min(Math.floor(packs), this.#packCount));
    return this.#live().call((exports) => exports.tilegrab_show(target)) === 1;
  }

  // The screen as RGBA, width x height pixels, rows top to bottom, opaque. The array views the
  // decoder's memory: it holds the next screen after the next seek, and is copied to be kept.
  pixels() {
    const { exports } = this.#live();
    return new Uint8ClampedArray(exports.memory.buffer, exports.tilegrab_frame(),
                                 4 * this.width * this.height);
  }

  // The same as an ImageData, for a canvas's putImageData (where ImageData exists).
  image() {
    return new ImageData(this.pixels(), this.width, this.height);
  }

  // The screen after `packs` packs, or at `seconds` into the song (after packsAt(seconds)).
  pixelsAfter(packs) {
    this.seek(packs);
    return this.pixels();
  }
  pixelsAt(seconds) {
    return this.pixelsAfter(packsAt(seconds));
  }
  imageAfter(packs) {
    this.seek(packs);
    return this.image();
  }
  imageAt(seconds) {
    return this.imageAfter(packsAt(seconds));
  }

  // Every hold in the current mode, in order: the runs of packs that leave the screen unchanged,
  // each { start, packs } (its first pack and its length), as tilegrab's histogram counts them;
  // a pack that changes the screen belongs to none, and the final hold may last no pack.
  holds() {
    const instance = this.#live();
    return instance.call((exports) => {
      const count = exports.tilegrab_hold_count();
      const pairs = new Uint32Array(exports.memory.buffer, exports.tilegrab_hold_pairs(), 2 * count);
      const holds = new Array(count);
      for (let index = 0; index < count; ++index) {
        holds[index] = { start: pairs[2 * index], packs: pairs[2 * index + 1] };
      }
      return holds;
    });
  }

  // Lets the song's memory go; the song is of no more use.
  close() {
    this.#instance = null;
  }

  #live() {
    if (!this.#instance) {
      throw new Error('the song is closed');
    }
    return this.#instance;
  }
}

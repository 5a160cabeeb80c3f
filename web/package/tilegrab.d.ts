// tilegrab.d.ts - the types of tilegrab.js, tilegrab's CD+G decoder for web apps

/** Packs a second: 75 sectors of four packs each. */
export const kPacksPerSecond: 300;

/** The decoding modes: CD+G, and CD+EG (extended graphics) as well. */
export type Mode = 'cdg' | 'cdeg';
export const modes: readonly Mode[];

/** The packs played at `seconds` into a song: floor(300 t), t taken to its microsecond first. */
export function packsAt(seconds: number): number;

/** Bytes that are no song, or a zip whose song cannot be read; the message says why. */
export class SongError extends Error {}

/** The decoder met an internal error, or ran out of memory; the song is of no more use. */
export class DecoderStopped extends Error {}

/** The sound a zipped MP3+G song holds beside its .cdg member. */
export interface ZippedSound {
  /** Its name in the zip, folders included. */
  name: string;
  /** Its media type by its extension ("audio/mpeg"), or "" for one without a usual type. */
  type: string;
  /**
   * Its bytes, as a Blob of that type, once unpacked and checked against its CRC-32: it unpacks
   * while the song is open already (or from the first call on, where the song was opened with
   * `unpackSound: false`). Rejects with a SongError naming the member where it cannot be read
   * (damaged, or cut short). A stored member of a Blob is its own part of that Blob.
   */
  blob(): Promise<Blob>;
  /**
   * The sound played while it inflates, where it is deflated, the browser's MediaSource takes its
   * type and it is no larger than SourceBuffers hold (10 MiB: four minutes of MP3 at 320 kb/s; MP3 in Chromium,
   * not in Firefox ESR), else null: give `URL.createObjectURL(stream.mediaSource)` to a media
   * element, which can play once the first pieces are in. It is the same stream on every call; it
   * unpacks beside the .cdg member in place of the Blob where the song was opened with
   * `streamSound: true`, else from its first call on.
   */
  stream(): SoundStream | null;
}

/** A zipped sound fed to a MediaSource as it unpacks. */
export interface SoundStream {
  readonly mediaSource: MediaSource;
  /** Its first piece (up to 256 KiB: enough for its tags), or no bytes where none came. */
  readonly head: Promise<Uint8Array>;
  /**
   * Resolves once all of it is in the MediaSource, checked against its CRC-32, and its stream
   * ended; rejects with a SongError naming the member where it is damaged (what is in stays, not
   * ended), or an Error where the browser takes no more of it.
   */
  readonly done: Promise<void>;
}

/** A run of packs that leaves the screen unchanged. */
export interface Hold {
  /** Its first pack. */
  start: number;
  /** How many packs it lasts (the final hold may last none). */
  packs: number;
}

export interface OpenOptions {
  /** 'cdg' unless given. */
  mode?: Mode;
  /**
   * Whether a zip's sound starts unpacking as the song opens (true, the default), so that it is
   * ready soon after, or only when Song.sound.blob() or stream() is first called (false): for a still of the
   * song, or a song that may never be played.
   */
  unpackSound?: boolean;
  /**
   * Whether the sound unpacking as the song opens goes into Song.sound.stream() (true), where a
   * MediaSource takes it, rather than into Song.sound.blob() (false, the default).
   */
  streamSound?: boolean;
}

/** The decoder: tilegrab.wasm, compiled once. */
export class Tilegrab {
  /**
   * Loads tilegrab.wasm: from beside this module unless `source` says where it is (an address),
   * or gives its bytes, a Response or a compiled module.
   */
  static load(source?: string | URL | Response | BufferSource | WebAssembly.Module):
      Promise<Tilegrab>;

  /** tilegrab's version ("0.6.0"), which this package's is too. */
  readonly version: string;

  /**
   * Opens a .cdg file, or a zip of one (an MP3+G pair), in a mode: its bytes, or a Blob (a File
   * chosen, a Response's blob()) of which a zip's directory and the members it needs alone are
   * read. Resolves once the .cdg file is open, its zip's sound unpacking beside it (Song.sound).
   * Rejects with a SongError where they are no song: a file of another kind, a length that is no
   * whole number of packets, a zip without one .cdg member, or a member that is encrypted,
   * compressed by a method other than stored or deflate, over the size limit (64 MiB for a .cdg
   * member, 512 MiB for a sound) or, for the .cdg member, damaged.
   */
  open(source: Uint8Array | ArrayBuffer | Blob, options?: OpenOptions): Promise<Song>;

  /**
   * Which of `names` (the other files in its folder) is the sound of the song named `songName`,
   * by the rule both programs follow; null where none is. With `onlySong`, the files are the
   * song's own, as a zip's members are: a sound of another name is its sound where it is the one
   * of the best kind, and a SongError says where the names leave it in doubt.
   */
  soundFor(songName: string, names: string[], options?: { onlySong?: boolean }):
      Promise<string | null>;
}

/** An open song. Each has a WebAssembly instance of its own, whose memory close() lets go. */
export class Song {
  readonly mode: Mode;
  readonly packCount: number;
  /** Its length in seconds: packCount / 300. */
  readonly duration: number;
  /** The .cdg member's name in a zip, or null for a .cdg file. */
  readonly member: string | null;
  /** A zip's sound, or null. */
  readonly sound: ZippedSound | null;
  /** The screen's size in pixels: 312 x 216. */
  readonly width: number;
  readonly height: number;
  /** The bytes the decoder states saved along the song take (64 MiB at most). */
  readonly savedStateBytes: number;
  /** The packs between two saved states (900, or more for a song of hours): a seek decodes fewer. */
  readonly savedStateSpacing: number;

  /** Decodes the song again in `mode`. */
  setMode(mode: Mode): void;
  /**
   * Makes the screen the one after the first `packs` packs (packCount at most): true when it may
   * differ from the one pixels() gave last.
   */
  seek(packs: number): boolean;
  /**
   * The screen as RGBA, rows top to bottom, opaque: tilegrab's snapshot after as many packs.
   * The array views the decoder's memory and changes with the next seek; copy it to keep it.
   */
  pixels(): Uint8ClampedArray;
  /** The same as an ImageData (in browsers and workers). */
  image(): ImageData;
  pixelsAfter(packs: number): Uint8ClampedArray;
  pixelsAt(seconds: number): Uint8ClampedArray;
  imageAfter(packs: number): ImageData;
  imageAt(seconds: number): ImageData;
  /** Every hold in the current mode, in order, as tilegrab's histogram counts them. */
  holds(): Hold[];
  /** Lets the song's memory go. */
  close(): void;
}

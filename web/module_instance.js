// module_instance.js - one instance of tilegrab.wasm: the few imports it needs, and calls into it
// that may end its run
//
// The decoder (tilegrab.js) makes an instance for each song it opens, and the zip reader
// (song_zip.js) one for each member it inflates, in its worker: a module's memory only grows, and
// an instance dropped gives it back. The imports are a way to write its standard error (where the
// report of an internal error would go) and one to end its run, the page's answers to quoting's
// character lookups, and two calls that have nothing to do here.

// The module ended its run: an internal error of the decoder, with the report it wrote on its
// standard error, or memory that could not grow, with none. The instance is of no more use.
export class DecoderStopped extends Error {}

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

export class ModuleInstance {
  // A new instance of `module`, a compiled tilegrab.wasm, of this class.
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
    created = new this(await WebAssembly.instantiate(module, imports));
    return created;
  }

  exports;
  #standardError = '';

  constructor(instance) {
    this.exports = instance.exports;
    this.exports._initialize();
  }

  // `length` bytes of the module's memory from `address`, as a view, until the memory grows.
  bytes(address, length) {
    return new Uint8Array(this.exports.memory.buffer, address, length);
  }

  text(address) {
    const memory = new Uint8Array(this.exports.memory.buffer);
    const end = memory.indexOf(0, address);
    return new TextDecoder().decode(memory.subarray(address, end));
  }

  // The reason the module's last call that failed failed.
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

// song_zip.js - a zip archive read in the page: its central directory, and a member unpacked
//
// Karaoke libraries come as zipped MP3+G pairs. A zip's members are listed from its central
// directory (Zip64 too); a stored member is its bytes, a deflated one is unpacked by the
// browser's own DecompressionStream, and either is checked against its CRC-32 (hash-wasm's), as
// libzip checks it in both programs. The archive is bytes in memory or a Blob (a file chosen, a
// response fetched), of which only the directory and the members asked for are read. Which
// members are the song and its sound, and whether one can be unpacked at all, the WebAssembly
// module decides by the programs' own rules (tilegrab.js).

// The zip format's signatures and field offsets (its APPNOTE), little-endian throughout.
const kEndOfDirectory = 0x06054b50;
const kZip64EndLocator = 0x07064b50;
const kZip64EndOfDirectory = 0x06064b50;
const kDirectoryEntry = 0x02014b50;
const kLocalHeader = 0x04034b50;
const kEndOfDirectoryBytes = 22;
const kLongestComment = 0xffff;
const kZip64LocatorBytes = 20;
const kZip64EndOfDirectoryBytes = 56;
const kDirectoryEntryBytes = 46;
const kLocalHeaderBytes = 30;
const kZip64ExtraField = 0x0001;
const kNoSize = 0xffffffff;  // a size or offset that stands in the Zip64 extra field instead
const kEncryptedFlag = 0x0001;
const kUtf8NamesFlag = 0x0800;
// AES encryption (WinZip's) stands in place of the method: the member is encrypted.
const kAesMethod = 99;

export const kStoredMethod = 0;
export const kDeflateMethod = 8;

// A zip that cannot be read: its message says why, as a sentence about "the zip".
export class ZipError extends Error {}

function failIf(condition, message) {
  if (condition) {
    throw new ZipError(message);
  }
}

const kDamaged = 'the zip is damaged: its central directory is cut short or does not hold together';

// The archive's bytes, wherever they are: `read(start, length)` resolves to a Uint8Array of
// them (fewer at its end), and `part(start, end)` is that range as the archive holds it, a Blob
// of a Blob, a view of bytes, for a member handed on unread.
export function zipSource(archive) {
  if (archive instanceof Blob) {
    return {
      size: archive.size,
      read: async (start, length) =>
        new Uint8Array(await archive.slice(start, start + length).arrayBuffer()),
      part: (start, end) => archive.slice(start, end),
    };
  }
  const bytes = archive instanceof Uint8Array ? archive : new Uint8Array(archive);
  return {
    size: bytes.byteLength,
    read: async (start, length) => bytes.subarray(start, start + length),
    part: (start, end) => bytes.subarray(start, end),
  };
}

function viewOf(bytes) {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

// The central directory's bytes and its number of entries, from the record at its end. The
// directory of a song's few members stands in the archive's tail, read first, most often.
async function readDirectory(source) {
  const tailStart = Math.max(0, source.size - kEndOfDirectoryBytes - kLongestComment);
  const tailBytes = await source.read(tailStart, source.size - tailStart);
  const tail = viewOf(tailBytes);
  let end = -1;
  for (let at = tail.byteLength - kEndOfDirectoryBytes; at >= 0; --at) {
    if (tail.getUint32(at, true) === kEndOfDirectory) {
      end = at;
      break;
    }
  }
  failIf(end < 0, 'no central directory at its end: the archive is cut short, or damaged');
  let entries = tail.getUint16(end + 10, true);
  let bytes = tail.getUint32(end + 12, true);
  let start = tail.getUint32(end + 16, true);
  const locator = end - kZip64LocatorBytes;
  if (locator >= 0 && tail.getUint32(locator, true) === kZip64EndLocator) {
    const zip64End = Number(tail.getBigUint64(locator + 8, true));
    failIf(zip64End + kZip64EndOfDirectoryBytes > source.size, kDamaged);
    const record = viewOf(await source.read(zip64End, kZip64EndOfDirectoryBytes));
    failIf(record.getUint32(0, true) !== kZip64EndOfDirectory, kDamaged);
    entries = Number(record.getBigUint64(32, true));
    bytes = Number(record.getBigUint64(40, true));
    start = Number(record.getBigUint64(48, true));
  }
  failIf(start + bytes > source.size, kDamaged);
  const inTail = start - tailStart;
  const directory = inTail >= 0 ? tailBytes.subarray(inTail, inTail + bytes)
                                : await source.read(start, bytes);
  return { directory, entries };
}

// The sizes and offset of an entry that keeps them in its Zip64 extra field, in its order.
function zip64Values(view, extraStart, extraEnd, wanted) {
  for (let at = extraStart; at + 4 <= extraEnd;) {
    const id = view.getUint16(at, true);
    const length = view.getUint16(at + 2, true);
    if (id === kZip64ExtraField) {
      const values = [];
      for (let field = 0; field < wanted && 8 * (field + 1) <= length; ++field) {
        values.push(Number(view.getBigUint64(at + 4 + 8 * field, true)));
      }
      return values;
    }
    at += 4 + length;
  }
  return [];
}

// Every member of the zip `source` (zipSource()) holds, in the directory's order: its name (the
// bytes as they stand, and as text), method, whether it is encrypted, its sizes, its CRC-32 and
// where its local header is.
export async function zipMembers(source) {
  const { directory, entries } = await readDirectory(source);
  const view = viewOf(directory);
  const members = [];
  let at = 0;
  for (let index = 0; index < entries; ++index) {
    failIf(at + kDirectoryEntryBytes > view.byteLength || view.getUint32(at, true) !== kDirectoryEntry,
           kDamaged);
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const nameStart = at + kDirectoryEntryBytes;
    const extraStart = nameStart + nameLength;
    failIf(extraStart + extraLength + commentLength > view.byteLength, kDamaged);
    let compressedSize = view.getUint32(at + 20, true);
    let size = view.getUint32(at + 24, true);
    let offset = view.getUint32(at + 42, true);
    // The Zip64 field holds, in this order, those of the three that stand at kNoSize.
    const large = zip64Values(view, extraStart, extraStart + extraLength, 3);
    if (size === kNoSize) size = large.shift() ?? size;
    if (compressedSize === kNoSize) compressedSize = large.shift() ?? compressedSize;
    if (offset === kNoSize) offset = large.shift() ?? offset;
    const nameBytes = directory.subarray(nameStart, extraStart);
    members.push({
      nameBytes,
      name: new TextDecoder().decode(nameBytes),
      utf8Names: (flags & kUtf8NamesFlag) !== 0,
      method,
      encrypted: (flags & kEncryptedFlag) !== 0 || method === kAesMethod,
      size,
      compressedSize,
      crc: view.getUint32(at + 16, true),
      offset,
    });
    at = extraStart + extraLength + commentLength;
  }
  return members;
}

// The data of `member`, one of zipMembers(source), as it stands in the archive, stored or
// deflated, after its local header (whose name and extra field may differ in length from the
// directory's): a part of the source (zipSource().part), unread. Fails with a ZipError whose
// message is a sentence about "it", the member.
export async function memberData(source, member) {
  const header = viewOf(await source.read(member.offset, kLocalHeaderBytes));
  failIf(header.byteLength < kLocalHeaderBytes || header.getUint32(0, true) !== kLocalHeader,
         kDamaged);
  const start = member.offset + kLocalHeaderBytes + header.getUint16(26, true) +
                header.getUint16(28, true);
  failIf(start + member.compressedSize > source.size,
         'its data runs past the end of the archive: the zip is cut short');
  return source.part(start, start + member.compressedSize);
}

// The CRC-32 of the zip format (hash-wasm's, in WebAssembly), summed over the pieces of a
// member as they come: one for each member, as members unpack side by side. Its module is
// loaded on the first member unpacked.
let crcModule = null;

async function newCrc() {
  crcModule ??= import('./hash-wasm/crc32.umd.min.js').then(() => globalThis.hashwasm);
  return (await crcModule).createCRC32();
}

function crcValue(hasher) {
  return parseInt(hasher.digest('hex'), 16);
}

// Inflates `compressed` into pieces of exactly `size` bytes in all, handing each to `keep` and
// summing its CRC-32 in `hasher` as it comes; fails where they hold more or fewer. Written whole
// into the stream (twice as fast in Chromium as a Blob's stream piped through), the data comes out
// only once all of it is inflated; written in slices of `sliceBytes`, it comes out slice by slice.
async function inflate(compressed, size, hasher, keep, sliceBytes = compressed.length) {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  for (let at = 0; at < compressed.length; at += sliceBytes) {
    writer.write(compressed.subarray(at, at + sliceBytes)).catch(() => {});
  }
  writer.close().catch(() => {});
  const reader = stream.readable.getReader();
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      failIf(length + value.length > size, `it unpacks to more than the ${size} bytes it states`);
      hasher.update(value);
      keep(value);
      length += value.length;
    }
  } catch (error) {
    if (error instanceof ZipError) {
      reader.cancel().catch(() => {});
      throw error;
    }
    throw new ZipError('its deflate data is damaged');
  }
  failIf(length < size, `it unpacks to ${length} bytes, fewer than the ${size} it states`);
}

// Unpacks `member` from its `data` (memberData()'s part, read or not), handing its bytes to `keep`
// piece by piece, and checks them against its CRC-32; its method, its encryption and its size
// have been checked before. With `sliceBytes`, the pieces come as the member unpacks, a stored
// member's in slices of that many bytes; without, they may all come at its end.
async function unpackPieces(data, member, keep, sliceBytes = undefined) {
  const bytes = data instanceof Blob ? new Uint8Array(await data.arrayBuffer()) : data;
  const hasher = await newCrc();
  if (member.method === kStoredMethod) {
    failIf(member.compressedSize !== member.size,
           'it is stored, but its stated sizes differ (the member\'s data does not match what ' +
           'its headers state)');
    const slice = sliceBytes ?? bytes.length;
    for (let at = 0; at < bytes.length; at += slice) {
      const piece = bytes.subarray(at, at + slice);
      hasher.update(piece);
      keep(piece);
    }
  } else {
    await inflate(bytes, member.size, hasher, keep, sliceBytes);
  }
  failIf(crcValue(hasher) !== member.crc, 'its CRC-32 is not that of its data: the member is damaged');
}

// The unpacked bytes of `member` from its `data`, as one Uint8Array. Fails with a ZipError about
// "it", the member.
export async function unpackBytes(data, member) {
  const pieces = [];
  await unpackPieces(data, member, (piece) => pieces.push(piece));
  if (pieces.length === 1) {
    return pieces[0];
  }
  const content = new Uint8Array(member.size);
  let length = 0;
  for (const piece of pieces) {
    content.set(piece, length);
    length += piece.length;
  }
  return content;
}

// A member's pieces gathered into Blobs of a mebibyte or so as they come: Chromium moves each
// Blob's bytes out of the page's memory while the rest inflates, so that a media element given
// the whole sooner has it to read.
const kBlobPartBytes = 1 << 20;

class BlobParts {
  #parts = [];
  #pieces = [];
  #bytes = 0;

  add(piece) {
    this.#pieces.push(piece);
    this.#bytes += piece.length;
    if (this.#bytes >= kBlobPartBytes) {
      this.#gather();
    }
  }

  blob(type) {
    this.#gather();
    return new Blob(this.#parts, { type });
  }

  #gather() {
    this.#parts.push(new Blob(this.#pieces));
    this.#pieces = [];
    this.#bytes = 0;
  }
}

// The same as a Blob of media type `type`: a stored member of a Blob is its own part of it,
// unread but for its check.
export async function unpackBlob(data, member, type) {
  if (data instanceof Blob && member.method === kStoredMethod) {
    await unpackPieces(data, member, () => {});
    return data.slice(0, data.size, type);
  }
  const parts = new BlobParts();
  await unpackPieces(data, member, (piece) => parts.add(piece));
  return parts.blob(type);
}

// The compressed data written into the inflate a slice at a time when the member is streamed, and
// the unpacked bytes handed on in pieces of about as many: a piece is one append to a media
// element's buffer, so that it can play after the first few, and a few dozen appends a song.
const kStreamPieceBytes = 256 * 1024;

// Unpacks `member` from its `data`, handing its bytes on as it goes to `send`, in order, in pieces
// of kStreamPieceBytes or so (the last one shorter); resolves once all are sent and their CRC-32
// is checked, or fails with a ZipError about "it", the member, after some may have been sent.
export async function unpackStream(data, member, send) {
  let pieces = [];
  let bytes = 0;
  const gather = () => {
    if (bytes > 0) {
      const piece = new Uint8Array(bytes);
      let length = 0;
      for (const part of pieces) {
        piece.set(part, length);
        length += part.length;
      }
      pieces = [];
      bytes = 0;
      send(piece);
    }
  };
  await unpackPieces(data, member, (part) => {
    pieces.push(part);
    bytes += part.length;
    if (bytes >= kStreamPieceBytes) {
      gather();
    }
  }, kStreamPieceBytes);
  gather();
}

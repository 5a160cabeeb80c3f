// song_zip.js - a zip archive read in the page: its central directory, and a member unpacked
//
// Karaoke libraries come as zipped MP3+G pairs. A zip's members are listed from its central
// directory (Zip64 too); a stored member is its bytes, a deflated one is unpacked by the
// browser's own DecompressionStream, and either is checked against its CRC-32, as libzip checks
// it in both programs. Which members are the song and its sound, and whether one can be
// unpacked at all, the WebAssembly module decides by the programs' own rules (tilegrab.js).

// The zip format's signatures and field offsets (its APPNOTE), little-endian throughout.
const kEndOfDirectory = 0x06054b50;
const kZip64EndLocator = 0x07064b50;
const kZip64EndOfDirectory = 0x06064b50;
const kDirectoryEntry = 0x02014b50;
const kLocalHeader = 0x04034b50;
const kEndOfDirectoryBytes = 22;
const kLongestComment = 0xffff;
const kZip64LocatorBytes = 20;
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

// The end of the central directory: where the directory starts and how many entries it has.
function findDirectory(view) {
  const earliest = Math.max(0, view.byteLength - kEndOfDirectoryBytes - kLongestComment);
  let end = -1;
  for (let at = view.byteLength - kEndOfDirectoryBytes; at >= earliest; --at) {
    if (view.getUint32(at, true) === kEndOfDirectory) {
      end = at;
      break;
    }
  }
  failIf(end < 0, 'no central directory at its end: the archive is cut short, or damaged');
  let entries = view.getUint16(end + 10, true);
  let start = view.getUint32(end + 16, true);
  const locator = end - kZip64LocatorBytes;
  if (locator >= 0 && view.getUint32(locator, true) === kZip64EndLocator) {
    const zip64End = Number(view.getBigUint64(locator + 8, true));
    failIf(zip64End + 56 > view.byteLength ||
           view.getUint32(zip64End, true) !== kZip64EndOfDirectory, kDamaged);
    entries = Number(view.getBigUint64(zip64End + 32, true));
    start = Number(view.getBigUint64(zip64End + 48, true));
  }
  return { start, entries };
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

// Every member of the zip in `bytes` (a Uint8Array), in the directory's order: its name (the
// bytes as they stand, and as text), method, whether it is encrypted, its sizes, its CRC-32 and
// where its local header is.
export function zipMembers(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const { start, entries } = findDirectory(view);
  const members = [];
  let at = start;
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
    const nameBytes = bytes.subarray(nameStart, extraStart);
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

// Where the member's data starts: after its local header, whose name and extra field may differ
// in length from the directory's.
function dataStart(view, member) {
  const at = member.offset;
  failIf(at + kLocalHeaderBytes > view.byteLength || view.getUint32(at, true) !== kLocalHeader,
         kDamaged);
  return at + kLocalHeaderBytes + view.getUint16(at + 26, true) + view.getUint16(at + 28, true);
}

// The CRC-32 of the zip format (the polynomial 0xEDB88320, reflected), eight bytes a step: one
// table for each byte's place in the step, made on first use.
let crcTables = null;

function makeCrcTables() {
  const kPolynomial = 0xedb88320;
  const tables = Array.from({ length: 8 }, () => new Uint32Array(256));
  for (let byte = 0; byte < 256; ++byte) {
    let value = byte;
    for (let bit = 0; bit < 8; ++bit) {
      value = value & 1 ? kPolynomial ^ (value >>> 1) : value >>> 1;
    }
    tables[0][byte] = value;
  }
  for (let place = 1; place < 8; ++place) {
    for (let byte = 0; byte < 256; ++byte) {
      const before = tables[place - 1][byte];
      tables[place][byte] = (before >>> 8) ^ tables[0][before & 0xff];
    }
  }
  return tables;
}

function crc32(bytes) {
  crcTables ??= makeCrcTables();
  const [t0, t1, t2, t3, t4, t5, t6, t7] = crcTables;
  let crc = 0xffffffff;
  let at = 0;
  for (const end = bytes.length - 8; at <= end; at += 8) {
    const low = crc ^ (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24));
    crc = t7[low & 0xff] ^ t6[(low >>> 8) & 0xff] ^ t5[(low >>> 16) & 0xff] ^ t4[low >>> 24] ^
          t3[bytes[at + 4]] ^ t2[bytes[at + 5]] ^ t1[bytes[at + 6]] ^ t0[bytes[at + 7]];
  }
  for (; at < bytes.length; ++at) {
    crc = t0[(crc ^ bytes[at]) & 0xff] ^ (crc >>> 8);
  }
  return (crc ^ 0xffffffff) >>> 0;
}

// Inflates `compressed` into exactly `size` bytes, failing where it holds more or fewer.
async function inflate(compressed, size) {
  // Written whole into the stream: twice as fast in Chromium as a Blob's stream piped through.
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  writer.write(compressed).catch(() => {});
  writer.close().catch(() => {});
  const reader = stream.readable.getReader();
  const content = new Uint8Array(size);
  let length = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      failIf(length + value.length > size, `it unpacks to more than the ${size} bytes it states`);
      content.set(value, length);
      length += value.length;
    }
  } catch (error) {
    if (error instanceof ZipError) {
      reader.cancel().catch(() => {});
      throw error;
    }
    throw new ZipError(`its deflate data is damaged (${error.message})`);
  }
  failIf(length < size, `it unpacks to ${length} bytes, fewer than the ${size} it states`);
  return content;
}

// The bytes of `member`, one of zipMembers(bytes), as they stand in the archive: stored or
// deflated. Fails with a ZipError whose message is a sentence about "it", the member.
export function memberData(bytes, member) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const start = dataStart(view, member);
  failIf(start + member.compressedSize > bytes.byteLength,
         'its data runs past the end of the archive: the zip is cut short');
  return bytes.subarray(start, start + member.compressedSize);
}

// The unpacked bytes of `member` from its `data` (memberData()), stored or deflated, checked
// against its CRC-32; its method, its encryption and its size have been checked before. Fails as
// memberData() does.
export async function unpackData(data, member) {
  let content;
  if (member.method === kStoredMethod) {
    failIf(member.compressedSize !== member.size,
           'it is stored, but its stated sizes differ (the member\'s data does not match what ' +
           'its headers state)');
    content = data;
  } else {
    content = await inflate(data, member.size);
  }
  failIf(crc32(content) !== member.crc, 'its CRC-32 is not that of its data: the member is damaged');
  return content;
}

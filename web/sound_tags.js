// sound_tags.js - the title and the artist of an MP3 file, from its ID3v2 tag, for the queue
//
// Karaoke sounds are MP3 files above all, and their ID3v2 tag stands at the start: the text
// frames of the title and the artist are read from the first bytes of the file, and nothing
// else of the tag. A sound without such a tag has no title and artist here; its file names it.

const kHeaderBytes = 10;
const kUnsynchronisedFlag = 0x80;
const kExtendedHeaderFlag = 0x40;
// The frames of the title and the artist: ID3v2.3 and 2.4 name them with four letters, 2.2 with
// three.
const kFrames = { 2: { title: 'TT2', artist: 'TP1' }, 3: { title: 'TIT2', artist: 'TPE1' },
                  4: { title: 'TIT2', artist: 'TPE1' } };
const kEncodings = ['latin1', 'utf-16', 'utf-16be', 'utf-8'];

// Four bytes of seven bits each, as ID3v2 sizes are written.
function syncSafe(bytes, at) {
  return (bytes[at] << 21) | (bytes[at + 1] << 14) | (bytes[at + 2] << 7) | bytes[at + 3];
}

function bigEndian(bytes, at, length) {
  let value = 0;
  for (let index = 0; index < length; ++index) {
    value = value * 256 + bytes[at + index];
  }
  return value;
}

function frameText(bytes) {
  const encoding = kEncodings[bytes[0]];
  if (!encoding) {
    return '';
  }
  const text = new TextDecoder(encoding).decode(bytes.subarray(1));
  // A text frame may hold several strings, each ending in a zero: the first is the one shown.
  return text.split('\0')[0].trim();
}

// { title, artist } from the tag at the start of `head` (the file's first soundTags.headBytes
// bytes, or all of it), either of them '' where the tag lacks it; null without a tag of either.
export function soundTags(head) {
  if (head.length < kHeaderBytes || head[0] !== 0x49 || head[1] !== 0x44 || head[2] !== 0x33) {
    return null;  // no "ID3"
  }
  const version = head[3];
  const flags = head[5];
  const names = kFrames[version];
  if (!names || (flags & kUnsynchronisedFlag) !== 0) {
    return null;
  }
  const end = Math.min(head.length, kHeaderBytes + syncSafe(head, 6));
  let at = kHeaderBytes;
  if ((flags & kExtendedHeaderFlag) !== 0) {
    at += version === 4 ? syncSafe(head, at) : 4 + bigEndian(head, at, 4);
  }
  const idLength = version === 2 ? 3 : 4;
  const frameHeader = version === 2 ? 6 : 10;
  const found = { title: '', artist: '' };
  while (at + frameHeader <= end && head[at] !== 0) {
    const id = String.fromCharCode(...head.subarray(at, at + idLength));
    const size = version === 4 ? syncSafe(head, at + 4)
                               : bigEndian(head, at + idLength, version === 2 ? 3 : 4);
    const body = head.subarray(at + frameHeader, Math.min(end, at + frameHeader + size));
    for (const [field, name] of Object.entries(names)) {
      if (id === name && !found[field]) {
        found[field] = frameText(body);
      }
    }
    at += frameHeader + size;
  }
  return found.title || found.artist ? found : null;
}

// Enough of a file for the tags: text frames come before pictures in the tags players write.
soundTags.headBytes = 256 * 1024;

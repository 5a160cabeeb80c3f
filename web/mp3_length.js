// mp3_length.js - the length an MP3 states in its first frame (the LAME tag: its frames, less
// the encoder's delay and padding), so that a sound played from a MediaSource ends where the same
// file does
//
// An MP3 encoder puts a few hundred samples of silence before the sound and pads its last frame;
// the LAME tag in the first frame (Xing's "Info" or "Xing" frame, which holds no sound) says how
// many. A media element given the file takes its length from them, but a SourceBuffer given its
// bytes plays every frame to the last: without the cut, the sound would be some 30 ms longer at
// 44.1 kHz (200 ms at 8 kHz) and its last screen would come later than the file's.

const kId3HeaderBytes = 10;
const kId3FooterFlag = 0x10;
// The Xing tag's offset in its frame: after the 4-byte header and the side information.
const kXingOffsets = { mpeg1: { stereo: 36, mono: 21 }, other: { stereo: 21, mono: 13 } };
const kSampleRates = [44100, 48000, 32000];
const kFramesFlag = 0x1;
const kBytesFlag = 0x2;
const kTocFlag = 0x4;
const kQualityFlag = 0x8;
const kTocBytes = 100;
// In the LAME tag: the encoder's name (9 bytes), then 12 bytes of other fields, then the delay
// and the padding, 12 bits each.
const kDelayOffset = 21;

function text(bytes, start, length) {
  return String.fromCharCode(...bytes.subarray(start, start + length));
}

// How long the sound is, in seconds, from `head`, the file's first bytes; or null where they do
// not say (no LAME tag, or not in these bytes).
export function mp3Length(head) {
  let at = 0;
  if (text(head, 0, 3) === 'ID3' && head.length >= kId3HeaderBytes) {
    const size = (head[6] << 21) | (head[7] << 14) | (head[8] << 7) | head[9];
    at = kId3HeaderBytes + size + ((head[5] & kId3FooterFlag) ? kId3HeaderBytes : 0);
  }
  if (at + 4 > head.length || head[at] !== 0xff || (head[at + 1] & 0xe0) !== 0xe0) {
    return null;
  }
  const version = (head[at + 1] >> 3) & 0x3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const rateIndex = (head[at + 2] >> 2) & 0x3;
  if (version === 1 || rateIndex === 3) {
    return null;
  }
  const mpeg1 = version === 3;
  const sampleRate = kSampleRates[rateIndex] / (mpeg1 ? 1 : version === 2 ? 2 : 4);
  const samplesPerFrame = mpeg1 ? 1152 : 576;
  const mono = (head[at + 3] >> 6) === 3;
  let tag = at + kXingOffsets[mpeg1 ? 'mpeg1' : 'other'][mono ? 'mono' : 'stereo'];
  if (tag + 8 > head.length || !['Xing', 'Info'].includes(text(head, tag, 4))) {
    return null;
  }
  const view = new DataView(head.buffer, head.byteOffset, head.byteLength);
  const flags = view.getUint32(tag + 4);
  tag += 8;
  if (!(flags & kFramesFlag)) {
    return null;
  }
  const frames = view.getUint32(tag);
  tag += 4 + (flags & kBytesFlag ? 4 : 0) + (flags & kTocFlag ? kTocBytes : 0) +
         (flags & kQualityFlag ? 4 : 0);
  if (tag + kDelayOffset + 3 > head.length || !/^(LAME|Lavc|Lavf|L3\.)/.test(text(head, tag, 4))) {
    return null;
  }
  const delay = (head[tag + kDelayOffset] << 4) | (head[tag + kDelayOffset + 1] >> 4);
  const padding = ((head[tag + kDelayOffset + 1] & 0xf) << 8) | head[tag + kDelayOffset + 2];
  const samples = frames * samplesPerFrame - delay - padding;
  if (samples <= 0) {
    return null;
  }
  return samples / sampleRate;
}

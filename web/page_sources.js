// page_sources.js - where the page's songs and sounds come from: addresses fetched, the songs a
// list names, the silent track of a song without sound, and a sound's failure in the page's words

// A WAV file of silence lasting `seconds`, 8-bit mono at 8 kHz (8 KB a second).
export function silentTrack(seconds) {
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

// The bytes of the file at `url`. A zip opens sooner from its bytes in memory than from the Blob
// of a response, which the browser keeps apart and reads back piece by piece.
export async function fetchBytes(url) {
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

// The last part of a path or an address, without its query.
export function baseName(path) {
  const clean = path.split(/[?#]/)[0];
  return decodeURIComponent(clean.slice(clean.lastIndexOf('/') + 1)) || path;
}

// A media element's failure in the page's words.
export function mediaProblem(error) {
  switch (error?.code) {
    case MediaError.MEDIA_ERR_SRC_NOT_SUPPORTED:
      return 'the browser cannot play this kind of sound, or it is no sound';
    case MediaError.MEDIA_ERR_DECODE:
      return 'the sound is damaged: the browser could not decode it';
    case MediaError.MEDIA_ERR_NETWORK:
      return 'the sound could not be loaded';
    default:
      return 'the sound could not be played';
  }
}

// The sound at `url`, fetched whole, so that it seeks whatever the server (one that does not
// serve byte ranges, such as Python's http.server, could not seek a sound it streams).
// A sound the page cannot fetch at all (a server elsewhere that lets no page read it, or none
// answering): the media element may still play it from its address.
export class SoundNotFetched extends Error {}

export async function fetchSound(url) {
  let response;
  try {
    response = await fetch(url);
  } catch (error) {
    throw new SoundNotFetched(`could not load the sound ${baseName(url)}: ${error.message}`);
  }
  if (!response.ok) {
    throw new Error(`could not load the sound ${baseName(url)}: HTTP ${response.status} ` +
                    response.statusText);
  }
  return response.blob();
}

// The songs of the text file at `url`, each { name, url, audio }: one address a line (relative to
// the list), with its sound's address after a space where it has one apart; blank lines and
// lines starting with "#" are passed over.
export async function listedSongs(url) {
  const text = new TextDecoder().decode(await fetchBytes(url));
  const base = new URL(url, location.href);
  const songs = [];
  for (const line of text.split(/\r?\n/)) {
    const fields = line.trim().split(/\s+/);
    if (fields[0] === '' || fields[0].startsWith('#')) {
      continue;
    }
    const song = new URL(fields[0], base).href;
    const audio = fields[1] ? new URL(fields[1], base).href : null;
    songs.push({ name: baseName(fields[0]), url: song, audio });
  }
  if (songs.length === 0) {
    throw new Error(`${baseName(url)} lists no song: one address a line`);
  }
  return songs;
}

// page_address.js - what the page's address asks for: the view, the decoding mode and the time
//
//   index.html                            choose or drop songs and their sounds
//   index.html?cdg=URL[&audio=URL][&mode=cdeg][&t=SECONDS]
//                                         play a song (a .cdg file or a zip) from its address
//   index.html?list=URL[&mode=cdeg]       play the songs a text file lists, one address a line
//   index.html?cdg=URL&t=SECONDS&still[&mode=cdeg]
//                                         the screen at that time alone, at 1:1
//   index.html?singers                    the singers' screen, which the host's page opens

import { modes } from './tilegrab.js';

// "still", "singers" or "playing": the view `query` (the address's URLSearchParams) asks for.
export function viewOf(query) {
  return query.has('still') ? 'still' : query.has('singers') ? 'singers' : 'playing';
}

// The mode of `mode=`, cdg unless given; an error names any other.
export function modeOf(query) {
  const mode = query.get('mode') ?? 'cdg';
  if (!modes.includes(mode)) {
    throw new Error(`unknown mode "${mode}": cdg or cdeg`);
  }
  return mode;
}

// A time in seconds as the address gives it: digits, and a decimal part. Nothing else (no
// exponent, no hexadecimal, no infinity) is a time a host writes.
export function parseTime(text) {
  return /^\d+(\.\d+)?$/.test(text) ? Number(text) : NaN;
}

// The time of `t=` in seconds, 0 unless given; an error says what a time is.
export function timeOf(query) {
  const text = query.get('t') ?? '0';
  const time = parseTime(text);
  if (!Number.isFinite(time)) {
    throw new Error(`t=${text}: a time in seconds, such as 61.5`);
  }
  return time;
}

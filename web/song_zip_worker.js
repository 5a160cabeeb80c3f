// song_zip_worker.js - unpacks a zip's members off the page's thread, so that opening a zipped
// song neither stalls the picture of the song playing nor waits for its sound's inflating
//
// Takes { id, data, member } (memberData()'s bytes and the member's fields) and answers
// { id, content } with the unpacked bytes (handed over, not copied), or { id, problem } with a
// ZipError's message, or { id, failure } with any other error's.
import { ZipError, unpackData } from './song_zip.js';

self.onmessage = async ({ data: { id, data, member } }) => {
  try {
    const content = await unpackData(data, member);
    // A stored member is a view into the bytes given: handed over whole only when it is all of them.
    const whole = content.byteOffset === 0 && content.byteLength === content.buffer.byteLength
                      ? content : content.slice();
    self.postMessage({ id, content: whole }, [whole.buffer]);
  } catch (error) {
    self.postMessage(error instanceof ZipError ? { id, problem: error.message }
                                               : { id, failure: error.message });
  }
};

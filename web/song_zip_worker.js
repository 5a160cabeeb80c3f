// song_zip_worker.js - unpacks a zip's members off the page's thread, so that opening a zipped
// song neither stalls the picture of the song playing nor waits for its sound's inflating
//
// Takes { id, data, member, type, stream } (memberData()'s part, a Blob or bytes handed over, and
// the member's fields) and answers { id, content }: the unpacked bytes (handed over, not copied),
// or, where `type` is given, a Blob of that media type; or, with `stream`, { id, piece } for each
// piece as it unpacks (handed over) and { id, content: true } once all are sent and checked; or
// { id, problem } with a ZipError's message, or { id, failure } with any other error's.
import { ZipError, unpackBlob, unpackBytes, unpackStream } from './song_zip.js';

// A view handed over whole only when it is all of its buffer; else its bytes alone are copied.
function ownBytes(bytes) {
  return bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength ? bytes
                                                                                : bytes.slice();
}

self.onmessage = async ({ data: { id, data, member, type, stream } }) => {
  try {
    if (stream) {
      await unpackStream(data, member, (piece) => self.postMessage({ id, piece }, [piece.buffer]));
      self.postMessage({ id, content: true });
      return;
    }
    if (type !== null) {
      self.postMessage({ id, content: await unpackBlob(data, member, type) });
      return;
    }
    const content = ownBytes(await unpackBytes(data, member));
    self.postMessage({ id, content }, [content.buffer]);
  } catch (error) {
    self.postMessage(error instanceof ZipError ? { id, problem: error.message }
                                               : { id, failure: error.message });
  }
};

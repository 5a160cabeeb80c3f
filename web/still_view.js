// still_view.js - the still view: one screen of a song at 1:1, or the message in its place
//
// A zipped song's sound, which a still never plays, is never unpacked.

import { Tilegrab, packsAt } from './tilegrab.js';
import { modeOf, timeOf } from './page_address.js';
import { elements } from './page_elements.js';
import { setPageState, showMessage } from './page_messages.js';
import { baseName, fetchBytes } from './page_sources.js';
import { Screen } from './screen.js';

export class StillView {
  async start(query) {
    const mode = modeOf(query);
    const time = timeOf(query);
    const url = query.get('cdg');
    if (!url) {
      throw new Error('the still view shows a song: ?cdg=URL&t=SECONDS&still');
    }
    const tilegrab = await Tilegrab.load();
    const bytes = await fetchBytes(url);
    let song;
    try {
      song = await tilegrab.open(bytes, { mode, unpackSound: false });
    } catch (error) {
      throw new Error(`${baseName(url)}: ${error.message}`);
    }
    new Screen().showSong(song, packsAt(time));
    setPageState('ready');
  }

  fail(text) {
    showMessage(text);
    elements.screen.hidden = true;
    setPageState('failed');
  }
}

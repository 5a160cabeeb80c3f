// player.js - the web player's page: reads its address and starts the view it asks for, the
// host's player, the still view or the singers' screen (page_address.js lists the addresses)
//
// The page is one HTML file over ES modules, each with one concern:
//   host_player.js      the host's player: the queue's songs opened and played with their sounds
//   next_song.js        the queue's next song, opened ahead of its turn
//   song_view.js        the view of a song playing, on its sound's clock, and the pause screen
//   song_queue.js       the queue's playing order, kept across a reload, and the pause between
//                       songs
//   controls.js         the controls and keys
//   song_files.js       songs chosen or dropped, each with its sound
//   still_view.js       one screen at 1:1
//   singers_screen.js   the singers' screen, and singers_link.js, what joins it to the host's
//   screen.js           the picture on the canvas; queue_view.js, the queue on the page
//   page_address.js, page_sources.js, page_messages.js, page_elements.js
//                       what the address asks, where songs come from, what the page tells, and
//                       its elements
// and tilegrab.js, the decoder, which other web apps import too.

import { kPacksPerSecond, packsAt } from './tilegrab.js';
import { Player } from './host_player.js';
import { viewOf } from './page_address.js';
import { elements } from './page_elements.js';
import { SingersScreen } from './singers_screen.js';
import { StillView } from './still_view.js';

// The page's player (or still view), for a tool that drives the page: thePage().adjustments.output
// is the node the sound leaves by, once Web Audio carries it.
let shownPage = null;
export function thePage() {
  return shownPage;
}

function main() {
  const query = new URLSearchParams(location.search);
  const view = viewOf(query);
  elements.root.classList.add(view);
  if (view === 'singers') {
    new SingersScreen().start();
    return;
  }
  const page = view === 'still' ? new StillView() : new Player();
  shownPage = page;
  page.start(query).catch((error) => page.fail(error.message));
}

// The page exists only where index.html loaded this module.
if (elements.screen) {
  main();
}

export { kPacksPerSecond, packsAt };

// singers_screen.js - the singers' screen: the host's picture, frame for frame, and nothing else,
// full screen with F or a double click

import { elements } from './page_elements.js';
import { setPageState } from './page_messages.js';
import { Screen, toggleFullscreen } from './screen.js';
import { SingersLink } from './singers_link.js';

export class SingersScreen {
  start() {
    const screen = new Screen();
    screen.watchSize();
    const link = new SingersLink();
    link.onFrame = ({ pixels, packs, showing }) => {
      if (pixels) {
        screen.draw(pixels);
      }
      if (packs === null) {
        delete elements.screen.dataset.packs;
      } else {
        elements.screen.dataset.packs = String(packs);
      }
      elements.screen.dataset.showing = showing ?? 'song';
      setPageState('ready');
    };
    link.listenAsSingers();
    elements.screen.addEventListener('dblclick', () => toggleFullscreen());
    document.addEventListener('keydown', (event) => {
      if (event.key === 'f' || event.key === 'F') {
        toggleFullscreen();
      }
    });
  }
}

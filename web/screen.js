// screen.js - the page's picture: the song's screen on the canvas, sharp and as large as whole
// device pixels allow, or the "next up" screen between songs, and the picture in full screen

import { elements } from './page_elements.js';

// The picture alone in full screen, or back from it; `failed` gets the browser's refusal.
export function toggleFullscreen(failed = () => {}) {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else {
    elements.stage.requestFullscreen().catch(failed);
  }
}

// The screen: the canvas, scaled by the largest whole number of device pixels a pixel that fits.
export class Screen {
  constructor() {
    this.context = elements.screen.getContext('2d');
    this.shownPacks = -1;
  }

  fit() {
    const { stage, screen } = elements;
    const ratio = window.devicePixelRatio || 1;
    const fits = Math.min(stage.clientWidth * ratio / screen.width,
                          stage.clientHeight * ratio / screen.height);
    // Below 1:1 the picture shrinks to fit, as sharp as it can be then.
    const scale = fits >= 1 ? Math.floor(fits) : fits;
    const width = (screen.width * scale) / ratio;
    const height = (screen.height * scale) / ratio;
    screen.style.width = `${width}px`;
    screen.style.height = `${height}px`;
    // Centred on whole pixels: a picture half a pixel off would be smeared across two.
    screen.style.marginLeft = `${Math.max(0, Math.floor((stage.clientWidth - width) / 2))}px`;
    screen.style.marginTop = `${Math.max(0, Math.floor((stage.clientHeight - height) / 2))}px`;
  }

  watchSize() {
    new ResizeObserver(() => this.fit()).observe(elements.stage);
  }

  // Shows `song`'s screen after `packs` packs (its pack count at most); the canvas's data-packs
  // says which. True when the picture changed.
  showSong(song, packs) {
    const shown = Math.min(packs, song.packCount);
    if (shown === this.shownPacks) {
      return false;
    }
    const changed = song.seek(shown) || this.shownPacks < 0;
    if (changed) {
      this.context.putImageData(song.image(), 0, 0);
    }
    this.shownPacks = shown;
    elements.screen.dataset.packs = String(shown);
    delete elements.screen.dataset.showing;
    delete elements.screen.dataset.next;
    return changed;
  }

  // The screen between two songs: the next one's name, and the seconds until it starts.
  showNextUp(name, detail, seconds) {
    const { context } = this;
    const { width, height } = elements.screen;
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    context.fillStyle = '#fff';
    context.textAlign = 'center';
    context.textBaseline = 'middle';
    context.font = '14px sans-serif';
    context.fillText('Next up', width / 2, 60);
    context.font = 'bold 18px sans-serif';
    context.fillText(name, width / 2, 100, width - 16);
    context.font = '14px sans-serif';
    if (detail) {
      context.fillText(detail, width / 2, 128, width - 16);
    }
    context.fillText(seconds > 0 ? `in ${seconds} s` : '', width / 2, 170);
    this.shownPacks = -1;
    delete elements.screen.dataset.packs;
    elements.screen.dataset.showing = 'next-up';
    elements.screen.dataset.next = name;
  }

  // No picture: the canvas blank, showing no pack.
  clear() {
    this.context.clearRect(0, 0, elements.screen.width, elements.screen.height);
    this.shownPacks = -1;
    delete elements.screen.dataset.packs;
  }

  // The canvas's pixels as they are now.
  pixels() {
    return this.context.getImageData(0, 0, elements.screen.width, elements.screen.height).data;
  }

  draw(pixels) {
    this.context.putImageData(new ImageData(pixels, elements.screen.width, elements.screen.height),
                              0, 0);
  }
}

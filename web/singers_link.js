// singers_link.js - the host's page and the singers' screen in step: every screen the host shows,
// sent to the singers' window as it is drawn
//
// The two windows are of one origin, so a BroadcastChannel joins them whichever opened which and
// across a reload of either. The host sends the picture itself, so the singers see the very
// pixels the host sees (a song's screen or the pause screen between songs), as soon as it draws
// them; a singers' screen that opens, or opens again, says hello and is sent the screen on now,
// and a host's page that opens, or is loaded again, asks the singers' screens open to say hello.

const kChannelName = 'tilegrab-singers';

export class SingersLink {
  #channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel(kChannelName) : null;
  #singersListening = false;
  onFrame = () => {};

  // The host's side: `current` gives the screen on now, for a singers' screen that says hello.
  listenAsHost(current) {
    if (!this.#channel) {
      return;
    }
    this.#channel.onmessage = ({ data }) => {
      if (data?.type === 'hello') {
        this.#singersListening = true;
        this.sendFrame(current());
      }
    };
    this.#channel.postMessage({ type: 'host' });
  }

  // Sends a screen: its RGBA pixels (null where they are the last ones sent), the packs it is
  // after (null for the pause screen) and what it shows. Nothing is sent before a singers'
  // screen has said hello.
  sendFrame({ pixels, packs, showing }) {
    if (!this.#singersListening) {
      return;
    }
    this.#channel.postMessage({
      type: 'frame', pixels: pixels && new Uint8ClampedArray(pixels), packs, showing,
      sentAt: performance.timeOrigin + performance.now(),
    });
  }

  // The singers' side: onFrame gets each screen, with the milliseconds it took to come.
  listenAsSingers() {
    if (!this.#channel) {
      return;
    }
    this.#channel.onmessage = ({ data }) => {
      if (data?.type === 'frame') {
        this.onFrame({ ...data, delay: performance.timeOrigin + performance.now() - data.sentAt });
      } else if (data?.type === 'host') {
        this.#channel.postMessage({ type: 'hello' });
      }
    };
    this.#channel.postMessage({ type: 'hello' });
  }
}

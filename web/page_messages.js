// page_messages.js - what the page tells: its message, and its state for a program that waits
// for it
//
// The message says, in the page's own words, what went wrong and what to do: beside the player,
// or in the still view in place of the picture. The state, on the <html> element's data-state,
// is "ready" once the page is done, or "failed" where it showed a message instead.

import { elements } from './page_elements.js';

export function showMessage(text) {
  elements.message.textContent = text;
  elements.message.hidden = false;
}

export function hideMessage() {
  elements.message.hidden = true;
}

export function setPageState(state) {
  elements.root.dataset.state = state;
}

// Shows `text`, and the page as failed.
export function showFailure(text) {
  showMessage(text);
  setPageState('failed');
}

// The page done: "ready", or "failed" where it shows a message.
export function settlePageState() {
  setPageState(elements.message.hidden ? 'ready' : 'failed');
}

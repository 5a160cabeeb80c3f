// controls.js - the host's controls and keys: the buttons, lists and fields of the page, files
// chosen or dropped on it, and a key for each thing a host does in a night
//
// Space plays or pauses, the arrows go 5 s back or forward, N plays the next song, F shows the
// picture in full screen, + and - move the key, [ and ] the tempo: wherever the focus is but in a
// text field or a list to choose from.

import { elements } from './page_elements.js';
import { showMessage } from './page_messages.js';
import { kKeyRange, kTempoRange } from './sound_adjustments.js';

const kSeekStepSeconds = 5;
const kLongestPauseSeconds = 30;
const kDefaultPauseSeconds = 5;
const kSavedPause = 'tilegrab.pause';

// The pause between songs the host set, in whole seconds.
export function pauseSeconds() {
  return Math.round(Number(elements.pause.value)) || 0;
}

// Joins the controls to `player`'s actions: setMode(mode), openFiles(files),
// openDropped(dataTransfer), next(), playOrPause(), toggleFullscreen(), and to its `view`
// (a SongView, for seeks) and `adjustments` (SoundAdjustments); `mode` is the mode shown first.
export function listenToControls(player, mode) {
  const { files, fullscreen, screen, root, next, pause } = elements;
  elements.mode.value = mode;
  elements.mode.addEventListener('change', () => player.setMode(elements.mode.value));
  files.addEventListener('change', () => {
    player.openFiles([...files.files]);
    files.value = '';
  });
  elements.openSongs.addEventListener('click', () => files.click());
  fullscreen.addEventListener('click', () => player.toggleFullscreen());
  screen.addEventListener('dblclick', () => player.toggleFullscreen());
  next.addEventListener('click', () => player.next());
  elements.singersButton.addEventListener('click', () => openSingersScreen());
  const { adjustments } = player;
  elements.keyDown.addEventListener('click', () => changeKey(adjustments, -kKeyRange.step));
  elements.keyUp.addEventListener('click', () => changeKey(adjustments, kKeyRange.step));
  elements.tempoDown.addEventListener('click', () => changeTempo(adjustments, -kTempoRange.step));
  elements.tempoUp.addEventListener('click', () => changeTempo(adjustments, kTempoRange.step));
  elements.channel.addEventListener('change', () => {
    adjustments.setChannel(elements.channel.value).catch(soundEffectFailed);
  });
  const savedPause = Number(localStorage.getItem(kSavedPause));
  pause.value = String(localStorage.getItem(kSavedPause) !== null &&
                       Number.isFinite(savedPause) ? savedPause : kDefaultPauseSeconds);
  pause.addEventListener('change', () => {
    const seconds = Math.min(kLongestPauseSeconds, Math.max(0, Math.round(Number(pause.value))
                                                               || 0));
    pause.value = String(seconds);
    localStorage.setItem(kSavedPause, String(seconds));
  });
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    root.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => root.classList.remove('dragging'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    root.classList.remove('dragging');
    player.openDropped(event.dataTransfer);
  });
  document.addEventListener('keydown', (event) => pressKey(player, event));
}

function pressKey(player, event) {
  if (event.ctrlKey || event.metaKey || event.altKey ||
      event.target.closest?.('input:not([type=file]), select, textarea')) {
    return;
  }
  const { adjustments, view } = player;
  const actions = {
    ' ': () => player.playOrPause(),
    ArrowLeft: () => view.seekBy(-kSeekStepSeconds),
    ArrowRight: () => view.seekBy(kSeekStepSeconds),
    n: () => player.next(),
    N: () => player.next(),
    f: () => player.toggleFullscreen(),
    F: () => player.toggleFullscreen(),
    '+': () => changeKey(adjustments, kKeyRange.step),
    '=': () => changeKey(adjustments, kKeyRange.step),
    '-': () => changeKey(adjustments, -kKeyRange.step),
    '[': () => changeTempo(adjustments, -kTempoRange.step),
    ']': () => changeTempo(adjustments, kTempoRange.step),
  };
  const action = actions[event.key];
  if (action) {
    event.preventDefault();
    action();
  }
}

// The key a semitone up or down (-12 to +12), shifted live while the song plays.
function changeKey(adjustments, step) {
  adjustments.setKey(adjustments.key + step).catch(soundEffectFailed);
  const shown = adjustments.key;
  elements.keyValue.textContent = shown > 0 ? `+${shown}` : String(shown);
}

// The tempo 5 % faster or slower (50 % to 200 %); the picture follows the sound's clock.
function changeTempo(adjustments, step) {
  adjustments.setTempo(adjustments.tempo + step);
  elements.tempoValue.textContent = `${Math.round(adjustments.tempo * 100)} %`;
}

function soundEffectFailed(error) {
  showMessage(`could not change the key or the channel: ${error.message}`);
}

function openSingersScreen() {
  const features = 'popup,width=960,height=680';
  const opened = window.open('index.html?singers', 'tilegrab-singers', features);
  if (!opened) {
    showMessage('the browser blocked the singers\' screen: allow pop-ups for this page');
  }
}

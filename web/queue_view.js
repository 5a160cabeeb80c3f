// queue_view.js - the host's queue on the page: each song by its file's name, with its sound's
// title and artist where it has them, and the buttons that play, move and take it out

import { elements } from './page_elements.js';

// "Title — Artist" of a song's sound tags, or '' without them.
export function tagsText(tags) {
  return tags ? [tags.title, tags.artist].filter(Boolean).join(' — ') : '';
}

function button(text, label, action) {
  const made = document.createElement('button');
  made.type = 'button';
  made.textContent = text;
  made.setAttribute('aria-label', label);
  made.addEventListener('click', action);
  return made;
}

function queueItem(entry, isCurrent, actions) {
  const item = document.createElement('li');
  item.dataset.id = String(entry.id);
  if (isCurrent) {
    item.setAttribute('aria-current', 'true');
  }
  const play = button(entry.name, `Play ${entry.name} now`, () => actions.play(entry));
  play.className = 'song';
  const about = document.createElement('div');
  about.append(play);
  const tags = tagsText(entry.tags);
  if (tags) {
    const line = document.createElement('div');
    line.className = 'tags';
    line.textContent = tags;
    about.append(line);
  }
  const moves = document.createElement('div');
  moves.className = 'moves';
  moves.append(button('↑', `Move ${entry.name} up`, () => actions.move(entry, -1)),
               button('↓', `Move ${entry.name} down`, () => actions.move(entry, 1)),
               button('✕', `Remove ${entry.name} from the queue`, () => actions.remove(entry)));
  item.append(about, moves);
  if (entry.problem) {
    const problem = document.createElement('div');
    problem.className = 'problem';
    problem.textContent = entry.problem;
    item.append(problem);
  }
  return item;
}

// Shows `entries` ({ id, name, tags, problem }), the one at `current` as the song on; `actions`
// has play(entry), move(entry, step) and remove(entry), which its buttons call.
export function showQueue(entries, current, actions) {
  elements.queueEmpty.hidden = entries.length > 0;
  elements.queue.replaceChildren(...entries.map((entry, index) => queueItem(entry, index === current,
                                                                   actions)));
}

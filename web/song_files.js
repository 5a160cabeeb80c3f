// song_files.js - songs chosen or dropped: the files of a dropped folder, and each song among
// the files with the sound of its name
//
// Every .cdg file and zip among the files is a song, and each sound the sound of the song in
// its folder whose name it shares, by the rule both programs follow (tilegrab.soundFor).

import { SongError } from './tilegrab.js';
import { queueEntry } from './song_queue.js';

const kSoundExtensions = /\.(mp3|ogg|oga|opus|wav|flac|m4a|aac|webm)$/i;
const kSongExtensions = /\.(cdg|zip)$/i;

// The files of a drop: the files dropped, or those of the folders dropped (and of the folders
// inside), in the order of their paths, each with its `folder`.
export async function droppedFiles(dataTransfer) {
  const items = [...dataTransfer.items ?? []];
  const entries = items.map((item) => item.webkitGetAsEntry?.()).filter(Boolean);
  if (entries.length === 0 || !entries.some((entry) => entry.isDirectory)) {
    return [...dataTransfer.files];
  }
  const files = [];
  const readEntry = async (entry, folder) => {
    if (entry.isFile) {
      const file = await new Promise((done, fail) => entry.file(done, fail));
      files.push({ file, folder });
      return;
    }
    const reader = entry.createReader();
    for (;;) {
      const batch = await new Promise((done, fail) => reader.readEntries(done, fail));
      if (batch.length === 0) {
        break;
      }
      for (const inner of batch) {
        await readEntry(inner, `${folder}${entry.name}/`);
      }
    }
  };
  for (const entry of entries) {
    await readEntry(entry, '');
  }
  return files.sort((a, b) => (a.folder + a.file.name < b.folder + b.file.name ? -1 : 1))
              .map(({ file, folder }) => Object.assign(file, { folder }));
}

const isSound = (file) => /^(audio|video)\//.test(file.type) || kSoundExtensions.test(file.name);
const folderOf = (file) => file.folder ?? file.webkitRelativePath?.replace(/[^/]*$/, '') ?? '';

// The queue's songs among `files`, each with its sound, by `tilegrab`'s rule. A file that is no
// song by its name is opened at once, so that one given by mistake is told for what it is, to
// `refused(text)`, and left out.
export async function songsAmong(files, tilegrab, refused) {
  let songs = files.filter((file) => kSongExtensions.test(file.name));
  // Without a .cdg file or a zip, the first that is no sound is taken for the song (or the
  // first of all), so that a file given by mistake is told for what it is.
  if (songs.length === 0) {
    songs = [files.find((file) => !isSound(file)) ?? files[0]];
  }
  for (const file of songs.filter((song) => !kSongExtensions.test(song.name))) {
    try {
      (await tilegrab.open(file)).close();
    } catch (error) {
      if (!(error instanceof SongError)) {
        throw error;
      }
      songs = songs.filter((song) => song !== file);
      refused(`${file.name}: ${error.message}`);
    }
  }
  const sounds = files.filter((file) => !songs.includes(file) && isSound(file));
  const entries = [];
  for (const song of songs) {
    const beside = sounds.filter((sound) => folderOf(sound) === folderOf(song));
    // One song given with its sounds is taken as a zip's pair is; several, as a folder's songs.
    const names = beside.map((file) => file.name);
    let chosen = null;
    let problem = null;
    try {
      chosen = await tilegrab.soundFor(song.name, names, { onlySong: songs.length === 1 });
    } catch (error) {
      if (!(error instanceof SongError)) {
        throw error;
      }
      problem = `${song.name}: the names of the sounds given with it (${names.join(', ')}) do ` +
                'not tell which is its own; it plays without sound';
    }
    const entry = queueEntry(song.name,
                             { file: song, sound: beside.find((file) => file.name === chosen) ?? null });
    entry.soundProblem = problem;
    entries.push(entry);
  }
  return entries;
}

// service-worker.js - keeps the player's own files, so that once loaded it opens and plays
// without the network
//
// Each of the page's files is fetched from the network while there is one, and the copy kept is
// renewed each time; without the network the copy is served. Songs and sounds are never kept:
// they are the host's, and may be large.

const kCacheName = 'tilegrab-player';
const kPageFiles = ['index.html', 'player.js', 'host_player.js', 'next_song.js', 'song_view.js',
                    'song_queue.js', 'controls.js', 'song_files.js', 'still_view.js',
                    'singers_screen.js', 'singers_link.js', 'screen.js', 'queue_view.js',
                    'page_address.js', 'page_sources.js', 'page_messages.js', 'page_elements.js',
                    'sound_tags.js', 'sound_adjustments.js', 'tilegrab.js', 'song_zip.js',
                    'song_zip_worker.js', 'sound_stream.js', 'mp3_length.js',
                    'hash-wasm/crc32.umd.min.js',
                    'tilegrab.wasm',
                    'soundtouch/SoundTouchNode.js', 'soundtouch/constants.js',
                    'soundtouch/soundtouch-processor.js'];

const scope = new URL(self.registration.scope);

// The page's file that `url` stands for ("index.html" for the folder itself), or null.
function pageFile(url) {
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) {
    return null;
  }
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  return kPageFiles.includes(name) ? name : null;
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(kCacheName).then((cache) => cache.addAll(kPageFiles))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const name = event.request.method === 'GET' ? pageFile(new URL(event.request.url)) : null;
  if (!name) {
    return;  // a song, a sound, a list: straight to the network
  }
  event.respondWith((async () => {
    const cache = await caches.open(kCacheName);
    try {
      const response = await fetch(event.request);
      if (response.ok) {
        await cache.put(name, response.clone());
      }
      return response;
    } catch (error) {
      const kept = await cache.match(name);
      if (kept) {
        return kept;
      }
      throw error;
    }
  })());
});

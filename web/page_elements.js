// page_elements.js - the page's elements (index.html), found once by their ids
//
// Each is named by its id in camel case ("open-songs" is openSongs); `root` is the <html>
// element, whose classes and data attributes say which view shows and how far the page is.

const kIds = ['stage', 'screen', 'message', 'sound', 'files', 'mode', 'fullscreen', 'welcome',
              'open-songs', 'next', 'pause', 'singers-button', 'key-down', 'key-up', 'key-value',
              'tempo-down', 'tempo-up', 'tempo-value', 'channel', 'queue', 'queue-empty',
              'version'];

export const elements = Object.fromEntries(
    kIds.map((id) => [id.replace(/-(\w)/g, (_, letter) => letter.toUpperCase()),
                      document.getElementById(id)]));
elements.root = document.documentElement;

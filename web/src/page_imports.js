// page_imports.js - the functions the module imports from the page beyond what emscripten's own
// imports are, declared for the link only
//
// tilegrab.js gives them (its imports); these bodies are never used. Declared here, a function
// the module calls and the page does not give fails the link, as any undefined symbol does.
mergeInto(LibraryManager.library, {
  code_point_category: function () {},
  code_point_extends_grapheme: function () {},
  code_point_folded: function () {},
});

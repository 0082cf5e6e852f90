// What the module imports from the worklet: one console line at a time.
mergeInto(LibraryManager.library, {
    web_print: function (line) {},
});

// libfarlink.so: the exported functions live in src/export/source, one unit per
// family; the runtime's objects are linked in and keep hidden visibility.

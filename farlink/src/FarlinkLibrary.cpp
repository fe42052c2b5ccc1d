// libfarlink.so: the exported functions join here as their families arrive;
// the runtime's objects are linked in and keep hidden visibility.

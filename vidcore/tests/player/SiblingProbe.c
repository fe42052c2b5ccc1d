/* Exports a fixed answer, even when symbols are hidden by default. */
__attribute__((visibility("default"))) int SiblingProbe_Answer(void) { return 42; }

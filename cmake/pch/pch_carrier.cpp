// The program that compiles the tests' precompiled headers once, for all of them to reuse.

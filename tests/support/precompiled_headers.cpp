// The program that builds the tests' precompiled headers (tests/CMakeLists.txt)
// needs a source of its own; the headers are all it is for.

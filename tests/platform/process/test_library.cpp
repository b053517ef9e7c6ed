// A tiny library for the library-loading tests.
extern "C" int ZorvexTestAnswer() { return 42; }

// A library for the shared-library tests: one function of its own.
extern "C" int SampleAnswer() { return 42; }

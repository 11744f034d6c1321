// A shared library to load by path in tests.
extern "C" __attribute__((visibility("default"))) int ZvTestAdd(int a, int b) { return a + b; }
extern "C" __attribute__((visibility("default"))) int ZvTestAnswer() { return 42; }

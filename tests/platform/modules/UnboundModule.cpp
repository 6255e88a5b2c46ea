// A library for the shared-library tests that needs a symbol no one gives.
extern "C" int KaidomarSymbolNobodyGives();
extern "C" int UnboundAnswer() { return KaidomarSymbolNobodyGives(); }

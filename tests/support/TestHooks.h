#pragma once
// Process-level hooks every test binary runs under: message boxes are recorded instead of shown,
// and a request to end the process throws ExitRequested back into the test.
#include <string>
#include <vector>

namespace testing_support {

struct ExitRequested {
    int code;
};

struct CapturedBox {
    std::string text;
    std::string caption;
    unsigned flags;
};

// Boxes shown since the last ClearBoxes, oldest first.
const std::vector<CapturedBox>& Boxes();
void ClearBoxes();

// Installs both hooks; TestMain does this before any test runs.
void InstallHooks();

} // namespace testing_support

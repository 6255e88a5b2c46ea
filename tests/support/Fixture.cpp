/*
 * Both functions read the environment anew on every call, so the message's ending follows the same
 * test that decides between a skip and a failure.
 */
#include "Fixture.h"

#include <cstdlib>

namespace testing_support {

bool FixturesRequired() {
    const char* value = std::getenv("KAIDOMAR_REQUIRE_FIXTURES");
    // Only the exact text "0" turns it off: "00" or "no" still counts as set.
    return value && value[0] != '\0' && std::string(value) != "0";
}

std::string MissingFixtureMessage(const std::string& cause) {
    if (FixturesRequired())
        return "missing test fixture: " + cause +
               " (KAIDOMAR_REQUIRE_FIXTURES is set: the test command needs every fixture)";
    return "missing test fixture: " + cause +
           " (skipped; with KAIDOMAR_REQUIRE_FIXTURES=1 this fails)";
}

} // namespace testing_support

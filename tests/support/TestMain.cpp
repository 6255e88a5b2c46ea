#include "TestHooks.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing_support::InstallHooks();
    return RUN_ALL_TESTS();
}

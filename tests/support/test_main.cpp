#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

// Shared main of the Qt-free tests: UTC and a fixed locale, also when a test
// binary is run by hand.
int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

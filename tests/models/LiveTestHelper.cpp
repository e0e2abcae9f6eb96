#include "Live/ESLoggerHelper.h"

// The application's helper mode with the tests' stand-in eslogger in place
// of the build-time one: the live monitor's end-to-end tests start this.
int main(int argc, char** argv)
{
    ESLoggerHelper::runIfRequested(argc, argv, QUESSABRIN_TEST_ESLOGGER);
    return 64;
}

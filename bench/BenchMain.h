#pragma once

#include <benchmark/benchmark.h>

// Runs the benchmarks named on the command line inside an application object
// of type `App` (queued signals, timers and widgets need one), then `atEnd`,
// while the application is still there.
template <class App, class AtEnd> int runBenchmarksIn(int argc, char** argv, AtEnd&& atEnd)
{
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    atEnd();
    return 0;
}

template <class App> int runBenchmarksIn(int argc, char** argv)
{
    return runBenchmarksIn<App>(argc, argv, [] {});
}

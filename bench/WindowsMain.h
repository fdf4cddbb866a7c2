#pragma once
// The main of a benchmark that needs windows: they are made on the offscreen platform, so a run
// needs no desktop and draws nothing on one.
#include <benchmark/benchmark.h>

#include <QApplication>

#define CORVEX_WINDOWS_BENCHMARK_MAIN()                  \
    int main(int argc, char** argv) {                    \
        qputenv("QT_QPA_PLATFORM", "offscreen");         \
        QApplication app(argc, argv);                    \
        benchmark::Initialize(&argc, argv);              \
        benchmark::RunSpecifiedBenchmarks();             \
        benchmark::Shutdown();                           \
        return 0;                                        \
    }

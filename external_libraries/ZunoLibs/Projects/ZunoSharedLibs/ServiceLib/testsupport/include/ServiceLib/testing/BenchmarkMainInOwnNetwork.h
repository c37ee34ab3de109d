#pragma once

// The main function of a Google Benchmark program whose benchmarks serve or reach network ports
// (the web interface on [::1]:29700, the registry on [::1]:80): it enters a network namespace
// of its own first, which child processes inherit, and ends with 1 when it cannot.
//
//   QEV_BENCHMARK_MAIN_IN_OWN_NETWORK()     (in place of BENCHMARK_MAIN())

#include "ServiceLib/testing/NetworkNamespace.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#define QEV_BENCHMARK_MAIN_IN_OWN_NETWORK()                                                    \
    int main(int argc, char** argv) {                                                          \
        std::string error;                                                                     \
        if (!Zuno::Service::testing::enterOwnNetworkNamespace(error)) {                        \
            std::fprintf(stderr, "no network namespace of our own: %s\n", error.c_str());      \
            return 1;                                                                          \
        }                                                                                      \
        benchmark::Initialize(&argc, argv);                                                    \
        benchmark::RunSpecifiedBenchmarks();                                                   \
        return 0;                                                                              \
    }

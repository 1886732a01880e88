#pragma once
// Whether a benchmark run ended by SkipWithError (or was skipped), in the Google
// Benchmark of Debian 12 (Run::error_occurred) and in later ones (Run::skipped).

namespace tw::bench {

template <typename Run>
bool RunSkipped(const Run& run) {
    if constexpr (requires { run.skipped; })
        return static_cast<bool>(run.skipped);
    else
        return run.error_occurred;
}

}  // namespace tw::bench

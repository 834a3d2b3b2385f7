// What the benchmark programs share: timing, medians, the process's memory,
// and the output they give the runner (bench/run): one "key value" line per
// figure, so the runner builds its table and new programs add lines freely.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace bench {

inline double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

//! The most memory the process has held so far (kB).
inline long PeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

//! The memory the process holds now (kB).
inline long CurrentRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

//! The median of the run-by-run ratios a[i] / b[i] of two measurements
//! taken in turn: a machine whose speed drifts between runs moves both
//! sides of a pair alike, so this ratio is steadier than one of medians.
inline double PairedRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    return Median(std::move(ratios));
}

//! How far the runs spread around their median, in percent: (max - min) / median.
inline double SpreadPercent(const std::vector<double>& v) {
    if (v.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double m = Median(v);
    return m > 0 ? 100.0 * (*hi - *lo) / m : 0;
}

//! What a caller does with a text value it uses whole: its length plus
//! every byte, so no reader can skip the copy.
inline double Utf8Checksum(std::string_view text) {
    std::uint64_t bytes = text.size();
    for (const char c : text) bytes += static_cast<unsigned char>(c);
    return static_cast<double>(bytes);
}

inline void Report(const char* key, double value) { std::printf("%s %.10g\n", key, value); }

}  // namespace bench

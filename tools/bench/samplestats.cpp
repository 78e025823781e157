/*
 * Sorts the samples once on construction so that each percentile is a single lookup by rank.
 */
#include "samplestats.h"

#include <algorithm>
#include <cmath>

SampleStats::SampleStats(std::vector<double> samples) : m_sorted(std::move(samples))
{
    std::sort(m_sorted.begin(), m_sorted.end());
}

double SampleStats::percentile(double p) const
{
    if (m_sorted.empty())
        return 0;
    // For 10 samples, p = 99 gives ceil(9.9) = 10 and index 9; p = 0 is raised to rank 1, the
    // smallest.
    const double rank = std::ceil(p / 100.0 * double(m_sorted.size()));
    const size_t index = size_t(std::clamp(rank, 1.0, double(m_sorted.size()))) - 1;
    return m_sorted[index];
}

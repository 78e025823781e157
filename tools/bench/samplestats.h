#pragma once

#include <vector>

// Order statistics of a set of samples (nearest rank).
class SampleStats
{
public:
    explicit SampleStats(std::vector<double> samples);
    bool empty() const { return m_sorted.empty(); }
    int count() const { return int(m_sorted.size()); }
    double median() const { return percentile(50); }
    double p99() const { return percentile(99); }
    double percentile(double p) const;

private:
    std::vector<double> m_sorted;
};

// The figures the accuracy report gives for a set of errors: how many, their mean, median and
// 95th percentile; and how far repeated measurements of one thing spread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vantri {

struct ErrorSummary {
    std::size_t count = 0;
    // NaN when there are no values.
    double mean = 0;
    double median = 0;
    double p95 = 0;
};

// Values that are not finite are left out (a run that measured nothing has no error).
ErrorSummary summarizeErrors(std::span<const double> values);

// The p-th percentile (0 to 100) of `values`, interpolated between the two nearest ranks (the
// n - 1 convention: the 0th is the smallest, the 100th the largest). NaN when empty.
double percentile(std::vector<double> values, double p);

// The sample standard deviation (n - 1 in the denominator); NaN for fewer than two values.
double sampleStandardDeviation(std::span<const double> values);

} // namespace vantri

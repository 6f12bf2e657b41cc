/*
 * Computes the raw weights of a tapering window point by point, then rescales them so that their
 * sum, or the sum of their squares, equals the number of points.
 */
#include "core/signal/WindowFunctions.h"

#include <cmath>
#include <numbers>

namespace {

double Weight(int i, int N, int type)
{
    // Runs from 0 at the first point to a full turn at the last. N must be at least 2, which
    // MakeWindow ensures.
    const double angle = 2.0 * std::numbers::pi * i / (N - 1);
    const double h = N / 2;
    switch (type) {
    case WindowHann:
        return 0.5 * (1.0 - std::cos(angle));
    case WindowHamming:
        return 0.54 - 0.46 * std::cos(angle);
    case WindowBartlett:
        return 1.0 - std::fabs((i - h) / h);
    case WindowWelch:
        return 1.0 - ((i - h) / h) * ((i - h) / h);
    case WindowBlackman:
        return 0.42 - 0.5 * std::cos(angle) + 0.08 * std::cos(2.0 * angle);
    case WindowBlackmanHarris:
        return 0.35875 - 0.48829 * std::cos(angle) + 0.14128 * std::cos(2.0 * angle)
               - 0.01168 * std::cos(3.0 * angle);
    default:
        return 1.0;
    }
}

} // namespace

void MakeWindow(double* weights, int N, int type, bool power)
{
    if (N <= 1) {
        if (N == 1)
            weights[0] = 1.0;
        return;
    }
    double sum = 0.0;
    for (int i = 0; i < N; ++i) {
        weights[i] = Weight(i, N, type);
        sum += power ? weights[i] * weights[i] : weights[i];
    }
    if (!(sum > 0.0)) {
        for (int i = 0; i < N; ++i)
            weights[i] = 1.0;
        return;
    }
    // A factor s multiplies the sum of squares by s * s, hence the root: 4 points with squares
    // summing to 1 are scaled by 2.
    const double scale = power ? std::sqrt(N / sum) : N / sum;
    for (int i = 0; i < N; ++i)
        weights[i] *= scale;
}

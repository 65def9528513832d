// Small helpers over lists of positions: the mean used to smooth a jittery hit point, and trimming
// a history to its newest entries.
#pragma once

#include "platform/scenegraph/SCNVector.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace vantri {

// Component-wise mean, summed in list order from zero; absent for an empty list.
std::optional<SCNVector3> average(std::span<const SCNVector3> points);

// Drops the oldest entries from the front until at most n remain.
template <typename T> void keepLast(std::vector<T>& list, std::size_t n) {
    if (list.size() > n) {
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - n));
    }
}

template <typename T> void keepLast(std::deque<T>& list, std::size_t n) {
    while (list.size() > n) {
        list.pop_front();
    }
}

} // namespace vantri

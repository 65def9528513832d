/*
 * Tests average, which returns no value for an empty list, and keepLast, which trims a container
 * in place to its newest n entries.
 */
#include "core/VectorList.h"

#include <gtest/gtest.h>

namespace vantri {
namespace {

TEST(Average, AbsentForAnEmptyListElseTheMean) {
    EXPECT_EQ(average({}), std::nullopt);
    const std::vector<SCNVector3> one{{1.5f, -2.0f, 3.0f}};
    EXPECT_EQ(average(one), one[0]);
    const std::vector<SCNVector3> three{{0, 0, 0}, {3, 6, -3}, {0, 3, 6}};
    EXPECT_EQ(average(three), (SCNVector3{1, 3, 1}));
}

TEST(Average, SumsInListOrderInSinglePrecision) {
    // 1e8 + 1 is 1e8 in single precision, so the order of summation decides the result.
    const std::vector<SCNVector3> points{{1e8f, 0, 0}, {1, 0, 0}, {-1e8f, 0, 0}};
    // Summing in order gives 1e8 + 1 = 1e8, then minus 1e8 = 0, then 0 / 3 = 0. The reordered list
    // gives 0 + 1 = 1, then 1 / 3.
    EXPECT_EQ(average(points)->x, 0.0f);
    const std::vector<SCNVector3> reordered{{1e8f, 0, 0}, {-1e8f, 0, 0}, {1, 0, 0}};
    EXPECT_EQ(average(reordered)->x, 1.0f / 3.0f);
}

TEST(KeepLast, DropsOnlyTheOldestEntries) {
    struct Case {
        std::vector<int> list;
        std::size_t n;
        std::vector<int> expected;
    };
    // When n is at least the size, nothing changes. An n of 0 empties the list, and an empty list
    // stays empty.
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, {3, 4, 5, 6, 7, 8, 9, 10}},
        {{1, 2, 3}, 8, {1, 2, 3}},
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2, 3}, 0, {}},
        {{}, 2, {}},
    };
    for (const auto& c : cases) {
        auto list = c.list;
        keepLast(list, c.n);
        EXPECT_EQ(list, c.expected);
        // The same cases run on a deque, so keepLast must accept both container types and keep the
        // same entries.
        std::deque<int> queue(c.list.begin(), c.list.end());
        keepLast(queue, c.n);
        EXPECT_EQ(std::vector<int>(queue.begin(), queue.end()), c.expected);
    }
}

} // namespace
} // namespace vantri

/*
 * Converts tracking states and reasons to and from their fixed names by a linear search of two
 * small tables, one pair per enumerator. A value missing from its table prints as "unknown", and a
 * name missing from its table parses to an empty optional.
 */
#include "platform/ar/ARTrackingState.h"

#include <array>
#include <utility>

namespace vantri {

namespace {

constexpr std::array<std::pair<ARTrackingState, std::string_view>, 3> kStates{{
    {ARTrackingState::notAvailable, "notAvailable"},
    {ARTrackingState::limited, "limited"},
    {ARTrackingState::normal, "normal"},
}};

constexpr std::array<std::pair<ARTrackingStateReason, std::string_view>, 5> kReasons{{
    {ARTrackingStateReason::none, "none"},
    {ARTrackingStateReason::initializing, "initializing"},
    {ARTrackingStateReason::excessiveMotion, "excessiveMotion"},
    {ARTrackingStateReason::insufficientFeatures, "insufficientFeatures"},
    {ARTrackingStateReason::relocalizing, "relocalizing"},
}};

// The first matching entry wins; an enumerator value outside the table, such as one made by a
// cast, yields "unknown".
template <typename Table, typename Value> std::string_view nameOf(const Table& table, Value v) {
    for (const auto& [value, name] : table) {
        if (value == v) {
            return name;
        }
    }
    return "unknown";
}

// Value is named at the call since it cannot be deduced from the text; matching is exact and
// case-sensitive, so "Normal" and "unknown" both give an empty optional.
template <typename Value, typename Table>
std::optional<Value> valueOf(const Table& table, std::string_view text) {
    for (const auto& [value, name] : table) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view toString(ARTrackingState state) {
    return nameOf(kStates, state);
}

std::string_view toString(ARTrackingStateReason reason) {
    return nameOf(kReasons, reason);
}

std::optional<ARTrackingState> trackingStateFromString(std::string_view text) {
    return valueOf<ARTrackingState>(kStates, text);
}

std::optional<ARTrackingStateReason> trackingStateReasonFromString(std::string_view text) {
    return valueOf<ARTrackingStateReason>(kReasons, text);
}

} // namespace vantri

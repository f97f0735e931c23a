/*
 * Words the notice for songs left out, singular for exactly one, and empty for zero or less.
 */
#include "driver/player_bound.h"

std::string playerBoundLine(int count, int bound) {
    if (count <= 0) return std::string();
    return "quellvar: " + std::to_string(count) + (count == 1 ? " song" : " songs") +
           " did not start: a scene plays at most " + std::to_string(bound) +
           " songs at once (--max-players raises it)";
}

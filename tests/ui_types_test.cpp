#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "ui/Types.h"

namespace {

using namespace studtest::ui;

TEST(Fonts, PointsAndPixelsAtNinetySixDotsPerInch)
{
    struct Row {
        int points;
        int pixels;
    };
    for (Row row : {Row{10, 13}, Row{11, 15}, Row{12, 16}, Row{16, 21}}) {
        Font font;
        font.setSize(row.points);
        EXPECT_EQ(font.height, row.pixels) << row.points;
        EXPECT_EQ(font.size(), row.points) << row.points;
    }
}

TEST(Rings, TheNextTakenPlaceCountsRoundEitherWayAndNeverGivesTheStart)
{
    const auto taken = [](std::initializer_list<std::size_t> places) {
        return [places](std::size_t place) {
            return std::find(places.begin(), places.end(), place) != places.end();
        };
    };
    struct Row {
        const char* name;
        std::size_t from;
        Direction direction;
        std::optional<std::size_t> next;
    };
    const Row rows[]{
        {"forwards", 1, Direction::Forward, 3},
        {"forwards round the end", 4, Direction::Forward, 0},
        {"backwards", 3, Direction::Backward, 1},
        {"backwards round the start", 0, Direction::Backward, 4},
    };
    for (const Row& row : rows)
        EXPECT_EQ(nextInRing(5, row.from, row.direction, taken({0, 1, 3, 4})), row.next) << row.name;
    EXPECT_EQ(nextInRing(5, 2, Direction::Forward, taken({2})), std::nullopt) << "only the start is taken";
    EXPECT_EQ(nextInRing(1, 0, Direction::Backward, taken({0})), std::nullopt) << "a ring of one";
}

}  // namespace

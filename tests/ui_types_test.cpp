#include <gtest/gtest.h>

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

}  // namespace

// Plain values the controls are described with: geometry, colours, fonts, keys.
// No behaviour beyond conversions; nothing here knows a window toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace studtest::ui {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A fixed colour, or one of the desktop's system colours that the view maps.
struct Color {
    enum class Kind : std::uint8_t { Rgb, ActiveCaption, Window, None };

    Kind kind = Kind::None;
    std::uint32_t rgb = 0;  // 0xRRGGBB, for Kind::Rgb only

    friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Color clActiveCaption{Color::Kind::ActiveCaption, 0};
inline constexpr Color clWindow{Color::Kind::Window, 0};
inline constexpr Color clNone{Color::Kind::None, 0};
inline constexpr Color clNavy{Color::Kind::Rgb, 0x000080};
inline constexpr Color clYellow{Color::Kind::Rgb, 0xFFFF00};

// Font height is in pixels at 96 dots per inch; size() is the same in points.
struct Font {
    static constexpr int pixelsPerInch = 96;

    std::string name;
    int height = 16;
    Color color = clWindow;
    bool bold = false;

    // Rounded like the toolkit the layout was drawn in: 10 pt is 13 px, 11 pt 15 px, 12 pt 16 px.
    int size() const { return mulDiv(height, 72, pixelsPerInch); }
    void setSize(int points) { height = mulDiv(points, pixelsPerInch, 72); }

    friend bool operator==(const Font&, const Font&) = default;

private:
    static int mulDiv(int value, int numerator, int denominator)
    {
        return (value * numerator + denominator / 2) / denominator;
    }
};

// Virtual-key codes, the 16-bit values the key handlers read.
enum class Key : std::uint16_t {
    Tab = 9,
    Enter = 13,
    Space = 32,
    PageUp = 33,
    PageDown = 34,
    End = 35,
    Home = 36,
    Left = 37,
    Up = 38,
    Right = 39,
    Down = 40,
};

// Which way a move goes: Tab or Shift+Tab, the next or the previous question.
enum class Direction : std::uint8_t { Forward, Backward };

// The first place after (or before) `from` in a ring of `size` places, counting round,
// that `accepts` takes; never `from` itself. Nothing when no other place is taken.
template <typename Accepts>
std::optional<std::size_t> nextInRing(std::size_t size, std::size_t from, Direction direction,
                                      Accepts accepts)
{
    for (std::size_t step = 1; step < size; ++step) {
        const std::size_t place =
            direction == Direction::Backward ? (from + size - step) % size : (from + step) % size;
        if (accepts(place))
            return place;
    }
    return std::nullopt;
}

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;

    bool any() const { return shift || ctrl || alt; }
};

}  // namespace studtest::ui

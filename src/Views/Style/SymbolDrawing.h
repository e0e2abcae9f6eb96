#pragma once

#include <QColor>

class QPainter;

// Glyphs drawn with QPainter for the symbol names the icon theme has no
// fitting icon for: a shape (circle, shield, seal, …) with a mark on it
// (check, cross, exclamation mark, …), outlined or filled with the mark cut
// out, or one of a few pictures of their own (bar chart, radio waves, …).
// Every glyph is drawn in one colour into a square of `size` pixels.
namespace SymbolDrawing {

enum class Shape { none, circle, octagon, triangle, shield, seal, dashedSquare };
enum class Mark {
    none,
    check,
    cross,
    exclamation,
    info,
    question,
    slash,
    bolt,
    checker,
    leftHalf,
    arrowRight,
    dots,
    dot
};
enum class Picture {
    none,
    barChart,
    radioWaves,
    ecg,
    waveform,
    stack,
    flame,
    chip,
    globe,
    terminal,
    neutral
};

struct Glyph {
    Shape shape = Shape::none;
    Mark mark = Mark::none;
    bool filled = false;
    Picture picture = Picture::none;
};

void draw(QPainter& painter, const Glyph& glyph, qreal size, const QColor& color);

} // namespace SymbolDrawing

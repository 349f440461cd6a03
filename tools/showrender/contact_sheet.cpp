/*
 * Turns screen captures into PNG images, either one shot at full size or many on one labelled
 * sheet. Shots for the sheet are first reduced by thumbnail() to a fixed cell width;
 * contactSheet() then sizes an RGB canvas from the number of copies and the tallest one, copies
 * them in and draws each time below its picture with a tiny built-in font. Pixels arrive as packed
 * 32-bit values and leave as three bytes, red first.
 */
#include "showrender/contact_sheet.h"

#include <algorithm>
#include <string>

namespace showsaver::render {

namespace {

constexpr int Columns = 4;
constexpr int CellWidth = 320;
constexpr int Gap = 8;
constexpr int LabelHeight = 18;
constexpr int GlyphScale = 2;

// 3 x 5 glyphs for the label: digits, 'm' and 's', each row three bits, high bit left.
const std::uint8_t* glyph(char c) {
    static const std::uint8_t digits[10][5] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
    static const std::uint8_t m[5] = {0, 7, 7, 5, 5};
    static const std::uint8_t s[5] = {0, 3, 6, 1, 6};
    static const std::uint8_t blank[5] = {0, 0, 0, 0, 0};
    if (c >= '0' && c <= '9')
        return digits[c - '0'];
    return c == 'm' ? m : c == 's' ? s : blank;
}

// rgb must hold width * height * 3 bytes before set() is called; points outside the canvas are
// dropped.
struct Canvas {
    int width, height;
    std::vector<std::uint8_t> rgb;
    void set(int x, int y, std::uint32_t c) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        std::uint8_t* p = rgb.data() + (std::size_t(y) * width + x) * 3;
        p[0] = static_cast<std::uint8_t>(c >> 16);
        p[1] = static_cast<std::uint8_t>(c >> 8);
        p[2] = static_cast<std::uint8_t>(c);
    }
};

void drawText(Canvas& canvas, int x, int y, const std::string& text) {
    for (char c : text) {
        // Characters without a glyph, such as the space in " ms", draw nothing but still take
        // their width of 8 pixels.
        const std::uint8_t* rows = glyph(c);
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                if (rows[gy] & (4 >> gx))
                    for (int sy = 0; sy < GlyphScale; ++sy)
                        for (int sx = 0; sx < GlyphScale; ++sx)
                            canvas.set(x + gx * GlyphScale + sx, y + gy * GlyphScale + sy,
                                       0xFFFFFF);
        x += 4 * GlyphScale;
    }
}

} // namespace

PngImage shotImage(const Shot& shot) {
    PngImage image;
    image.width = shot.width;
    image.height = shot.height;
    image.colorType = 2;
    image.data.reserve(shot.pixels.size() * 3);
    for (std::uint32_t c : shot.pixels) {
        image.data.push_back(static_cast<std::uint8_t>(c >> 16));
        image.data.push_back(static_cast<std::uint8_t>(c >> 8));
        image.data.push_back(static_cast<std::uint8_t>(c));
    }
    return image;
}

Thumbnail thumbnail(const Shot& shot) {
    Thumbnail small;
    small.time = shot.time;
    if (shot.width <= 0 || shot.height <= 0)
        return small;
    small.width = CellWidth;
    // Rounded up, so even a very wide, flat shot keeps one row: 1024 x 768 gives 240, and 640 x 1
    // gives (320 + 639) / 640 = 1.
    small.height = (shot.height * CellWidth + shot.width - 1) / shot.width;
    small.pixels.resize(std::size_t(small.width) * small.height);
    for (int y = 0; y < small.height; ++y) {
        const int sy = std::min(shot.height - 1, y * shot.height / small.height);
        for (int x = 0; x < CellWidth; ++x) {
            // The same mapping enlarges narrow shots: at width 160 each source column is used
            // twice.
            const int sx = std::min(shot.width - 1, x * shot.width / CellWidth);
            small.pixels[std::size_t(y) * CellWidth + x] =
                shot.pixels[std::size_t(sy) * shot.width + sx];
        }
    }
    return small;
}

PngImage contactSheet(const std::vector<Thumbnail>& thumbnails) {
    int cellHeight = 1;
    for (const Thumbnail& small : thumbnails)
        cellHeight = std::max(cellHeight, small.height);
    // An empty list still gets a sheet with one blank cell, so the image does not end up without
    // columns and rows.
    const int count = static_cast<int>(std::max<std::size_t>(thumbnails.size(), 1));
    const int columns = std::min(Columns, count);
    // Five thumbnails make (5 + 3) / 4 = 2 rows.
    const int rows = (count + Columns - 1) / Columns;
    Canvas canvas{
        Gap + columns * (CellWidth + Gap), Gap + rows * (cellHeight + LabelHeight + Gap), {}};
    canvas.rgb.assign(std::size_t(canvas.width) * canvas.height * 3, 0x30);

    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        const Thumbnail& small = thumbnails[i];
        // With cells 240 high, the sixth thumbnail (i = 5) lands in column 1, row 1: left 8 + 328
        // = 336, top 8 + 266 = 274.
        const int left = Gap + int(i % Columns) * (CellWidth + Gap);
        const int top = Gap + int(i / Columns) * (cellHeight + LabelHeight + Gap);
        for (int y = 0; y < small.height; ++y)
            for (int x = 0; x < small.width; ++x)
                canvas.set(left + x, top + y, small.pixels[std::size_t(y) * small.width + x]);
        drawText(canvas, left, top + cellHeight + 3, std::to_string(small.time) + " ms");
    }
    PngImage image;
    image.width = canvas.width;
    image.height = canvas.height;
    image.colorType = 2;
    image.data = std::move(canvas.rgb);
    return image;
}

} // namespace showsaver::render

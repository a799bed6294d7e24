#include "print/print_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

using qb::print::DeviceRect;
using qb::print::DeviceSheet;
using qb::print::PageSpan;
using Pages = std::vector<std::uint32_t>;

// From the request to the dialog's preset and to the pages that print after the dialog.
TEST(PrintMath, PagesFromRequestDialogAndRange)
{
    const struct Case {
        const char *name;
        Pages requested;
        std::uint32_t count;
        Pages filtered;
        bool range;        // the dialog opens with a range chosen
        std::uint32_t from, to, max;
        std::optional<std::vector<PageSpan>> dialog; // what the dialog answered; none: "All"
        Pages printed;
    } kCases[] = {
        {"no request, all", {}, 5, {}, false, 1, 5, 5, std::nullopt, {1, 2, 3, 4, 5}},
        {"a contiguous request is preset, All prints it", {3, 1, 2, 2, 9}, 5, {1, 2, 3}, true, 1, 3, 5, std::nullopt, {1, 2, 3}},
        {"a request with gaps is not preset, and prints as asked", {1, 3}, 5, {1, 3}, false, 1, 5, 5, std::nullopt, {1, 3}},
        {"pages outside the document count as none", {0, 7}, 5, {}, false, 1, 5, 5, std::nullopt, {1, 2, 3, 4, 5}},
        {"the dialog's range wins over the request", {1, 3}, 5, {1, 3}, false, 1, 5, 5, std::vector<PageSpan>{{2, 3}}, {2, 3}},
        {"a range 0-0 prints page 1", {}, 5, {}, false, 1, 5, 5, std::vector<PageSpan>{{0, 0}}, {1}},
        {"a range past the end is cut at it", {}, 5, {}, false, 1, 5, 5, std::vector<PageSpan>{{4, 99}}, {4, 5}},
        {"a range that runs backwards prints its start", {}, 5, {}, false, 1, 5, 5, std::vector<PageSpan>{{5, 2}}, {5}},
        {"several ranges print in their order", {}, 9, {}, false, 1, 9, 9, std::vector<PageSpan>{{1, 2}, {7, 8}}, {1, 2, 7, 8}},
        {"the dialog is told about 65,535 pages at most", {70000, 69999}, 70000, {69999, 70000}, true, 65535, 65535, 65535,
         std::nullopt, {69999, 70000}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const Pages filtered = qb::print::pageFilter(c.requested, c.count);
        EXPECT_EQ(filtered, c.filtered);
        const qb::print::DialogPreset preset = qb::print::dialogPreset(filtered, c.count);
        EXPECT_EQ(preset.range, c.range);
        EXPECT_EQ(preset.minPage, 1u);
        EXPECT_EQ(preset.maxPage, c.max);
        EXPECT_EQ(preset.fromPage, c.from);
        EXPECT_EQ(preset.toPage, c.to);
        EXPECT_EQ(qb::print::pagesToPrint(c.dialog, filtered, c.count), c.printed);
    }
}

// A4 is 595.28 x 841.89 pt; at 600 dpi the sheet is 4961 x 7016 device pixels.
constexpr DeviceSheet kA4At600{600, 600, 4961, 7016, 0, 0};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PrintMath, PagePlacementScalesDownAndCentres)
{
    const struct Case {
        const char *name;
        double widthPt, heightPt;
        DeviceSheet sheet;
        DeviceRect expected;
    } kCases[] = {
        {"A4 on A4 at 600 dpi fills the sheet", 594.96, 841.92, kA4At600, {1, 0, 4958, 7016}},
        {"twice the size is drawn at half size", 1190.0, 1683.8, kA4At600, {1, 0, 4958, 7016}},
        {"a smaller page keeps its size in the middle", 297.5, 421.0, kA4At600, {1241, 1754, 2479, 3508}},
        {"the printable area's offset shifts the origin", 297.5, 421.0, {600, 600, 4961, 7016, 100, 80}, {1141, 1674, 2479, 3508}},
        {"a wide page is fitted by its width", 1683.8, 595.0, kA4At600, {0, 2631, 4961, 1753}},
        {"resolutions below 72 dpi count as 72", 72.0, 72.0, {10, 10, 500, 500, 0, 0}, {214, 214, 72, 72}},
        {"a page of no size is one pixel", 0.0, 0.0, kA4At600, {2480, 3507, 1, 1}},
        {"a size that is no number gives way to the other ratio", kNaN, 421.0, kA4At600, {2480, 1754, 1, 3508}},
        {"no ratio at all: drawn unscaled", kNaN, kNaN, kA4At600, {2480, 3507, 1, 1}},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const DeviceRect r = qb::print::pagePlacement(c.widthPt, c.heightPt, c.sheet);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(PrintMath, RenderSizeAndRounding)
{
    // Rendered at the printer's resolution, at most 300 dpi.
    const DeviceRect a4{0, 0, 4958, 7016};
    EXPECT_EQ(qb::print::renderSize(a4, 600, 600).width, 2479);
    EXPECT_EQ(qb::print::renderSize(a4, 600, 600).height, 3508);
    const DeviceRect small{0, 0, 2480, 3508};
    EXPECT_EQ(qb::print::renderSize(small, 300, 300).width, 2480);
    EXPECT_EQ(qb::print::renderSize({0, 0, 1, 1}, 1200, 1200).width, 1);

    EXPECT_EQ(qb::print::saturatingRound(2.5), 3);
    EXPECT_EQ(qb::print::saturatingRound(-2.5), -3);
    EXPECT_EQ(qb::print::saturatingRound(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(qb::print::saturatingRound(kNaN), 0);
}

} // namespace

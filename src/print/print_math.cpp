/*
 * Works out which pages to print and where each lands on the sheet, as plain calculations without
 * shared state. pageFilter's sorted list feeds dialogPreset before the dialog and pagesToPrint
 * after it; pagePlacement's rectangle then feeds renderSize. Out-of-range input is clamped or
 * dropped, not reported.
 */
#include "print/print_math.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qb::print {

std::vector<std::uint32_t> pageFilter(const std::vector<std::uint32_t> &requested, std::uint32_t pageCount)
{
    std::vector<std::uint32_t> out;
    for (std::uint32_t n : requested)
        if (n >= 1 && n <= pageCount)
            out.push_back(n);
    // unique drops only neighbours, so the sort comes first: 5, 2, 2, 9 in a 6-page file gives 2,
    // 5.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Needs a sorted list without duplicates, as pageFilter returns: 3, 4, 5 gives 5 - 3 + 1 = 3, its
// size, while 2, 5 gives 4 against 2.
bool isContiguous(const std::vector<std::uint32_t> &pages)
{
    return !pages.empty() && pages.back() - pages.front() + 1 == pages.size();
}

DialogPreset dialogPreset(const std::vector<std::uint32_t> &filtered, std::uint32_t pageCount)
{
    DialogPreset preset;
    preset.maxPage = std::max<std::uint32_t>(1, std::min(pageCount, kMaxDialogPage));
    preset.fromPage = 1;
    preset.toPage = preset.maxPage;
    // The preset holds a single from-to pair, so a list with gaps sets no range.
    if (isContiguous(filtered)) {
        preset.range = true;
        preset.fromPage = std::min(filtered.front(), kMaxDialogPage);
        preset.toPage = std::min(filtered.back(), kMaxDialogPage);
    }
    return preset;
}

std::vector<std::uint32_t> pagesToPrint(const std::optional<std::vector<PageSpan>> &dialogRanges,
                                        const std::vector<std::uint32_t> &filtered, std::uint32_t pageCount)
{
    std::vector<std::uint32_t> out;
    if (pageCount == 0)
        return out;
    if (dialogRanges && !dialogRanges->empty()) {
        for (const PageSpan &span : *dialogRanges) {
            // With 5 pages, a span 0-3 becomes 1-3 and 8-9 becomes 5-5. Overlapping spans repeat
            // their pages, in the order given.
            const std::uint32_t from = std::min(std::max<std::uint32_t>(span.from, 1), pageCount);
            const std::uint32_t to = std::max(std::min(span.to, pageCount), from);
            for (std::uint32_t n = from; n <= to; ++n)
                out.push_back(n);
        }
        return out;
    }
    if (!filtered.empty())
        return filtered;
    for (std::uint32_t n = 1; n <= pageCount; ++n)
        out.push_back(n);
    return out;
}

int saturatingRound(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value); // halves away from zero
    // Tested before the cast, since converting a double outside int's range is undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

DeviceRect pagePlacement(double widthPt, double heightPt, const DeviceSheet &sheet)
{
    const double dpiX = std::max(sheet.dpiX, 72.0);
    const double dpiY = std::max(sheet.dpiY, 72.0);
    const double paperW = std::max(sheet.paperWidth, 1.0);
    const double paperH = std::max(sheet.paperHeight, 1.0);
    // Single precision, as the sizes are reported.
    const float pw = static_cast<float>(widthPt) / 72.0f * static_cast<float>(dpiX);
    const float ph = static_cast<float>(heightPt) / 72.0f * static_cast<float>(dpiY);
    // A zero width gives an infinite ratio, so the height decides; a NaN ratio also leaves the
    // choice to the other axis.
    const float sx = static_cast<float>(paperW) / pw;
    const float sy = static_cast<float>(paperH) / ph;
    float scale;
    if (std::isnan(sx))
        scale = sy;
    else if (std::isnan(sy))
        scale = sx;
    else
        scale = std::min(sx, sy);
    if (!(scale <= 1.0f)) // above 1, or no ratio at all: never enlarged
        scale = 1.0f;
    DeviceRect r;
    // 1224 x 792 pt at 300 dpi is 5100 x 3300 pixels; on 2550 x 3300 paper the scale is 0.5 and
    // the result 2550 x 1650.
    r.width = std::max(1, saturatingRound(static_cast<double>(pw * scale)));
    r.height = std::max(1, saturatingRound(static_cast<double>(ph * scale)));
    const auto paperWi = static_cast<long long>(paperW);
    const auto paperHi = static_cast<long long>(paperH);
    // Centred on the whole paper, then moved back by the offset of the page rectangle: 1650 high
    // on 3300 with an offset of 50 gives y = 825 - 50 = 775.
    r.x = static_cast<int>((paperWi - r.width) / 2 - static_cast<long long>(sheet.offsetX));
    r.y = static_cast<int>((paperHi - r.height) / 2 - static_cast<long long>(sheet.offsetY));
    return r;
}

ImageSize renderSize(const DeviceRect &placement, double dpiX, double dpiY)
{
    // Each axis is reduced by itself: at twice kMaxRenderDpi, a placement 5100 wide is rendered
    // 2550 wide.
    const double fx = dpiX > kMaxRenderDpi ? kMaxRenderDpi / dpiX : 1.0;
    const double fy = dpiY > kMaxRenderDpi ? kMaxRenderDpi / dpiY : 1.0;
    ImageSize size;
    size.width = std::max(1, saturatingRound(placement.width * fx));
    size.height = std::max(1, saturatingRound(placement.height * fy));
    return size;
}

} // namespace qb::print

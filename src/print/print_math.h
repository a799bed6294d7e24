#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qb::print {

/// The highest page number the print dialog is told about.
inline constexpr std::uint32_t kMaxDialogPage = 65535;

/// The requested pages that exist in a document of `pageCount` pages, ascending, each once.
std::vector<std::uint32_t> pageFilter(const std::vector<std::uint32_t> &requested, std::uint32_t pageCount);

/// Not empty, and without gaps.
bool isContiguous(const std::vector<std::uint32_t> &pages);

/// What the print dialog shows first.
struct DialogPreset {
    std::uint32_t minPage = 1;
    std::uint32_t maxPage = 1;
    /// A page range is chosen in the dialog (the request was contiguous).
    bool range = false;
    std::uint32_t fromPage = 1;
    std::uint32_t toPage = 1;
};

/// The dialog's preset for `filtered` pages of a `pageCount`-page document: all pages, or the
/// requested run when it has no gaps; every number capped at 65,535.
DialogPreset dialogPreset(const std::vector<std::uint32_t> &filtered, std::uint32_t pageCount);

/// One range the dialog answered, as typed (not yet held to the document).
struct PageSpan {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

/// The pages to print, in order: with a range chosen in the dialog, each span with `from`
/// raised to 1 and lowered to the page count and `to` lowered to the page count and raised to
/// `from`; otherwise the requested pages when there are any, else every page.
std::vector<std::uint32_t> pagesToPrint(const std::optional<std::vector<PageSpan>> &dialogRanges,
                                        const std::vector<std::uint32_t> &filtered, std::uint32_t pageCount);

/// A rectangle in device pixels.
struct DeviceRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// What the printer reports about its sheet.
struct DeviceSheet {
    double dpiX = 0;
    double dpiY = 0;
    double paperWidth = 0;  ///< the whole sheet, device pixels
    double paperHeight = 0;
    double offsetX = 0;     ///< where the printable area starts on the sheet
    double offsetY = 0;
};

/// A number rounded half away from zero into an int, saturating; 0 for a value that is not one.
int saturatingRound(double value);

/// Where a page of `widthPt` x `heightPt` points goes in the printable area's coordinates:
/// scaled down to fit the whole sheet (never enlarged; a ratio that is not a number gives way
/// to the other), at least one pixel each way, and centred on the sheet.
DeviceRect pagePlacement(double widthPt, double heightPt, const DeviceSheet &sheet);

/// The resolution pages are rendered at: the printer's own, at most 300 dpi.
inline constexpr double kMaxRenderDpi = 300;

/// The size in pixels of a page's image for a placement on a device of `dpiX` x `dpiY`.
struct ImageSize {
    int width = 1;
    int height = 1;
};
ImageSize renderSize(const DeviceRect &placement, double dpiX, double dpiY);

} // namespace qb::print

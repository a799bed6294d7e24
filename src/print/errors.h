#pragma once

#include <string>

namespace qb::print {

// The texts the print commands fail with; the page shows them unchanged.

/// The page's PDF could not be made: the engine failed, ran out of time, left nothing, or the
/// file could not be written.
inline const std::string kPdfFailed = "生成 PDF 失败";
/// The file is not a PDF the renderer can open (or not a regular file at all).
inline const std::string kPdfLoadFailed = "无法加载 PDF";
inline const std::string kPdfNoPages = "PDF 没有页面";
/// The chosen printer cannot take a job.
inline const std::string kPrinterUnavailable = "无法获取打印机 DC";
/// The steps of a print job that can fail, named after the call that did.
inline const std::string kBeginFailed = "QPainter::begin 失败";
inline const std::string kNewPageFailed = "QPrinter::newPage 失败";
inline const std::string kEndFailed = "QPainter::end 失败";
inline const std::string kPageRenderFailed = "加载页面失败";
/// The program is closing while the job runs.
inline const std::string kPrintAborted = "打印已中止";

} // namespace qb::print

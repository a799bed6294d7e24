#pragma once

namespace qb::share::texts {

/// `share_to` with an id that names no file of the last `share_targets` answer, or a folder.
inline constexpr char kNotAValidFile[] = "目标不是有效文件";

} // namespace qb::share::texts

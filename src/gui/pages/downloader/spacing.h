#pragma once

namespace orvella {

/// The room between the Downloader's rows, the page's own and those of its panels: tight, so that
/// the rows down to the output folder fit the window's first size.
inline constexpr int PAGE_SPACING = 2;

} // namespace orvella

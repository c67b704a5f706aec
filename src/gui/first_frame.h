#pragma once

#include <functional>

class QWidget;

namespace orvella {

/// Runs `work` once `window` has painted for the first time (or after two seconds at the latest,
/// for a window that is never painted), so that it does not hold up the first frame.
void after_first_frame(QWidget* window, std::function<void()> work);

/// For start-up measurements: when ORVELLA_QUIT_AFTER_FIRST_FRAME is set, prints `line` on standard
/// output at once, and ends the event loop when `last` is true; returns whether it was asked.
bool report_start_up_if_asked(const char* line, bool last);

/// For start-up measurements: when ORVELLA_QUIT_AFTER_FIRST_FRAME is set, prints "first-frame" on
/// standard output once `window` has painted for the first time and ends the event loop.
void quit_after_first_frame_if_asked(QWidget* window);

} // namespace orvella

#pragma once

class QWidget;

namespace orvella {

/// For start-up measurements: when ORVELLA_QUIT_AFTER_FIRST_FRAME is set, prints "first-frame" on
/// standard output once `window` has painted for the first time and ends the event loop.
void quit_after_first_frame_if_asked(QWidget* window);

} // namespace orvella

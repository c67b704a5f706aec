#pragma once
// The window meets the home server: the service owns the files, so the window says so and offers
// the service's web page instead of opening.

#include <QString>

class QWidget;

namespace orvella {

struct RunningService;

/// Asks whether to open the running service's web page and opens it in the browser when the
/// user says so. True when it was opened.
bool offer_service_page(const RunningService& service, QWidget* parent = nullptr);

} // namespace orvella

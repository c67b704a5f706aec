#pragma once
// The Subscriptions page's two rows for a new subscription: its address, the options it keeps and
// how many of its latest entries are downloaded on adding.

#include <QString>
#include <QVariantMap>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace orvella {

class NewFeedPanel : public QWidget {
    Q_OBJECT

public:
    explicit NewFeedPanel(QWidget* parent = nullptr);

    /// Sets the latest number from the settings and lists the presets; from now on it is remembered.
    void restore();
    /// Offers the Downloader's presets as they are now; the chosen one stays chosen.
    void fill_presets();
    /// The Downloader's current options, or those of the chosen preset over them, taken now.
    QVariantMap chosen_options() const;
    /// How many latest entries are downloaded on adding.
    int latest() const;
    QString address() const;
    void clear_address();
    /// Add is refused while an address is being listed.
    void set_listing(bool listing);

signals:
    /// Add was clicked, or Enter pressed in the address.
    void add_requested();

private:
    QLineEdit* feed_url_input = nullptr;
    QPushButton* feed_add_btn = nullptr;
    QComboBox* feed_preset_combo = nullptr;
    QSpinBox* feed_latest_spin = nullptr;
};

} // namespace orvella

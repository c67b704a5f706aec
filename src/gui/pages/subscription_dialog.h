#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariantMap>

#include "core/stores/subscriptions.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

namespace orvella {

class FolderRow;

/// The options of one subscription (format, audio or video, folder, latest N), editable after
/// adding it, and the entries it remembers with what became of each.
class SubscriptionDialog : public QDialog {
    Q_OBJECT

public:
    /// `options` are those the subscription downloads with now; `titles` names entries by id
    /// where a listing of this run gave their titles; `queued` are the ids of its entries waiting
    /// or running in the Downloader.
    SubscriptionDialog(const Subscription& subscription, const QVariantMap& options, int latest,
                       const QHash<QString, QString>& titles, const QStringList& queued,
                       QWidget* parent = nullptr);

    /// `options` with the choices of the dialog put in.
    QVariantMap options() const;
    /// Whether a choice differs from the options the dialog was given.
    bool changed() const;
    int latest() const;
    /// Whether the home server offers the subscription as a podcast feed, and the feed's secret.
    bool podcast() const;
    QString feed_key() const;

private:
    void _fill_formats();
    void _accept();

    const QVariantMap _options;
    QCheckBox* _audio = nullptr;
    QComboBox* _format = nullptr;
    QComboBox* _resolution = nullptr;
    FolderRow* _folder = nullptr;
    QSpinBox* _latest = nullptr;
    QTreeWidget* _entries = nullptr;
    QCheckBox* _podcast = nullptr;
    QLineEdit* _feed_address = nullptr;
    Subscription _feed; // the feed's state as the switch leaves it
};

} // namespace orvella

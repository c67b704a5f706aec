#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace orvella {

/// A named set of one page's options: the page's settings keys without their group prefix.
struct Preset {
    QString name;
    QVariantMap options;
    bool builtin = false;
};

/// The pages that keep presets: "downloader", "audio", "video".
QStringList preset_pages();
/// Checks `options` against the page's option table and gives them the stored types (a bool read
/// back from the settings as "true" becomes true); on an unknown key or a bad value nothing and
/// `error` names it.
std::optional<QVariantMap> normalise_preset_options(const QString& page, const QVariantMap& options,
                                                    QString* error = nullptr);
/// The page's options as the settings hold them now (only keys that are set).
QVariantMap read_preset_options(const QSettings& settings, const QString& page);
/// Stores `options` (already checked) as the page's settings.
void write_preset_options(QSettings& settings, const QString& page, const QVariantMap& options);
/// What each option of the page is when a preset does not say (the page's own first values);
/// keys without a sensible default (the tag list) are left out and stay as they are.
QVariantMap preset_defaults(const QString& page);
/// The presets every user has, which cannot be deleted.
QList<Preset> builtin_presets(const QString& page);

/// The presets file (`presets.json` beside the history):
/// {"version":1,"downloader":[{"name":…,"options":{…}}],"audio":[…],"video":[…]}. Read again before
/// each change, so another window's presets are kept; written atomically.
class PresetStore {
public:
    /// `presets.json` beside the history.
    static QString default_path();
    explicit PresetStore(QString path = default_path());

    QString path() const { return _path; }
    /// What the user should hear about the file as it was read (damaged, kept aside); empty when fine.
    QString load_notice() const { return _notice; }

    /// page: "downloader", "audio" or "video"; built-in presets first, then the user's.
    QList<Preset> list(const QString& page) const;
    std::optional<Preset> find(const QString& page, const QString& name) const;
    /// Adds the user's preset or replaces the one of that name; false with `error` for an empty
    /// or built-in name, options that do not belong to the page, or a file that cannot be written.
    bool save(const QString& page, const QString& name, const QVariantMap& options, QString* error = nullptr);
    /// Deletes the user's preset; built-ins stay. False with `error` when nothing was deleted.
    bool remove(const QString& page, const QString& name, QString* error = nullptr);
    /// Writes the named presets of `page` (built-in ones too) to `file` in the store's format.
    bool export_presets(const QString& file, const QString& page, const QStringList& names,
                        QString* error = nullptr) const;
    /// Reads `file` (the store's format) and adds its presets, replacing the user's of the same
    /// name. All or nothing: an unknown page or key, a bad value or a clash with a built-in name
    /// refuses the whole file with `error` naming it. Gives the names added to `page`.
    std::optional<QStringList> import_presets(const QString& file, const QString& page,
                                              QString* error = nullptr);

    /// How long a write waits for another window's lock before it gives up (5 s unless set).
    void set_lock_wait_ms(int ms) { _lock_wait_ms = ms; }

private:
    using Pages = QHash<QString, QList<Preset>>;
    void _read();
    /// The lock every writer of the per-user folder holds, or nothing (and `error`) when it stays taken.
    std::unique_ptr<QLockFile> _lock(QString* error) const;
    bool _write(const Pages& pages, QString* error);

    QString _path;
    Pages _user; // the user's presets per page, in the file's order
    QString _notice;
    bool _keep_file = false; // a file that could be neither read nor kept aside
    int _lock_wait_ms = 5000;
};

} // namespace orvella

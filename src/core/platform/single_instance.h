#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace orvella {

/// One running copy of the program per user: a later start hands its addresses to the first and ends.
/// GUI thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    /// `name` identifies the program; the user is added to it, so each user has a copy of their own.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Hands `addresses` to a copy that already runs and returns true; otherwise becomes the running
    /// copy (listening for later starts) and returns false.
    bool hand_over(const QStringList& addresses, int timeout_ms = 3000);
    /// The name of the local socket, for tests.
    QString server_name() const { return _server_name; }

signals:
    /// A later start asked to be shown, with the addresses on its command line (maybe none).
    void addresses_received(const QStringList& addresses);

private:
    bool _send(const QStringList& addresses, int timeout_ms);
    bool _listen();
    void _on_connection();

    QString _server_name;
    QLocalServer* _server = nullptr;
};

} // namespace orvella

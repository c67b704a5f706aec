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
    /// `name` identifies the program; its socket lies in the user's private runtime folder, so each
    /// user has a copy of their own.
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Hands `addresses` to a copy of this user's that already runs and returns true; otherwise
    /// becomes the running copy (listening for later starts) and returns false. A socket held by
    /// another user is never handed anything: the start goes on alone and `problem` says why.
    bool hand_over(const QStringList& addresses, int timeout_ms = 3000);
    /// The path of the local socket, in a folder only this user can enter.
    QString server_name() const { return _server_name; }
    /// Why this start could not take part in the one-copy hand-off (empty when it could).
    QString problem() const { return _problem; }

signals:
    /// A later start asked to be shown, with the addresses on its command line (maybe none).
    void addresses_received(const QStringList& addresses);
    /// A later start asked for work by name (such as checking the subscriptions).
    void request_received(const QString& request);

private:
    bool _send(const QStringList& addresses, int timeout_ms);
    void _say(const QString& problem);
    bool _listen();
    void _on_connection();

    QString _server_name;
    QString _problem;
    QLocalServer* _server = nullptr;
};

} // namespace orvella

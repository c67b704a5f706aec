/*
 * Turns a subscription's completed downloads into an RSS 2.0 feed that opens with a key in its
 * address. set_podcast makes or clears that key, and podcast_feed_path puts it behind an id hashed
 * from the subscription's address. podcast_episodes picks the fitting history records, and
 * podcast_rss writes them out, with the key repeated in every enclosure address. The records must
 * come newest first, since the feed's build date is taken from the first episode.
 */
#include "core/serve/podcast_feed.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QTimeZone>
#include <QUrl>
#include <QXmlStreamWriter>

namespace orvella {

namespace {

// Must stay a multiple of 4, because the generator fills whole quint32 words: 32 / 4 is 8 of them.
constexpr int KEY_BYTES = 32;

// Text from a site or a file name, without the characters XML 1.0 cannot carry.
// "Sun, 03 Jan 2027 11:07:33 +0000": the date form of RSS, with the day's name that feed readers expect.
QString rss_date(qint64 seconds) {
    // The C locale keeps day and month names English whatever the system language, and the UTC
    // time makes the fixed +0000 true.
    return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()),
                                 QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
           QStringLiteral(" +0000");
}

// Drops the control characters below 0x20 except tab, line feed and carriage return, and puts
// U+FFFD in place of U+FFFE and U+FFFF.
QString xml_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x20 || u == u'\t' || u == u'\n' || u == u'\r')
            out += (u == 0xFFFE || u == 0xFFFF) ? QChar(0xFFFD) : c;
    }
    return out;
}

} // namespace

// The first 16 hex digits are 8 bytes of the hash. A change here would break the feed addresses
// that podcast apps have stored.
QString subscription_id(const QString& url) {
    return QString::fromLatin1(
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString podcast_feed_path(const Subscription& subscription) {
    if (!subscription.podcast)
        return QString();
    // Both values go into one arg call, so a percent sign in the encoded key cannot be taken for a
    // placeholder.
    return QStringLiteral("/feeds/%1.xml?key=%2")
        .arg(subscription_id(subscription.url),
             QString::fromLatin1(QUrl::toPercentEncoding(subscription.feed_key)));
}

void set_podcast(Subscription& subscription, bool on) {
    subscription.podcast = on;
    if (!on) {
        subscription.feed_key.clear();
        return;
    }
    // A feed that is already on keeps its key, so the address in a podcast app goes on working;
    // switching off clears it, and the next switch on makes another.
    if (!subscription.feed_key.isEmpty())
        return;
    QByteArray bytes(KEY_BYTES, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), KEY_BYTES / 4);
    // The 32 bytes become 43 characters: 44 in base64, less the one padding sign. The URL alphabet
    // has no + or /.
    subscription.feed_key =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The extension is compared in lower case, so clip.MP4 is video/mp4; one that is not in the table
// gives an empty type.
QByteArray media_type_of(const QString& path) {
    static const QHash<QString, QByteArray> types = {
        {QStringLiteral("mp4"), "video/mp4"},   {QStringLiteral("m4v"), "video/mp4"},
        {QStringLiteral("webm"), "video/webm"}, {QStringLiteral("mkv"), "video/x-matroska"},
        {QStringLiteral("mp3"), "audio/mpeg"},  {QStringLiteral("m4a"), "audio/mp4"},
        {QStringLiteral("opus"), "audio/ogg"},  {QStringLiteral("ogg"), "audio/ogg"},
        {QStringLiteral("flac"), "audio/flac"}, {QStringLiteral("wav"), "audio/wav"},
    };
    return types.value(QFileInfo(path).suffix().toLower());
}

QList<PodcastEpisode> podcast_episodes(const QJsonArray& records, const QString& subscription_url,
                                       QString (*id_of)(const QJsonObject&)) {
    QList<PodcastEpisode> out;
    QSet<QString> seen;
    for (const QJsonValue value : records) {
        const QJsonObject record = value.toObject();
        if (record.value(RECORD_SUBSCRIPTION).toString() != subscription_url ||
            record.value(QStringLiteral("status")).toString() != QLatin1String("completed"))
            continue;
        const QString path = record.value(QStringLiteral("filepath")).toString();
        const QFileInfo info(path);
        // The absolute path tells files apart. With records newest first, a file downloaded twice
        // is listed with its newest record.
        if (path.isEmpty() || !info.isFile() || seen.contains(info.absoluteFilePath()))
            continue;
        seen.insert(info.absoluteFilePath());
        PodcastEpisode e;
        e.record_id = id_of(record);
        e.title = info.completeBaseName();
        e.path = path;
        e.size = info.size();
        e.time = static_cast<qint64>(record.value(QStringLiteral("timestamp")).toDouble());
        e.type = media_type_of(path);
        // An enclosure must have a type, so an unknown extension gets the general one.
        if (e.type.isEmpty())
            e.type = "application/octet-stream";
        out << e;
    }
    return out;
}

QByteArray podcast_rss(const Subscription& subscription, const QList<PodcastEpisode>& episodes,
                       const QString& base, const QString& feed_path, const QString& key) {
    const QString query = QStringLiteral("?key=") + QString::fromLatin1(QUrl::toPercentEncoding(key));
    // feed_path has to end in ".xml", since the last four characters are cut without a look at
    // them.
    const QString folder = feed_path.chopped(4); // "/feeds/<id>" of "/feeds/<id>.xml"
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("rss"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("channel"));
    const QString title = subscription.title.isEmpty() ? subscription.url : subscription.title;
    w.writeTextElement(QStringLiteral("title"), xml_text(title));
    w.writeTextElement(QStringLiteral("link"), xml_text(subscription.url));
    w.writeTextElement(QStringLiteral("description"), xml_text(title));
    if (!episodes.isEmpty())
        w.writeTextElement(QStringLiteral("lastBuildDate"), rss_date(episodes.first().time));
    for (const PodcastEpisode& e : episodes) {
        w.writeStartElement(QStringLiteral("item"));
        w.writeTextElement(QStringLiteral("title"), xml_text(e.title));
        w.writeStartElement(QStringLiteral("enclosure"));
        // The file by its record, with its extension for the apps that go by it.
        const QString suffix = QFileInfo(e.path).suffix().toLower();
        // For record r1 and an .MP3 file the address is base, then /feeds/<id>/r1.mp3?key=<key>.
        // Without an extension the dot is left out too.
        w.writeAttribute(
            QStringLiteral("url"),
            base + folder + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(e.record_id)) +
                (suffix.isEmpty() ? QString()
                                  : QLatin1Char('.') + QString::fromLatin1(QUrl::toPercentEncoding(suffix))) +
                query);
        w.writeAttribute(QStringLiteral("length"), QString::number(e.size));
        w.writeAttribute(QStringLiteral("type"), QString::fromLatin1(e.type));
        w.writeEndElement();
        // The record id is not an address, hence isPermaLink false; it lets an app recognise an
        // episode even when the host or key in its address has changed.
        w.writeStartElement(QStringLiteral("guid"));
        w.writeAttribute(QStringLiteral("isPermaLink"), QStringLiteral("false"));
        w.writeCharacters(xml_text(e.record_id));
        w.writeEndElement();
        w.writeTextElement(QStringLiteral("pubDate"), rss_date(e.time));
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

} // namespace orvella

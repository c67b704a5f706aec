#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/engine/download_worker.h"
#include "fixtures/downloads.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/signals.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::download;
using fixtures::Outcome;

namespace {

const QString LABEL = QStringLiteral("[1/1]");

DownloadOptions options_for(const QString& outdir, bool audio) {
    DownloadOptions o;
    o.audio_only = audio;
    o.container = audio ? QStringLiteral("mp3") : QStringLiteral("mp4");
    o.bitrate = 128;
    o.outdir = outdir;
    return o;
}

QStringList playlist_files(const QString& result) {
    QStringList files;
    if (!result.startsWith(QLatin1String("playlist_files:")))
        return files;
    for (const QJsonValue v : QJsonDocument::fromJson(result.mid(15).toUtf8()).array())
        files << v.toString();
    return files;
}

QString tag(const QString& path, const QString& name) {
    const QJsonObject format = fixtures::probe(path).value(QStringLiteral("format")).toObject();
    return format.value(QStringLiteral("tags")).toObject().value(name).toString();
}

int streams_of(const QString& path, const QString& kind) {
    int count = 0;
    for (const QJsonValue v : fixtures::probe(path).value(QStringLiteral("streams")).toArray())
        count += v.toObject().value(QStringLiteral("codec_type")).toString() == kind ? 1 : 0;
    return count;
}

// The end times of a file's chapter marks, in seconds.
QList<double> chapter_ends(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
             QStringLiteral("-of"), QStringLiteral("json"), path});
    p.waitForFinished(60000);
    QList<double> ends;
    for (const QJsonValue v : QJsonDocument::fromJson(p.readAllStandardOutput())
                                  .object()
                                  .value(QStringLiteral("chapters"))
                                  .toArray())
        ends << v.toObject().value(QStringLiteral("end_time")).toString().toDouble();
    return ends;
}

} // namespace

class TestDownloadAdvanced : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("long.mp4")), 30.0, QString(),
                                     QStringLiteral("160x120"), 10));
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("quiet.mp3")), 6.0, 0.0, 44100,
                                    QStringLiteral("-32")));
        // Two chapters of different loudness: 10 LU apart.
        QVERIFY(fixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=4,volume=-34dB"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=660:duration=4,volume=-24dB"), QStringLiteral("-filter_complex"),
             QStringLiteral("[0][1]concat=n=2:v=0:a=1"), _root.filePath(QStringLiteral("album.mp3"))}));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("color=red:s=64x64:d=1"), QStringLiteral("-frames:v"),
                                  QStringLiteral("1"), _root.filePath(QStringLiteral("cover.jpg"))}));
        // HLS with a WebVTT subtitle rendition in English.
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("hls")), 4.0));
        QVERIFY(!fixtures::write_file(_root.filePath(QStringLiteral("hls/subs.vtt")),
                                      "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\nHello there\n\n"
                                      "00:00:02.000 --> 00:00:03.500\nGeneral greeting\n")
                     .isEmpty());
        QVERIFY(!fixtures::write_file(
                     _root.filePath(QStringLiteral("hls/subs.m3u8")),
                     "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
                     "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:4.0,\nsubs.vtt\n#EXT-X-ENDLIST\n")
                     .isEmpty());
        QFile master(_root.filePath(QStringLiteral("hls/master.m3u8")));
        QVERIFY(master.open(QIODevice::ReadOnly));
        QByteArray text = master.readAll();
        master.close();
        text.replace("#EXT-X-STREAM-INF:", "#EXT-X-STREAM-INF:SUBTITLES=\"subs\",");
        text.replace("#EXTM3U\n", "#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\","
                                  "LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,URI=\"subs.m3u8\"\n");
        QVERIFY(!fixtures::write_file(master.fileName(), text).isEmpty());

        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        // A page whose structured data names the chapters of its media as clips.
        const QByteArray page =
            "<html><head><title>Chaptered</title><script type=\"application/ld+json\">"
            "{\"@context\":\"https://schema.org\",\"@type\":\"VideoObject\",\"name\":\"Road Album\","
            "\"description\":\"d\",\"uploadDate\":\"2024-01-01\",\"duration\":\"PT8S\",\"thumbnailUrl\":\"" +
            _server->url(QStringLiteral("cover.jpg")).toUtf8() + "\",\"contentUrl\":\"" +
            _server->url(QStringLiteral("album.mp3")).toUtf8() +
            "\",\"hasPart\":[{\"@type\":\"Clip\",\"name\":\"Quiet Start\",\"startOffset\":0,\"endOffset\":4,"
            "\"url\":\"" +
            _server->url(QStringLiteral("page.html?t=0")).toUtf8() +
            "\"},{\"@type\":\"Clip\",\"name\":\"Loud End\",\"startOffset\":4,\"endOffset\":8,\"url\":\"" +
            _server->url(QStringLiteral("page.html?t=4")).toUtf8() +
            "\"}]}</script></head><body></body></html>";
        QVERIFY(!fixtures::write_file(_root.filePath(QStringLiteral("page.html")), page).isEmpty());
    }

    // Only the asked part is downloaded; a file whose height the engine does not know gets no
    // height in its name.
    void time_range_lasts_its_length() {
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), false);
        o.range = std::pair{5.0, 12.5};
        const Outcome got = download(_server->url(QStringLiteral("long.mp4")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QCOMPARE(QFileInfo(got.result).fileName(), QStringLiteral("long.mp4"));
        const double length = fixtures::duration_of(got.result);
        qInfo("time range 5-12.5: file lasts %.3f s", length);
        QVERIFY2(qAbs(length - 7.5) <= 1.0, qPrintable(QString::number(length)));
    }

    // The real engine keeps to the limit: a file of three seconds' worth takes at least half of
    // that by the engine's own clock (a loopback transfer without the limit takes a few
    // milliseconds), and arrives whole.
    void speed_limit_is_kept() {
        QTemporaryDir out;
        const qint64 size = QFileInfo(_root.filePath(QStringLiteral("long.mp4"))).size();
        DownloadOptions o = options_for(out.path(), false);
        o.rate_limit = size / 3;
        DownloadWorker worker(_server->url(QStringLiteral("long.mp4")), LABEL, o);
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        QSignalSpy events(&worker, &DownloadWorker::engine_event);
        worker.start();
        QVERIFY(fixtures::finish_thread(worker, 240000));
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(QFileInfo(ok.at(0).at(0).toString()).size(), size);
        double elapsed = -1;
        for (const QList<QVariant>& e : std::as_const(events)) {
            const QJsonObject event = e.at(0).toJsonObject();
            if (event.value(QStringLiteral("status")).toString() == QLatin1String("finished"))
                elapsed = event.value(QStringLiteral("elapsed")).toDouble(-1);
        }
        qInfo("%lld bytes at a limit of %lld bytes/s took %.2f s", size, *o.rate_limit, elapsed);
        QVERIFY2(elapsed >= 1.5, qPrintable(QString::number(elapsed)));
    }

    void subtitles_embedded_or_noted() {
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), false);
        o.subtitles = true;
        o.subtitle_langs = {QStringLiteral("en")};
        Outcome got = download(_server->url(QStringLiteral("hls/master.m3u8")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QVERIFY(got.notes.isEmpty());
        QCOMPARE(streams_of(got.result, QStringLiteral("subtitle")), 1);

        // Languages the media do not offer: the download still happens, with a note.
        QTemporaryDir other;
        o.outdir = other.path();
        o.subtitle_langs = {QStringLiteral("fr")};
        got = download(_server->url(QStringLiteral("hls/master.m3u8")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QVERIFY(QFileInfo(got.result).isFile());
        QCOMPARE(got.notes, QStringList{QStringLiteral("no subtitles")});
        QCOMPARE(streams_of(got.result, QStringLiteral("subtitle")), 0);
    }

    // Split by chapters in audio mode, levelled as one album: numbered, tagged files with their
    // cover; the whole file is not kept; the album meets the target, the tracks keep their distance.
    // Chapter marks asked for too: no part carries marks past its own end.
    void chapters_split_as_album() {
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), true);
        o.embed_thumbnail = true;
        o.embed_chapters = true;
        o.split_chapters = true;
        o.loudness_target = -16.0;
        o.album_gain = true;
        const Outcome got = download(_server->url(QStringLiteral("page.html")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        const QStringList files = playlist_files(got.result);
        QCOMPARE(files, QStringList({out.filePath(QStringLiteral("Road Album - 01 Quiet Start.mp3")),
                                     out.filePath(QStringLiteral("Road Album - 02 Loud End.mp3"))}));
        QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("Road Album.mp3"))));
        QVERIFY(got.statuses.contains(LABEL + QStringLiteral(" Levelling loudness\u2026")));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(tag(files[i], QStringLiteral("track")), QStringLiteral("%1/2").arg(i + 1));
            QCOMPARE(tag(files[i], QStringLiteral("album")), QStringLiteral("Road Album"));
            QCOMPARE(streams_of(files[i], QStringLiteral("video")), 1); // the cover
        }
        QCOMPARE(tag(files[1], QStringLiteral("title")), QStringLiteral("Loud End"));
        for (const QString& file : files) {
            const double length = fixtures::duration_of(file);
            for (const double end : chapter_ends(file))
                QVERIFY2(end <= length + 0.1, qPrintable(QStringLiteral("%1: a mark ends at %2 s of %3 s")
                                                             .arg(QFileInfo(file).fileName())
                                                             .arg(end)
                                                             .arg(length)));
        }

        const double quiet = fixtures::integrated_loudness(files[0]);
        const double loud = fixtures::integrated_loudness(files[1]);
        // The album as played through: both files joined.
        const QString joined = out.filePath(QStringLiteral("joined.wav"));
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-i"), files[0], QStringLiteral("-i"), files[1],
                                  QStringLiteral("-filter_complex"),
                                  QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), joined}));
        const double album = fixtures::integrated_loudness(joined);
        // The distance the two parts had in the source.
        QList<double> source;
        for (const char* part : {"atrim=0:4", "atrim=4:8"}) {
            const QString cut = out.filePath(QStringLiteral("part.wav"));
            QVERIFY(fixtures::ffmpeg({QStringLiteral("-i"), _root.filePath(QStringLiteral("album.mp3")),
                                      QStringLiteral("-af"), QString::fromLatin1(part), cut}));
            source << fixtures::integrated_loudness(cut);
        }
        const double was = source[1] - source[0];
        qInfo(
            "album gain: album %.2f LUFS (target -16, error %.2f LU); tracks %.2f and %.2f, distance %.2f LU "
            "(was %.2f, error %.2f LU)",
            album, album + 16.0, quiet, loud, loud - quiet, was, (loud - quiet) - was);
        QVERIFY2(qAbs(album + 16.0) <= 1.0, qPrintable(QString::number(album)));
        QVERIFY2(qAbs((loud - quiet) - was) <= 0.5, qPrintable(QString::number(loud - quiet)));
    }

    void single_file_levelled_keeping_tags() {
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), true);
        o.embed_metadata = true;
        o.loudness_target = -14.0;
        const Outcome got = download(_server->url(QStringLiteral("quiet.mp3")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        const double level = fixtures::integrated_loudness(got.result);
        qInfo("single file: %.2f LUFS (target -14, error %.2f LU)", level, level + 14.0);
        QVERIFY2(qAbs(level + 14.0) <= 1.0, qPrintable(QString::number(level)));
        QCOMPARE(tag(got.result, QStringLiteral("title")), QStringLiteral("quiet"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("quiet.mp3")});
    }

    // Tags only: the saved file's audio is what the engine made, with the track's tags added;
    // a second run over tags that are right leaves them as they are.
    void single_file_tagged_not_reencoded() {
        QTemporaryDir plain;
        QTemporaryDir tagged;
        const Outcome untouched =
            download(_server->url(QStringLiteral("quiet.mp3")), options_for(plain.path(), true));
        QVERIFY2(untouched.failure.isEmpty(), qPrintable(untouched.failure));
        DownloadOptions o = options_for(tagged.path(), true);
        o.loudness_tags = true;
        const Outcome got = download(_server->url(QStringLiteral("quiet.mp3")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QVERIFY(got.notes.isEmpty());
        QVERIFY(got.statuses.contains(LABEL + QStringLiteral(" Writing loudness tags\u2026")));
        QVERIFY(!got.statuses.contains(LABEL + QStringLiteral(" Levelling loudness\u2026")));
        const auto audio_md5 = [](const QString& path) {
            QProcess p;
            p.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                     QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
                     QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"),
                     QStringLiteral("-")});
            return p.waitForFinished(60000) ? p.readAllStandardOutput().trimmed() : QByteArray();
        };
        QVERIFY(!audio_md5(got.result).isEmpty());
        QCOMPARE(audio_md5(got.result), audio_md5(untouched.result));
        const QString gain = tag(got.result, QStringLiteral("REPLAYGAIN_TRACK_GAIN"));
        const double expected = -18.0 - fixtures::integrated_loudness(got.result);
        QVERIFY2(gain.endsWith(QLatin1String(" dB")) && qAbs(gain.chopped(3).toDouble() - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1, measured %2 dB").arg(gain).arg(expected)));
        QVERIFY(tag(untouched.result, QStringLiteral("REPLAYGAIN_TRACK_GAIN")).isEmpty());
        // Nothing but the file is left beside it.
        QCOMPARE(QDir(tagged.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("quiet.mp3")});
    }

    void sponsorblock_elsewhere_is_noted() {
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), true);
        o.sponsorblock = 2;
        o.sponsorblock_api = _server->url(QString()); // never asked: the site is not covered
        const Outcome got = download(_server->url(QStringLiteral("quiet.mp3")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QVERIFY(QFileInfo(got.result).isFile());
        QCOMPARE(got.notes, QStringList{QStringLiteral("SponsorBlock is not available for this site")});
    }

    // An engine that does not know an option: a plain message naming it and the fix.
    void outdated_engine_named_option() {
        QTemporaryDir bin;
        QVERIFY(fixtures::write_script(bin.filePath(QStringLiteral("yt-dlp")),
                                       "echo 'Usage: yt-dlp [OPTIONS] URL [URL...]' >&2\n"
                                       "echo '' >&2\n"
                                       "echo 'yt-dlp: error: no such option: --download-sections' >&2\n"
                                       "exit 2\n"));
        fixtures::ScopedPath path(bin.path().toUtf8() + ":" + qgetenv("PATH"));
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), false);
        o.range = std::pair{1.0, 2.0};
        const Outcome got = download(_server->url(QStringLiteral("long.mp4")), o);
        QVERIFY(got.result.isEmpty());
        QVERIFY2(got.failure.contains(QStringLiteral("\u201cTime range\u201d")), qPrintable(got.failure));
        QVERIFY(got.failure.contains(QStringLiteral("Update the engine")));
        QVERIFY(!got.failure.contains(QStringLiteral("Usage")));
    }

private:
    QTemporaryDir _root;
    std::unique_ptr<fixtures::MediaServer> _server;
};

QTEST_GUILESS_MAIN(TestDownloadAdvanced)
#include "test_download_advanced.moc"

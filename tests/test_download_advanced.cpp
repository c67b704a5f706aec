/*
 * Runs real downloads from a local media server and inspects the saved files with ffprobe and
 * ffmpeg. initTestCase makes small media files and HLS playlists in one temporary folder, starts
 * the server over it, and only then writes the web pages, because they contain the server's
 * addresses. A test takes its basic options from options_for, changes what it is about, runs the
 * download and looks at the failure text before it trusts the result path, notes, statuses or
 * events. Source folder and server are shared between the tests, while the output goes to
 * temporary folders that belong to one test.
 */
#include <algorithm>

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
#include "core/stores/download_queue.h"
#include "fixtures/downloads.h"
#include "fixtures/media.h"
#include "fixtures/server.h"
#include "fixtures/signals.h"
#include "fixtures/util.h"

using namespace orvella;
using fixtures::download;
using fixtures::Outcome;

namespace {

// Statuses are compared with this label in front of them, so it has to equal the one that
// fixtures::download hands to its worker.
const QString LABEL = QStringLiteral("[1/1]");

// Gives the smallest set of options a download here needs: MP3 for sound alone, MP4 otherwise.
// Whatever is not set keeps the default of DownloadOptions, and a test switches on just the
// features it checks.
DownloadOptions options_for(const QString& outdir, bool audio) {
    DownloadOptions o;
    o.audio_only = audio;
    o.container = audio ? QStringLiteral("mp3") : QStringLiteral("mp4");
    o.bitrate = 128;
    o.outdir = outdir;
    return o;
}

// Reads the form of result that stands for several files: the prefix "playlist_files:" followed by
// a JSON array of paths, in the order in which they were reported.
QStringList playlist_files(const QString& result) {
    QStringList files;
    // The result of a single file is a plain path. It gives an empty list, so a test that expects
    // several files fails on its comparison.
    if (!result.startsWith(QLatin1String("playlist_files:")))
        return files;
    // 15 is the length of "playlist_files:" with its colon; what follows it is the JSON text.
    for (const QJsonValue v : QJsonDocument::fromJson(result.mid(15).toUtf8()).array())
        files << v.toString();
    return files;
}

// Looks at the tags of the container, not at those of a single stream. A missing tag gives an
// empty string, and the name is matched with its case, as ffprobe writes it.
QString tag(const QString& path, const QString& name) {
    const QJsonObject format = fixtures::probe(path).value(QStringLiteral("format")).toObject();
    return format.value(QStringLiteral("tags")).toObject().value(name).toString();
}

// Counts streams by ffprobe's codec_type, such as "audio" or "subtitle". An attached cover counts
// as "video", which is how the chapter test finds the picture in an MP3.
int streams_of(const QString& path, const QString& kind) {
    int count = 0;
    for (const QJsonValue v : fixtures::probe(path).value(QStringLiteral("streams")).toArray())
        count += v.toObject().value(QStringLiteral("codec_type")).toString() == kind ? 1 : 0;
    return count;
}

// The end times of a file's chapter marks, in seconds.
QList<double> chapter_ends(const QString& path) {
    // The arguments go to ffprobe as a list without a shell, so spaces in a file name need no
    // quoting.
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
             QStringLiteral("-of"), QStringLiteral("json"), path});
    p.waitForFinished(60000);
    QList<double> ends;
    // ffprobe writes end_time as a JSON string such as "4.000000", hence the step through
    // toString. A run that gives no JSON yields an empty list, just like a file without marks.
    for (const QJsonValue v : QJsonDocument::fromJson(p.readAllStandardOutput())
                                  .object()
                                  .value(QStringLiteral("chapters"))
                                  .toArray())
        ends << v.toObject().value(QStringLiteral("end_time")).toString().toDouble();
    return ends;
}

// Whether a post-processing phase of this name was reported.
bool phase_seen(const Outcome& got, const QString& postprocessor) {
    // An event without this key gives an empty string, which equals none of the names asked for,
    // so events of other kinds need no filter.
    return std::any_of(got.events.begin(), got.events.end(), [&](const QJsonObject& e) {
        return e.value(QStringLiteral("postprocessor")).toString() == postprocessor;
    });
}

// The attached picture of a file: its width and height, and the colour of its pixel at (x, y).
struct Cover {
    int width = 0;
    int height = 0;
    // Red, green and blue, one byte each. It stays shorter than three bytes when no picture could
    // be read, so check the size before indexing.
    QByteArray rgb;
};

// Uses the first stream marked as an attached picture and cuts a small piece out of it with
// ffmpeg. A file without such a stream gives a Cover of size 0 by 0 with no colour.
Cover cover_of(const QString& path, int x, int y) {
    Cover cover;
    for (const QJsonValue v : fixtures::probe(path).value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = v.toObject();
        // A video file with a thumbnail has two streams of the kind "video"; this mark tells the
        // cover from the film itself.
        if (stream.value(QStringLiteral("disposition"))
                .toObject()
                .value(QStringLiteral("attached_pic"))
                .toInt() != 1)
            continue;
        cover.width = stream.value(QStringLiteral("width")).toInt();
        cover.height = stream.value(QStringLiteral("height")).toInt();
        QProcess p;
        // The stream is picked by its index in the whole file, so the cover is decoded and not the
        // film. The picture goes to standard output as bare pixels with no header.
        p.start(QStringLiteral("ffmpeg"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                 QStringLiteral("-map"),
                 QStringLiteral("0:%1").arg(stream.value(QStringLiteral("index")).toInt()),
                 QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"),
                 QStringLiteral("crop=2:2:%1:%2").arg(x).arg(y), QStringLiteral("-f"),
                 QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                 QStringLiteral("-")});
        p.waitForFinished(60000);
        // A 2 by 2 piece in rgb24 is 2 * 2 * 3 = 12 bytes; the first three belong to its top left
        // pixel.
        cover.rgb = p.readAllStandardOutput().left(3);
        break;
    }
    return cover;
}

// A page whose structured data names a media file and a thumbnail, as a site's page does.
QByteArray media_page(const QString& title, const QString& media, const QString& thumbnail) {
    // The title and the addresses go into the HTML and the JSON unescaped, so callers must pass
    // text without double quotes, backslashes or angle brackets.
    return "<html><head><title>" + title.toUtf8() +
           "</title><script type=\"application/ld+json\">{\"@context\":\"https://schema.org\","
           "\"@type\":\"VideoObject\",\"name\":\"" +
           title.toUtf8() + "\",\"description\":\"d\",\"uploadDate\":\"2024-01-01\",\"thumbnailUrl\":\"" +
           thumbnail.toUtf8() + "\",\"contentUrl\":\"" + media.toUtf8() +
           "\"}</script></head><body></body></html>";
}

} // namespace

// Qt Test calls initTestCase once before the other slots and skips them when it fails, so the
// tests can rely on the media, the pages and the server being there.
class TestDownloadAdvanced : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Ten pictures a second for 30 s: the range test counts pictures at that rate, and its
        // range has to end before the file does.
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("long.mp4")), 30.0, QString(),
                                     QStringLiteral("160x120"), 10));
        // The six seconds are checked again in the cover test, on the finished file.
        QVERIFY(fixtures::make_tone(_root.filePath(QStringLiteral("quiet.mp3")), 6.0, 0.0, 44100,
                                    QStringLiteral("-32")));
        // Two chapters of different loudness: 10 LU apart.
        QVERIFY(fixtures::ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=4,volume=-34dB"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=660:duration=4,volume=-24dB"), QStringLiteral("-filter_complex"),
             QStringLiteral("[0][1]concat=n=2:v=0:a=1"), _root.filePath(QStringLiteral("album.mp3"))}));
        // A single red picture, which the page with the chapters names as its thumbnail.
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("color=red:s=64x64:d=1"), QStringLiteral("-frames:v"),
                                  QStringLiteral("1"), _root.filePath(QStringLiteral("cover.jpg"))}));
        // HLS with a WebVTT subtitle rendition in English.
        QVERIFY(fixtures::make_hls(_root.filePath(QStringLiteral("hls")), 4.0));
        // The last cue ends at 3.5 s, within the 4 s that the subtitle playlist below gives this
        // one segment.
        QVERIFY(!fixtures::write_file(_root.filePath(QStringLiteral("hls/subs.vtt")),
                                      "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\nHello there\n\n"
                                      "00:00:02.000 --> 00:00:03.500\nGeneral greeting\n")
                     .isEmpty());
        // A complete playlist of one segment. The end mark tells the reader that no more segments
        // will come, so it does not keep asking for them as it would for a live stream.
        QVERIFY(!fixtures::write_file(
                     _root.filePath(QStringLiteral("hls/subs.m3u8")),
                     "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:0\n"
                     "#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:4.0,\nsubs.vtt\n#EXT-X-ENDLIST\n")
                     .isEmpty());
        // The master playlist made above knows nothing of subtitles, so it is read, changed as
        // text and written back under the same name.
        QFile master(_root.filePath(QStringLiteral("hls/master.m3u8")));
        QVERIFY(master.open(QIODevice::ReadOnly));
        QByteArray text = master.readAll();
        // Closed before write_file opens the same file for writing.
        master.close();
        // Ties the video variants to the group "subs". The name must equal the GROUP-ID declared
        // in the next step, or the reader cannot connect the two. A replace that finds nothing
        // changes nothing and reports nothing, so both depend on how the playlist is spelled.
        text.replace("#EXT-X-STREAM-INF:", "#EXT-X-STREAM-INF:SUBTITLES=\"subs\",");
        text.replace("#EXTM3U\n", "#EXTM3U\n#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"English\","
                                  "LANGUAGE=\"en\",DEFAULT=YES,AUTOSELECT=YES,URI=\"subs.m3u8\"\n");
        QVERIFY(!fixtures::write_file(master.fileName(), text).isEmpty());

        // One key frame only, at the start: a range cut at key frames would begin at 0 s.
        QVERIFY(fixtures::ffmpeg(
            {QStringLiteral("-f"),           QStringLiteral("lavfi"),
             QStringLiteral("-i"),           QStringLiteral("testsrc=size=160x120:rate=10:duration=30"),
             QStringLiteral("-f"),           QStringLiteral("lavfi"),
             QStringLiteral("-i"),           QStringLiteral("sine=duration=30"),
             QStringLiteral("-c:v"),         QStringLiteral("libx264"),
             QStringLiteral("-preset"),      QStringLiteral("ultrafast"),
             QStringLiteral("-x264-params"), QStringLiteral("keyint=300:min-keyint=300:scenecut=0"),
             QStringLiteral("-pix_fmt"),     QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"),         QStringLiteral("aac"),
             QStringLiteral("-shortest"),    _root.filePath(QStringLiteral("sparse.mp4"))}));
        // ffmpeg does not create the folder its playlist goes to, so it has to be there first.
        QDir().mkpath(_root.filePath(QStringLiteral("sparse")));
        // 30 s at 10 pictures a second are pictures 0 to 299, and with keyint=300 the next key
        // frame would be number 300, so there is just the first one. Copying keeps it that way.
        // HLS segments are split at key frames, so the 10 s asked for here finds no place to
        // split.
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-i"), _root.filePath(QStringLiteral("sparse.mp4")),
                                  QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                  QStringLiteral("hls"), QStringLiteral("-hls_time"), QStringLiteral("10"),
                                  QStringLiteral("-hls_playlist_type"), QStringLiteral("vod"),
                                  _root.filePath(QStringLiteral("sparse/index.m3u8"))}));
        // Sources that offer no H.264 and no AAC.
        for (const auto& [name, encoder] :
             {std::pair{"vp9.webm", "libvpx-vp9"}, std::pair{"av1.webm", "libsvtav1"}}) {
            // The list stops before the output name, because ffmpeg applies options to the file
            // that follows them and the encoder's own options still have to be added.
            QStringList args = {
                QStringLiteral("-f"),       QStringLiteral("lavfi"),
                QStringLiteral("-i"),       QStringLiteral("testsrc=size=160x120:rate=10:duration=3"),
                QStringLiteral("-f"),       QStringLiteral("lavfi"),
                QStringLiteral("-i"),       QStringLiteral("sine=duration=3"),
                QStringLiteral("-c:v"),     QString::fromLatin1(encoder),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                QStringLiteral("-c:a"),     QStringLiteral("libopus"),
                QStringLiteral("-shortest")};
            // The two encoders take different speed options: libvpx-vp9 has -deadline and
            // -cpu-used, libsvtav1 a numbered -preset in which higher is faster. Fast settings
            // keep the preparation short; the tests look at codecs and lengths, not at picture
            // quality.
            if (QLatin1String(encoder) == QLatin1String("libvpx-vp9"))
                args << QStringLiteral("-deadline") << QStringLiteral("realtime")
                     << QStringLiteral("-cpu-used") << QStringLiteral("8");
            else
                args << QStringLiteral("-preset") << QStringLiteral("12");
            // The output name goes last, after the options that apply to it.
            QVERIFY(fixtures::ffmpeg(args << _root.filePath(QString::fromLatin1(name))));
        }
        // Three seconds long, the media file behind clip.html.
        QVERIFY(fixtures::make_video(_root.filePath(QStringLiteral("short.mp4")), 3.0, QString(),
                                     QStringLiteral("160x120"), 10));
        // A wide thumbnail: red at both ends, green in the middle square.
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("color=red:s=160x90"), QStringLiteral("-f"),
                                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("color=lime:s=90x90"), QStringLiteral("-filter_complex"),
                                  QStringLiteral("overlay=35:0"), QStringLiteral("-frames:v"),
                                  QStringLiteral("1"), _root.filePath(QStringLiteral("wide.jpg"))}));

        // Serves the source folder itself, so files written there after this point, such as the
        // pages below, can be fetched too.
        _server = std::make_unique<fixtures::MediaServer>(_root.path());
        QVERIFY(_server->ok());
        // Shared by the song and clip pages, so the cover test sees the same 160 by 90 picture for
        // music and for video and any difference comes from the options.
        const QString thumbnail = _server->url(QStringLiteral("wide.jpg"));
        QVERIFY(!fixtures::write_file(
                     _root.filePath(QStringLiteral("song.html")),
                     media_page(QStringLiteral("Song"), _server->url(QStringLiteral("quiet.mp3")), thumbnail))
                     .isEmpty());
        QVERIFY(!fixtures::write_file(
                     _root.filePath(QStringLiteral("clip.html")),
                     media_page(QStringLiteral("Clip"), _server->url(QStringLiteral("short.mp4")), thumbnail))
                     .isEmpty());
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
        // The clips run from 0 to 4 and from 4 to 8 s, which matches the two 4 s tones joined in
        // album.mp3. The page's title is "Chaptered" but its structured data say "Road Album"; the
        // chapter test expects the latter in file names and album tags.
        QVERIFY(!fixtures::write_file(_root.filePath(QStringLiteral("page.html")), page).isEmpty());
    }

    // Start and end are seconds in the source, and the name is the one expected for the saved
    // file.
    void time_range_lasts_its_length_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("name");
        QTest::addRow("direct file") << QStringLiteral("long.mp4") << 5.0 << 12.5
                                     << QStringLiteral("long.mp4");
        // Cut at key frames, these would begin at 0 s and last 13 s.
        QTest::addRow("one key frame")
            << QStringLiteral("sparse.mp4") << 3.0 << 13.0 << QStringLiteral("sparse.mp4");
        // A stream is named after its playlist file and saved in the chosen container, so
        // index.m3u8 becomes index.mp4.
        QTest::addRow("HLS, one key frame")
            << QStringLiteral("sparse/index.m3u8") << 3.0 << 13.0 << QStringLiteral("index.mp4");
    }

    // Only the asked part is downloaded, cut at the exact times, and the row says that it is
    // re-encoded; a file whose height the engine does not know gets no height in its name.
    void time_range_lasts_its_length() {
        QFETCH(QString, path);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QString, name);
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), false);
        o.range = std::pair{from, to};
        const Outcome got = download(_server->url(path), o);
        // The failure text comes first in these tests: when a download fails, the message then
        // shows the reason and not just an empty file name.
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QCOMPARE(QFileInfo(got.result).fileName(), name);
        const double length = fixtures::duration_of(got.result);
        qInfo("time range %g-%g: file lasts %.3f s", from, to, length);
        // The tolerance is one picture at 10 a second. For 5 to 12.5 s the file may last from 7.4
        // to 7.6 s; a file of 13 s for the range 3 to 13 fails by three seconds.
        QVERIFY2(qAbs(length - (to - from)) <= 0.1, qPrintable(QString::number(length)));
        // The file holds the range's pictures only (10 a second), not the seconds before it back to a
        // key frame hidden by an edit list that some players ignore.
        QProcess count;
        // ffprobe reads the file through and counts the packets of the first video stream, so
        // pictures that a player would skip are counted as well. The csv form without a prefix
        // prints the bare number.
        count.start(QStringLiteral("ffprobe"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                     QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                     QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets"),
                     QStringLiteral("-of"), QStringLiteral("csv=p=0"), got.result});
        QVERIFY(count.waitForFinished(60000));
        const int pictures = count.readAllStandardOutput().trimmed().toInt();
        // The range 5 to 12.5 s should hold 75 pictures and 3 to 13 s should hold 100; two more or
        // fewer are accepted. With the three seconds before the range hidden inside, the second
        // count would be 130. Output that is no number reads as 0 and fails.
        QVERIFY2(qAbs(pictures - qRound((to - from) * 10)) <= 2, qPrintable(QString::number(pictures)));
        // One event whose detail text contains the note is enough; the note need not be there the
        // whole time.
        QVERIFY(std::any_of(got.events.begin(), got.events.end(), [](const QJsonObject& e) {
            return download_detail(e).contains(exact_cut_note());
        }));
    }

    // Video and sound are codec names as ffprobe spells them. The name's suffix also tells the
    // test whether a conversion is expected.
    void plays_everywhere_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("compat");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("video");
        QTest::addColumn<QString>("sound");
        QTest::addRow("VP9 and Opus converted")
            << QStringLiteral("vp9.webm") << COMPAT_EVERYWHERE << false << QStringLiteral("vp9.mp4")
            << QStringLiteral("h264") << QStringLiteral("aac");
        QTest::addRow("AV1 and Opus converted")
            << QStringLiteral("av1.webm") << COMPAT_EVERYWHERE << false << QStringLiteral("av1.mp4")
            << QStringLiteral("h264") << QStringLiteral("aac");
        // This source already has the wanted codecs, so the row fails if a conversion is reported
        // although none is needed.
        QTest::addRow("H.264 kept as it is")
            << QStringLiteral("long.mp4") << COMPAT_EVERYWHERE << false << QStringLiteral("long.mp4")
            << QStringLiteral("h264") << QStringLiteral("aac");
        QTest::addRow("any codec keeps VP9")
            << QStringLiteral("vp9.webm") << COMPAT_BEST << false << QStringLiteral("vp9.webm")
            << QStringLiteral("vp9") << QStringLiteral("opus");
        // In audio mode the result has no video stream, so the expected video codec is the empty
        // string.
        QTest::addRow("sound alone unaffected")
            << QStringLiteral("vp9.webm") << COMPAT_EVERYWHERE << true << QStringLiteral("vp9.mp3")
            << QString() << QStringLiteral("mp3");
    }

    // A source with neither H.264 nor AAC gives H.264 and AAC in MP4 with "Plays everywhere".
    void plays_everywhere() {
        QFETCH(QString, path);
        QFETCH(QString, compat);
        QFETCH(bool, audio);
        QFETCH(QString, name);
        QFETCH(QString, video);
        QFETCH(QString, sound);
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), audio);
        o.compat = compat;
        const Outcome got = download(_server->url(path), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QCOMPARE(QFileInfo(got.result).fileName(), name);
        // A missing stream shows as an empty codec name, so the same comparison serves the row
        // that expects no video at all.
        QCOMPARE(fixtures::stream(got.result, QStringLiteral("video"))
                     .value(QStringLiteral("codec_name"))
                     .toString(),
                 video);
        QCOMPARE(fixtures::stream(got.result, QStringLiteral("audio"))
                     .value(QStringLiteral("codec_name"))
                     .toString(),
                 sound);
        // A changed suffix means a conversion, except in audio mode. vp9.webm to vp9.mp4 counts,
        // long.mp4 to long.mp4 does not, and vp9.webm to vp9.mp3 does not either, because
        // extracting the sound is a different step.
        const bool converted = QFileInfo(path).suffix() != QFileInfo(name).suffix() && !audio;
        QCOMPARE(phase_seen(got, QStringLiteral("Compatibility")), converted);
        if (converted) {
            // The WebM sources last 3 s, so a conversion that lost the start or the end would show
            // here.
            QVERIFY(qAbs(fixtures::duration_of(got.result) - 3.0) <= 0.2);
            // The original and every temporary file are gone.
            QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        }
    }

    // The thumbnail is 160 by 90, so its centred square is 90 wide and an uncut cover stays 160
    // wide.
    void square_cover_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("square");
        QTest::addColumn<int>("width");
        QTest::addRow("MP3") << QStringLiteral("song.html") << true << QStringLiteral("mp3") << true << 90;
        QTest::addRow("M4A") << QStringLiteral("song.html") << true << QStringLiteral("m4a") << true << 90;
        QTest::addRow("turned off") << QStringLiteral("song.html") << true << QStringLiteral("mp3") << false
                                    << 160;
        // The option is on in this row as well; the picture must keep its width because the
        // download is a video.
        QTest::addRow("video thumbnail")
            << QStringLiteral("clip.html") << false << QStringLiteral("mp4") << true << 160;
    }

    // The cover of music is cut to its centred square; a video keeps its thumbnail's shape.
    void square_cover() {
        QFETCH(QString, page);
        QFETCH(bool, audio);
        QFETCH(QString, container);
        QFETCH(bool, square);
        QFETCH(int, width);
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), audio);
        o.container = container;
        o.embed_thumbnail = true;
        o.square_cover = square;
        const Outcome got = download(_server->url(page), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        // The green square starts at (160 - 90) / 2 = 35. In a cut cover the column 2 was column
        // 35 + 2 = 37 of the thumbnail and is green; in an uncut one it is still column 2 and red.
        // Row 45 is halfway down in both.
        const Cover cover = cover_of(got.result, 2, 45);
        QCOMPARE(cover.width, width);
        // Cutting takes away the sides only, so the height is the same in each row of the table.
        QCOMPARE(cover.height, 90);
        // Has to come before the colour bytes are indexed below, since reading the picture may
        // have given fewer than three.
        QCOMPARE(cover.rgb.size(), 3);
        // Green at the left edge only when the red ends were cut off.
        const bool green =
            static_cast<unsigned char>(cover.rgb[1]) > 200 && static_cast<unsigned char>(cover.rgb[0]) < 60;
        // The expected width doubles as the sign that the cover was cut. The colour proves that
        // the middle was kept: a picture squeezed to 90 wide would have the right size but still
        // be red at its edge.
        QCOMPARE(green, width == 90);
        // The phase must be reported when the cover is cut and must be absent when it is left
        // alone.
        QCOMPARE(phase_seen(got, QStringLiteral("SquareCover")), width == 90);
        // Only quiet.mp3 is used for the audio rows, and it lasts six seconds; putting the cover
        // in must not change that.
        if (audio)
            QVERIFY(qAbs(fixtures::duration_of(got.result) - 6.0) <= 0.2);
    }

    // The real engine keeps to the limit: a file of three seconds' worth takes at least half of
    // that by the engine's own clock (a loopback transfer without the limit takes a few
    // milliseconds), and arrives whole.
    void speed_limit_is_kept() {
        // Uses the worker itself and not fixtures::download, and reads the time from the engine's
        // events rather than from a clock around the whole run, so start-up time does not count as
        // download time.
        QTemporaryDir out;
        const qint64 size = QFileInfo(_root.filePath(QStringLiteral("long.mp4"))).size();
        DownloadOptions o = options_for(out.path(), false);
        // A third of the size as bytes a second makes the transfer last about three seconds,
        // whatever size the encoder gave the file.
        o.rate_limit = size / 3;
        DownloadWorker worker(_server->url(QStringLiteral("long.mp4")), LABEL, o);
        // The spies are connected before start, so a signal sent early in the run is not missed.
        QSignalSpy ok(&worker, &DownloadWorker::finished_ok);
        QSignalSpy failed(&worker, &DownloadWorker::failed);
        QSignalSpy events(&worker, &DownloadWorker::engine_event);
        worker.start();
        QVERIFY(fixtures::finish_thread(worker, 240000));
        // The message repeats the test because at(0) must not be reached on an empty list.
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.at(0).at(0).toString()));
        QCOMPARE(QFileInfo(ok.at(0).at(0).toString()).size(), size);
        // Stays at -1 when no finished event arrives or it carries no time, and so fails the last
        // check instead of passing unnoticed. With several finished events the last one counts.
        double elapsed = -1;
        for (const QList<QVariant>& e : std::as_const(events)) {
            const QJsonObject event = e.at(0).toJsonObject();
            if (event.value(QStringLiteral("status")).toString() == QLatin1String("finished"))
                elapsed = event.value(QStringLiteral("elapsed")).toDouble(-1);
        }
        qInfo("%lld bytes at a limit of %lld bytes/s took %.2f s", size, *o.rate_limit, elapsed);
        // Half of the planned three seconds leaves room for a transfer that does not keep the rate
        // evenly, yet is far above the time taken without a limit.
        QVERIFY2(elapsed >= 1.5, qPrintable(QString::number(elapsed)));
    }

    // Downloads the same stream twice: once for a language that it has, once for one that it
    // lacks.
    void subtitles_embedded_or_noted() {
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), false);
        o.subtitles = true;
        o.subtitle_langs = {QStringLiteral("en")};
        Outcome got = download(_server->url(QStringLiteral("hls/master.m3u8")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        // A language that was found must not leave a note; only the second run may.
        QVERIFY(got.notes.isEmpty());
        QCOMPARE(streams_of(got.result, QStringLiteral("subtitle")), 1);

        // Languages the media do not offer: the download still happens, with a note.
        QTemporaryDir other;
        // A fresh folder, because both runs save under the same name and the first file must not
        // stand in for the second.
        o.outdir = other.path();
        o.subtitle_langs = {QStringLiteral("fr")};
        got = download(_server->url(QStringLiteral("hls/master.m3u8")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        QVERIFY(QFileInfo(got.result).isFile());
        // The whole list is compared, so a second, unexpected note fails too.
        QCOMPARE(got.notes, QStringList{QStringLiteral("no subtitles")});
        QCOMPARE(streams_of(got.result, QStringLiteral("subtitle")), 0);
    }

    // Split by chapters in audio mode, levelled as one album: numbered, tagged files with their
    // cover; the whole file is not kept; the album meets the target, the tracks keep their distance.
    // Chapter marks asked for too: no part carries marks past its own end.
    void chapters_split_as_album() {
        QTemporaryDir out;
        // Sound alone, so the parts are saved as MP3, the form whose names, tags and covers are
        // checked below.
        DownloadOptions o = options_for(out.path(), true);
        o.embed_thumbnail = true;
        o.embed_chapters = true;
        o.split_chapters = true;
        o.loudness_target = -16.0;
        o.album_gain = true;
        const Outcome got = download(_server->url(QStringLiteral("page.html")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        const QStringList files = playlist_files(got.result);
        // The order of the list is the order of the chapters. A name is made of the album, a
        // number of two digits and the chapter's title.
        QCOMPARE(files, QStringList({out.filePath(QStringLiteral("Road Album - 01 Quiet Start.mp3")),
                                     out.filePath(QStringLiteral("Road Album - 02 Loud End.mp3"))}));
        // Without splitting this would be the saved file.
        QVERIFY(!QFileInfo::exists(out.filePath(QStringLiteral("Road Album.mp3"))));
        QVERIFY(got.statuses.contains(LABEL + QStringLiteral(" Levelling loudness\u2026")));
        for (int i = 0; i < 2; ++i) {
            // The number starts at 1 and carries the total: "1/2" for the first file, "2/2" for
            // the second.
            QCOMPARE(tag(files[i], QStringLiteral("track")), QStringLiteral("%1/2").arg(i + 1));
            QCOMPARE(tag(files[i], QStringLiteral("album")), QStringLiteral("Road Album"));
            QCOMPARE(streams_of(files[i], QStringLiteral("video")), 1); // the cover
        }
        QCOMPARE(tag(files[1], QStringLiteral("title")), QStringLiteral("Loud End"));
        for (const QString& file : files) {
            const double length = fixtures::duration_of(file);
            // Each part lasts about 4 s, so a mark carried over from the whole album and ending at
            // 8 s is caught. The tenth of a second allows for rounding in the lengths. A part
            // without marks passes.
            for (const double end : chapter_ends(file))
                QVERIFY2(end <= length + 0.1, qPrintable(QStringLiteral("%1: a mark ends at %2 s of %3 s")
                                                             .arg(QFileInfo(file).fileName())
                                                             .arg(end)
                                                             .arg(length)));
        }

        // Measured one by one for the distance between the tracks; their own levels need not meet
        // the target, since the target is for the album as a whole.
        const double quiet = fixtures::integrated_loudness(files[0]);
        const double loud = fixtures::integrated_loudness(files[1]);
        // The album as played through: both files joined.
        const QString joined = out.filePath(QStringLiteral("joined.wav"));
        // Only the sound streams are joined: each MP3 also holds its cover as a video stream,
        // which concat is not given here.
        QVERIFY(fixtures::ffmpeg({QStringLiteral("-i"), files[0], QStringLiteral("-i"), files[1],
                                  QStringLiteral("-filter_complex"),
                                  QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"), joined}));
        const double album = fixtures::integrated_loudness(joined);
        // The distance the two parts had in the source.
        QList<double> source;
        // Both rounds write the same part.wav, so a part is measured before the next one replaces
        // it. The cuts at 4 s follow the clip offsets in the page.
        for (const char* part : {"atrim=0:4", "atrim=4:8"}) {
            const QString cut = out.filePath(QStringLiteral("part.wav"));
            QVERIFY(fixtures::ffmpeg({QStringLiteral("-i"), _root.filePath(QStringLiteral("album.mp3")),
                                      QStringLiteral("-af"), QString::fromLatin1(part), cut}));
            source << fixtures::integrated_loudness(cut);
        }
        // Measured from the source rather than taken as the nominal 10 LU, so what the MP3
        // encoding of the source did to the levels is already included.
        const double was = source[1] - source[0];
        qInfo(
            "album gain: album %.2f LUFS (target -16, error %.2f LU); tracks %.2f and %.2f, distance %.2f LU "
            "(was %.2f, error %.2f LU)",
            album, album + 16.0, quiet, loud, loud - quiet, was, (loud - quiet) - was);
        // Adding 16 gives the error against the target of -16: an album at -15.4 is 0.6 off and
        // passes, one at -14.8 is 1.2 off and fails.
        QVERIFY2(qAbs(album + 16.0) <= 1.0, qPrintable(QString::number(album)));
        // Levelling each track for itself would bring both to about the same loudness and shrink
        // the distance to nearly 0; one gain for the whole album leaves it as it was.
        QVERIFY2(qAbs((loud - quiet) - was) <= 0.5, qPrintable(QString::number(loud - quiet)));
    }

    // Levelling changes the sound of the file, so this checks that the tags written by the
    // download are still there afterwards.
    void single_file_levelled_keeping_tags() {
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), true);
        o.embed_metadata = true;
        o.loudness_target = -14.0;
        const Outcome got = download(_server->url(QStringLiteral("quiet.mp3")), o);
        QVERIFY2(got.failure.isEmpty(), qPrintable(got.failure));
        const double level = fixtures::integrated_loudness(got.result);
        qInfo("single file: %.2f LUFS (target -14, error %.2f LU)", level, level + 14.0);
        // Accepts levels from -15 to -13 LUFS.
        QVERIFY2(qAbs(level + 14.0) <= 1.0, qPrintable(QString::number(level)));
        // The address points straight at the media file, so its title is the file name without the
        // suffix.
        QCOMPARE(tag(got.result, QStringLiteral("title")), QStringLiteral("quiet"));
        // No temporary file is left beside it.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("quiet.mp3")});
    }

    // Tags only: the saved file's audio is what the engine made, with the track's tags added;
    // a second run over tags that are right leaves them as they are.
    void single_file_tagged_not_reencoded() {
        // The same source is downloaded twice, once without and once with tagging, into two
        // folders because both files are called quiet.mp3.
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
        // Levelling would encode the sound again, so its status must not appear when only tags are
        // asked for.
        QVERIFY(!got.statuses.contains(LABEL + QStringLiteral(" Levelling loudness\u2026")));
        // Hashes the encoded sound as it lies in the file, without decoding it. Tags are not part
        // of that, so equal hashes mean the tagged file holds the very same audio data as the
        // plain one.
        const auto audio_md5 = [](const QString& path) {
            QProcess p;
            p.start(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                     QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-c"),
                     QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"),
                     QStringLiteral("-")});
            return p.waitForFinished(60000) ? p.readAllStandardOutput().trimmed() : QByteArray();
        };
        // A failed ffmpeg run gives an empty hash, and two empty hashes would compare equal below.
        QVERIFY(!audio_md5(got.result).isEmpty());
        QCOMPARE(audio_md5(got.result), audio_md5(untouched.result));
        const QString gain = tag(got.result, QStringLiteral("REPLAYGAIN_TRACK_GAIN"));
        // The gain is what brings the track to the ReplayGain reference of -18 LUFS: a track at
        // -30 needs -18 - (-30) = 12 dB. The tag reads like "12.00 dB", so the last three
        // characters are cut off before it is read as a number.
        const double expected = -18.0 - fixtures::integrated_loudness(got.result);
        QVERIFY2(gain.endsWith(QLatin1String(" dB")) && qAbs(gain.chopped(3).toDouble() - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1, measured %2 dB").arg(gain).arg(expected)));
        // The engine's plain download has no such tag, so the one found above was written by the
        // tagging step.
        QVERIFY(tag(untouched.result, QStringLiteral("REPLAYGAIN_TRACK_GAIN")).isEmpty());
        // Nothing but the file is left beside it.
        QCOMPARE(QDir(tagged.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("quiet.mp3")});
    }

    // Asks for a feature that this address cannot have. The download must still succeed, and the
    // reason must appear as a note rather than as a failure.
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
        // The script's folder comes first, so it is found before an installed yt-dlp. The old path
        // follows, so other programs are still found. The object is kept in scope across the
        // download below.
        fixtures::ScopedPath path(bin.path().toUtf8() + ":" + qgetenv("PATH"));
        QTemporaryDir out;
        DownloadOptions o = options_for(out.path(), false);
        // The time range is the setting behind the option that the script refuses, so the message
        // has to name it.
        o.range = std::pair{1.0, 2.0};
        const Outcome got = download(_server->url(QStringLiteral("long.mp4")), o);
        QVERIFY(got.result.isEmpty());
        // The message must use the setting's name as the user knows it, in curly quotes, and not
        // the engine's spelling of the option.
        QVERIFY2(got.failure.contains(QStringLiteral("\u201cTime range\u201d")), qPrintable(got.failure));
        QVERIFY(got.failure.contains(QStringLiteral("Update the engine")));
        // The script prints its usage text before the error; none of that may reach the user.
        QVERIFY(!got.failure.contains(QStringLiteral("Usage")));
    }

private:
    // Holds the source media, playlists and pages, and is the folder that the server serves.
    // QTemporaryDir deletes it with its contents when the test object goes away.
    QTemporaryDir _root;
    // Made in initTestCase once the media exist, hence a pointer. Members are destroyed in reverse
    // order, so declaring it after the folder ends the server before its files are deleted.
    std::unique_ptr<fixtures::MediaServer> _server;
};

// No window system is needed to run these tests. The .moc include brings in the code for the
// Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(TestDownloadAdvanced)
#include "test_download_advanced.moc"

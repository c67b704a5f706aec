/*
 * Checks how a raw error line becomes something a user can act on. classify_error maps the text to
 * a hint with a kind, a readable sentence and a list of actions, or to nothing when the text is
 * not recognised. shown_error_text is tested separately and strips the engine's request for a bug
 * report from the text. Many sample lines contain the words of more than one kind, so the tables
 * also fix which kind wins; changing a pattern or the order of the patterns has to be tried
 * against all rows.
 */
#include <QTest>

#include "core/text/error_hints.h"
#include "core/text/error_text.h"

using namespace orvella;

using Actions = QList<HintAction>;
// The alias gives the list type a single name to use in the macro, the data column and QFETCH. The
// declaration lets it be stored as test data.
Q_DECLARE_METATYPE(Actions)

class TestErrorHints : public QObject {
    Q_OBJECT

private slots:
    // One line per row as the engine (or the page) writes it, the kind it is and what fixes it.
    void kinds_and_actions_data() {
        // An empty kind means that no hint at all is expected. An empty action list is different:
        // the hint exists and explains the error, but there is nothing to offer for it.
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Actions>("actions");
        using A = HintAction;
        // Lists shared by several rows. The order of the actions counts, because the runner
        // compares the lists as they are.
        const Actions cookies{A::UseBrowserCookies, A::ChooseCookieFile};
        const Actions later{A::RetryLater, A::LowerParallel};
        QTest::newRow("401") << QStringLiteral(
                                    "ERROR: [vimeo] 123: Unable to download JSON metadata: HTTP Error "
                                    "401: Unauthorized")
                             << "http_401" << cookies;
        // A refused download offers the update first and the browser's cookies second, unlike 401,
        // where only cookies can help.
        QTest::newRow("403") << QStringLiteral(
                                    "ERROR: unable to download video data: HTTP Error 403: Forbidden")
                             << "http_403" << Actions{A::UpdateEngine, A::UseBrowserCookies};
        // The line also carries the request to report the issue and to confirm the latest version,
        // which by itself means an outdated engine. The status 404 has to win, or the user would
        // be told to update for a page that does not exist.
        QTest::newRow("404") << QStringLiteral(
                                    "ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File "
                                    "not found (caused by "
                                    "<HTTPError 404: 'File not found'>); please report this issue on  "
                                    "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
                                    "appropriate issue template. Confirm "
                                    "you are on the latest version using  yt-dlp -U")
                             << "http_404" << Actions{};
        QTest::newRow("410") << QStringLiteral(
                                    "ERROR: [generic] clip: Unable to download webpage: HTTP Error "
                                    "410: Gone (caused by <HTTPError 410: 'Gone'>)")
                             << "http_410" << Actions{};
        // Too many requests is the case where fewer parallel downloads help, so it offers that as
        // well as a later retry. The 503 in the next row offers only the retry.
        QTest::newRow("429") << QStringLiteral(
                                    "ERROR: [youtube] abc: Unable to download API page: HTTP Error "
                                    "429: Too Many Requests")
                             << "http_429" << later;
        // Server errors share the kind http_5xx, so the exact number is not part of the kind as it
        // is for 401 to 429.
        QTest::newRow("503") << QStringLiteral(
                                    "ERROR: [soundcloud] 42: Unable to download JSON metadata: HTTP "
                                    "Error 503: Service Unavailable")
                             << "http_5xx" << Actions{A::RetryLater};
        // The apostrophe in "you're" is the typographic U+2019 here, so a pattern that knows only
        // the plain one would miss this line.
        QTest::newRow("bot check") << QStringLiteral("ERROR: [youtube] dQw4w9WgXcQ: Sign in to confirm "
                                                     "you\u2019re not a bot. Use --cookies-from-browser "
                                                     "or --cookies for the authentication.")
                                   << "bot_check" << cookies;
        // Starts with the same "Sign in to confirm" as the bot check, so the two must be told
        // apart by the words that follow.
        QTest::newRow("age check")
            << QStringLiteral("ERROR: [youtube] abc: Sign in to confirm your age. This video may be "
                              "inappropriate for some "
                              "users. Use --cookies-from-browser or --cookies for the authentication.")
            << "age_check" << cookies;
        QTest::newRow("private") << QStringLiteral("ERROR: [youtube] abc: Private video. Sign in if you've "
                                                   "been granted access to this video")
                                 << "private" << cookies;
        // A login wall counts as private. The line also mentions a rate limit, but it must not be
        // taken for too many requests, since waiting would not replace the login.
        QTest::newRow("login")
            << QStringLiteral(
                   "ERROR: [instagram] xyz: Requested content is not available, rate-limit reached or login "
                   "required. Use --cookies")
            << "private" << cookies;
        QTest::newRow("members only") << QStringLiteral("ERROR: [youtube] abc: Join this channel to get "
                                                        "access to members-only content like this video, "
                                                        "and other exclusive perks.")
                                      << "members_only" << cookies;
        // No action is offered, because neither cookies nor a retry changes the country; the
        // hint's text has to do the explaining.
        QTest::newRow("geo blocked")
            << QStringLiteral(
                   "ERROR: [youtube] abc: The uploader has not made this video available in your country")
            << "geo_blocked" << Actions{};
        // A live event and a premiere are announced in different words but share one kind, and
        // both are solved by waiting.
        QTest::newRow("live not started")
            << QStringLiteral("ERROR: [youtube] abc: This live event will begin in 5 hours.") << "not_started"
            << Actions{A::RetryLater};
        QTest::newRow("premiere") << QStringLiteral("ERROR: [youtube] abc: Premieres in 2 hours")
                                  << "not_started" << Actions{A::RetryLater};
        QTest::newRow("drm") << QStringLiteral("ERROR: [generic] The requested site is known to use DRM "
                                               "protection. It will not be supported.")
                             << "drm" << Actions{};
        // "Video unavailable" is only the general opening; the reason after it decides the kind.
        QTest::newRow("removed") << QStringLiteral("ERROR: [youtube] abc: Video unavailable. This video has "
                                                   "been removed by the uploader")
                                 << "removed" << Actions{};
        QTest::newRow("unsupported") << QStringLiteral("ERROR: Unsupported URL: https://example.org/page")
                                     << "unsupported_url" << Actions{A::UpdateEngine};
        // Also asks to report the issue, yet the more precise kind has to win over the outdated
        // engine, although both offer the update.
        QTest::newRow("no formats") << QStringLiteral(
                                           "ERROR: [youtube] abc: No video formats found!; please "
                                           "report this issue on  https://github.com/yt-dlp/yt-dlp")
                                    << "no_formats" << Actions{A::UpdateEngine};
        QTest::newRow("format") << QStringLiteral("ERROR: [youtube] abc: Requested format is not available. "
                                                  "Use --list-formats for a list of available formats")
                                << "format_unavailable" << Actions{A::ChooseFormat};
        // This line and the one about the PO token are warnings, not errors, so the classification
        // must not insist on the "ERROR:" prefix.
        QTest::newRow("js runtime") << QStringLiteral(
                                           "WARNING: [youtube] No supported JavaScript runtime could be "
                                           "found. YouTube extraction without a "
                                           "JS runtime has been deprecated, and some formats may be missing.")
                                    << "js_runtime" << Actions{A::InstallJsRuntime};
        QTest::newRow("signature") << QStringLiteral("ERROR: [youtube] abc: nsig extraction failed: You may "
                                                     "experience throttling for some formats")
                                   << "signature" << Actions{A::UpdateEngine};
        // The line ends with "HTTP Error 403", but only as a prediction of what the skipped
        // formats would give. The missing token is the cause and must win over http_403.
        QTest::newRow("po token") << QStringLiteral("WARNING: [youtube] abc: ios client https formats "
                                                    "require a GVS PO Token which was not provided. "
                                                    "They will be skipped as they may yield HTTP Error 403.")
                                  << "po_token" << Actions{A::UpdateEngine, A::UseBrowserCookies};
        // The browser's cookies are what failed here, so using them cannot be offered again; a
        // cookie file is the remaining way.
        QTest::newRow("cookie database locked")
            << QStringLiteral("ERROR: Could not copy Chrome cookie database. See  "
                              "https://github.com/yt-dlp/yt-dlp/issues/7271 "
                              "for more info")
            << "cookie_db_locked" << Actions{A::ChooseCookieFile};
        // This line has no "ERROR:" prefix but the name of a Python exception, and it has to be
        // recognised all the same.
        QTest::newRow("cookie database missing")
            << QStringLiteral(
                   "FileNotFoundError: could not find firefox cookies database in /home/u/.mozilla/firefox")
            << "cookie_db_unreadable" << Actions{A::ChooseCookieFile};
        QTest::newRow("cookie file")
            << QStringLiteral(
                   "ERROR: '/home/u/cookies.json' does not look like a Netscape format cookies file")
            << "cookie_file_invalid" << Actions{A::ChooseCookieFile};
        QTest::newRow("certificate")
            << QStringLiteral(
                   "ERROR: [generic] Unable to download webpage: <urlopen error [SSL: "
                   "CERTIFICATE_VERIFY_FAILED] "
                   "certificate verify failed: unable to get local issuer certificate (_ssl.c:992)>")
            << "certificate" << Actions{};
        // The 403 in this line comes from the proxy's tunnel and not from the site, so it must not
        // be reported as http_403.
        QTest::newRow("proxy")
            << QStringLiteral("ERROR: [generic] Unable to download webpage: ('Unable to connect to proxy', "
                              "OSError('Tunnel connection failed: 403 Forbidden'))")
            << "proxy" << Actions{};
        // A failed name lookup offers only a retry. Fewer parallel downloads are left out, unlike
        // for a reset connection or a time-out.
        QTest::newRow("name resolution")
            << QStringLiteral("ERROR: [youtube] abc: Unable to download API page: <urlopen error [Errno -3] "
                              "Temporary failure "
                              "in name resolution> (caused by URLError(gaierror(-3, 'Temporary failure in "
                              "name resolution')))")
            << "name_resolution" << Actions{A::RetryLater};
        QTest::newRow("connection reset")
            << QStringLiteral("ERROR: unable to download video data: [Errno 104] Connection reset by peer")
            << "connection_reset" << later;
        // "Got error" and "Giving up after 10 retries" are the engine's general frame; the words
        // about the time-out between them decide the kind.
        QTest::newRow("timed out")
            << QStringLiteral("ERROR: [download] Got error: The read operation timed out. Giving up after 10 "
                              "retries")
            << "timed_out" << later;
        // Here 1048576 of 3145728 bytes arrived, as the second number counts what was still to
        // come. The next row, where no data came at all, has the same kind and the same action.
        QTest::newRow("incomplete") << QStringLiteral("ERROR: 1048576 bytes read, 2097152 more expected")
                                    << "incomplete" << Actions{A::RetryLater};
        QTest::newRow("no data") << QStringLiteral("ERROR: Did not get any data blocks") << "incomplete"
                                 << Actions{A::RetryLater};
        // An empty file is kept apart from an incomplete one, because here an update of the engine
        // is offered besides the retry.
        QTest::newRow("empty download") << QStringLiteral("ERROR: The downloaded file is empty")
                                        << "empty_download" << Actions{A::RetryLater, A::UpdateEngine};
        // Several errors begin with "Postprocessing:". The missing program has to be recognised
        // before the general kind postprocessing, which the next row expects for a failed
        // conversion.
        QTest::newRow("ffmpeg missing") << QStringLiteral("ERROR: Postprocessing: ffprobe and ffmpeg not "
                                                          "found. Please install or provide the path using "
                                                          "--ffmpeg-location")
                                        << "ffmpeg_missing" << Actions{};
        QTest::newRow("merge failed") << QStringLiteral("ERROR: Postprocessing: Conversion failed!")
                                      << "postprocessing" << Actions{A::ChooseFormat};
        // The same kind is expected further down for aria2c's exit status 9, so both ways of
        // running out of space lead to the same hint.
        QTest::newRow("disk full") << QStringLiteral(
                                          "ERROR: unable to write data: [Errno 28] No space left on device")
                                   << "disk_full" << Actions{A::OpenFolder};
        // Offers the folder, since the file that could not be written lies in the download folder.
        QTest::newRow("permission") << QStringLiteral("ERROR: unable to open for writing: [Errno 13] "
                                                      "Permission denied: '/media/cd/clip.mp4.part'")
                                    << "permission_denied" << Actions{A::OpenFolder};
        QTest::newRow("name too long") << QStringLiteral("ERROR: unable to open for writing: [Errno 36] File "
                                                         "name too long: '/home/u/Videos/aaaa.webm.part'")
                                       << "name_too_long" << Actions{A::OpenFolder};
        // The same errno 13 as in the row for permissions, but the path names the download
        // archive. That file is the program's own, so the kind differs and opening the download
        // folder is not offered.
        QTest::newRow("archive") << QStringLiteral(
                                        "PermissionError: [Errno 13] Permission denied: "
                                        "'/home/u/.config/orvella-media-toolkit/download-archive-audio.txt'")
                                 << "archive_unwritable" << Actions{};
        // Nothing in this line names a cause, so the request to confirm the latest version is what
        // decides. Other rows contain the same request along with a clearer cause, which is why
        // this kind has to be tried after them.
        QTest::newRow("outdated")
            << QStringLiteral("ERROR: [generic] x: Unable to extract title; please report this issue on  "
                              "https://github.com/yt-dlp/yt-dlp/issues?q= . Confirm you are on the latest "
                              "version using  yt-dlp -U")
            << "outdated_engine" << Actions{A::UpdateEngine};
        // The engine's error once the bridge's progress event before it is gone.
        QTest::newRow("audio from a video-only stream")
            << QStringLiteral(
                   "ERROR: Postprocessing: WARNING: unable to obtain file audio codec with ffprobe")
            << "no_audio" << Actions{};
        // Contains an HTTP error and the request for a report, yet it must be classed neither by
        // its status 302 nor as an outdated engine.
        QTest::newRow("redirect to a local file refused")
            << QStringLiteral("ERROR: [generic] None: Unable to download webpage: HTTP Error 302: Found - "
                              "Redirection to url 'file:///etc/passwd' is not allowed (caused by "
                              "<HTTPError 302: \"Found - Redirection to url 'file:///etc/passwd' is not "
                              "allowed\">); please report this issue on  "
                              "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate "
                              "issue template. Confirm you are on the latest version using  yt-dlp -U")
            << "redirect_refused" << Actions{};
        // Another wording for a refused local address, with the same kind. The flag that the
        // engine suggests in its text must not turn into an action.
        QTest::newRow("file addresses disabled")
            << QStringLiteral("ERROR: file:// URLs are disabled by default in yt-dlp for security reasons. "
                              "Use --enable-file-urls to enable at your own risk.")
            << "redirect_refused" << Actions{};
        // aria2c's exit status, as the engine passes it on, in plain words.
        QTest::newRow("aria2c unknown error") << QStringLiteral("ERROR: aria2c exited with code 1")
                                              << "aria2c_failed" << Actions{A::RetryLater};
        // Statuses that match an error the engine also reports itself reuse its kind, so the user
        // gets one hint for one problem. Here status 2 joins the time-outs.
        QTest::newRow("aria2c time out")
            << QStringLiteral("ERROR: aria2c exited with code 2") << "timed_out" << later;
        QTest::newRow("aria2c not found")
            << QStringLiteral("ERROR: aria2c exited with code 3") << "aria2c_not_found" << Actions{};
        QTest::newRow("aria2c too slow") << QStringLiteral("ERROR: aria2c exited with code 5")
                                         << "aria2c_too_slow" << Actions{A::RetryLater};
        QTest::newRow("aria2c network")
            << QStringLiteral("ERROR: aria2c exited with code 6") << "connection_reset" << later;
        QTest::newRow("aria2c disk full")
            << QStringLiteral("ERROR: aria2c exited with code 9") << "disk_full" << Actions{A::OpenFolder};
        // The number has to be read as a whole: a pattern for "code 1" that ignored the 3 would
        // class this line as the unknown error of status 1.
        QTest::newRow("aria2c file in the way") << QStringLiteral("ERROR: aria2c exited with code 13")
                                                << "aria2c_file_exists" << Actions{A::OpenFolder};
        QTest::newRow("aria2c cannot write") << QStringLiteral("ERROR: aria2c exited with code 16")
                                             << "aria2c_file_error" << Actions{A::OpenFolder};
        QTest::newRow("aria2c name lookup") << QStringLiteral("ERROR: aria2c exited with code 19")
                                            << "name_resolution" << Actions{A::RetryLater};
        QTest::newRow("aria2c bad answer")
            << QStringLiteral("ERROR: aria2c exited with code 22") << "aria2c_bad_answer" << Actions{};
        // Status 24 leads to the same kind and the same cookie actions as HTTP 401.
        QTest::newRow("aria2c login")
            << QStringLiteral("ERROR: aria2c exited with code 24") << "http_401" << cookies;
        QTest::newRow("aria2c options")
            << QStringLiteral("ERROR: aria2c exited with code 28") << "aria2c_options" << Actions{};
        QTest::newRow("aria2c server busy")
            << QStringLiteral("ERROR: aria2c exited with code 29") << "http_5xx" << Actions{A::RetryLater};
        // A status without a kind of its own falls back to the general aria2c_failed, the same
        // answer as for status 1.
        QTest::newRow("aria2c torrent code") << QStringLiteral("ERROR: aria2c exited with code 26")
                                             << "aria2c_failed" << Actions{A::RetryLater};
        // Text that matches nothing must give no hint at all, not a vague one. The same goes for
        // the empty text in the next row.
        QTest::newRow("unknown") << QStringLiteral("ERROR: something else entirely") << QString()
                                 << Actions{};
        QTest::newRow("empty") << QString() << QString() << Actions{};
    }

    // Splits into two cases: rows with an empty kind must yield no hint, and the others must match
    // in kind and in the order of their actions. The wording of the hint is left free but may not
    // be empty.
    void kinds_and_actions() {
        QFETCH(QString, error);
        QFETCH(QString, kind);
        QFETCH(Actions, actions);
        const std::optional<ErrorHint> hint = classify_error(error);
        if (kind.isEmpty()) {
            // The message reads the kind only if there is a hint, so an empty optional is not
            // dereferenced.
            QVERIFY2(!hint, hint ? qPrintable(hint->kind) : "");
            return;
        }
        // QVERIFY leaves the slot on failure, which is what makes the dereferences below it valid.
        QVERIFY(hint);
        QCOMPARE(hint->kind, kind);
        QVERIFY(!hint->hint.isEmpty());
        QCOMPARE(hint->actions, actions);
    }

    // Every status aria2c can end with is told in plain words, none as an engine out of date.
    void every_aria2c_status_has_a_hint() {
        // Goes through the statuses 1 to 31 because the table above names only some of them. A
        // status without its own row there is still checked for a text.
        for (int code = 1; code <= 31; ++code) {
            const QString error = QStringLiteral("ERROR: aria2c exited with code %1").arg(code);
            const std::optional<ErrorHint> hint = classify_error(error);
            // The failed line is passed as the message, since the loop would otherwise not tell
            // which status broke.
            QVERIFY2(hint && !hint->hint.isEmpty(), qPrintable(error));
            QVERIFY2(hint->kind != QLatin1String("outdated_engine"), qPrintable(error));
        }
    }

    // Rows, status lines and the command line show the engine's error without its bug-report request.
    void shown_text_without_bug_report_request_data() {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        // The request as the engine writes it, with its double spaces, so the removal is tested
        // against the real spacing and not a tidied one.
        const QString request = QStringLiteral(
            "please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
            "appropriate issue template. Confirm you are on the latest version using  yt-dlp -U");
        // The semicolon and the space that led to the request have to go too, or the shown text
        // would end in "title; ".
        QTest::newRow("after a semicolon")
            << QStringLiteral("ERROR: [generic] x: Unable to extract title; ") + request
            << QStringLiteral("ERROR: [generic] x: Unable to extract title");
        // mid(6) cuts off the six letters of "please" so that the capitalised "Please" can take
        // their place. The full stop before it belongs to the error and stays.
        QTest::newRow("as a sentence of its own")
            << QStringLiteral("ERROR: [generic] x: Unexpected answer. Please") + request.mid(6)
            << QStringLiteral("ERROR: [generic] x: Unexpected answer.");
        // The removal ends with the line: the break and the second error after it must be kept.
        QTest::newRow("other lines kept")
            << QStringLiteral("ERROR: first; ") + request + QStringLiteral("\nERROR: second")
            << QStringLiteral("ERROR: first\nERROR: second");
        // The sentence about the latest version can come without the request for a report and has
        // to be removed on its own as well.
        QTest::newRow("update request alone")
            << QStringLiteral("ERROR: x: broke. Confirm you are on the latest version using yt-dlp -U")
            << QStringLiteral("ERROR: x: broke.");
        QTest::newRow("nothing to remove") << QStringLiteral("ERROR: [generic] HTTP Error 404: Not Found")
                                           << QStringLiteral("ERROR: [generic] HTTP Error 404: Not Found");
        // Similar words in a title are not the engine's request. A pattern that looked for "please
        // report" alone would cut this text short.
        QTest::newRow("a site's own words") << QStringLiteral("ERROR: x: Title: please report issues here")
                                            << QStringLiteral("ERROR: x: Title: please report issues here");
    }

    // The comparison is exact, so a space or punctuation mark left behind by the removal fails the
    // row.
    void shown_text_without_bug_report_request() {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        QCOMPARE(orvella::shown_error_text(error), shown);
    }

    // Every action has its own menu text and object name.
    void action_texts() {
        using A = HintAction;
        // The list is written by hand and nothing walks through the enumeration, so a new action
        // has to be added here to be covered.
        const QList<QPair<A, QString>> texts = {
            {A::UpdateEngine, QStringLiteral("Update engine")},
            {A::UseBrowserCookies, QStringLiteral("Use browser cookies")},
            {A::ChooseCookieFile, QStringLiteral("Choose cookie file\u2026")},
            {A::InstallJsRuntime, QStringLiteral("How to install a JavaScript runtime")},
            {A::RetryLater, QStringLiteral("Retry in 10 minutes")},
            {A::LowerParallel, QStringLiteral("Lower parallel downloads")},
            {A::OpenFolder, QStringLiteral("Open the folder")},
            {A::ChooseFormat, QStringLiteral("Choose another format")}};
        QStringList names;
        for (const auto& [action, text] : texts) {
            QCOMPARE(hint_action_text(action), text);
            names << hint_action_name(action);
        }
        // Removing duplicates shortens the list if two actions share a name: of eight names with
        // one pair alike, seven would remain and the sizes would differ.
        names.removeDuplicates();
        QCOMPARE(names.size(), texts.size());
    }
};

// Runs without an application object, which is enough here because the tested functions are only
// given values and return values.
QTEST_APPLESS_MAIN(TestErrorHints)
#include "test_error_hints.moc"

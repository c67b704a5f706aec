/*
 * Checks that texts made by the core read as expected in English and, while the German catalog is
 * installed, in German. A table row names a kind of text, core_text makes it from fixed input, and
 * the test compares the result before, during and after a translator is in place. Further tests
 * read the .ts sources for unfinished entries and lost placeholders, hold stored values to their
 * English form under the German catalog, and run the start-up loader. Translators act on the whole
 * application object, so a test that installs one takes it out again before it compares what it
 * collected.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

#include "core/constants.h"
#include "core/convert/converter_worker.h"
#include "core/engine/engine_worker.h"
#include "core/platform/preflight.h"
#include "core/stores/download_queue.h"
#include "core/text/error_hints.h"
#include "core/text/history_text.h"
#include "gui/translations.h"

using namespace orvella;

namespace {

// Where the build puts the compiled catalogs; empty when the build made none.
QString built_translations() {
#if defined(ORVELLA_TRANSLATIONS_DIR)
    // The macro has to expand to a string literal, because QStringLiteral accepts nothing else.
    return QStringLiteral(ORVELLA_TRANSLATIONS_DIR);
#else
    return QString();
#endif
}

// Fields not set here keep the defaults of QueueItem, so two rows built with the same state and
// error are alike and can be compared before and after a catalog change.
QueueItem item_in(ItemState state, const QString& error = QString()) {
    QueueItem item;
    item.url = QStringLiteral("https://example.com/watch?v=abc");
    item.state = state;
    item.error = error;
    return item;
}

// One representative text of each kind the core makes, by name.
QString core_text(const QString& kind) {
    // The 50 is the percentage and 1.5e6 the speed in bytes a second, which the text shows as 1.5
    // MB/s.
    if (kind == QLatin1String("status line"))
        return download_status_line(QStringLiteral("[2/5]"), 50, QJsonValue(1.5e6));
    if (kind == QLatin1String("friendly error"))
        return error_hint(QStringLiteral("ERROR: [generic] clip: HTTP Error 403: Forbidden"));
    if (kind == QLatin1String("queue state"))
        return state_line(item_in(ItemState::Waiting));
    if (kind == QLatin1String("failed row"))
        return state_line(item_in(ItemState::Failed, QStringLiteral("ERROR: HTTP Error 404: Not Found")));
    if (kind == QLatin1String("history status"))
        return history_status_text(QStringLiteral("completed"));
    // The two times are 300 s apart, and 300 / 60 gives the 5 of "5m ago". Fixed numbers keep the
    // real clock out of the test.
    if (kind == QLatin1String("history age"))
        return history_age_text(10'000, 10'000 - 300);
    // An empty path must be reported as a problem. If it were not, value_or gives an empty text
    // and the comparison fails with a readable difference.
    if (kind == QLatin1String("preflight"))
        return cookie_file_problem(QString()).value_or(QString());
    // Takes whichever preset comes first, so a new preset put in front of "Best (no limit)" also
    // changes the expected row.
    if (kind == QLatin1String("option label"))
        return RES_PRESETS().front().first;
    // A kind misspelt in a table row ends here, and its text matches no expected one, so the row
    // fails and shows the wrong name.
    return QStringLiteral("unknown kind %1").arg(kind);
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot whose name ends in _data
// fills the table for the slot it is named after.
class TestCoreTranslations : public QObject {
    Q_OBJECT

private slots:
    // The kind must be one that core_text knows. Texts are compared whole, so punctuation counts
    // too: the three dots of the English status line are the single character U+2026 in German.
    void texts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::newRow("status line with arguments")
            << QStringLiteral("status line") << QStringLiteral("[2/5] Downloading... 50% @ 1.5 MB/s")
            << QStringLiteral("[2/5] Wird heruntergeladen\u2026 50 % mit 1.5 MB/s");
        QTest::newRow("friendly error")
            << QStringLiteral("friendly error")
            << QStringLiteral("The site refused the download (403). Updating the engine or using browser "
                              "cookies usually helps.")
            << QStringLiteral("Die Website hat den Download verweigert (403). Meist hilft es, die Engine zu "
                              "aktualisieren oder Browser-Cookies zu verwenden.");
        QTest::newRow("queue state name")
            << QStringLiteral("queue state") << QStringLiteral("Waiting") << QStringLiteral("Wartet");
        // The engine's own error stays as it came; the words around it and the hint are translated.
        QTest::newRow("failed row")
            << QStringLiteral("failed row")
            << QStringLiteral("Failed: The address was not found (404): check that it is right and still "
                              "online. \u2014 ERROR: HTTP Error 404: Not Found")
            << QStringLiteral("Fehlgeschlagen: Die Adresse wurde nicht gefunden (404): Pr\u00fcfen Sie, ob "
                              "sie stimmt und noch erreichbar ist. \u2014 ERROR: HTTP Error 404: Not Found");
        // The input is the English word as it is stored; only what is shown for it changes with
        // the language.
        QTest::newRow("stored history status, shown")
            << QStringLiteral("history status") << QStringLiteral("completed")
            << QStringLiteral("abgeschlossen");
        QTest::newRow("history age") << QStringLiteral("history age") << QStringLiteral("5m ago")
                                     << QStringLiteral("vor 5 Min.");
        QTest::newRow("preflight message")
            << QStringLiteral("preflight") << QStringLiteral("No cookie file is chosen.")
            << QStringLiteral("Es ist keine Cookie-Datei gew\u00e4hlt.");
        QTest::newRow("option label") << QStringLiteral("option label") << QStringLiteral("Best (no limit)")
                                      << QStringLiteral("Beste (ohne Begrenzung)");
    }

    void texts() {
        QFETCH(QString, kind);
        QFETCH(QString, english);
        QFETCH(QString, german);
        // Runs with no translator installed, so it also fails if an earlier row left one behind.
        QCOMPARE(core_text(kind), english);

        QTranslator translator;
        // A catalog that is missing or was not built fails here: it is part of the product.
        QVERIFY2(translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("orvella_core"),
                                 QStringLiteral("_"), built_translations()),
                 qPrintable(built_translations()));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // Kept in a variable because QCOMPARE leaves the function when it fails; this way the
        // translator is already out by then.
        const QString translated = core_text(kind);
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(translated, german);
        // Without the catalog the English text is back, unchanged.
        QCOMPARE(core_text(kind), english);
    }

    // The rows name the .ts sources in the source tree, not the compiled .qm files that the other
    // tests load.
    void catalogs_are_complete_and_keep_placeholders_data() {
        QTest::addColumn<QString>("catalog");
        QTest::newRow("window") << QStringLiteral("orvella_de.ts");
        QTest::newRow("core") << QStringLiteral("orvella_core_de.ts");
    }

    // A translation without its %1 shows a sentence with a hole, or an argument in the wrong place;
    // an unfinished one shows English in the middle of German.
    void catalogs_are_complete_and_keep_placeholders() {
        QFETCH(QString, catalog);
        // The macro must be a string literal here as well, since the compiler joins it with the
        // folder name that follows.
        QFile file(QStringLiteral(ORVELLA_SOURCE_TREE "/translations/") + catalog);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Matches numbered arguments and the plural count. The digits are taken greedily, so %12
        // is one placeholder and not %1 followed by a 2.
        static const QRegularExpression placeholder(QStringLiteral("%(\\d+|n)"));
        const auto placeholders = [](const QString& text) {
            QStringList found;
            for (auto it = placeholder.globalMatch(text); it.hasNext();)
                found << it.next().captured(0);
            // Order and repeats do not matter: "%1 of %2" and "%2 von %1" both give the list %1,
            // %2, so a translation may move its arguments or use one twice.
            found.sort();
            found.removeDuplicates();
            return found;
        };
        QStringList problems;
        QXmlStreamReader xml(&file);
        // Holds the latest source text until its translation is read; in a .ts message the source
        // comes first.
        QString source;
        int messages = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
                ++messages;
            } else if (xml.name() == QLatin1String("translation")) {
                // An entry with another type value is not singled out and goes through the same
                // checks as a finished one.
                const bool unfinished =
                    xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                // A plain translation gives one form. A plural one gives the white space before
                // its first numerusform and then one entry for each numerusform, so two German
                // forms arrive as three entries until the blank one is dropped below.
                QStringList forms;
                while (xml.readNext() != QXmlStreamReader::EndElement ||
                       xml.name() != QLatin1String("translation")) {
                    if (xml.isCharacters() && forms.isEmpty())
                        forms << xml.text().toString();
                    else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                        forms << xml.readElementText();
                }
                // Text before a numerus form is only white space.
                if (forms.size() > 1 && forms.first().trimmed().isEmpty())
                    forms.removeFirst();
                // An empty translation counts as unfinished even without the attribute. Of several
                // forms, the first is the one looked at.
                if (unfinished || forms.isEmpty() || forms.first().trimmed().isEmpty())
                    problems << QStringLiteral("unfinished: ") + source;
                for (const QString& form : std::as_const(forms)) {
                    // Worked out anew for each form, because %n may be taken out of it below. For
                    // "%n of %1" with two forms, a form that keeps %n must have both placeholders,
                    // and one that spells out the number needs only %1.
                    QStringList wanted = placeholders(source);
                    // A singular form may say "one" in words instead of %n.
                    if (forms.size() > 1 && !form.contains(QLatin1String("%n")))
                        wanted.removeAll(QStringLiteral("%n"));
                    // Comparing whole lists reports a placeholder that was added as well as one
                    // that was lost. Problems are collected, so a single run names them all.
                    if (placeholders(form) != wanted)
                        problems << QStringLiteral("placeholders: ") + source + QStringLiteral(" -> ") + form;
                }
            }
        }
        // atEnd is also true after a parse error, so the loop can stop early; without this check a
        // half-read catalog could pass.
        QVERIFY2(!xml.hasError(),
                 qPrintable(xml.errorString() + QStringLiteral(" at line %1").arg(xml.lineNumber())));
        // A catalog with no messages would give no problems either; this keeps an empty result
        // from counting as a complete one.
        QVERIFY(messages > 100);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // What is written to files and read back, or matched later, keeps its English form.
    void stored_values_stay_english() {
        QTranslator translator;
        QVERIFY(translator.load(QLocale(QLocale::German), QStringLiteral("orvella_core"), QStringLiteral("_"),
                                built_translations()));
        QCoreApplication::installTranslator(&translator);
        const QString state = state_name(ItemState::Cancelled);
        const QString levelling = levelling_name(Levelling::dynamic);
        // With the German catalog installed, the matcher must know the scan status in German and
        // still in English, and must not take another German status for it.
        const bool german_scan =
            is_loudness_scan_status(QStringLiteral("[1/2] Lautheit wird gemessen (Durchgang 1/2)\u2026"));
        const bool english_scan =
            is_loudness_scan_status(QStringLiteral("[1/2] Scanning loudness (pass 1/2)..."));
        const bool converting =
            is_loudness_scan_status(QStringLiteral("[1/2] clip.wav wird umgewandelt\u2026"));
        // The values were all made while German was installed; they are compared only once it is
        // out.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(state, QStringLiteral("cancelled"));
        QCOMPARE(levelling, QStringLiteral("dynamic"));
        QVERIFY(german_scan);
        QVERIFY(english_scan);
        QVERIFY(!converting);
    }

    // The start-up loader installs the core catalog beside the window's.
    void loader_installs_core_catalog() {
        // Checked first, so that a catalog the build did not make shows up here and not as a
        // failure of the loader.
        QVERIFY(
            QFileInfo(QDir(built_translations()).filePath(QStringLiteral("orvella_core_de.qm"))).isFile());
        install_translations(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Germany),
                             built_translations());
        const QString waiting = state_line(item_in(ItemState::Waiting));
        // The loader leaves its translators as children of the application object. findChildren
        // returns a list of its own, so deleting them while walking it does no harm.
        for (QTranslator* installed : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(installed);
            delete installed;
        }
        QCOMPARE(waiting, QStringLiteral("Wartet"));
        // Shows that the loop above took out what the loader had put in; otherwise the English
        // check below would start from German.
        QCOMPARE(state_line(item_in(ItemState::Waiting)), QStringLiteral("Waiting"));
        // English needs no catalog and changes nothing.
        QVERIFY(!install_translations(*QCoreApplication::instance(), QLocale(QLocale::English),
                                      built_translations()));
        QCOMPARE(state_line(item_in(ItemState::Waiting)), QStringLiteral("Waiting"));
    }
};

// Makes a main with a QCoreApplication and no window system. The .moc include is needed because
// the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestCoreTranslations)
#include "test_core_translations.moc"

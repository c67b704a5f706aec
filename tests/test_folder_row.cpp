// The folder row alone: Open shows the typed folder in the file manager, and only a folder that is there.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "gui/widgets/folder_row.h"
#include "fixtures/desktop.h"
#include "fixtures/util.h"

using namespace orvella;

class TestFolderRow : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row. _opened lives as long as the test object, so without clearing, a
    // folder opened by one row would be counted in the next.
    void init() { _opened.urls.clear(); }

    void open_shows_an_existing_folder_only_data() {
        // %1 is a folder holding the folder "out" and the file "notes.txt".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("opened"); // below %1; empty: nothing is opened
        QTest::addRow("folder") << QStringLiteral("%1/out") << QStringLiteral("out");
        // The typed text is trimmed at both ends, tabs included, before the folder is looked up.
        QTest::addRow("spaces around") << QStringLiteral("  %1/out \t") << QStringLiteral("out");
        QTest::addRow("missing folder") << QStringLiteral("%1/gone") << QString();
        QTest::addRow("a file") << QStringLiteral("%1/notes.txt") << QString();
        QTest::addRow("empty") << QString() << QString();
        QTest::addRow("spaces only") << QStringLiteral("   ") << QString();
    }
    void open_shows_an_existing_folder_only() {
        QFETCH(QString, typed);
        QFETCH(QString, opened);
        QTemporaryDir base;
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("out")));
        QVERIFY(!fixtures::write_file(base.filePath(QStringLiteral("notes.txt")), "x").isEmpty());
        FolderRow row(QStringLiteral("x_"), QString(), QStringLiteral("Where the files go"));
        // The first constructor argument is the prefix of the child object names, so "x_" gives
        // x_dir_input and x_open_dir_btn.
        auto* field = row.findChild<QLineEdit*>(QStringLiteral("x_dir_input"));
        auto* open = row.findChild<QPushButton*>(QStringLiteral("x_open_dir_btn"));
        // Stops here if a child is not found, before the pointers are used.
        QVERIFY(field && open);
        // The placeholder is filled in here because the temporary path is not known when the rows
        // are built. Text without %1 skips arg(), which would print a warning about the absent
        // marker.
        field->setText(typed.contains(QLatin1String("%1")) ? typed.arg(base.path()) : typed);
        open->click();
        // Comparing whole lists also checks the count: exactly one URL for an existing folder and
        // none for a missing folder, a file or blank text.
        const QList<QUrl> expected =
            opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl::fromLocalFile(base.filePath(opened))};
        QCOMPARE(_opened.urls, expected);
    }

private:
    fixtures::OpenedUrls _opened;
};

// Widgets need a QApplication, which QTEST_MAIN creates; the guiless variant would not do here.
QTEST_MAIN(TestFolderRow)
#include "test_folder_row.moc"

/*
 * Checks which engine versions accept a JavaScript runtime, how a runtime's printed version
 * becomes a short label, and which runtime is found first. The first two are table-driven: Qt Test
 * runs the slot once for each row added by the slot of the same name with a _data suffix, and
 * QFETCH reads the row's columns by name. The last check works on the real per-user bin folder,
 * where it places a small stub and takes it away again.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "core/engine/js_runtime.h"
#include "core/platform/environment.h"

using namespace orvella;

class TestJsRuntime : public QObject {
    Q_OBJECT

private slots:
    void js_runtime_versions_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("takes");
        // The answer turns from no to yes between 2025.10.22 and 2025.11.12. A fourth part, as in
        // the nightly row, does no harm, and text that is no version counts as too old.
        QTest::addRow("debian 12") << QStringLiteral("2023.03.04") << false;
        QTest::addRow("just before") << QStringLiteral("2025.10.22") << false;
        QTest::addRow("first") << QStringLiteral("2025.11.12") << true;
        QTest::addRow("nightly") << QStringLiteral("2026.01.02.233012") << true;
        QTest::addRow("unknown") << QStringLiteral("n/a") << false;
    }
    void js_runtime_versions() {
        QFETCH(QString, version);
        QFETCH(bool, takes);
        QCOMPARE(engine_takes_js_runtime(version), takes);
    }

    void js_runtime_labels_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version_text");
        QTest::addColumn<QString>("label");
        // How much of the version is kept depends on the runtime: 20.19.2 becomes 20 for node,
        // 2.1.4 becomes 2.1 for deno, and QuickJS keeps its whole date.
        QTest::addRow("node") << QStringLiteral("node") << QStringLiteral("v20.19.2\n")
                              << QStringLiteral("Node.js 20");
        QTest::addRow("deno") << QStringLiteral("deno")
                              << QStringLiteral("deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)\n"
                                                "v8 13.0.245.12-rusty\ntypescript 5.6.2\n")
                              << QStringLiteral("Deno 2.1");
        QTest::addRow("bun") << QStringLiteral("bun") << QStringLiteral("1.1.38\n")
                             << QStringLiteral("Bun 1.1");
        QTest::addRow("quickjs") << QStringLiteral("quickjs")
                                 << QStringLiteral("QuickJS version 2024-01-13\nusage: qjs [options]")
                                 << QStringLiteral("QuickJS 2024-01-13");
        // With no readable version the label is the bare product name, so no part of an error
        // message reaches it.
        QTest::addRow("nothing printed") << QStringLiteral("node") << QString() << QStringLiteral("Node.js");
        QTest::addRow("noise") << QStringLiteral("bun") << QStringLiteral("error: unknown flag")
                               << QStringLiteral("Bun");
    }
    void js_runtime_labels() {
        QFETCH(QString, name);
        QFETCH(QString, version_text);
        QFETCH(QString, label);
        QCOMPARE(js_runtime_label(name, version_text), label);
    }

    void js_runtime_found_in_app_folders_first() {
        // The per-user bin folder comes before the search path (node is on it on this machine).
        const QString bin = user_bin_dir();
        QVERIFY(QDir().mkpath(bin));
        QFile deno(bin + QStringLiteral("/deno"));
        QVERIFY(deno.open(QIODevice::WriteOnly));
        deno.write("#!/bin/sh\n");
        deno.close();
        // A file newly written through QFile is not executable, so the owner's execute bit is
        // added to make the stub a program.
        deno.setPermissions(deno.permissions() | QFileDevice::ExeOwner);
        const auto runtime = find_js_runtime();
        // Removed before the checks, because a failing QVERIFY returns from the slot at once and
        // would leave the stub behind. The QFile still knows its name afterwards.
        deno.remove();
        QVERIFY(runtime);
        QCOMPARE(runtime->name, QStringLiteral("deno"));
        QCOMPARE(runtime->path, deno.fileName());
        QCOMPARE(js_runtime_argument(*runtime), QStringLiteral("deno:") + deno.fileName());
    }
};

QTEST_GUILESS_MAIN(TestJsRuntime)
#include "test_js_runtime.moc"

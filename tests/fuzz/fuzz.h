#pragma once
// Shared pieces of the fuzz targets: the input as Qt types, an application for the run and a
// scratch folder for the readers of files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(bytes(data, size));
}

// Damaged files make the readers warn; millions of warnings would only slow the run down.
inline void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        fprintf(stderr, "%s\n", qPrintable(message));
        abort();
    }
}

/// A folder of the run's own, which is also the home folder, so nothing reaches the user's files.
inline QTemporaryDir& scratch() {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orvella-fuzz-XXXXXX"));
    return dir;
}

/// Called once before the first input.
inline void start() {
    qInstallMessageHandler(quiet);
    const QByteArray home = scratch().path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/.config");
    qputenv("XDG_DATA_HOME", home + "/.local/share");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

/// Writes the input into `name` in an emptied scratch folder and gives its path.
inline QString input_file(const QString& name, const uint8_t* data, size_t size) {
    QDir dir(scratch().path() + QStringLiteral("/files"));
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes(data, size)) != static_cast<qint64>(size))
        abort();
    return path;
}

/// A violated promise of the code under test: reported as a crash, with the reason.
inline void require(bool holds, const char* what) {
    if (!holds) {
        fprintf(stderr, "fuzz: %s\n", what);
        abort();
    }
}

} // namespace fuzz

#define ORVELLA_FUZZ_START                                                                                   \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                     \
        fuzz::start();                                                                                       \
        return 0;                                                                                            \
    }

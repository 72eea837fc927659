// libFuzzer harness for the preferences file. Each input is a starting
// file with two bytes in front of it that choose what to write:
//
//   byte 0   the setting: one of the program's, or one the file seems to hold
//   byte 1   the value: one the program could write
//   rest     the file's bytes
//
// Two writes follow each other (the second one on the rewritten file), and
// each must keep the promise of every rewrite: the key reads back its
// value, every other setting reads as before (or as absent, with the old
// file kept whole beside it, where it could not be read). A broken promise
// aborts with the file that broke it.
//
// Build and run (clang):
//   CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
//       -DMIROVANE_BUILD_FUZZ=ON -DMIROVANE_BUILD_TESTS=OFF -DMIROVANE_BUILD_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_preferences
//   TMPDIR=/dev/shm build-fuzz/fuzz/fuzz_preferences -dict=fuzz/preferences.dict \
//       -max_total_time=600 corpus-dir fuzz/corpus/preferences

#include "PreferenceReadBack.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using PreferenceReadBack::Setting;

namespace {

Setting chooseSetting(quint8 choice, const QByteArray& file)
{
    const QList<Setting> program = PreferenceReadBack::programSettings();
    if (choice < 128)
        return program[choice % program.size()];
    QList<Setting> found;
    for (const Setting& setting : PreferenceReadBack::settingsIn(file, 200)) {
        if (PreferenceReadBack::storable(setting))
            found.append(setting);
    }
    if (found.isEmpty())
        return program[choice % program.size()];
    return found[choice % found.size()];
}

QString chooseValue(quint8 choice)
{
    static const char* const values[] = {"", "0", "1", "A0B4F0", "FF", "QUJD==", "12xz", "0000FF"};
    if (choice < 8)
        return QString::fromLatin1(values[choice]);
    if (choice < 128)
        return QString::number(choice * 131071u, 16).toUpper();
    // Base64 of a few bytes, "=" and "/" included.
    return QString::fromLatin1(QByteArray(choice % 23, static_cast<char>(choice)).toBase64());
}

void check(const QString& path, const QByteArray& file, const Setting& target, const QString& value)
{
    const QString problem = PreferenceReadBack::checkRewrite(path, file, target, value,
                                                             PreferenceReadBack::settingsIn(file, 32));
    if (problem.isEmpty())
        return;
    std::fprintf(stderr, "%s\nfile: %s\n", qPrintable(problem), qPrintable(PreferenceReadBack::describe(file)));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("Mirovane.ini"));
    if (size < 2 || !dir.isValid())
        return 0;
    const QByteArray file(reinterpret_cast<const char*>(data) + 2, static_cast<qsizetype>(size - 2));

    check(path, file, chooseSetting(data[0], file), chooseValue(data[1]));
    QFile rewritten(path);
    if (!rewritten.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray again = rewritten.readAll();
    rewritten.close();
    check(path, again, chooseSetting(static_cast<quint8>(data[0] ^ 0x85), again),
          chooseValue(static_cast<quint8>(data[1] + 1)));
    return 0;
}

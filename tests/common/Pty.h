#pragma once
// A pair of connected pseudo-terminals made by socat, for serial-device tests:
// what is written to one end arrives at the other.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tavro::teste {

class ParPty {
public:
    // With `comando`, the second end is a program whose output the terminal receives
    // (socat splits addresses at ":" and "," and reads escapes: keep the command plain).
    explicit ParPty(const QString& comando = {});
    ~ParPty();
    bool ok() const { return m_ok; }
    QString a() const { return m_dir.filePath(QStringLiteral("a")); }
    QString b() const { return m_dir.filePath(QStringLiteral("b")); }

private:
    // Under /tmp whatever TMPDIR says: stations store the device path in a short column.
    QTemporaryDir m_dir{QStringLiteral("/tmp/tavro-pty-XXXXXX")};
    QProcess m_socat;
    bool m_ok = false;
};

} // namespace tavro::teste

/*
 * Starts an external player for a sound file and falls back to the system beep when the file, the
 * command or the program is missing or does not start. The settings are read again at each call.
 * Each outcome is added to a list shared by the whole process.
 */
#include "Som.h"

#include "Configuracao.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace tavro::som {

namespace {
QStringList& registro()
{
    static QStringList r;
    return r;
}
void registrar(const QString& s)
{
    registro() << s;
    while (registro().size() > 50)
        registro().removeFirst();
}
} // namespace

QString pasta()
{
    std::unique_ptr<QSettings> s(novaConfiguracao());
    const QString p = s->value(QStringLiteral("module/sound_folder")).toString();
    return p.isEmpty() ? QFileInfo(caminhoConfiguracao()).absolutePath() : p;
}

QString tocar(const QString& arquivo)
{
    const QString caminho = pasta() + QLatin1Char('/') + arquivo;
    if (QFileInfo::exists(caminho)) {
        std::unique_ptr<QSettings> s(novaConfiguracao());
        QStringList comando = QProcess::splitCommand(
            s->value(QStringLiteral("module/sound_command"), QStringLiteral("aplay -q")).toString());
        if (!comando.isEmpty() && !QStandardPaths::findExecutable(comando.first()).isEmpty()) {
            // With "aplay -q" the program is aplay and the arguments are -q and the file's path.
            const QString programa = comando.takeFirst();
            comando << caminho;
            // True means that the player started, not that it has finished; the caller does not
            // wait.
            if (QProcess::startDetached(programa, comando)) {
                registrar(caminho);
                return caminho;
            }
        }
    }
    QApplication::beep();
    registrar(QStringLiteral("beep"));
    return QStringLiteral("beep");
}

void ok()
{
    tocar(QStringLiteral("Ok.wav"));
}
void erro()
{
    tocar(QStringLiteral("Erro.wav"));
}

QStringList historico()
{
    return registro();
}
void limparHistorico()
{
    registro().clear();
}

} // namespace tavro::som

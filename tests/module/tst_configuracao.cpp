// The workstation's settings (/etc/tavro) under the user's, and the log for IT.
#include "Configuracao.h"
#include "Erros.h"
#include "LeitorSerial.h"
#include "Registro.h"
#include "TesteBanco.h"
#include "U_PortaImpressao.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace tavro;

namespace {

// Runs the settings and the log against real files in a temporary directory, with environment
// variables pointing the code there instead of at the machine's own folders. Each test writes the
// ini files it needs, calls the module, then reads back the settings or the raw log bytes. Later
// tests trigger log entries through label printing, the serial reader and database connections,
// and compare their wording. The environment belongs to the whole process, so the paths are set
// again before every test.
void escrever(const QString& caminho, const QByteArray& texto)
{
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    // On failure QVERIFY leaves only this helper: the test is marked failed but its caller carries
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(texto);
}

QByteArray ler(const QString& caminho)
{
    QFile f(caminho);
    // A missing file reads as empty, so a check for contained text fails cleanly when nothing was
    // logged.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstConfiguracao : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // These two paths must agree with the variables set in init, which is what usuarioSobreSistema
    // compares.
    QString sistema() const { return m_dir.path() + QStringLiteral("/etc/tavro/tavro.ini"); }
    QString usuario() const { return m_dir.path() + QStringLiteral("/home/.config/tavro/tavro.ini"); }

private slots:
    // Qt Test calls this before every test function and every data row, so none sees files left by
    // the one before.
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        // Clears what tavroConfigSozinho sets; left in place, it would hide both layered files
        // from the tests that follow.
        qunsetenv("TAVRO_CONFIG");
        qputenv("TAVRO_SYSTEM_CONFIG_DIR", (m_dir.path() + QStringLiteral("/etc")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/home/.config")).toUtf8());
        qputenv("TAVRO_LOG", (m_dir.path() + QStringLiteral("/state/tavro.log")).toUtf8());
    }

    void usuarioSobreSistema_data()
    {
        QTest::addColumn<QByteArray>("doSistema");
        QTest::addColumn<QByteArray>("doUsuario");
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QString>("idioma");
        QTest::newRow("only the workstation's")
            << QByteArray("[database]\nserver=db.plant:5432/tavro\n[module]\nlanguage=3\n") << QByteArray()
            << "db.plant:5432/tavro"
            << "3";
        QTest::newRow("the user's wins, the rest from the workstation")
            << QByteArray("[database]\nserver=db.plant:5432/tavro\n[module]\nlanguage=3\n")
            << QByteArray("[module]\nlanguage=2\n") << "db.plant:5432/tavro"
            << "2";
        // Neither file names a language here, so the expected 1 is the default passed to value()
        // in the test.
        QTest::newRow("only the user's") << QByteArray() << QByteArray("[database]\nserver=other:5433/t\n")
                                         << "other:5433/t"
                                         << "1";
    }
    void usuarioSobreSistema()
    {
        QFETCH(QByteArray, doSistema);
        QFETCH(QByteArray, doUsuario);
        QFETCH(QString, servidor);
        QFETCH(QString, idioma);
        // Empty content means the file is not created at all, so the row covers a missing layer,
        // not an empty one.
        if (!doSistema.isEmpty())
            escrever(sistema(), doSistema);
        if (!doUsuario.isEmpty())
            escrever(usuario(), doUsuario);
        QCOMPARE(caminhoConfiguracaoSistema(), sistema());
        QCOMPARE(caminhoConfiguracao(), usuario());
        std::unique_ptr<QSettings> s(novaConfiguracao());
        QCOMPARE(s->value(QStringLiteral("database/server")).toString(), servidor);
        QCOMPARE(s->value(QStringLiteral("module/language"), QStringLiteral("1")).toString(), idioma);
    }

    void gravaNoArquivoDoUsuario()
    {
        escrever(sistema(), "[serial]\nCOM1=/dev/ttyS0\n");
        {
            std::unique_ptr<QSettings> s(novaConfiguracao());
            s->setValue(QStringLiteral("serial/COM1"), QStringLiteral("/dev/ttyUSB0"));
        }
        QCOMPARE(ler(sistema()), QByteArray("[serial]\nCOM1=/dev/ttyS0\n"));
        QVERIFY(ler(usuario()).contains("COM1=/dev/ttyUSB0"));
        std::unique_ptr<QSettings> s(novaConfiguracao());
        QCOMPARE(s->value(QStringLiteral("serial/COM1")).toString(), QStringLiteral("/dev/ttyUSB0"));
    }

    void tavroConfigSozinho()
    {
        escrever(sistema(), "[database]\nserver=db.plant:5432/tavro\n");
        const QString proprio = m_dir.path() + QStringLiteral("/proprio.ini");
        escrever(proprio, "[module]\nlanguage=2\n");
        qputenv("TAVRO_CONFIG", proprio.toUtf8());
        std::unique_ptr<QSettings> s(novaConfiguracao());
        // The workstation file holds this key, so its absence shows that TAVRO_CONFIG replaces
        // both layers instead of being placed over them.
        QVERIFY(!s->contains(QStringLiteral("database/server")));
        QCOMPARE(s->value(QStringLiteral("module/language")).toString(), QStringLiteral("2"));
    }

    void registroNoArquivoDoEstado()
    {
        // TAVRO_LOG names the log file directly; it has to go for the path under XDG_STATE_HOME to
        // be used.
        qunsetenv("TAVRO_LOG");
        qputenv("XDG_STATE_HOME", (m_dir.path() + QStringLiteral("/state")).toUtf8());
        QCOMPARE(registro::arquivo(), m_dir.path() + QStringLiteral("/state/tavro/tavro.log"));
        // The line break in the text has to come out as a blank, so that one entry stays one line
        // and the count below is 1.
        registro::registrar(registro::Tipo::Etiqueta, QStringLiteral("impressão\npara a porta PRN"));
        const QByteArray linhas = ler(registro::arquivo());
        QCOMPARE(linhas.count('\n'), 1);
        QVERIFY(linhas.contains(" etiqueta: impressão para a porta PRN\n"));
        // Neither group nor others may read the log: masking their read bits must leave nothing.
        QCOMPARE(QFile(registro::arquivo()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
        escrever(m_dir.path() + QStringLiteral("/etc/tavro/tavro.ini"), "[log]\ntarget=journal\n");
        // The target is looked up again on each call: the journal setting written after the first
        // entry already takes effect, and an empty path means no file is used.
        QVERIFY(registro::arquivo().isEmpty());
    }

    void registroGira()
    {
        const QString caminho = registro::arquivo();
        // Filled to exactly the limit, so the next entry moves the old content to .1 whole and
        // starts a new file holding just that entry.
        escrever(caminho, QByteArray(registro::TamanhoMaximo, 'x'));
        registro::registrar(registro::Tipo::Erro, QStringLiteral("depois"));
        QCOMPARE(QFileInfo(caminho + QStringLiteral(".1")).size(), registro::TamanhoMaximo);
        QVERIFY(ler(caminho).endsWith(" erro: depois\n"));
        QVERIFY(QFileInfo(caminho).size() < 200);
    }

    // A print job to a port, and one whose port cannot be opened.
    void registroDeEtiquetas()
    {
        const QString arquivo = m_dir.path() + QStringLiteral("/etiqueta.prn");
        // The returned text is the error, empty on success. A plain file path serves as the port,
        // and the logged size is the data's: ^XA, ^FDum and ^XZ make 3 + 5 + 3 = 11 bytes.
        QVERIFY(impressao::EnviarDadosPorta("^XA^FDum^XZ", arquivo).isEmpty());
        QVERIFY(!impressao::EnviarDadosPorta("^XA^XZ", m_dir.path() + QStringLiteral("/nao/existe.prn")).isEmpty());
        const QByteArray linhas = ler(registro::arquivo());
        QVERIFY2(
            linhas.contains(
                QStringLiteral(" etiqueta: impressão para a porta %1 (11 bytes): enviada\n").arg(arquivo).toUtf8()),
            linhas.constData());
        QVERIFY(linhas.contains("/nao/existe.prn (6 bytes): falha ao abrir a porta\n"));
    }

    // A barcode reader's port: linked and closed, or not found.
    void registroDoLeitor()
    {
        LeitorSerial leitor;
        leitor.porta()->setPortName(m_dir.path() + QStringLiteral("/ttyNada"));
        QVERIFY(!leitor.abrir());
        QVERIFY(ler(registro::arquivo()).contains(" erro: leitor serial sem ligação: "));
    }

    // A connection and a failed one are logged, the password never.
    void conexoesSemSenha()
    {
        const teste::Ambiente& a = teste::ambiente();
        QStringList p = teste::parametros();
        // The password is taken from the environment at each connection, so changing the variable
        // is enough to make the second attempt fail. init does not restore it: a test added after
        // this one must set its own.
        qputenv("TAVRO_DB_PASSWORD", a.appSenha.toUtf8());
        abrirConexao(p, QStringLiteral("registrada")).close();
        qputenv("TAVRO_DB_PASSWORD", "senha-errada-123");
        QVERIFY_THROWS_EXCEPTION(Erro, abrirConexao(p, QStringLiteral("recusada")));
        const QByteArray linhas = ler(registro::arquivo());
        QVERIFY2(linhas.contains(QStringLiteral(" conexao: conectado a %1:%2/%3 como %4")
                                     .arg(a.host)
                                     .arg(a.porta)
                                     .arg(teste::banco(), a.app)
                                     .toUtf8()),
                 linhas.constData());
        QVERIFY(linhas.contains(" erro: falha ao conectar a "));
        // Both the accepted and the refused password are searched for, as a failure message could
        // carry the one that was tried.
        QVERIFY(!linhas.contains(a.appSenha.toUtf8()));
        QVERIFY(!linhas.contains("senha-errada-123"));
    }
};

QTEST_GUILESS_MAIN(TstConfiguracao)
#include "tst_configuracao.moc"

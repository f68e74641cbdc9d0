// tavro-host: a small stand-in for the ERP host. It opens its database connection
// from the settings, hands its parameters over through tavro.tavro_session, loads
// libtavro_pallet.so and offers the pallet window; with --station it opens the
// weighing station instead, for a workstation dedicated to it, and ends with it.
// Installed, it finds the module in ../lib/<arch>/tavro beside its own folder; run
// from the build tree, in its own folder.
#include "Banco.h"
#include "Configuracao.h"
#include "Erros.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLibrary>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSqlDatabase>
#include <QTimer>
#include <cstdio>
#include <memory>

using FnDBSync = void (*)(void*, void*, void*);
using FnExFPallet = void (*)(void*, unsigned char);
using FnLibExit = void (*)();
using FnExFImpressaoEtiquetas = void (*)(void*);

static void falha(const QString& texto)
{
    std::fprintf(stderr, "tavro-host: %s\n", qPrintable(texto));
    QMessageBox::critical(nullptr, QStringLiteral("Tavro"), texto);
}

// --help and --version need no display.
static bool soTexto(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "-?" || a == "--help-all" || a == "--version" || a == "-v")
            return true;
    }
    return false;
}

// The module of this host: installed, under <prefix>/lib/<arch>/tavro; in the build
// tree, beside the host.
static QString caminhoModulo()
{
    const QString aqui = QCoreApplication::applicationDirPath();
    const QString instalado = QDir::cleanPath(aqui + QStringLiteral("/../" TAVRO_MODULE_DIR "/libtavro_pallet.so"));
    if (QFileInfo::exists(instalado))
        return instalado;
    return aqui + QStringLiteral("/libtavro_pallet.so");
}

// --check: the windows open, then close. Lists every top-level window shown, by its
// objectName, on the standard output.
static void listarJanelas(const char* quando)
{
    const QWidgetList janelas = QApplication::topLevelWidgets();
    for (QWidget* w : janelas)
        if (w->isVisible() && !w->objectName().isEmpty())
            std::printf("%s: %s\n", quando, qPrintable(w->objectName()));
    std::fflush(stdout);
}

static void fecharJanelas()
{
    while (QWidget* m = QApplication::activeModalWidget())
        if (!m->close())
            break;
    const QWidgetList janelas = QApplication::topLevelWidgets();
    for (QWidget* w : janelas)
        if (w->isVisible())
            w->close();
}

int main(int argc, char** argv)
{
    if (soTexto(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavro-host"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRO_VERSION));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Host of the Tavro pallet module"));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption optPallet(QStringLiteral("pallet"), QStringLiteral("Open the pallet window at once."));
    const QCommandLineOption optModal(QStringLiteral("modal"), QStringLiteral("Open the pallet window modally."));
    const QCommandLineOption optIdioma(QStringLiteral("language"),
                                       QStringLiteral("Language: 1 Portuguese, 2 Spanish, 3 English."),
                                       QStringLiteral("n"));
    const QCommandLineOption optModulo(QStringLiteral("module"), QStringLiteral("Path of libtavro_pallet.so."),
                                       QStringLiteral("path"));
    const QCommandLineOption optEstacao(
        QStringLiteral("station"),
        QStringLiteral("Open the weighing station's login at once, without the host's window; the host ends "
                       "when it closes (a workstation dedicated to the station)."));
    const QCommandLineOption optVerificar(
        QStringLiteral("check"),
        QStringLiteral("Open the windows asked for, print their names, close them and end (checks an "
                       "installation)."));
    cli.addOptions({optPallet, optModal, optIdioma, optModulo, optEstacao, optVerificar});
    cli.process(app);

    std::unique_ptr<QSettings> cfg(tavro::novaConfiguracao());
    QStringList parametros{
        QStringLiteral("SERVER NAME=") +
            cfg->value(QStringLiteral("database/server"), QStringLiteral("127.0.0.1:5432/tavro")).toString(),
        QStringLiteral("USER NAME=") +
            cfg->value(QStringLiteral("database/user"), QStringLiteral("tavro_app")).toString(),
        QStringLiteral("DEFAULT COMPANY=") +
            cfg->value(QStringLiteral("database/default_company"), QStringLiteral("1")).toString(),
        QStringLiteral("LANGUAGE=") +
            (cli.isSet(optIdioma) ? cli.value(optIdioma)
                                  : cfg->value(QStringLiteral("module/language"), QStringLiteral("1")).toString()),
    };

    QSqlDatabase db;
    try {
        db = tavro::abrirConexao(parametros, QStringLiteral("host"));
        tavro::prepararSessao(db, parametros);
        // The module copies these rows and deletes them (it reads them in n_value order).
        int ordem = 0;
        for (const QString& linha : std::as_const(parametros)) {
            const qsizetype igual = linha.indexOf(QLatin1Char('='));
            tavro::executa(db,
                           QStringLiteral("INSERT INTO tavro.tavro_session (name, c_value, n_value) "
                                          "VALUES (:name, :c_value, :n_value)"),
                           {{QStringLiteral("name"), QStringLiteral("*BDE*") + linha.left(igual)},
                            {QStringLiteral("c_value"), linha.mid(igual + 1)},
                            {QStringLiteral("n_value"), ++ordem}});
        }
    } catch (const tavro::Erro& e) {
        falha(QStringLiteral("Não foi possível conectar ao banco de dados (%1): %2")
                  .arg(tavro::EnderecoServidor::de(tavro::valorParametro(parametros, QStringLiteral("SERVER NAME")))
                           .texto(),
                       e.mensagem()));
        return 2;
    }

    QLibrary modulo(cli.isSet(optModulo) ? cli.value(optModulo) : caminhoModulo());
    if (!modulo.load()) {
        falha(QStringLiteral("Não foi possível carregar o módulo: ") + modulo.errorString());
        return 3;
    }
    const auto dbSync = reinterpret_cast<FnDBSync>(modulo.resolve("DBSync"));
    const auto exFPallet = reinterpret_cast<FnExFPallet>(modulo.resolve("Ex_F_Pallet"));
    const auto libExit = reinterpret_cast<FnLibExit>(modulo.resolve("LibExit"));
    if (!dbSync || !exFPallet || !libExit) {
        falha(QStringLiteral("O módulo não exporta DBSync, Ex_F_Pallet e LibExit."));
        return 3;
    }
    // The station's export is asked for only when the station is wanted: a module
    // without it still serves the pallet window.
    FnExFImpressaoEtiquetas exEstacao = nullptr;
    if (cli.isSet(optEstacao)) {
        exEstacao = reinterpret_cast<FnExFImpressaoEtiquetas>(modulo.resolve("Ex_F_ImpressaoEtiquetas"));
        if (!exEstacao) {
            falha(QStringLiteral("O módulo %1 não exporta Ex_F_ImpressaoEtiquetas: a estação de pesagem "
                                 "(--station) não pode ser aberta por ele.")
                      .arg(modulo.fileName()));
            libExit();
            modulo.unload();
            return 3;
        }
    }
    dbSync(nullptr, &db, nullptr);

    const bool verificar = cli.isSet(optVerificar);
    if (verificar)
        std::printf("module: %s\n", qPrintable(modulo.fileName()));
    if (exEstacao) {
        if (verificar)
            QTimer::singleShot(500, &app, [] {
                listarJanelas("station");
                fecharJanelas();
            });
        exEstacao(nullptr); // returns when the login (and the station it opened) is closed
        libExit();
        modulo.unload();
        db.close();
        return 0;
    }

    QMainWindow janela;
    janela.setObjectName(QStringLiteral("Host"));
    janela.setWindowTitle(QStringLiteral("Tavro"));
    auto* rotulo = new QLabel(
        QStringLiteral("Conectado a %1 como %2.")
            .arg(tavro::EnderecoServidor::de(tavro::valorParametro(parametros, QStringLiteral("SERVER NAME"))).texto(),
                 db.userName()));
    rotulo->setAlignment(Qt::AlignCenter);
    janela.setCentralWidget(rotulo);
    QMenu* menu = janela.menuBar()->addMenu(QStringLiteral("&Produção"));
    QAction* acao = menu->addAction(QStringLiteral("&Manutenção Pallet"));
    acao->setObjectName(QStringLiteral("actManutencaoPallet"));
    const bool modal = cli.isSet(optModal);
    QObject::connect(acao, &QAction::triggered, &janela, [&] { exFPallet(nullptr, modal ? 1 : 0); });
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("&Sair")), &QAction::triggered, &app, &QApplication::quit);
    janela.resize(640, 360);
    janela.show();
    if (cli.isSet(optPallet))
        QTimer::singleShot(0, &janela, [&] { exFPallet(nullptr, modal ? 1 : 0); });
    if (verificar)
        QTimer::singleShot(500, &janela, [] {
            listarJanelas("open");
            fecharJanelas();
            QTimer::singleShot(200, qApp, [] {
                listarJanelas("left open");
                QApplication::quit();
            });
        });

    const int r = QApplication::exec();
    libExit();
    modulo.unload();
    db.close();
    return r;
}

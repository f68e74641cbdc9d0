// tavro-host: a small stand-in for the ERP host. It opens its database connection
// from the settings, hands its parameters over through tavro.tavro_session, loads
// libtavro_pallet.so and offers the pallet window; with --station it opens the
// weighing station instead, for a workstation dedicated to it, and ends with it.
#include "Banco.h"
#include "Configuracao.h"
#include "Erros.h"

#include <QApplication>
#include <QCommandLineParser>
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

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavro-host"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Host of the Tavro pallet module"));
    cli.addHelpOption();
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
    cli.addOptions({optPallet, optModal, optIdioma, optModulo, optEstacao});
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

    QLibrary modulo(cli.isSet(optModulo)
                        ? cli.value(optModulo)
                        : QCoreApplication::applicationDirPath() + QStringLiteral("/libtavro_pallet.so"));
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

    if (exEstacao) {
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

    const int r = QApplication::exec();
    libExit();
    modulo.unload();
    db.close();
    return r;
}

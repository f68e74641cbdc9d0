// tavro-host: a small stand-in for the ERP host. It opens its database connection
// from the settings, hands its parameters over through tavro.tavro_session, loads
// libtavro_pallet.so and offers the pallet window; with --station it opens the
// weighing station instead, for a workstation dedicated to it, and ends with it.
// Installed, it finds the module in ../lib/<arch>/tavro beside its own folder; run
// from the build tree, in its own folder.
// --render-label and --render-layout draw labels to image files without a printer.
#include "Banco.h"
#include "Configuracao.h"
#include "Erros.h"
#include "RenderZPL.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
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

// Reports a failure twice, on the terminal and in a message box. The box blocks until it is
// dismissed and needs the QApplication to exist, so paths that must end unattended write to stderr
// themselves instead.
static void falha(const QString& texto)
{
    std::fprintf(stderr, "tavro-host: %s\n", qPrintable(texto));
    QMessageBox::critical(nullptr, QStringLiteral("Tavro"), texto);
}

// --help, --version and the label renderings need no display.
static bool soTexto(int argc, char** argv)
{
    // Looks at the raw arguments because the answer is needed before QApplication, and so the
    // option parser, exists. The render options are matched by prefix so that the joined form,
    // --render-label=FILE, counts too.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--help" || a == "-h" || a == "-?" || a == "--help-all" || a == "--version" || a == "-v" ||
            a.startsWith("--render-label") || a.startsWith("--render-layout"))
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
    // The installed module wins when it exists. The other path is returned unchecked; if nothing
    // is there, loading the library fails and main() reports it.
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
    // Output to a pipe is buffered, so the flush makes the names visible to a waiting script
    // before the windows start to close.
    std::fflush(stdout);
}

static void fecharJanelas()
{
    // Modal windows go first, the active one each time, because they block input to the others. A
    // window that refuses to close would stay the active one, so the loop has to stop there or it
    // would spin for ever.
    while (QWidget* m = QApplication::activeModalWidget())
        if (!m->close())
            break;
    const QWidgetList janelas = QApplication::topLevelWidgets();
    for (QWidget* w : janelas)
        if (w->isVisible())
            w->close();
}

// The image files of a rendering: OUT.png, then OUT-2.png, OUT-3.png... for the
// following labels of the text.
static QString arquivoEtiqueta(const QString& saida, qsizetype indice)
{
    if (indice == 0)
        return saida;
    // The number goes between the complete base name and the last suffix, and counts from 1: for
    // "out/box.a.png", index 1 gives "out/box.a-2.png". A name without a suffix gets "png" for the
    // following labels.
    const QFileInfo f(saida);
    const QString sufixo = f.suffix().isEmpty() ? QStringLiteral("png") : f.suffix();
    return f.dir().filePath(f.completeBaseName() + QStringLiteral("-%1.").arg(indice + 1) + sufixo);
}

// Draws printer text to image files and says what it drew and what it did not know;
// 0 when every label was written.
static int gravarEtiquetas(const QByteArray& texto, const tavro::render::Opcoes& opcoes, const QString& saida)
{
    const tavro::render::Resultado r = tavro::render::Renderizar(texto, opcoes);
    for (const tavro::render::ComandoDesconhecido& c : r.desconhecidos)
        std::printf("Comando não desenhado: %s na posição %lld%s\n", qPrintable(c.comando),
                    static_cast<long long>(c.posicao),
                    c.motivo.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + c.motivo + QLatin1Char(')')));
    // Unknown commands have been listed by now, so even a text that yields no label tells the user
    // what was not understood.
    if (r.etiquetas.isEmpty()) {
        std::fprintf(stderr, "tavro-host: o texto não tem etiqueta completa (^XA..^XZ) para desenhar.\n");
        return 1;
    }
    for (qsizetype i = 0; i < r.etiquetas.size(); ++i) {
        const QString nome = arquivoEtiqueta(saida, i);
        const tavro::render::Etiqueta& e = r.etiquetas[i];
        // The first image that cannot be written ends the run with 1; images written before it
        // stay on disk.
        if (!e.imagem.convertToFormat(QImage::Format_Grayscale8).save(nome)) {
            std::fprintf(stderr, "tavro-host: não foi possível gravar a imagem %s.\n", qPrintable(nome));
            return 1;
        }
        std::printf("Etiqueta %lld: %s (%dx%d pontos, %d dpi, %d cópia%s)\n", static_cast<long long>(i + 1),
                    qPrintable(nome), e.imagem.width(), e.imagem.height(), opcoes.dpi, e.copias,
                    e.copias == 1 ? "" : "s");
    }
    return 0;
}

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is being constructed, so the variable has to
    // be set before that line. Without it these options would fail on a machine with no display.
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
    const QCommandLineOption optRenderLabel(
        QStringLiteral("render-label"), QStringLiteral("Draw the printer text of FILE to images (with -o), no window."),
        QStringLiteral("FILE"));
    const QCommandLineOption optRenderLayout(
        QStringLiteral("render-layout"),
        QStringLiteral("Draw what layout ID prints for the box of --box (with -o), without sending it."),
        QStringLiteral("ID"));
    const QCommandLineOption optCaixa(QStringLiteral("box"), QStringLiteral("Box number for --render-layout."),
                                      QStringLiteral("N"));
    const QCommandLineOption optSaida(QStringList{QStringLiteral("o"), QStringLiteral("output")},
                                      QStringLiteral("Image file of the first label (PNG)."), QStringLiteral("OUT"));
    const QCommandLineOption optDpi(QStringLiteral("dpi"),
                                    QStringLiteral("Printer resolution: 203, 300 or 600 dots per inch."),
                                    QStringLiteral("N"));
    cli.addOptions({optPallet, optModal, optIdioma, optModulo, optEstacao, optRenderLabel, optRenderLayout, optCaixa,
                    optSaida, optDpi, optVerificar});
    // process() ends the program by itself for --help, --version and options it does not know, so
    // the code below sees a valid command line.
    cli.process(app);

    // Both render options share the checks for -o and --dpi. They are made here, before any file,
    // setting or database is touched, and a usage error ends with code 2.
    const bool desenhar = cli.isSet(optRenderLabel) || cli.isSet(optRenderLayout);
    // Zero means that --dpi was not given. The two renderings then differ: a file is drawn at 203,
    // a layout at the resolution configured for the station.
    int dpi = 0;
    if (desenhar) {
        if (!cli.isSet(optSaida)) {
            std::fprintf(stderr, "tavro-host: informe o arquivo da imagem com -o.\n");
            return 2;
        }
        if (cli.isSet(optDpi)) {
            // toInt() gives 0 for text that is no number, so a value such as "abc" is refused by
            // the same test.
            dpi = cli.value(optDpi).toInt();
            if (dpi != 203 && dpi != 300 && dpi != 600) {
                std::fprintf(stderr, "tavro-host: resolução %s inválida: use 203, 300 ou 600.\n",
                             qPrintable(cli.value(optDpi)));
                return 2;
            }
        }
    }
    // This path ends here: drawing a file needs neither the settings nor the database nor the
    // module.
    if (cli.isSet(optRenderLabel)) {
        QFile f(cli.value(optRenderLabel));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tavro-host: não foi possível ler %s: %s\n", qPrintable(f.fileName()),
                         qPrintable(f.errorString()));
            return 2;
        }
        // Printer text is read up to the renderer's bound; a longer file is cut (and said so).
        const QByteArray texto = f.read(qint64(64) << 20 | 1);
        tavro::render::Opcoes o;
        o.dpi = dpi > 0 ? dpi : 203;
        return gravarEtiquetas(texto, o, cli.value(optSaida));
    }
    if (cli.isSet(optRenderLayout) && !cli.isSet(optCaixa)) {
        std::fprintf(stderr, "tavro-host: informe a caixa com --box.\n");
        return 2;
    }

    std::unique_ptr<QSettings> cfg(tavro::novaConfiguracao());
    // These NAME=value lines serve twice: they open the host's own connection and, further down,
    // become the session rows handed to the module. --language takes precedence over the stored
    // setting.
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

    // Declared outside the try block because its address goes to the module later; it has to live
    // until the module has been shut down.
    QSqlDatabase db;
    try {
        db = tavro::abrirConexao(parametros, QStringLiteral("host"));
        tavro::prepararSessao(db, parametros);
        // The module copies these rows and deletes them (it reads them in n_value order);
        // drawing a layout loads no module.
        int ordem = 0;
        for (const QString& linha : desenhar ? QStringList() : parametros) {
            // Splits at the first equals sign, so a value may contain others. "LANGUAGE=1" is the
            // fourth entry and becomes name "*BDE*LANGUAGE", c_value "1" and n_value 4.
            const qsizetype igual = linha.indexOf(QLatin1Char('='));
            tavro::executa(db,
                           QStringLiteral("INSERT INTO tavro.tavro_session (name, c_value, n_value) "
                                          "VALUES (:name, :c_value, :n_value)"),
                           {{QStringLiteral("name"), QStringLiteral("*BDE*") + linha.left(igual)},
                            {QStringLiteral("c_value"), linha.mid(igual + 1)},
                            {QStringLiteral("n_value"), ++ordem}});
        }
    } catch (const tavro::Erro& e) {
        if (desenhar) { // a command line: the message goes to the terminal, no window waits
            std::fprintf(
                stderr, "tavro-host: não foi possível conectar ao banco de dados (%s): %s\n",
                qPrintable(tavro::EnderecoServidor::de(tavro::valorParametro(parametros, QStringLiteral("SERVER NAME")))
                               .texto()),
                qPrintable(e.mensagem()));
            return 2;
        }
        falha(QStringLiteral("Não foi possível conectar ao banco de dados (%1): %2")
                  .arg(tavro::EnderecoServidor::de(tavro::valorParametro(parametros, QStringLiteral("SERVER NAME")))
                           .texto(),
                       e.mensagem()));
        return 2;
    }

    if (cli.isSet(optRenderLayout)) {
        bool ok = false;
        const double layout = cli.value(optRenderLayout).toDouble(&ok);
        if (!ok) {
            std::fprintf(stderr, "tavro-host: layout %s inválido.\n", qPrintable(cli.value(optRenderLayout)));
            return 2;
        }
        // Stays 1 when a database error interrupts the drawing; otherwise it takes the result of
        // gravarEtiquetas().
        int r = 1;
        try {
            tavro::ConsultasPreparadas consultas(db);
            // Translates the dpi into the code that selects the layout's template: 203 is "1", 300
            // is "2" and 600 is "3". Without --dpi the station's configured code is used.
            const QString resolucao = dpi == 600   ? QStringLiteral("3")
                                      : dpi == 300 ? QStringLiteral("2")
                                      : dpi == 203 ? QStringLiteral("1")
                                                   : tavro::etiqueta::ResolucaoEstacao(consultas);
            std::unique_ptr<QSettings> s(tavro::novaConfiguracao());
            const QByteArray texto = tavro::etiqueta::TextoLayoutCaixa(
                consultas, layout, cli.value(optCaixa), resolucao,
                s->value(QStringLiteral("label/code_page"), QStringLiteral("ISO-8859-1")).toString().toLatin1());
            tavro::render::Opcoes o;
            // The image resolution comes from the code and not from dpi, because dpi is 0 when the
            // station decided. A code that maps to no resolution is drawn at 203.
            o.dpi = tavro::render::DpiDaResolucao(resolucao);
            if (o.dpi == 0)
                o.dpi = 203;
            o.graficos = tavro::render::LerGraficos(tavro::etiqueta::GraficosDoLayout(consultas, layout));
            r = gravarEtiquetas(texto, o, cli.value(optSaida));
        } catch (const tavro::Erro& e) {
            std::fprintf(stderr, "tavro-host: %s\n", qPrintable(e.mensagem()));
        }
        db.close(); // after the statements of the layout are gone
        return r;
    }

    QLibrary modulo(cli.isSet(optModulo) ? cli.value(optModulo) : caminhoModulo());
    // Module problems end with code 3, which sets them apart from code 2 for usage and connection
    // errors.
    if (!modulo.load()) {
        falha(QStringLiteral("Não foi possível carregar o módulo: ") + modulo.errorString());
        return 3;
    }
    // resolve() gives null for a missing symbol but cannot check a signature, so the Fn aliases
    // above have to match the module's exports exactly, including argument types. A mismatch would
    // show up as a crash at the call, not here.
    const auto dbSync = reinterpret_cast<FnDBSync>(modulo.resolve("DBSync"));
    const auto exFPallet = reinterpret_cast<FnExFPallet>(modulo.resolve("Ex_F_Pallet"));
    const auto libExit = reinterpret_cast<FnLibExit>(modulo.resolve("LibExit"));
    // LibExit is as compulsory as the other two, since the exits below call it before unloading
    // the library.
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
    // Hands over the host's open connection by address, before any window of the module is opened.
    // The session rows are already written at this point.
    dbSync(nullptr, &db, nullptr);

    const bool verificar = cli.isSet(optVerificar);
    if (verificar)
        std::printf("module: %s\n", qPrintable(modulo.fileName()));
    if (exEstacao) {
        // The timer has to be armed before the station is opened, as that call does not return
        // until the window closes. It fires inside the station's own event loop.
        if (verificar)
            QTimer::singleShot(500, &app, [] {
                listarJanelas("station");
                fecharJanelas();
            });
        exEstacao(nullptr); // returns when the login (and the station it opened) is closed
        // The order matters: LibExit runs while the module's code is still mapped and the
        // connection is open, then the library is unloaded, and the connection is closed last.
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
    // The lambda refers to local variables of main(). They remain valid because the action can
    // fire only while exec() below is running.
    QObject::connect(acao, &QAction::triggered, &janela, [&] { exFPallet(nullptr, modal ? 1 : 0); });
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("&Sair")), &QAction::triggered, &app, &QApplication::quit);
    janela.resize(640, 360);
    janela.show();
    // A zero timer runs once the event loop has started, so the host's window is already shown
    // when the pallet window opens, and a modal one does not hold up the rest of main().
    if (cli.isSet(optPallet))
        QTimer::singleShot(0, &janela, [&] { exFPallet(nullptr, modal ? 1 : 0); });
    // By default Qt leaves exec() once the last window is closed. The second timer covers a loop
    // that is still running 200 ms later: it names the windows still visible and quits.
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
    // Same order as for the station: LibExit, unload, then close the connection.
    libExit();
    modulo.unload();
    db.close();
    return r;
}

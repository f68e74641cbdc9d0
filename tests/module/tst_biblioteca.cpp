// Loads libtavro_pallet.so the way the host does and calls its three exports.
#include "Banco.h"
#include "JanelaModal.h"
#include "TesteBanco.h"

#include <QApplication>
#include <QLibrary>
#include <QTest>
#include <QWidget>

// Drives the module from outside, as a library loaded at run time into the test's own
// QApplication. The single pass depends on its order: open a database connection, load the
// library, resolve functions by name, hand the connection over, show a window and a modal login,
// then shut down and unload. The connection stays the test's own and must still work once the
// library is gone.
class TstBiblioteca : public QObject {
    Q_OBJECT

    static QWidget* janelaPallet()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("F_Pallet") && w->isVisible())
                return w;
        return nullptr;
    }

private slots:
    void initTestCase() { tavro::teste::configurarModulo(); }

    void exportsComoOHost()
    {
        QSqlDatabase host = tavro::teste::conectar(QStringLiteral("host"));
        // Two rows go in first so that the count of 0 after DBSync proves the call emptied the
        // table.
        tavro::executa(host, QStringLiteral("INSERT INTO tavro.tavro_session (name, c_value, n_value) "
                                            "VALUES ('*BDE*LANGUAGE', '3', 1), ('*BDE*DEFAULT COMPANY', '1', 2)"));

        QLibrary lib(qEnvironmentVariable("TAVRO_MODULE"));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        using FnDBSync = void (*)(void*, void*, void*);
        using FnExFPallet = void (*)(void*, unsigned char);
        using FnLibExit = void (*)();
        using FnExFImpressaoEtiquetas = void (*)(void*);
        // The casts are unchecked: each alias must match the exported signature exactly. A missing
        // symbol resolves to null, caught below before any call.
        const auto dbSync = reinterpret_cast<FnDBSync>(lib.resolve("DBSync"));
        const auto exFPallet = reinterpret_cast<FnExFPallet>(lib.resolve("Ex_F_Pallet"));
        const auto libExit = reinterpret_cast<FnLibExit>(lib.resolve("LibExit"));
        const auto exEstacao = reinterpret_cast<FnExFImpressaoEtiquetas>(lib.resolve("Ex_F_ImpressaoEtiquetas"));
        QVERIFY(dbSync && exFPallet && libExit && exEstacao);
        // Nothing else of the module is visible to the host.
        QVERIFY(!lib.resolve("_ZN5tavro6modulo6DBSyncEP12QSqlDatabase"));

        dbSync(nullptr, &host, nullptr);
        QCOMPARE(tavro::primeiroValor(host, QStringLiteral("SELECT count(*) FROM tavro.tavro_session")).toInt(), 0);

        exFPallet(nullptr, 0);
        QPointer<QWidget> janela = janelaPallet();
        QVERIFY(janela);
        QCOMPARE(janela->windowTitle(), QStringLiteral("Manutenção Pallet"));

        // The station's login, modal until Esc closes it.
        bool login = false;
        QObject escopo;
        // Registered before the call because exEstacao blocks while the login is open.
        tavro::teste::quandoModal(
            QStringLiteral("F_ImpressaoEtiquetasLogin"),
            [&](QWidget* w) {
                login = QApplication::activeModalWidget() == w;
                QWidget* foco = QApplication::focusWidget();
                QTest::keyClick(foco && foco->window() == w ? foco : w, Qt::Key_Escape);
            },
            &escopo);
        exEstacao(nullptr);
        QVERIFY(login);

        libExit();
        // The QPointer turns null only when the window is destroyed, which must happen before
        // unload removes its code.
        QVERIFY(janela.isNull());
        QVERIFY(host.isOpen());
        QVERIFY(lib.unload());
        QCOMPARE(tavro::primeiroValor(host, QStringLiteral("SELECT 1")).toInt(), 1);
    }
};

QTEST_MAIN(TstBiblioteca)
#include "tst_biblioteca.moc"

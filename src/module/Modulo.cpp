/*
 * Runs the module's life cycle on top of the host's QApplication and connection. The openers
 * create the shared objects on first use and refuse to go on while the data module carries the
 * failed hand-over flag, which DBSync raises at its start and lowers only on success. Pallet
 * windows opened without waiting are remembered in a list, so that LibExit can delete them before
 * the shared dialogs and the data module.
 */
#include "Modulo.h"

#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_GeraEtiquetaTesteira.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_Pallet.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QList>
#include <QLocale>
#include <QPointer>
#include <QSqlQuery>

namespace tavro::modulo {

namespace {
bool g_inicializado = false;
// A QPointer turns null when its window deletes itself on closing, so the list holds no dangling
// pointers.
QList<QPointer<TF_Pallet>> g_janelas; // pallet windows still open

template <typename T> void destruir(T*& global)
{
    // The global is cleared before the delete, so code that runs during destruction finds null and
    // not a half-destroyed object.
    T* objeto = global;
    global = nullptr;
    delete objeto;
}
} // namespace

bool inicializado()
{
    return g_inicializado;
}

bool inicializar()
{
    if (g_inicializado)
        return true;
    // Nothing has been created at this point, so a later call can try again once the application
    // exists.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    F_PesquisaGlobal = new TF_PesquisaGlobal;
    F_PesquisaGlobal2 = new TF_PesquisaGlobal2;
    F_PesquisaGlobal5 = new TF_PesquisaGlobal5;
    F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report;
    F_Erro = new TF_Erro;
    DataModule_Library = new TDataModule_Library;
    g_inicializado = true;
    return true;
}

static void exigirInicializacao()
{
    if (!inicializar())
        throw Erro(QStringLiteral("O módulo precisa de uma aplicação Qt com janelas (QApplication)."));
}

QString LeituraParametrosSessao()
{
    const QSqlDatabase db = DataModule_Library->Database1();
    QSqlQuery q = executa(db, QStringLiteral("SELECT name, c_value FROM tavro.tavro_session "
                                             "WHERE name LIKE '*BDE*%' ORDER BY n_value"));
    QStringList linhas;
    while (q.next()) {
        QString nome = q.value(0).toString();
        // A row named "*BDE*LANGUAGE" with value 1 becomes the line "LANGUAGE=1".
        nome.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
        linhas << nome + QLatin1Char('=') + q.value(1).toString();
    }
    executa(db, QStringLiteral("DELETE FROM tavro.tavro_session WHERE name LIKE '*BDE*%'"));
    return linhas.join(QLatin1Char('\n'));
}

void DBSync(QSqlDatabase* host)
{
    exigirInicializacao();
    // Until this hand-over succeeds the module works on no connection at all: not on a
    // half-adopted one, nor on one of its own (another session, another company).
    DataModule_Library->Fechar();
    // Raised before the null check and the attachment, so each way out by exception leaves the
    // openers blocked.
    DataModule_Library->setSincronizacaoFalhou(true);
    if (!host)
        throw Erro(QStringLiteral("Nenhuma conexão foi recebida do programa principal."));
    try {
        DataModule_Library->Anexar(*host);
        const QString parametros = LeituraParametrosSessao();
        // The parameter list is replaced while the handle is let go, then it is attached again.
        DataModule_Library->Fechar();
        DataModule_Library->setParams(parametros.isEmpty() ? QStringList() : parametros.split(QLatin1Char('\n')));
        DataModule_Library->Anexar(*host);
    } catch (...) {
        DataModule_Library->Fechar();
        throw;
    }
    DataModule_Library->setSincronizacaoFalhou(false);
    bool ok = false;
    // Text that is no whole number, empty text included, makes ok false and selects language 1.
    const int idioma = DataModule_Library->Param(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    DataModule_Library->setIdioma(ok ? idioma : 1);
}

bool RelogioConfere(const QDateTime& servidor, const QDateTime& local)
{
    constexpr qint64 tresHoras = 3LL * 60 * 60 * 1000;
    // msecsTo is signed, so the absolute value treats a slow and a fast clock alike; the limit is
    // 10,800,000 ms.
    return qAbs(servidor.msecsTo(local)) <= tresHoras;
}

void Ex_F_Pallet(bool modo_modal)
{
    exigirInicializacao();
    if (DataModule_Library->SincronizacaoFalhou())
        throw Erro(TDataModule_Library::MensagemSemSincronizacao);
    auto* janela = new TF_Pallet;
    F_Pallet = janela;
    // Turns null if the window is destroyed while it is shown modally; the delete below then does
    // nothing.
    QPointer<TF_Pallet> guarda(janela);
    QDateTime servidor;
    try {
        servidor = DataHoraServidor();
    } catch (...) {
        // The window already exists when the server is asked for its time, so a failed query must
        // not leave it behind.
        delete janela;
        throw;
    }
    if (modo_modal) {
        if (!RelogioConfere(servidor, QDateTime::currentDateTime()))
            modal::mensagem(QMessageBox::Warning, QStringLiteral("Advertência"), MensagemRelogio);
        else
            modal::mostrarModal(janela);
        delete guarda.data();
        return;
    }
    janela->setAttribute(Qt::WA_DeleteOnClose);
    // Entries of windows closed since the last opening are dropped, which keeps the list from
    // growing.
    g_janelas.removeAll(nullptr);
    g_janelas.append(guarda);
    janela->show();
}

void Ex_F_ImpressaoEtiquetas()
{
    exigirInicializacao();
    if (DataModule_Library->SincronizacaoFalhou())
        throw Erro(TDataModule_Library::MensagemSemSincronizacao);
    if (!RelogioConfere(DataHoraServidor(), QDateTime::currentDateTime())) {
        modal::mensagem(QMessageBox::Warning, QStringLiteral("Advertência"), MensagemRelogio);
        return;
    }
    AbreLoginEstacao(nullptr);
}

void LibExit()
{
    // Label runs in flight finish their current label and stop before the windows go.
    TGeraEtiquetaTesteira::EncerrarTodas();
    for (const QPointer<TF_Pallet>& j : std::as_const(g_janelas))
        delete j.data();
    g_janelas.clear();
    destruir(F_PesquisaGlobal);
    destruir(F_PesquisaGlobal2);
    destruir(F_PesquisaGlobal5);
    destruir(F_PesquisaGlobal5Report);
    destruir(F_Erro);
    destruir(DataModule_Library);
    // Lets a later call build the shared objects afresh.
    g_inicializado = false;
}

} // namespace tavro::modulo

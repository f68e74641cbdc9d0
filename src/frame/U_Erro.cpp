// The generated form code comes first: its setupUi argument is named like the
// module-wide instance declared in the form's header.
#include "ui_U_Erro.h"

#include "U_Erro.h"

#include "Banco.h"
#include "Erros.h"
#include "Modal.h"
#include "Registro.h"
#include "U_Datamodule_Library.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QStyle>

// While this is null, guarda shows failures in a plain message box instead.
TF_Erro* F_Erro = nullptr;

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(new Ui::TF_Erro)
{
    ui->setupUi(this);
    ui->Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    ui->Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->Memo1->addAction(ui->Copiarinformaestcnicas1);
    ui->Memo1->addAction(ui->Fechar1);
    // Also on the dialog, so that closing is not tied to the memo having the focus.
    addAction(ui->Fechar1);
    connect(ui->SpeedButton1, &QAbstractButton::clicked, this, &TF_Erro::SpeedButton1Click);
    connect(ui->Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    connect(ui->Copiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
}

TF_Erro::~TF_Erro()
{
    delete ui;
}

// Rethrows the stored exception to sort it by type. A database error gets its code appended, as in
// "texto [SQLSTATE 23505]"; a null pointer gives an empty text.
QString TF_Erro::TextoDe(std::exception_ptr erro)
{
    try {
        if (erro)
            std::rethrow_exception(erro);
    } catch (const tavro::ErroBanco& e) {
        const QString codigo = e.codigo();
        return codigo.isEmpty() ? e.mensagem()
                                : e.mensagem() + QStringLiteral(" [SQLSTATE ") + codigo + QLatin1Char(']');
    } catch (const tavro::Erro& e) {
        return e.mensagem();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
    return {};
}

// Only a database error has more detail than TextoDe: server lines, driver text and command, in
// that order. Any other exception falls through to TextoDe.
QString TF_Erro::TextoTecnico(std::exception_ptr erro)
{
    try {
        if (erro)
            std::rethrow_exception(erro);
    } catch (const tavro::ErroBanco& e) {
        QStringList linhas{TextoDe(erro)};
        // The server's further lines (DETAIL, HINT, CONTEXT...), without the driver's
        // closing "(SQLSTATE)" that the first line already carries.
        QStringList servidor = e.erroSql().databaseText().trimmed().split(QLatin1Char('\n'));
        if (!servidor.isEmpty())
            servidor.removeFirst();
        // For code 23505 a line holding only "(23505)" is left out.
        for (const QString& l : std::as_const(servidor)) {
            const QString t = l.trimmed();
            if (!t.isEmpty() && t != QLatin1Char('(') + e.codigo() + QLatin1Char(')'))
                linhas << t;
        }
        const QString driver = e.erroSql().driverText().trimmed();
        if (!driver.isEmpty() && !linhas.first().contains(driver))
            linhas << driver;
        if (!e.sql().trimmed().isEmpty())
            linhas << QStringLiteral("Comando:") << e.sql().trimmed();
        // One kind of line break (CR LF, as the copy writes its own lines).
        QString texto = linhas.join(QLatin1Char('\n'));
        // CR LF is reduced to LF first; otherwise the next step would turn it into CR CR LF.
        texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        texto.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return texto;
    } catch (...) {
    }
    return TextoDe(erro);
}

void TF_Erro::SpeedButton1Click()
{
    done(QDialog::Accepted);
}

void TF_Erro::Copiarinformaestcnicas1Click()
{
    const QString crlf = QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(
        QStringLiteral("****** Mensagem Exibida ******") + crlf + ui->Memo1->toPlainText() + crlf + crlf +
        QStringLiteral("****** Mensagem Técnica ******") + crlf + sMensagemTecnica + crlf);
}

// Runs the recording function, shows the list when it has rows, and then clears the table whether
// or not this succeeded. mostrarModal returns only when the list is closed, so the clearing waits
// for the operator.
void TF_Erro::ContabilizacaoInconsistente()
{
    const QSqlDatabase db = tavro::Data_Base();
    try {
        tavro::executa(db, QStringLiteral("SELECT tavro_fis.pkg_inconsistencia_contabil__grava_inconsistencia()"));
        TF_ProcessarContabilizacaoInconsistencia lista;
        if (lista.Q_InconsistenciaAbrir() > 0)
            tavro::modal::mostrarModal(&lista);
    } catch (...) {
        // A failing cleanup is swallowed so that the throw below passes on the first error.
        try {
            tavro::executa(db, QStringLiteral("SELECT tavro_fis.pkg_inconsistencia_contabil__zera_inconsistencia()"));
            tavro::executa(db, QStringLiteral("DELETE FROM tavro_fis.inconsistencia_contabilizacao"));
        } catch (...) {
        }
        throw;
    }
    tavro::executa(db, QStringLiteral("SELECT tavro_fis.pkg_inconsistencia_contabil__zera_inconsistencia()"));
    tavro::executa(db, QStringLiteral("DELETE FROM tavro_fis.inconsistencia_contabilizacao"));
}

// Queues a failure and shows the queue in order; Abort and a null pointer show nothing.
void TF_Erro::Translate(std::exception_ptr erro)
{
    try {
        if (!erro)
            return;
        std::rethrow_exception(erro);
    } catch (const tavro::Abort&) {
        return;
    } catch (...) {
    }
    m_pendentes.append({TextoDe(erro), TextoTecnico(erro)});
    if (m_mostrando)
        return; // a failure is on screen: this one follows when the operator closes it
    m_mostrando = true;
    // Resets the flag even if Mostrar throws; otherwise later failures would only be queued.
    const auto fim = qScopeGuard([this] { m_mostrando = false; });
    // The modal loop inside Mostrar can bring further failures here: with A on screen, B and C are
    // queued and then shown in that order.
    while (!m_pendentes.isEmpty())
        Mostrar(m_pendentes.takeFirst());
}

// A text with CTB_ONLINE leads to the list of inconsistencies instead of this dialog. If that
// fails, the new error replaces the original one in the display.
void TF_Erro::Mostrar(const Falha& falha)
{
    QString texto = falha.texto;
    QString tecnico = falha.tecnico;
    if (texto.contains(QLatin1String("CTB_ONLINE"))) {
        try {
            ContabilizacaoInconsistente();
            return;
        } catch (...) {
            // The list could not be shown: the failure itself is shown below.
            texto = TextoDe(std::current_exception());
            tecnico = TextoTecnico(std::current_exception());
        }
    }
    // Set before the dialog opens because the copy action reads it.
    sMensagemTecnica = tecnico;
    const QString mensagem = tavro::traduzErro(texto);
    tavro::registro::registrar(tavro::registro::Tipo::Erro, mensagem);
    ui->Memo1->setPlainText(mensagem);
    tavro::modal::exec(this);
}

namespace tavro {
// Asks the database for the message to show, passing the error as a bound value. A failure here is
// swallowed, since the error being translated may be the connection's own; a blank answer also
// leaves the raw text.
QString traduzErro(const QString& texto)
{
    QString mensagem;
    try {
        mensagem = primeiroValor(Data_Base(), QStringLiteral("SELECT tavro.pkg_erro__mensagem_erro(:erro) AS mensagem"),
                                 {{QStringLiteral("erro"), texto}})
                       .toString();
    } catch (...) {
        mensagem.clear(); // no translation: the raw text is shown
    }
    return mensagem.trimmed().isEmpty() ? texto : mensagem;
}

// Runs a handler and reports its failure; the result is true only when the handler ran to its end.
// Being noexcept, it would end the program if an exception escaped, hence the inner catch around
// the reporting. Abort gives false without a message.
bool guarda(const std::function<void()>& handler) noexcept
{
    try {
        handler();
        return true;
    } catch (const Abort&) {
    } catch (...) {
        try {
            if (F_Erro)
                F_Erro->Translate(std::current_exception());
            else
                modal::erro(TF_Erro::TextoDe(std::current_exception()));
        } catch (...) {
        }
    }
    return false;
}
} // namespace tavro

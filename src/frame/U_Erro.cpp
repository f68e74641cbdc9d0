// The generated form code comes first: its setupUi argument is named like the
// module-wide instance declared in the form's header.
#include "ui_U_Erro.h"

#include "U_Erro.h"

#include "Banco.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_ProcessarContabilizacaoInconsistencia.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QStyle>

TF_Erro* F_Erro = nullptr;

TF_Erro::TF_Erro(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(new Ui::TF_Erro)
{
    ui->setupUi(this);
    ui->Image2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    ui->Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->Memo1->addAction(ui->Copiarinformaestcnicas1);
    ui->Memo1->addAction(ui->Fechar1);
    addAction(ui->Fechar1);
    connect(ui->SpeedButton1, &QAbstractButton::clicked, this, &TF_Erro::SpeedButton1Click);
    connect(ui->Fechar1, &QAction::triggered, this, &TF_Erro::SpeedButton1Click);
    connect(ui->Copiarinformaestcnicas1, &QAction::triggered, this, &TF_Erro::Copiarinformaestcnicas1Click);
}

TF_Erro::~TF_Erro() { delete ui; }

QString TF_Erro::TextoDe(std::exception_ptr erro)
{
    try {
        if (erro)
            std::rethrow_exception(erro);
    } catch (const tavro::ErroBanco& e) {
        const QString codigo = e.codigo();
        return codigo.isEmpty() ? e.mensagem() : e.mensagem() + QStringLiteral(" [SQLSTATE ") + codigo + QLatin1Char(']');
    } catch (const tavro::Erro& e) {
        return e.mensagem();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido.");
    }
    return {};
}

void TF_Erro::SpeedButton1Click() { done(QDialog::Accepted); }

void TF_Erro::Copiarinformaestcnicas1Click()
{
    const QString crlf = QStringLiteral("\r\n");
    QGuiApplication::clipboard()->setText(QStringLiteral("****** Mensagem Exibida ******") + crlf
                                          + ui->Memo1->toPlainText() + crlf + crlf
                                          + QStringLiteral("****** Mensagem Técnica ******") + crlf
                                          + sMensagemTecnica + crlf);
}

void TF_Erro::ContabilizacaoInconsistente()
{
    const QSqlDatabase db = tavro::Data_Base();
    try {
        tavro::executa(db, QStringLiteral("SELECT tavro_fis.pkg_inconsistencia_contabil__grava_inconsistencia()"));
        TF_ProcessarContabilizacaoInconsistencia lista;
        if (lista.Q_InconsistenciaAbrir() > 0)
            tavro::modal::mostrarModal(&lista);
    } catch (...) {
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
    QString texto = TextoDe(erro);
    if (texto.contains(QLatin1String("CTB_ONLINE"))) {
        try {
            ContabilizacaoInconsistente();
            return;
        } catch (...) {
            // The list could not be shown: the failure itself is shown below.
            texto = TextoDe(std::current_exception());
        }
    }
    sMensagemTecnica = texto;
    const QString mensagem = tavro::traduzErro(texto);
    ui->Memo1->setPlainText(mensagem);
    tavro::modal::exec(this);
}

namespace tavro {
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

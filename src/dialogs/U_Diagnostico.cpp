/*
 * Builds a window of sample buttons, each opening one dialog or message with fixed example data.
 * The buttons are wired through one local helper that runs the handler inside tavro::guarda, and
 * several handlers write their outcome to LblResultado. Dialogs that are also reached through a
 * global pointer are owned locally, and the pointer is set only while they are in use.
 */
#include "ui_U_Diagnostico.h"

#include "U_Diagnostico.h"

#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_MensagemPadrao.h"
#include "U_MonitorBalanca.h"
#include "U_Preview.h"
#include "U_Rotinas.h"
#include "U_VerificaSenha.h"

#include <memory>

TF_Diagnostico::TF_Diagnostico(QWidget* parent) : TF_Single_Form5(parent), ui(new Ui::TF_Diagnostico)
{
    MontarTela(ui);
    // The window deletes itself on closing, so it must be created with new, and callers should not
    // keep the pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->Label3D1->setCaption(QStringLiteral("Tavro"));
    ui->Label3D1->setFontColor(QColor(193, 0, 0));
    // The handler is captured by value because both this helper and its argument are gone by the
    // time a button is clicked.
    const auto ligar = [this](QAbstractButton* b, std::function<void()> f) {
        connect(b, &QAbstractButton::clicked, this, [f] { tavro::guarda(f); });
    };
    ligar(ui->B_Pesquisa, [this] {
        const QVariant v = F_PesquisaGlobal5->Open(
            QStringLiteral(
                "SELECT codigo_empresa AS \"Código\", razao_social AS \"Razão Social\" FROM tavro_fis.empresa"),
            1, 2, 1, pgStyle::pgWordSearch);
        ui->LblResultado->setText(v.isNull() ? QStringLiteral("(nenhum)") : v.toString());
    });
    ligar(ui->B_Relatorio, [] {
        tavro::Relatorio r;
        r.titulo = QStringLiteral("Relatório de exemplo");
        r.cabecalho = {QStringLiteral("Empresa: ") + NomeEmpresa(EmpresaAtual().toDouble())};
        r.colunas = {{QStringLiteral("Linha"), 1, Qt::AlignRight}, {QStringLiteral("Descrição"), 5}};
        for (int i = 1; i <= 150; ++i)
            r.dado({QString::number(i), QStringLiteral("Linha de exemplo número %1").arg(i)});
        r.logotipo = LogotipoEmpresa();
        auto p = std::make_unique<TF_Preview>();
        // The global pointer only borrows the dialog. It is cleared after Execute, before the
        // unique_ptr destroys the object, so that it does not dangle.
        F_Preview = p.get();
        p->Execute(r);
        F_Preview = nullptr;
    });
    ligar(ui->B_MensagemPadrao, [] { ExibeMensagemPadrao(QStringLiteral("Mensagem padrão de exemplo."), 16, true); });
    ligar(ui->B_Senha, [this] {
        auto f = std::make_unique<TF_VerificaSenha>(this);
        F_VerificaSenha = f.get();
        tavro::modal::exec(f.get());
        // The outcome is read after the modal loop has ended, while the unique_ptr still keeps the
        // dialog alive.
        ui->LblResultado->setText(f->Conectou ? QStringLiteral("Conectou: ") + f->Usuario()->text()
                                              : QStringLiteral("Não conectou"));
        F_VerificaSenha = nullptr;
    });
    ligar(ui->B_Aviso, [this] {
        MensagemOperador(this)->Mostrar({}, QStringLiteral("Caixa não pertence ao pallet em montagem!"), false);
    });
    ligar(ui->B_Pergunta, [this] {
        const int r = MensagemOperador(this)->Mostrar(QStringLiteral("Pallet completo"),
                                                      QStringLiteral("Deseja imprimir a etiqueta do pallet?"), true);
        ui->LblResultado->setText(QStringLiteral("resultado = %1").arg(r));
    });
    ligar(ui->B_Erro, [] { ProximoSequencial(QStringLiteral("tavro.sequencia_inexistente")); });
    ligar(ui->B_MonitorBalanca, [this] { AbrirMonitorBalanca(this); });
}

TF_Diagnostico::~TF_Diagnostico()
{
    delete ui;
}

void AbrirDiagnostico(QWidget* dono)
{
    auto* f = new TF_Diagnostico(dono);
    // Without this flag a QWidget with a parent is embedded in it; with it the window stands apart
    // but is still destroyed along with dono. show() returns at once, so the caller is not
    // blocked.
    f->setWindowFlag(Qt::Window);
    f->show();
}

// Second copy of a box label from the pallet window (F8), for users entitled to it.
// The station's rules of a second copy are used through their own small class and the
// label-entry dialog through its context: no station window is created for it, so no
// scale, timer or stoppage control starts. The reader is reopened and the forms are
// released on any exit; the label run is started and not waited for.
#include "U_Pallet.h"

#include "Modal.h"
#include "RegrasSegundaVia.h"
#include "U_Datamodule_Library.h"
#include "U_ImpressaoEtiquetasDetalhe.h"
#include "U_PalletConsultas.h"
#include "U_Rotinas.h"
#include "U_VerificaSenha.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using tavro::pallets::banner;

bool TF_Pallet::PermiteSegundaVia(const QString& usuario)
{
    return tavro::segundavia::PermiteSegundaVia(usuario);
}

void TF_Pallet::B_SegundaViaClick()
{
    if (auto* b = findChild<QPushButton*>(QStringLiteral("B_SegundaVia")); b && !b->isEnabled())
        return;
    namespace sv = tavro::segundavia;
    TF_VerificaSenha login(this);
    login.setWindowTitle(QStringLiteral("Login"));
    F_VerificaSenha = &login;
    struct Solta {
        ~Solta() { F_VerificaSenha = nullptr; }
    } solta;
    tavro::modal::exec(&login);
    if (!login.Conectou)
        return;
    if (!PermiteSegundaVia(login.Usuario()->text())) {
        banner(QStringLiteral("Usuário sem permissão para emitir segunda via de etiqueta!\rVerifique as permissões no "
                              "cadastro de funcionário!"));
        return;
    }
    FechaPortaLeitor();
    struct Reabre {
        TF_Pallet* janela;
        ~Reabre()
        {
            try {
                janela->AbrePortaLeitor();
            } catch (...) { // the reader's own messages were shown
            }
        }
    } reabre{this};

    ContextoEtiquetaDetalhe contexto;
    contexto.empresaLinha = EmpresaAtual();
    contexto.segundaVia = true;
    contexto.origemChamada = QStringLiteral("NORMAL");
    TF_ImpressaoEtiquetasDetalhe dialogo(contexto, this);
    if (tavro::modal::exec(&dialogo) != QDialog::Accepted)
        return;
    const QString numero = dialogo.NumeroEtiqueta().trimmed();
    if (numero.isEmpty())
        return;
    const QSqlRecord caixa = sv::BuscaCaixa(tavro::Data_Base(), numero);
    if (caixa.isEmpty()) {
        banner(QStringLiteral("Número de Etiqueta inexistente!"));
        return;
    }
    const int limite = m_parametros.value(QStringLiteral("quantidade_segunda_via")).toInt();
    switch (sv::Verifica(caixa, limite)) {
    case sv::Resultado::Estornada:
        banner(sv::MensagemEstornada(numero));
        return;
    case sv::Resultado::Cancelada:
        banner(sv::MensagemCancelada);
        return;
    case sv::Resultado::LimiteAtingido:
        banner(sv::MensagemLimite(numero, limite));
        return;
    case sv::Resultado::Imprime:
        break;
    }
    if (caixa.value(QStringLiteral("id_linha_producao")).isNull()) {
        banner(QStringLiteral("A Etiqueta ") + numero +
               QStringLiteral(" não possui Linha de Produção de origem: a 2ª via não pode ser emitida!"));
        return;
    }
    const QString codigo = caixa.value(QStringLiteral("codigo_produto")).toString();
    if (caixa.value(QStringLiteral("imprimir_etiqueta_producao")).toInt() != 1) {
        banner(sv::MensagemNaoImprime(codigo));
        return;
    }
    const sv::Layouts layouts = sv::LayoutsDaCaixa(caixa, 0, 0);
    if (layouts.primario == 0) {
        banner(QStringLiteral("Atenção Layout de Impressão de Etiquetas não Informado no Produto ") + codigo +
               QStringLiteral(" - ") + caixa.value(QStringLiteral("descricao")).toString());
        return;
    }
    TEtiqueta etq = sv::Registro(caixa, layouts, findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText(),
                                 caixa.value(QStringLiteral("id_idioma")), dialogo.MotivoSegundaVia(), false);
    etq.codigoEmpresa = EmpresaAtual();
    etq.limiteSegundaVia = limite;
    m_segundaVia = TGeraEtiquetaTesteira::CriarEtq(etq, false);
}

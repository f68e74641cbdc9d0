// The station's internal-label check and pre-label reading: the dialogs that tie a box
// to what was packed into it (the internal labels of its pieces, the pre-label of the
// packed box), and what the station keeps of them for the box's label issue.
#include "LeitorSerial.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaConferencia.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_LeituraPreEtiqueta.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>

using tavro::Data_Base;

namespace {

void SomenteLeitura(QWidget* w, bool somenteLeitura)
{
    w->setStyleSheet(somenteLeitura ? QStringLiteral("background-color: #d4d0c8; color: grey;")
                                    : QStringLiteral("background-color: white; color: black;"));
}

} // namespace

bool TF_ImpressaoEtiquetas::ConfereEtiquetasInternas()
{
    vProdutoExigeLeituraEtiqueta =
        !m_detalhes.isEmpty() && m_detalhes.value(QStringLiteral("exige_etiqueta_interna")).toInt() == 1;
    if (!vProdutoExigeLeituraEtiqueta)
        return false;
    qEtq->removeRows(0, qEtq->rowCount());
    bool confirmado = false;
    // The serial reader's port goes to the dialog and comes back when it closes.
    const bool leitorAberto = parametroPeriferico.leitorSerial() && ComPortLeitor->aberto();
    // What follows the dialog runs on every way out (an error inside included); it may
    // itself show messages or fail, so it is a step of its own, not a destructor.
    const auto depois = [this, &confirmado, leitorAberto] {
        if (confirmado) {
            AdrockSpinEdit1->setValue(qEtq->rowCount());
            AdrockSpinEdit1Exit();
            AdrockSpinEdit1->setReadOnly(true);
            SomenteLeitura(AdrockSpinEdit1, true);
            etiquetaInterna.clear();
            for (int i = 0; i < qEtq->rowCount(); ++i) {
                tavro::estacao::TEtiquetaInterna e;
                e.ID = qEtq->item(i, TF_ImpressaoEtiquetaConferencia::ID)->data(Qt::DisplayRole).toDouble();
                e.CODIGO_BARRA = qEtq->item(i, TF_ImpressaoEtiquetaConferencia::CODBAR_ETIQUETA)->text();
                e.CODIGO_PRODUTO =
                    qEtq->item(i, TF_ImpressaoEtiquetaConferencia::CODIGO_PRODUTO)->data(Qt::DisplayRole).toDouble();
                etiquetaInterna.push_back(e);
            }
        } else {
            etiquetaInterna.clear();
            qEtq->removeRows(0, qEtq->rowCount());
        }
        codigoProtudoEtiquetaInterna.clear();
        if (leitorAberto)
            AbrePortaLeitor();
        if (Edit2->isEnabled() && Edit2->isVisible())
            Edit2->setFocus();
    };

    try {
        ConfereNoDialogo(confirmado);
    } catch (...) {
        confirmado = false;
        depois();
        throw;
    }
    depois();
    return true;
}

void TF_ImpressaoEtiquetas::ConfereNoDialogo(bool& confirmado)
{
    TF_ImpressaoEtiquetaConferencia dialogo(qEtq, Contexto().codigo_empresa, this);
    dialogo.vIdItemTabelaPCP = OrdemAtual().value(QStringLiteral("id_item_tabela_pcp")).toDouble();
    dialogo.LimpaEtiquetaPendente = [this] { codigoProtudoEtiquetaInterna.clear(); };
    dialogo.ZeraPecas = [this] { AdrockSpinEdit1->setValue(0); };
    for (const auto& e : etiquetaInterna)
        TF_ImpressaoEtiquetaConferencia::AcrescentaEtiqueta(qEtq, e.CODIGO_BARRA, e.ID, e.CODIGO_PRODUTO);
    if (codigoProtudoEtiquetaInterna.size() == 22) {
        dialogo.edtCodBarManual->setText(codigoProtudoEtiquetaInterna);
        dialogo.edtCodBarManualExit();
    }
    pesagemAtiva = false;
    if (parametroPeriferico.leitorSerial())
        ComPortLeitor->fechar();
    tavro::modal::exec(&dialogo);
    confirmado = dialogo.vConfirmado;
}

void TF_ImpressaoEtiquetas::btnLerPreEtiquetaClick()
{
    vAumomatizarLeituraPreEtiquetaSaidaProducao =
        Contexto().valorLinha(QStringLiteral("pre_etiqueta_saida_producao")).toInt() == 1;
    if (!pesagemAtiva) {
        ExibeMensagemPadrao(QStringLiteral("Atenção! Pesagem não esta ativa! "), 15, false);
        return;
    }
    vPreEtiquetasID = 0;
    vPreEtiquetasQtdePecas = 0;
    vPreEtiquetasEtiqueta.clear();
    TF_LeituraPreEtiqueta dialogo(this);
    dialogo.edtEtiqueta->clear();
    dialogo.edtQtdePecas->clear();
    dialogo.habilitaCamposPrePesagem(vUtilizaPrePesagem);
    if (tavro::modal::exec(&dialogo) != QDialog::Accepted) {
        vAumomatizarLeituraPreEtiquetaSaidaProducao = false;
        // No pre-label any more: what an earlier one locked is given back.
        Edit2->setReadOnly(false);
        if (etiquetaInterna.empty() && AdrockSpinEdit1->isReadOnly()) {
            AdrockSpinEdit1->setReadOnly(false);
            SomenteLeitura(AdrockSpinEdit1, false);
        }
        return;
    }
    vPreEtiquetasID = dialogo.vID_PreEtiqueta;
    vPreEtiquetasEtiqueta = dialogo.edtEtiqueta->text();
    if (Contexto().valorLinha(QStringLiteral("pre_etiqueta_id_tabela_pcp")).toInt() == 1) {
        // The pre-label names the order: the only candidate of the order selector.
        id_item_tabela_pcp_old = id_item_tabela_pcp_new;
        codigo_produto_old = codigo_produto_new;
        LimpaClausulaIn(9);
        const QVariant ordem = tavro::primeiroValor(
            Data_Base(),
            QStringLiteral("/*PRG# 4902*/ SELECT id_tabela_pcp FROM tavro_pcp.pre_etiqueta"
                           " WHERE id_pre_etiqueta = :id_pre_etiqueta AND id_tabela_pcp IS NOT NULL"),
            {{QStringLiteral("id_pre_etiqueta"), qlonglong(vPreEtiquetasID)}});
        if (!ordem.isNull()) {
            // The selector lists that order alone (no search: the box goes to the
            // pre-label's order, or to none when the order lacks the product).
            InsereClausulaIn(9, ordem);
            AbreOrdemProducao();
            SelecionaOrdem(m_ordens.empty() ? -1 : 0);
            const QSqlRecord atual = OrdemAtual();
            if (!atual.isEmpty()) {
                id_item_tabela_pcp_new = atual.value(QStringLiteral("id_item_tabela_pcp")).toString();
                cmbPrioridadeOP->setEnabled(false);
            }
            AbreDetalhesProduto();
        }
    }
    if (TimerLeitorUSB->isActive())
        TimerLeitorUSB->stop();
    AdrockSpinEdit1->setValue(dialogo.FQtdePecas.trimmed().toInt());
    vPreEtiquetasQtdePecas = AdrockSpinEdit1->value();
    AdrockSpinEdit1Exit();
    AdrockSpinEdit1->setReadOnly(true);
    SomenteLeitura(AdrockSpinEdit1, true);
    Edit2->setReadOnly(true);
}

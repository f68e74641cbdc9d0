/*
 * Takes the text of a pre-label, checks it against the database and the station, and ends the
 * dialog as accepted once a label and a piece count are held. Leaving a field, by Enter or by a
 * focus change after an edit, queues that field's exit step. The label's step cuts the text into
 * parts, looks up the row, moves the station to the label's product and then either confirms at
 * once or waits for the quantity. vID_PreEtiqueta ties the steps together: it is cleared when a
 * label starts to be read and set only after its last check, and confirming requires it.
 */
#include "U_LeituraPreEtiqueta.h"

#include "Banco.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_MensagemPadrao.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

using tavro::Data_Base;
using tavro::executa;

namespace {

// The pre-label of an alphanumeric key (lines that print it).
const QString SqlPreEtiquetaAlfa =
    QStringLiteral("/*PRG# 4902*/ SELECT p.codigo_produto, e.id_pre_etiqueta"
                   "  FROM tavro_pcp.pre_etiqueta e"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = e.sequencial_produto"
                   " WHERE e.id_alfa = :id_alfa"
                   " ORDER BY e.id_pre_etiqueta DESC LIMIT 1");

// The pre-label of its product.
const QString SqlPreEtiqueta =
    QStringLiteral("/*PRG# 4902*/ SELECT e.id_pre_etiqueta, e.id_linha_producao, e.pecas, e.amostra,"
                   " e.data_coleta_amostra, coalesce(e.id_tabela_pcp, 0) AS id_tabela_pcp, p.codigo_produto,"
                   " coalesce(p.utiliza_pre_pesagem, 0) AS utiliza_pre_pesagem"
                   "  FROM tavro_pcp.pre_etiqueta e"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = e.sequencial_produto"
                   " WHERE e.id_pre_etiqueta = :id_pre_etiqueta AND p.codigo_produto = :codigo_produto");

// The box already made from the pre-label.
const QString SqlPreEtiquetaUtilizada =
    QStringLiteral("/*PRG# 4902*/ SELECT id_lote_entrada FROM tavro_pcp.producao_automatica"
                   " WHERE id_pre_etiqueta = :id_pre_etiqueta AND id_lote_entrada IS NOT NULL LIMIT 1");

// A text as a whole number; 0 when it is none.
qlonglong Numero(const QString& texto)
{
    // Zero stands both for a real zero and for text that is no number, so callers treat it as
    // nothing usable: "0000056789" gives 56789, while "12A" and blank text give 0.
    bool ok = false;
    const qlonglong n = texto.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

void Cor(QWidget* w, bool cinza)
{
    w->setStyleSheet(cinza ? QStringLiteral("background-color: #d4d0c8;") : QStringLiteral("background-color: white;"));
}

void Recusa(const QString& texto)
{
    ExibeMensagemPadrao(texto, 15, false);
}

} // namespace

QString TF_LeituraPreEtiqueta::MensagemOutraOrdem(const QString& ordem)
{
    return QStringLiteral("Operação não permitida! Pré Etiqueta pertente a OP ") + ordem;
}

TF_LeituraPreEtiqueta::TF_LeituraPreEtiqueta(TF_ImpressaoEtiquetas* estacao) : QDialog(estacao), m_estacao(estacao)
{
    setObjectName(QStringLiteral("F_LeituraPreEtiqueta"));
    setWindowTitle(QStringLiteral("Leitura de Pré-Etiqueta"));
    // The hints ask for a title bar without a close button, so leaving goes through the dialog's
    // own buttons or Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    lblEtiqueta = new QLabel(QStringLiteral("Pré-Etiqueta"), this);
    lblEtiqueta->setObjectName(QStringLiteral("lblEtiqueta"));
    edtEtiqueta = new QLineEdit(this);
    edtEtiqueta->setObjectName(QStringLiteral("edtEtiqueta"));
    Label1 = new QLabel(QStringLiteral("Quantidade Peças"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtQtdePecas = new QLineEdit(this);
    edtQtdePecas->setObjectName(QStringLiteral("edtQtdePecas"));
    btnConfirmar = new QPushButton(QStringLiteral("&Confirmar"), this);
    btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
    // Stays disabled until HabilitaConfirmacao finds a checked label and a quantity.
    btnConfirmar->setEnabled(false);
    // With auto-default off, Enter on a focused button does not press it but reaches
    // keyPressEvent, which moves the focus.
    btnConfirmar->setAutoDefault(false);
    btnCancelar = new QPushButton(QStringLiteral("Cancela&r"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setAutoDefault(false);
    auto* g = new QGridLayout(this);
    g->addWidget(lblEtiqueta, 0, 0);
    g->addWidget(edtEtiqueta, 0, 1);
    g->addWidget(Label1, 1, 0);
    g->addWidget(edtQtdePecas, 1, 1);
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(btnConfirmar);
    b->addWidget(btnCancelar);
    g->addLayout(b, 2, 0, 1, 2);
    resize(420, 140);

    for (QLineEdit* e : {edtEtiqueta, edtQtdePecas})
        e->installEventFilter(this);
    connect(btnConfirmar, &QPushButton::clicked, this, [this] { tavro::guarda([this] { btnConfirmarClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { tavro::guarda([this] { btnCancelarClick(); }); });
}

// Reads a column of the station's current row as an integer. A value that is no number becomes 0,
// so such a setting counts as switched off.
int TF_LeituraPreEtiqueta::Linha(const char* coluna) const
{
    return m_estacao->Contexto().valorLinha(QString::fromLatin1(coluna)).toInt();
}

void TF_LeituraPreEtiqueta::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // FormShow runs once per dialog object. Later shows, and those caused by the window system
    // such as a restore, must not reset the focus and the quantity field.
    if (m_mostrado || e->spontaneous())
        return;
    m_mostrado = true;
    tavro::guarda([this] { FormShow(); });
}

void TF_LeituraPreEtiqueta::FormShow()
{
    edtEtiqueta->setFocus();
    const bool quantidade = Linha("utiliza_pre_etq_quantidade") != 0;
    edtQtdePecas->setEnabled(quantidade);
    Cor(edtQtdePecas, !quantidade);
}

// Passing true locks the quantity field and greys it, because the count then comes from the
// pre-label's row. The setting confirmar_pecas_secundaria at 1 overrides this and keeps the field
// editable whatever the argument.
void TF_LeituraPreEtiqueta::habilitaCamposPrePesagem(bool pHabilita)
{
    if (Linha("confirmar_pecas_secundaria") == 1) {
        edtQtdePecas->setReadOnly(false);
        Cor(edtQtdePecas, false);
        return;
    }
    edtQtdePecas->setReadOnly(pHabilita);
    Cor(edtQtdePecas, pHabilita);
}

void TF_LeituraPreEtiqueta::keyPressEvent(QKeyEvent* e)
{
    // Escape takes the same path as the cancel button. QDialog's own handling would close the
    // dialog without clearing the station's flag.
    if (e->key() == Qt::Key_Escape) {
        tavro::guarda([this] { btnCancelarClick(); });
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TF_LeituraPreEtiqueta::eventFilter(QObject* alvo, QEvent* evento)
{
    auto* campo = qobject_cast<QLineEdit*>(alvo);
    if (campo && evento->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(evento)->key();
        // The Enter key is consumed here, so keyPressEvent does not also move the focus while the
        // field's step is still pending.
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            // Enter is the exit of the field: its step runs, then the focus moves on.
            campo->setModified(false);
            // The zero timer lets the key event finish before the step runs, since the step may
            // query, show a message or close the dialog. Passing this as context drops the call if
            // the dialog is destroyed first.
            QTimer::singleShot(0, this, [this, campo] {
                tavro::guarda([&] {
                    if (campo == edtEtiqueta)
                        edtEtiquetaExit();
                    else
                        edtQtdePecasExit();
                });
            });
            return true;
        }
    }
    // Only a field edited since its last step runs it again on focus loss. Enter clears the
    // modified flag, and so does setText, so neither leads to a second run.
    if (campo && evento->type() == QEvent::FocusOut && campo->isModified()) {
        const Qt::FocusReason razao = static_cast<QFocusEvent*>(evento)->reason();
        // Switching to another window or opening a popup is not an exit. The modified flag is left
        // set, so the real exit later still runs the step.
        if (razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason) {
            campo->setModified(false);
            QTimer::singleShot(0, this, [this, campo] {
                tavro::guarda([&] {
                    if (campo == edtEtiqueta)
                        edtEtiquetaExit();
                    else
                        edtQtdePecasExit();
                });
            });
        }
    }
    return QDialog::eventFilter(alvo, evento);
}

void TF_LeituraPreEtiqueta::edtEtiquetaExit()
{
    // Guards against a nested run while a label is being read, and against a queued step arriving
    // after the dialog closed. Rejected has the value 0, so a cancelled dialog is caught by the
    // visibility test, not by result().
    if (m_lendo || result() != 0 || !isVisible())
        return;
    const QString texto = edtEtiqueta->text();
    if (texto.trimmed().isEmpty())
        return;
    m_lendo = true;
    // The destructor clears m_lendo on every return below and also on an exception; otherwise no
    // further label could be read.
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{m_lendo};
    // Drops the previous label first, so a refusal further down cannot leave the old one
    // confirmable.
    vID_PreEtiqueta = 0;
    btnConfirmar->setEnabled(false);
    // Fixed positions: 9 characters of product, 10 of box number, 3 skipped, 2 of pieces.
    // "000001234" + "0000056789" + "000" + "12" gives product 1234, box 56789 and 12 pieces. A
    // text of 22 characters or fewer leaves the pieces empty.
    FProduto = texto.mid(0, 9);
    FNumeroCaixa = texto.mid(9, 10);
    FQtdePecas = texto.mid(22, 2);
    // Here the key is 7 characters inside the box part, positions 11 to 17 of the whole text
    // counted from 0. A match replaces both product and number; without one, the parts cut above
    // go on to the lookup below.
    if (Linha("pre_etiqueta_idalfanumerico") == 1) {
        QSqlQuery q =
            executa(Data_Base(), SqlPreEtiquetaAlfa, {{QStringLiteral("id_alfa"), FNumeroCaixa.mid(2, 7).trimmed()}});
        if (q.next()) {
            FProduto = q.value(0).toString();
            FNumeroCaixa = QString::number(q.value(1).toLongLong());
        }
    }
    if (FProduto.trimmed().isEmpty() || FNumeroCaixa.trimmed().isEmpty())
        return;
    const qlonglong id = Numero(FNumeroCaixa);
    // Number and product must both match. Passing the product through Numero removes its leading
    // zeros, so "000001234" is searched as "1234".
    QSqlQuery q = executa(Data_Base(), SqlPreEtiqueta,
                          {{QStringLiteral("id_pre_etiqueta"), id},
                           {QStringLiteral("codigo_produto"), QString::number(Numero(FProduto))}});
    if (!q.next()) {
        Recusa(MensagemNaoExiste);
        return;
    }
    // The record keeps the row's values, so the query can be finished before the next ones run.
    const QSqlRecord pre = q.record();
    q.finish();
    if (m_estacao->Parametros().value(QStringLiteral("utiliza_coleta_amostra_lote")).toInt() == 1 &&
        pre.value(QStringLiteral("amostra")).toString() == QLatin1String("S") &&
        pre.value(QStringLiteral("data_coleta_amostra")).isNull()) {
        Recusa(MensagemAmostra);
        return;
    }
    // Every check of the pre-label itself runs before the station's product changes.
    if (!tavro::primeiroValor(Data_Base(), SqlPreEtiquetaUtilizada, {{QStringLiteral("id_pre_etiqueta"), id}})
             .isNull()) {
        Recusa(MensagemJaUtilizada);
        return;
    }
    m_estacao->vUtilizaPrePesagem = pre.value(QStringLiteral("utiliza_pre_pesagem")).toInt() == 1;
    habilitaCamposPrePesagem(m_estacao->vUtilizaPrePesagem);

    // The station takes the pre-label's product (its entry step), given back on refusal.
    const QString anterior = m_estacao->Edit2->text();
    // Edit2Change is called only when the text differs, but Edit2Exit runs every time, so the
    // station's entry step is repeated even for the same product.
    const auto poeProduto = [this](const QString& codigo) {
        if (m_estacao->Edit2->text() != codigo) {
            m_estacao->Edit2->setText(codigo);
            m_estacao->Edit2Change();
        }
        m_estacao->Edit2Exit();
    };
    const QString produto = pre.value(QStringLiteral("codigo_produto")).toString();
    poeProduto(produto);
    // The station kept its product (the operator would not give up the labels read for
    // it): the pre-label is not this box's.
    if (m_estacao->Edit2->text().trimmed() != produto.trimmed() ||
        m_estacao->codigo_produto_new.trimmed() != produto.trimmed())
        return;
    const qlonglong ordem = pre.value(QStringLiteral("id_tabela_pcp")).toLongLong();
    // An order of 0 means the label has none, and a nonzero setting turns the check off. Otherwise
    // a label of order 812 on a station running order 815 is refused, and the station first gets
    // its earlier product back.
    if (Linha("pre_etiqueta_id_tabela_pcp") == 0 && ordem != 0 &&
        ordem != m_estacao->OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toLongLong()) {
        if (anterior.trimmed() != produto)
            poeProduto(anterior);
        Recusa(MensagemOutraOrdem(QString::number(ordem)));
        return;
    }
    // Set only after the last check, since a value above 0 is what makes the label confirmable.
    vID_PreEtiqueta = pre.value(QStringLiteral("id_pre_etiqueta")).toDouble();
    if (edtQtdePecas->isReadOnly() || Linha("confirmar_pecas_secundaria") == 1)
        edtQtdePecas->setText(QString::number(pre.value(QStringLiteral("pecas")).toInt()));
    // Unless this setting is 1, the pieces printed in the label text replace the count shown from
    // the row, and the dialog confirms without waiting for the operator.
    if (Linha("utiliza_pre_etq_quantidade") != 1) {
        edtQtdePecas->setText(FQtdePecas);
        btnConfirmarClick();
        return;
    }
    edtQtdePecas->setFocus();
    HabilitaConfirmacao();
}

void TF_LeituraPreEtiqueta::edtQtdePecasExit()
{
    if (result() != 0 || !isVisible())
        return;
    // Only a field the operator can edit is checked for blank or "0"; a locked or disabled one is
    // taken as it stands.
    if (!edtQtdePecas->isReadOnly() && edtQtdePecas->isEnabled()) {
        const QString t = edtQtdePecas->text().trimmed();
        if (t.isEmpty() || t == QLatin1String("0")) {
            Recusa(MensagemQuantidadeZero);
            return;
        }
    }
    FQtdePecas = edtQtdePecas->text();
    HabilitaConfirmacao();
    // For a pre-weighed product, leaving the quantity field confirms directly, with no need to
    // press the button.
    if (m_estacao->vUtilizaPrePesagem)
        btnConfirmarClick();
}

void TF_LeituraPreEtiqueta::HabilitaConfirmacao()
{
    // Only a pre-label that passed its checks may be confirmed.
    btnConfirmar->setEnabled(vID_PreEtiqueta > 0 && !FNumeroCaixa.trimmed().isEmpty() && Numero(FProduto) > 0 &&
                             Numero(FQtdePecas) > 0);
}

// Also called directly by both exit steps, where the button's disabled state gives no protection,
// so it repeats the checks for label and quantity. A refusal leaves the dialog open for another
// try.
void TF_LeituraPreEtiqueta::btnConfirmarClick()
{
    if (FNumeroCaixa.trimmed().isEmpty() || vID_PreEtiqueta <= 0) {
        Recusa(MensagemSemPreEtiqueta);
        return;
    }
    if (FQtdePecas.trimmed().isEmpty()) {
        Recusa(MensagemSemQuantidade);
        return;
    }
    done(QDialog::Accepted);
}

void TF_LeituraPreEtiqueta::btnCancelarClick()
{
    // Cleared on the station before closing, so the caller already sees it off when the dialog
    // returns. Confirming leaves it untouched.
    m_estacao->vAumomatizarLeituraPreEtiquetaSaidaProducao = false;
    done(QDialog::Rejected);
}

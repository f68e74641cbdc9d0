// The station's reversal of box labels (any label, F11, or the last weighing, Alt+F11),
// the second copy of a label (F10) and the reprint of the last label (F8).
//
// Every handler suspends the weighing and closes the reader before its first question,
// and one guard returns the station to production on any exit (a refusal, a silent
// abort, a database error). A reversal runs in one transaction that locks the box's
// pallet and then the box, re-checks the box under the locks and moves it to the
// reversed boxes; a refusal under the lock rolls everything back and tells the operator.
// A station pallet the reversed box leaves short of its item's quantity is opened again
// in the same transaction when it is the item's newest pallet. The last weighing and
// the last label are refused while a label run of the station is still going (its box is
// not the last one yet), and the question names the box it is about.
#include "Banco.h"
#include "Erros.h"
#include "Modal.h"
#include "RegrasSegundaVia.h"
#include "U_Datamodule_Library.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasDetalhe.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"
#include "U_VerificaSenha.h"

#include "LeitorSerial.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

using tavro::Data_Base;
using tavro::executa;
using tavro::primeiroValor;

namespace {

// Both reversal handlers show this text when formaLeituraEstorno, trimmed, is empty: an empty
// reading mode counts as no permission to reverse.
const QString MensagemSemPermissaoEstorno =
    QStringLiteral("ATENÇÃO: É necessário configurar a permissão de Estorno Produção para o usuário: em Parâmetros "
                   "Módulo Produção -> Aba Permissões -> Aba Estorno Produção.");

// The newest box issued at this workstation for the order (any order when 0), on a line
// of the company and of the station's type.
const QString SqlUltimaEtiqueta = QStringLiteral(
    "/*PRG# 4902*/ SELECT l.numero_caixa AS ultima_etiqueta, l.id_lote_entrada, l.peso"
    "  FROM tavro_pcp.lote_entrada l"
    "  JOIN tavro_pcp.linha_producao lp ON lp.id_linha_producao = l.id_linha_producao"
    " WHERE l.producao = 1 AND lp.codigo_empresa = :codigo_empresa"
    "   AND (CAST(:id_tabela_pcp AS bigint) = 0 OR l.id_tabela_pcp = CAST(:id_tabela_pcp2 AS bigint))"
    "   AND l.nome_terminal = :nome_terminal"
    "   AND CASE upper(trim(lp.tipo_processo)) WHEN 'D' THEN 'P' ELSE upper(trim(lp.tipo_processo)) END = :origem"
    " ORDER BY l.data_etiqueta DESC NULLS LAST, l.id_lote_entrada DESC LIMIT 1");

// The operator's text of a refusal raised by a routine (SQLSTATE TV001); empty otherwise.
QString RecusaDaRotina(const tavro::ErroBanco& e)
{
    // An empty result tells EstornaCaixa that the error is not a refusal meant for the operator,
    // so it rethrows it instead of showing it.
    if (e.codigo() != QLatin1String("TV001"))
        return {};
    QString t = e.mensagem();
    // Strips what surrounds the routine's own sentence: "ERROR: Caixa bloqueada (TV001)" loses the
    // prefix here and the code in the next step, leaving "Caixa bloqueada".
    t.remove(QRegularExpression(QStringLiteral("^\\s*(ERROR|ERRO|FATAL):\\s*")));
    t.remove(QRegularExpression(QStringLiteral("\\s*\\(TV001\\)\\s*$")));
    return t.trimmed();
}

// The result is the end of a sentence that the callers start with "A Etiqueta " and the number,
// hence the leading space. A letter without an entry gives an empty text, and the callers then
// refuse the box without a message.
QString FimOrigem(const QString& origem)
{
    if (origem == QLatin1String("M"))
        return QStringLiteral(" deverá ser estornada pelo Miúdos!");
    if (origem == QLatin1String("P"))
        return QStringLiteral(" deverá ser estornada pela Desossa!");
    if (origem == QLatin1String("E"))
        return QStringLiteral(" deverá ser estornada pelo Embutidos!");
    if (origem == QLatin1String("I"))
        return QStringLiteral(" deverá ser estornada pelo Industrializados!");
    if (origem == QLatin1String("T"))
        return QStringLiteral(" deverá ser estornada pelo Tendal!");
    return {};
}

// The call replaces the whole style sheet set on the widget itself, so a style given to it
// elsewhere does not survive a change of colour.
void cinza(QWidget* w, bool cinza)
{
    w->setStyleSheet(cinza ? QStringLiteral("background-color: #d4d0c8;") : QStringLiteral("background-color: white;"));
}

// Returns the station to production when the handler ends, however it ends.
struct VoltaProducao {
    // Not owned. The guard is a local of a handler that belongs to this station, declared before
    // the label dialog, so it runs after the dialog has been destroyed.
    TF_ImpressaoEtiquetas* estacao;
    ~VoltaProducao()
    {
        // A destructor is noexcept by default and this one also runs while tavro::Abort or a
        // database error unwinds the handler. An exception leaving it would end the program, so it
        // is stopped here.
        try {
            estacao->RetornaProducao();
        } catch (...) { // the return itself must never leave the station half-way
            estacao->Estorno = false;
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------------
// Shared steps

ContextoEtiquetaDetalhe TF_ImpressaoEtiquetas::ContextoDetalhe(const QString& origemChamada) const
{
    // Copies the station's state at the moment of the call: a handler must set segunda_via or
    // Estorno first, or the dialog works in the wrong mode. v_OrigemEstorno keeps its default
    // here, and the reversal of the last weighing changes it afterwards.
    ContextoEtiquetaDetalhe c;
    c.empresaLinha = Contexto().codigo_empresa;
    c.utilizaPrePesagem = vUtilizaPrePesagem;
    c.esteiraAutomatizada = Contexto().valorLinha(QStringLiteral("utiliza_esteira_automatizada")).toInt() == 1;
    c.segundaVia = segunda_via;
    c.estorno = Estorno;
    // The test is for null, not for zero: a missing parameter gives 5 seconds, while a configured
    // 0 is passed on as 0.
    c.limiteTempoEstorno = m_parametros.value(QStringLiteral("limite_tempo_estorno_etiqueta")).isNull()
                               ? 5
                               : m_parametros.value(QStringLiteral("limite_tempo_estorno_etiqueta")).toInt();
    c.origemChamada = origemChamada;
    return c;
}

QSqlRecord TF_ImpressaoEtiquetas::BuscaCaixaEtiqueta(const QString& numero) const
{
    // The handlers read the box again through this after the dialog has accepted it, and test the
    // result with isEmpty() before using any field.
    return tavro::segundavia::BuscaCaixa(Data_Base(), numero);
}

QSqlRecord TF_ImpressaoEtiquetas::UltimaCaixaDaEstacao() const
{
    // The order number is bound under two names because the query uses it twice, and both must
    // carry the same value. An order of 0 or less becomes 0, which makes the first comparison true
    // and lets boxes of any order in.
    QSqlQuery q = executa(Data_Base(), SqlUltimaEtiqueta,
                          {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa},
                           {QStringLiteral("id_tabela_pcp"), qlonglong(vIdTabelaPcP > 0 ? vIdTabelaPcP : 0)},
                           {QStringLiteral("id_tabela_pcp2"), qlonglong(vIdTabelaPcP > 0 ? vIdTabelaPcP : 0)},
                           {QStringLiteral("nome_terminal"), nomeTerminal},
                           {QStringLiteral("origem"), Origem}});
    // The test of next() matters: with no current row, record() of an active query still lists the
    // columns, with null values, so isEmpty() would be false and the callers would take it for a
    // box.
    return q.next() ? q.record() : QSqlRecord();
}

void TF_ImpressaoEtiquetas::MensagemRecusa(const QString& texto, const QColor& cor, int tamanho)
{
    // The text goes in the second argument and the first stays empty. Not just for refusals:
    // B_EstornoClick announces its success through it, in blue.
    MensagemOperador(this)->Mostrar({}, texto, false, cor, tamanho);
}

// Opens an operation that RetomaPesagem closes. The pair is held together by VoltaProducao, so a
// handler that calls this must create the guard as well, or the station stays suspended.
void TF_ImpressaoEtiquetas::SuspendePesagem()
{
    // The earlier state is saved by the first call of an operation and kept by later ones. A
    // second call would find pesagemAtiva already false and, by saving that, lose the fact that
    // the station had been weighing.
    if (!m_operacaoAberta) {
        m_operacaoAberta = true;
        m_pesagemAntesOperacao = pesagemAtiva;
    }
    // Either port in use suspends: no box is weighed behind a question of these operations.
    pesagemAtiva = false;
    DescartaPesagem();
    if (ComPortLeitor->aberto())
        ComPortLeitor->fechar();
}

void TF_ImpressaoEtiquetas::RetomaPesagem()
{
    // Without a suspension before it there is no saved state to restore, so a return to production
    // outside an operation leaves the weighing as it is.
    if (!m_operacaoAberta)
        return;
    m_operacaoAberta = false;
    // When the context has a scale file, the flag is not restored here and keeps the false set by
    // SuspendePesagem. RetornaProducao then takes its branch where the product waits for <F1>.
    if (Contexto().arquivo_balanca.isEmpty())
        pesagemAtiva = m_pesagemAntesOperacao;
    // What stood on the scale during the question is not a new box: the plate must be
    // seen emptied before the next weighing.
    Nova_Pesagem = false;
    DescartaPesagem();
}

void TF_ImpressaoEtiquetas::RetornaProducao()
{
    // The mode flags go back before the buttons are set and the weighing resumes, so that whatever
    // those steps read already describes production.
    Estorno = false;
    segunda_via = reimpressao = reprocessa = reclassifica = ultima_etiqueta = false;
    producao = true;
    // Runs before the individual setEnabled calls below, so that those have the last word on
    // B_Producao and the product fields.
    Habilita_Desabilita_Botoes(true);
    // Must come before the test of pesagemAtiva: this call puts back the value saved at the
    // suspension, and until then the flag is still false.
    RetomaPesagem();
    if (pesagemAtiva) {
        // Production was running: it goes on, the product to be typed again.
        B_Producao->setEnabled(false);
    } else {
        // Production was not started: the product waits for <F1>.
        Edit2->setEnabled(false);
        cinza(Edit2, true);
        SpeedButton1->setEnabled(false);
        AdrockSpinEdit1->setEnabled(false);
        cinza(AdrockSpinEdit1, true);
        B_Producao->setEnabled(true);
    }
    // SuspendePesagem closed the reader's port, so it is opened again on both branches, whether or
    // not the weighing goes on.
    AbrePortaLeitor();
}

// True means committed. False means rolled back with the operator already told, so callers just
// return. Other errors are thrown after the rollback. `palletConfirmado` is the closed pallet the
// operator agreed to relabel, and `perguntaPallet` false skips that comparison. The pallets
// affected are left in m_palletReaberto and m_palletFechadoEstorno for AposEstorno.
bool TF_ImpressaoEtiquetas::EstornaCaixa(const QSqlRecord& caixa, const QVariant& motivo, bool limpaProducaoAutomatica,
                                         const QVariant& palletConfirmado, bool perguntaPallet)
{
    const QVariant id = caixa.value(QStringLiteral("id_lote_entrada"));
    const QVariantMap chave{{QStringLiteral("id_lote_entrada"), id.toLongLong()}};
    const bool imprimePallet = caixa.value(QStringLiteral("imprime_etiqueta_pallet")).toInt() == 1;
    QString mensagemAutomatica;
    // Built before the transaction starts, so this lookup does not lengthen the time the locks are
    // held. With the reason "Peso errado" the text is "REGISTRO ESTORNADO - < Peso errado > ".
    if (limpaProducaoAutomatica)
        mensagemAutomatica = QStringLiteral("REGISTRO ESTORNADO - < ") +
                             BuscaValor(QStringLiteral("tavro_pcp.motivo_estorno_producao"),
                                        QStringLiteral("descricao"), QStringLiteral("id_motivo_estorno"), {},
                                        motivo.isNull() ? QVariant() : QVariant(motivo.toLongLong()))
                                 .toString() +
                             QStringLiteral(" > ");
    QSqlDatabase db = Data_Base();
    // Going on without a transaction would let each statement below take effect by itself, and a
    // later refusal could no longer undo the earlier ones.
    if (!db.transaction())
        throw tavro::ErroBanco(db.lastError(), QStringLiteral("BEGIN"));
    try {
        // The pallet, then the box; what the window saw is checked again under the locks.
        QSqlQuery trava = executa(db,
                                  QStringLiteral("SELECT /*PRG# 4902*/ id_pallet, situacao, qtde"
                                                 "  FROM tavro_pcp.pkg_lote_entrada__trava_estorno(:id_lote_entrada)"),
                                  chave);
        trava.next();
        // Both members are cleared here and filled after the commit, so a reversal that is refused
        // later on does not leave the pallet of a previous one behind.
        m_palletReaberto = 0;
        m_palletFechadoEstorno = 0;
        const QVariant pallet = trava.value(0);
        // The same condition as in ConfirmaPalletFinalizado, and the two must stay alike:
        // otherwise a pallet the operator was not asked about would be refused as changed. The
        // count is taken while the box is still on the pallet, so 1 means the reversal leaves
        // nothing to label.
        const bool fechado =
            !pallet.isNull() && trava.value(1).toString() != QLatin1String("I") && trava.value(2).toInt() > 1;
        // The three values have been taken by now, so the result is released before the rollback
        // or the statements that follow.
        trava.finish();
        // Catches a pallet that was closed or exchanged after the question. With nothing
        // confirmed, null converts to 0: a box now on closed pallet 812 gives 812 against 0 and is
        // refused. If 812 was confirmed and is still the one, the reversal goes on. A pallet that
        // is not closed needs no confirmation.
        if (perguntaPallet && imprimePallet && fechado && pallet.toLongLong() != palletConfirmado.toLongLong()) {
            db.rollback();
            MensagemRecusa(QStringLiteral("O Pallet ") + pallet.toString() +
                           QStringLiteral(" desta etiqueta foi alterado por outra estação. Repita o estorno."));
            return false;
        }
        // The rows that point to the box are released first, and the routine that reverses it runs
        // last. Being in one transaction, these links come back if that routine refuses the box.
        executa(db,
                QStringLiteral("UPDATE /*PRG# 4902*/ tavro_pcp.item_prateleira SET id_lote_entrada = NULL"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                chave);
        executa(db,
                QStringLiteral("SELECT /*PRG# 4902*/ tavro_pcp.pkg_lote_entrada__apagar_processos_fabricacao("
                               ":id_lote_entrada)"),
                chave);
        // The automatic production row is kept and only loses its link to the box, with the
        // reversal and its reason left in mensagem_erro.
        if (limpaProducaoAutomatica)
            executa(db,
                    QStringLiteral("UPDATE /*PRG# 4902*/ tavro_pcp.producao_automatica SET id_lote_entrada = NULL,"
                                   " mensagem_erro = :mensagem_erro WHERE id_lote_entrada = :id_lote_entrada"),
                    {{QStringLiteral("id_lote_entrada"), id.toLongLong()},
                     {QStringLiteral("mensagem_erro"), mensagemAutomatica}});
        executa(db,
                QStringLiteral("UPDATE /*PRG# 4902*/ tavro_pcp.etiqueta_interna SET id_lote_entrada = NULL"
                               " WHERE id_lote_entrada = :id_lote_entrada"),
                chave);
        // A missing reason goes as a null of type bigint rather than a QVariant without a type, so
        // the routine's second parameter has a definite type in both cases.
        executa(db,
                QStringLiteral("SELECT /*PRG# 4902*/ tavro_pcp.pkg_lote_entrada__estorna_lote_entrada("
                               ":id_lote_entrada, :id_motivo_estorno)"),
                {{QStringLiteral("id_lote_entrada"), id.toLongLong()},
                 {QStringLiteral("id_motivo_estorno"),
                  motivo.isNull() ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(motivo.toLongLong())}});
        // A station pallet concluded with this box is open again when it is no longer full.
        qint64 reaberto = 0;
        // Has to follow the reversal, because the pallet is judged without the box. The routine
        // answers 1 when it reopened the pallet, and the number waits in a local until the commit
        // has succeeded.
        if (!pallet.isNull() &&
            primeiroValor(db,
                          QStringLiteral("SELECT /*PRG# 4902*/ tavro_pcp.pkg_pallet__reabre_pallet_incompleto("
                                         ":id_pallet)"),
                          {{QStringLiteral("id_pallet"), pallet.toLongLong()}})
                    .toInt() == 1)
            reaberto = pallet.toLongLong();
        // A commit that fails is thrown into the handler below, so it is rolled back and reported
        // like any failed statement, and the members keep their zeros.
        if (!db.commit())
            throw tavro::ErroBanco(db.lastError(), QStringLiteral("COMMIT"));
        m_palletReaberto = reaberto;
        // Set even when the same pallet was reopened. AposEstorno compares the two numbers and
        // leaves out the label in that case.
        if (imprimePallet && fechado)
            m_palletFechadoEstorno = pallet.toLongLong();
        return true;
    } catch (const tavro::ErroBanco& e) {
        // The rollback comes before the message so that the pallet and the box are not kept locked
        // while the operator reads it.
        db.rollback();
        const QString recusa = RecusaDaRotina(e);
        if (recusa.isEmpty())
            throw;
        MensagemRecusa(recusa);
        return false;
    } catch (...) {
        // Exceptions of other types must also end the transaction before they travel on, or it
        // would remain open on the connection the station goes on using.
        db.rollback();
        throw;
    }
}

// True means that the print run was created, not that the label came out: the outcome arrives
// later through `terminou`. When it returns false the operator has already had the message. The
// caller sets ultima_etiqueta beforehand to tell a reprint from a second copy.
bool TF_ImpressaoEtiquetas::ReimprimeCaixa(const QSqlRecord& caixa, const QVariant& motivoSegundaVia)
{
    namespace sv = tavro::segundavia;
    const QString codigo = caixa.value(QStringLiteral("codigo_produto")).toString();
    // Serves here as a test on the product: false ends the reprint before a run is created or the
    // pending count goes up.
    if (!ImprimirEtiqueta(codigo)) {
        MensagemRecusa(sv::MensagemNaoImprime(codigo), QColor(Qt::red), 15);
        return false;
    }
    const sv::Layouts layouts = sv::LayoutsDaCaixa(caixa, layout_impressao, 0);
    // A primary layout of 0 means that none was found for the box, so there is nothing to print it
    // with.
    if (layouts.primario == 0) {
        MensagemOperador(this)->Mostrar(
            QStringLiteral("Atenção Layout de Impressão de Etiquetas não Informado no Produto ") + codigo, {}, false);
        return false;
    }
    QVariant idiomaCaixa = caixa.value(QStringLiteral("id_idioma"));
    // A language set at the station wins over the one of the box: with `idioma` 2 and a box in 1
    // the label uses 2, and with `idioma` 0 it uses 1.
    const QVariant idiomaEtiqueta = idioma != 0 ? QVariant(idioma) : idiomaCaixa;
    TEtiqueta etq =
        sv::Registro(caixa, layouts, Contexto().portaImpressora, idiomaEtiqueta, motivoSegundaVia, ultima_etiqueta);
    etq.codigoEmpresa = Contexto().codigo_empresa;
    // For a reprint of the last label the field keeps what Registro gave it, so the company's
    // limit is not applied from here.
    if (!ultima_etiqueta) // a second copy, within the company's limit
        etq.limiteSegundaVia = m_parametros.value(QStringLiteral("quantidade_segunda_via")).toInt();
    // Counted before the run is created, so that RecusaComEmissaoPendente holds back the
    // last-label operations until `terminou` brings the count down again.
    ++m_pendentes;
    lblUltimaEmissao->setText(QStringLiteral("Etiqueta ") + etq.numeroCaixa + QStringLiteral(" em reimpressão..."));
    lblUltimaEmissao->setProperty("falhou", false);
    TGeraEtiquetaTesteira* run = TGeraEtiquetaTesteira::CriarEtq(etq, false);
    v_gera_etiqueta = run;
    // With the station as context object, Qt drops the connection if the station is destroyed
    // before the run ends. The number is captured by value because `etq` is gone by the time the
    // signal arrives.
    connect(run, &TGeraEtiquetaTesteira::terminou, this, [this, numero = etq.numeroCaixa](bool impressa) {
        // The floor of 0 keeps the count from going negative, which would hide the next run: from
        // -1, one new run would give 0 and look like none pending.
        m_pendentes = qMax(0, m_pendentes - 1);
        lblUltimaEmissao->setText(impressa ? QStringLiteral("Etiqueta ") + numero + QStringLiteral(" reimpressa.")
                                           : QStringLiteral("Etiqueta ") + numero +
                                                 QStringLiteral(" não reimpressa: nada foi registrado."));
        lblUltimaEmissao->setProperty("falhou", !impressa);
    });
    return true;
}

// ---------------------------------------------------------------------------------
// Reversal of any label

void TF_ImpressaoEtiquetas::B_EstornoClick()
{
    // A disabled button ends the call here, before any flag or port of the station has been
    // touched.
    if (!B_Estorno->isEnabled())
        return;
    const QString forma = Contexto().formaLeituraEstorno.trimmed();
    // This refusal comes before SuspendePesagem and the guard, so production goes on exactly as it
    // was.
    if (forma.isEmpty()) {
        tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral("Atenção"), MensagemSemPermissaoEstorno,
                               QMessageBox::Ok, QMessageBox::Ok, this);
        return;
    }
    SuspendePesagem();
    // The modes exclude each other, so all are cleared and just Estorno is raised. This must
    // precede ContextoDetalhe, which hands the flag to the dialog.
    producao = segunda_via = reimpressao = reprocessa = reclassifica = ultima_etiqueta = false;
    Estorno = true;
    // From this point a plain return or an exception is enough to leave the handler. The
    // suspension above it is what the guard undoes.
    VoltaProducao volta{this};
    Habilita_Desabilita_Botoes(false);

    TF_ImpressaoEtiquetasDetalhe dialogo(ContextoDetalhe(QStringLiteral("ESTORNO_PRODUCAO")), this);
    dialogo.setWindowTitle(QStringLiteral("Estorno de Etiqueta"));
    // "L" leaves the reader alone, "M" leaves typing alone, and any other value allows both. With
    // both allowed, the typing button is checked first and the reader's button after it, so the
    // dialog starts with the reader.
    const bool manual = forma != QLatin1String("L");
    const bool leitor = forma != QLatin1String("M");
    dialogo.AdrockRadioButton2->setEnabled(manual);
    dialogo.AdrockRadioButton2->setChecked(manual);
    dialogo.AdrockRadioButton1->setEnabled(leitor);
    if (leitor)
        dialogo.AdrockRadioButton1->setChecked(true);
    if (tavro::modal::exec(&dialogo) != QDialog::Accepted)
        return;
    numero_caixa = dialogo.NumeroEtiqueta();
    const QSqlRecord caixa = BuscaCaixaEtiqueta(numero_caixa);
    if (caixa.isEmpty()) {
        MensagemRecusa(QStringLiteral("Número de Etiqueta inexistente! [") + numero_caixa + QStringLiteral("]"));
        return;
    }
    // A null `ativo` passes and just an explicit 0 refuses: toInt() alone would turn null into 0
    // and block boxes that have no value there.
    if (!caixa.value(QStringLiteral("ativo")).isNull() && caixa.value(QStringLiteral("ativo")).toInt() == 0) {
        tavro::modal::aviso(QStringLiteral("Layout (") + caixa.value(QStringLiteral("id_layout_exp")).toString() +
                                QStringLiteral(") encontra-se Inativo! Alterar o layout do Produto Origem para "
                                               "prosseguir com a cópia! [") +
                                numero_caixa + QStringLiteral("]"),
                            this);
        // The exception unwinds through the guard, so the station is back in production by the
        // time the caller receives it.
        throw tavro::Abort();
    }
    if (caixa.value(QStringLiteral("bloqueado")).toInt() == 1) {
        tavro::modal::aviso(QStringLiteral("A Etiqueda informada [") + numero_caixa +
                                QStringLiteral("] encontra-se BLOQUEADA! Não é possível efetuar o estorno!"),
                            this);
        throw tavro::Abort();
    }
    // The setting of the box replaces the station's value, and further down it helps decide
    // whether the automatic production row has to be released.
    vUtilizaPrePesagem = caixa.value(QStringLiteral("utiliza_pre_pesagem")).toInt() == 1;
    const QString origem = caixa.value(QStringLiteral("origem")).toString();
    if (origem != Origem) {
        // A box of another origin is refused in any case. The message appears when the origin has
        // a text, otherwise the handler ends silently.
        if (!caixa.value(QStringLiteral("origem")).isNull() && !FimOrigem(origem).isEmpty())
            MensagemRecusa(QStringLiteral("A Etiqueta ") + numero_caixa + FimOrigem(origem), QColor(Qt::red), 20);
        return;
    }
    if (caixa.value(QStringLiteral("estorno")).toInt() != 0) {
        MensagemRecusa(tavro::segundavia::MensagemEstornada(numero_caixa));
        return;
    }
    if (caixa.value(QStringLiteral("expedido")).toInt() != 0) {
        MensagemRecusa(QStringLiteral("A Etiqueta ") + numero_caixa + QStringLiteral(" já foi Expedida!"));
        return;
    }
    // Stays null unless the operator confirms a closed pallet. EstornaCaixa then compares it with
    // the pallet it finds under the lock.
    QVariant pallet;
    if (caixa.value(QStringLiteral("imprime_etiqueta_pallet")).toInt() == 1) {
        // This reading takes no lock and serves the question alone, since the pallet may change
        // while the operator decides. EstornaCaixa reads it again for that reason.
        QSqlQuery q = executa(Data_Base(),
                              QStringLiteral("/*PRG# 4902*/ select p.situacao , p.id_pallet,"
                                             " tavro_pcp.pkg_pallet__quantidade_caixas(p.id_pallet) AS qtde"
                                             "  FROM tavro_pcp.lote_entrada l"
                                             "  JOIN tavro_pcp.pallet p ON p.id_pallet = l.id_pallet"
                                             " WHERE l.numero_caixa = :numero_caixa AND l.id_lote_entrada = :id"),
                              {{QStringLiteral("numero_caixa"), numero_caixa},
                               {QStringLiteral("id"), caixa.value(QStringLiteral("id_lote_entrada")).toLongLong()}});
        if (!ConfirmaPalletFinalizado(q, pallet))
            return;
    }
    // Either condition is enough: a line with the automated conveyor, or a box that uses
    // pre-weighing.
    const bool automatica =
        Contexto().valorLinha(QStringLiteral("utiliza_esteira_automatizada")).toInt() == 1 || vUtilizaPrePesagem;
    if (!EstornaCaixa(caixa, dialogo.MotivoEstorno(), automatica, pallet))
        return;
    // The setting changes just the final text. By now the reversal is committed, whichever of the
    // two sentences is shown.
    const QVariant wf = BuscaConfiguracao(QStringLiteral("utiliza_wf_producao"));
    AposEstorno(caixa, pallet);
    MensagemRecusa(!wf.isNull() && wf.toInt() != 0 ? QStringLiteral("Estorno encaminhado para aprovação!")
                                                   : QStringLiteral("Estorno de Etiqueta realizado com sucesso!"),
                   QColor(Qt::blue));
}

// ---------------------------------------------------------------------------------
// Reversal of the last weighing

void TF_ImpressaoEtiquetas::b_EstornaUltimaEtiquetaClick()
{
    if (!b_EstornaUltimaEtiqueta->isEnabled())
        return;
    const QString operacao = QStringLiteral("estornar a última pesagem");
    const QString naoRealizado = QStringLiteral("Estorno não realizado");
    if (RecusaComEmissaoPendente(operacao, naoRealizado))
        return;
    // The box the question is about, taken before it is asked: that box is reversed,
    // whatever is weighed meanwhile.
    const QSqlRecord ultima = UltimaCaixaDaEstacao();
    // When no box was found the question is asked without number and weight, and the refusal
    // follows further down. A weight of 12.5 is shown as "12.500 kg".
    QString pergunta = QStringLiteral("Deseja estornar a última pesagem?");
    if (!ultima.isEmpty())
        pergunta += QStringLiteral("\nEtiqueta ") +
                    ultima.value(QStringLiteral("ultima_etiqueta")).toString().trimmed() + QStringLiteral(" - Peso: ") +
                    QString::number(ultima.value(QStringLiteral("peso")).toDouble(), 'f', 3) + QStringLiteral(" kg");
    // "No" is the default button, so an Enter pressed out of habit does not reverse a box.
    if (tavro::modal::mensagem(QMessageBox::Question, QStringLiteral("Confirmação"), pergunta,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this) != QMessageBox::Yes)
        return;
    if (Contexto().formaLeituraEstorno.trimmed().isEmpty()) {
        tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral("Atenção"), MensagemSemPermissaoEstorno,
                               QMessageBox::Ok, QMessageBox::Ok, this);
        return;
    }
    // The dialog is not shown in this operation and so cannot ask for a reason. It has to come
    // from the parameters, where 0 counts as not configured.
    const QVariant motivo = m_parametros.value(QStringLiteral("id_motivo_estorno"));
    if (motivo.isNull() || motivo.toLongLong() == 0) {
        tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral("Atenção"),
                               QStringLiteral("ATENÇÃO: É necessário configurar nos parâmetros da produção o motivo do "
                                              "estorno!"),
                               QMessageBox::Ok, QMessageBox::Ok, this);
        return;
    }
    // A box confirmed while the question was open has its run going.
    if (RecusaComEmissaoPendente(operacao, naoRealizado))
        return;
    // The questions and refusals above return without a guard because nothing had been changed
    // yet. Keep new early returns above this line, or below the creation of the guard.
    SuspendePesagem();
    producao = segunda_via = reimpressao = reprocessa = reclassifica = ultima_etiqueta = false;
    Estorno = true;
    VoltaProducao volta{this};
    Habilita_Desabilita_Botoes(false);

    ContextoEtiquetaDetalhe contexto = ContextoDetalhe(QStringLiteral("ESTORNO_PRODUCAO"));
    // Makes the dialog apply its time limit, which the reversal of any label leaves out. It must
    // be set before the dialog is built from this context.
    contexto.v_OrigemEstorno = QStringLiteral("ULTIMA_ETIQUETA");
    TF_ImpressaoEtiquetasDetalhe dialogo(contexto, this);
    dialogo.setWindowTitle(QStringLiteral("Estorno de Etiqueta"));
    // The newest box of this workstation and order, whatever row the grid shows.
    if (ultima.isEmpty()) {
        tavro::modal::mensagem(QMessageBox::Warning, QStringLiteral("Atenção"),
                               QStringLiteral("ATENÇÃO: Não foi encontrada a última etiqueta para esta Estação de "
                                              "Trabalho ou esta O.P! "),
                               QMessageBox::Ok, QMessageBox::Ok, this);
        return;
    }
    numero_caixa = ultima.value(QStringLiteral("ultima_etiqueta")).toString().trimmed();
    // The dialog's checks (time limit, closed order, cancelled box): it goes on only
    // when the dialog accepted the box.
    if (!dialogo.AceitaEtiqueta(numero_caixa))
        return;
    const QSqlRecord caixa = BuscaCaixaEtiqueta(numero_caixa);
    if (caixa.isEmpty()) {
        MensagemRecusa(QStringLiteral("Número de Etiqueta inexistente!"));
        return;
    }
    // A box that came from a pre-label is sent to the other button. This path calls EstornaCaixa
    // with limpaProducaoAutomatica false, so it would not release a row of automatic production.
    if (caixa.value(QStringLiteral("possui_pre_etiqueta")).toInt() == 1) {
        ExibeMensagemPadrao(QStringLiteral("Operação não permitida! Última etiqueta gerada através da Pré-Etiqueta. "
                                           "Utilize o botão \"Estorno\" !"),
                            15, false);
        return;
    }
    const QString origem = caixa.value(QStringLiteral("origem")).toString();
    if (origem != Origem) {
        if (!FimOrigem(origem).isEmpty())
            MensagemRecusa(QStringLiteral("A Etiqueta ") + numero_caixa + FimOrigem(origem), QColor(Qt::red), 20);
        return;
    }
    if (caixa.value(QStringLiteral("estorno")).toInt() != 0) {
        MensagemRecusa(tavro::segundavia::MensagemEstornada(numero_caixa));
        return;
    }
    if (caixa.value(QStringLiteral("expedido")).toInt() != 0) {
        MensagemRecusa(QStringLiteral("A Etiqueta ") + numero_caixa + QStringLiteral(" já foi Expedida!"));
        return;
    }
    if (caixa.value(QStringLiteral("bloqueado")).toInt() == 1) {
        tavro::modal::aviso(QStringLiteral("A Etiqueda informada [") + numero_caixa +
                                QStringLiteral("] encontra-se BLOQUEADA! Não é possível efetuar o estorno!"),
                            this);
        return;
    }
    // No question about the box's pallet here: the box is the station's own last one. A
    // concluded pallet it leaves is open again when it may be, else it gets a new label
    // with what stays on it.
    if (!EstornaCaixa(caixa, motivo, false, QVariant(), false))
        return;
    // The pallet was not asked about, so it comes from what EstornaCaixa found under the lock. The
    // 0 that means "none" is turned into null, the form AposEstorno tests for.
    AposEstorno(caixa, m_palletFechadoEstorno != 0 ? QVariant(m_palletFechadoEstorno) : QVariant());
}

// A box of a concluded pallet (situation, id and box count in `q`): the operator confirms
// that the pallet gets a new label; `pallet` is then that pallet. False: the operator refused.
bool TF_ImpressaoEtiquetas::ConfirmaPalletFinalizado(QSqlQuery& q, QVariant& pallet)
{
    // True with `pallet` untouched means that no new label is due: the box has no pallet, the
    // pallet's situation is "I", or the box is alone on it. A closed pallet with 12 boxes goes on
    // to the question.
    if (!q.next() || q.value(0).toString() == QLatin1String("I") || q.value(2).toInt() <= 1)
        return true;
    const QVariant idPallet = q.value(1);
    // The id has been copied, so the result is released before the question, which may stay open
    // for a long time.
    q.finish();
    if (tavro::modal::mensagem(QMessageBox::Question, QStringLiteral("Confirmação"),
                               QStringLiteral("Atenção! Essa etiqueta pertence ao Pallet ") + idPallet.toString() +
                                   QStringLiteral(" já finalizado, caso confirme a operação uma nova Etiqueta "
                                                  "de Pallet será impressa!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this) != QMessageBox::Yes)
        return false;
    // Set on confirmation alone, so the caller can hand it on as the proof of what the operator
    // agreed to.
    pallet = idPallet;
    return true;
}

// After a reversal: the label of the pallet it changed, the pallet panel, the summary, the
// products grid and the status line.
void TF_ImpressaoEtiquetas::AposEstorno(const QSqlRecord& caixa, const QVariant& palletFechado)
{
    // A pallet the reversal opened again gets no label while it is open.
    const QVariant pallet =
        !palletFechado.isNull() && palletFechado.toLongLong() == m_palletReaberto ? QVariant() : palletFechado;
    // Runs after the commit: the label shows the pallet without the box, and a printing error at
    // this point no longer undoes the reversal.
    if (!pallet.isNull()) {
        // The layout of the pallet's own item, else the company's homogeneous layout.
        const QVariant layout = primeiroValor(
            Data_Base(),
            QStringLiteral("/*PRG# 4902*/ SELECT i.id_layout_etiqueta_pallet FROM tavro_pcp.pallet p"
                           "  JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = p.id_item_tabela_pcp"
                           " WHERE p.id_pallet = :id_pallet"),
            {{QStringLiteral("id_pallet"), pallet.toLongLong()}});
        tavro::etiqueta::ImprimeEtiquetaPallet(pallet, layout, Contexto().portaImpressora, Contexto().idLinha());
    }
    QString situacao = QStringLiteral("Caixa ") + caixa.value(QStringLiteral("numero_caixa")).toString().trimmed() +
                       QStringLiteral(" estornada.");
    // Tests the member rather than the parameter, because a pallet can also be reopened for a
    // product that prints no pallet label, and then `palletFechado` is null.
    if (m_palletReaberto != 0)
        situacao += QStringLiteral(" Pallet ") + QString::number(m_palletReaberto) + QStringLiteral(" reaberto.");
    else if (!pallet.isNull())
        situacao += QStringLiteral(" Nova etiqueta do Pallet ") + pallet.toString() + QStringLiteral(".");
    lblUltimaEmissao->setText(situacao);
    lblUltimaEmissao->setProperty("falhou", false);
    // The panel follows the pallet the box left (reopened, or one box fewer).
    if (PnlPallet->isVisible())
        habilitarPallet(1);
    BuscaResumoProducao(Contexto().operador, vIdTabelaPcP);
    // The grid is reloaded with the item and the order chosen in the two combos. The index of
    // cmbClassificar is cast straight to the enumeration, so the entries of the combo must keep
    // the enumeration's order.
    if (pnlProcesso->isVisible())
        atualizarGridProdutosProcessos(vIdTabelaPcP, Contexto().idProcesso(), cmbItens->currentIndex(), nomeTerminal,
                                       tavro::estacao::TOrdemProdutosProcesso(cmbClassificar->currentIndex()));
}

bool TF_ImpressaoEtiquetas::RecusaComEmissaoPendente(const QString& operacao, const QString& naoRealizada)
{
    // Answers true when the operation must stop, with the message and the status line already
    // written. Callers ask before their question and again after it, because a run may have
    // started meanwhile.
    if (m_pendentes <= 0)
        return false;
    // The weight of the box still being issued, from its row of the summary.
    QString peso;
    // The first row counts as the box being issued when its first cell carries a true UserRole
    // mark. Without that mark the row may be a finished box, so its weight is not quoted and the
    // general wording is used.
    if (auto* modelo = qobject_cast<QStandardItemModel*>(DBCtrlGrid1->model());
        modelo && modelo->rowCount() > 0 && modelo->item(0, 0)->data(Qt::UserRole).toBool())
        peso = modelo->item(0, 1)->text().trimmed();
    const QString qual = peso.isEmpty()
                             ? QStringLiteral("Etiqueta em emissão")
                             : QStringLiteral("Etiqueta da caixa de ") + peso + QStringLiteral(" kg em emissão");
    // `operacao` completes a sentence and so starts with a verb in lower case: "Etiqueta em
    // emissão: aguarde o fim da impressão para reimprimir a última etiqueta!". `naoRealizada`
    // opens the status line instead.
    MensagemRecusa(qual + QStringLiteral(": aguarde o fim da impressão para ") + operacao + QStringLiteral("!"),
                   QColor(Qt::red), 15);
    lblUltimaEmissao->setText(naoRealizada + QStringLiteral(": ") + qual.toLower() + QStringLiteral("."));
    // The mark turns the status line into a failure until a later step, such as a new reprint or a
    // finished reversal, writes false again.
    lblUltimaEmissao->setProperty("falhou", true);
    return true;
}

// ---------------------------------------------------------------------------------
// Second copy

void TF_ImpressaoEtiquetas::B_SegundaViaClick()
{
    if (!B_SegundaVia->isEnabled())
        return;
    namespace sv = tavro::segundavia;
    // The flags are set before ContextoDetalhe copies segunda_via into the dialog's context. A
    // refused password needs no separate clean-up, because the guard below clears them.
    producao = reimpressao = reprocessa = reclassifica = ultima_etiqueta = false;
    segunda_via = true;
    Estorno = false;
    SuspendePesagem();
    VoltaProducao volta{this};

    TF_VerificaSenha senha(this);
    // The global points to a local dialog. Solta is declared after it and therefore destroyed
    // first, which clears the pointer before the dialog goes, on a return as well as on an
    // exception.
    F_VerificaSenha = &senha;
    struct Solta {
        ~Solta() { F_VerificaSenha = nullptr; }
    } solta;
    tavro::modal::exec(&senha);
    if (!senha.Conectou)
        return;
    // The permission belongs to the user who has just typed the password, who need not be the
    // operator of the station.
    if (!sv::PermiteSegundaVia(senha.Usuario()->text())) {
        MensagemOperador(this)->Mostrar(sv::MensagemSemPermissao, {}, false);
        return;
    }
    Habilita_Desabilita_Botoes(false);
    TF_ImpressaoEtiquetasDetalhe dialogo(ContextoDetalhe(QStringLiteral("NORMAL")), this);
    dialogo.setWindowTitle(QStringLiteral("Segunda Via"));
    if (tavro::modal::exec(&dialogo) != QDialog::Accepted)
        return;
    // An accepted dialog without a number ends here without a message, instead of searching for a
    // box with an empty key.
    numero_caixa = dialogo.NumeroEtiqueta().trimmed();
    if (numero_caixa.isEmpty())
        return;
    const QSqlRecord caixa = BuscaCaixaEtiqueta(numero_caixa);
    if (caixa.isEmpty()) {
        MensagemRecusa(QStringLiteral("Número de Etiqueta inexistente!"));
        return;
    }
    // As in the reversal, null passes and an explicit 0 stops the copy.
    if (!caixa.value(QStringLiteral("ativo")).isNull() && caixa.value(QStringLiteral("ativo")).toInt() == 0) {
        tavro::modal::aviso(QStringLiteral("Operação não permitida! Tipo Etiqueta não informado no cadastro de "
                                           "Materiais, na Aba Geral!"),
                            this);
        throw tavro::Abort();
    }
    const int limite = m_parametros.value(QStringLiteral("quantidade_segunda_via")).toInt();
    // The refusals return from inside the switch, each with its message, and Imprime is the case
    // that reaches the reprint below.
    switch (sv::Verifica(caixa, limite)) {
    case sv::Resultado::Estornada:
        MensagemRecusa(sv::MensagemEstornada(numero_caixa));
        return;
    case sv::Resultado::Cancelada:
        MensagemRecusa(sv::MensagemCancelada);
        return;
    case sv::Resultado::LimiteAtingido:
        MensagemRecusa(sv::MensagemLimite(numero_caixa, limite), QColor(Qt::red), 15);
        return;
    case sv::Resultado::Imprime:
        // Past the limit, a box never marked as a copy gets its copy: the limit is shown.
        if (sv::LimiteAlcancado(caixa, limite))
            MensagemRecusa(sv::MensagemLimite(numero_caixa, limite), QColor(Qt::red), 15);
        break;
    }
    // The result is not needed: ReimprimeCaixa shows its own refusals, and the outcome of the
    // printing reaches the status line by signal.
    ReimprimeCaixa(caixa, dialogo.MotivoSegundaVia());
}

// ---------------------------------------------------------------------------------
// Reprint of the last label

void TF_ImpressaoEtiquetas::B_UltimaEtiquetaClick()
{
    if (!B_UltimaEtiqueta->isEnabled())
        return;
    namespace sv = tavro::segundavia;
    const QString operacao = QStringLiteral("reimprimir a última etiqueta");
    const QString naoRealizada = QStringLiteral("Reimpressão não realizada");
    if (RecusaComEmissaoPendente(operacao, naoRealizada))
        return;
    // Either port active suspends the weighing before the password is asked.
    SuspendePesagem();
    // Created before the password is asked, so a cancelled or refused login also brings the
    // station back to production.
    VoltaProducao volta{this};
    TF_VerificaSenha senha(this);
    F_VerificaSenha = &senha;
    struct Solta {
        ~Solta() { F_VerificaSenha = nullptr; }
    } solta;
    // The station's operator is just a suggestion in the field. The permission below is checked
    // for the name that stands there after the login.
    senha.Usuario()->setText(Contexto().operador);
    tavro::modal::exec(&senha);
    if (!senha.Conectou)
        return;
    if (!sv::PermiteReimpressao(senha.Usuario()->text())) {
        ExibeMensagemPadrao(QStringLiteral("Usuário sem permissão para Reimprimir Etiquetas! Verificar permissões no "
                                           "cadastro de Funcionários, aba \"Produção\"!"),
                            24, true);
        throw tavro::Abort();
    }
    producao = segunda_via = reimpressao = reprocessa = reclassifica = false;
    // ReimprimeCaixa reads this flag: it marks the record as a reprint of the last label and
    // leaves out the limit of second copies.
    ultima_etiqueta = true;
    Estorno = false;
    Habilita_Desabilita_Botoes(false);
    // Asked again after the password, directly before the newest box is looked up: with a run
    // still pending, the search could bring the box before the one the operator means.
    if (RecusaComEmissaoPendente(operacao, naoRealizada))
        return;
    const QSqlRecord ultima = UltimaCaixaDaEstacao();
    // An empty record yields an invalid value and so an empty text, which lets one test cover both
    // no box found and a box without a number.
    numero_caixa = ultima.value(QStringLiteral("ultima_etiqueta")).toString().trimmed();
    if (numero_caixa.isEmpty()) {
        MensagemRecusa(QStringLiteral("Etiqueta Inexistente!"));
        B_Producao->setEnabled(true);
        return;
    }
    const QSqlRecord caixa = BuscaCaixaEtiqueta(numero_caixa);
    if (caixa.isEmpty()) {
        ExibeMensagemPadrao(QStringLiteral("Etiqueta \"") + numero_caixa + QStringLiteral("\" não localizada !"), 24,
                            true);
        return;
    }
    if (!caixa.value(QStringLiteral("ativo")).isNull() && caixa.value(QStringLiteral("ativo")).toInt() == 0) {
        tavro::modal::aviso(QStringLiteral("Layout (") + caixa.value(QStringLiteral("id_layout_exp")).toString() +
                                QStringLiteral(") encontra-se Inativo! Alterar o layout do Produto Origem para "
                                               "prosseguir com a copia!"),
                            this);
        throw tavro::Abort();
    }
    // The box is checked after the search because it may have been reversed or cancelled since its
    // label was issued.
    if (caixa.value(QStringLiteral("estorno")).toInt() != 0) {
        MensagemRecusa(sv::MensagemEstornada(numero_caixa));
        return;
    }
    if (caixa.value(QStringLiteral("cancelado")).toInt() != 0) {
        MensagemRecusa(sv::MensagemCancelada);
        return;
    }
    // No reason is asked for in this operation, so a null one goes along to the label's record.
    ReimprimeCaixa(caixa, QVariant());
}

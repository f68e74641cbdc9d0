/*
 * Lets the operator pick a production lot by typing its number or searching for it, and checks it
 * against the database before the dialog can end with OK. Leaving the field, choosing a search
 * result and pressing OK all go through ValidaLoteInformado, which fills m_lote or empties it.
 * Both queries filter by the company, origin and operation given to the constructor. The caller
 * reads LoteEscolhido after the dialog is accepted.
 */
#include "U_ImpressaoEtiquetasAlteraLote.h"

#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_Rotinas.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QToolButton>

namespace {

// The EXISTS test keeps one row per lot however many permission rows match. If ids 7 and 12 share
// a number, the ordering with LIMIT 1 gives 7.
const QString SqlParametroLote = QStringLiteral(
    "/*PRG# 4902*/ SELECT pl.id_parametro_lote, pl.descricao, coalesce(pl.valida_qtde_peca, 0) AS valida_qtde_peca,"
    " pl.numero_lote, coalesce(pl.valida_peso, 0) AS valida_peso"
    "  FROM tavro_pcp.parametro_lote pl"
    " WHERE pl.codigo_empresa = :codigo_empresa AND pl.numero_lote = :numero_lote"
    "   AND pl.origem = :origem AND pl.operacao = :operacao"
    "   AND EXISTS (SELECT 1 FROM tavro_pcp.parametro_lote_usuario u"
    "                WHERE u.id_parametro_lote = pl.id_parametro_lote AND u.usuario = trim(session_user))"
    " ORDER BY pl.id_parametro_lote LIMIT 1");

// The user is a bound parameter here, while the validation query uses session_user, so a lot
// picked from this list still has to pass validation.
const QString SqlPesquisa =
    QStringLiteral("SELECT /*PRG# 4902*/ pl.numero_lote \"Número do Lote\", pl.descricao \"Descrição\""
                   "  FROM tavro_pcp.parametro_lote pl"
                   " WHERE pl.codigo_empresa = :codigo_empresa AND pl.origem = :origem AND pl.operacao = :operacao"
                   "   AND EXISTS (SELECT 1 FROM tavro_pcp.parametro_lote_usuario u"
                   "                WHERE u.id_parametro_lote = pl.id_parametro_lote AND u.usuario = :username)");

} // namespace

TF_ImpressaoEtiquetasAlteraLote::TF_ImpressaoEtiquetasAlteraLote(const QVariant& codigo_empresa, const QString& origem,
                                                                 const QString& operacao, QWidget* parent)
    : TFilter5(parent), m_empresa(codigo_empresa), m_origem(origem), m_operacao(operacao)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetasAlteraLote"));
    setWindowTitle(QStringLiteral("Informe o Lote"));
    auto* g = new QGridLayout(Conteudo());
    g->addWidget(new QLabel(QStringLiteral("Lote"), Conteudo()), 0, 0);
    Edit1 = new QLineEdit(Conteudo());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    g->addWidget(Edit1, 0, 1);
    SpeedButton3 = new QToolButton(Conteudo());
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("..."));
    SpeedButton3->setToolTip(QStringLiteral("Pesquisa Produto"));
    // Without focus, a click on the button leaves the cursor in Edit1 and does not trigger the
    // focus-out validation of half-typed text before the search opens.
    SpeedButton3->setFocusPolicy(Qt::NoFocus);
    g->addWidget(SpeedButton3, 0, 2);
    Label16 = new QLabel(Conteudo());
    Label16->setObjectName(QStringLiteral("Label16"));
    g->addWidget(Label16, 1, 0, 1, 3);
    CheckBox1 = new QCheckBox(QStringLiteral("Alterar Definitivo"), Conteudo());
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    g->addWidget(CheckBox1, 2, 0, 1, 3);
    Edit1->installEventFilter(this);
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { tavro::guarda([this] { Pesquisa(); }); });
}

void TF_ImpressaoEtiquetasAlteraLote::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    Edit1->setFocus();
    // Each showing starts again from the OK value, so a reused dialog does not keep the 2 of an
    // earlier cancel.
    botaoSaida = 1;
}

bool TF_ImpressaoEtiquetasAlteraLote::eventFilter(QObject* alvo, QEvent* evento)
{
    if (alvo == Edit1 && evento->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_F3) {
        SpeedButton3->click();
        return true;
    }
    // m_validando stops a second validation when the error message itself takes the focus from the
    // field; isVisible skips the focus lost while the dialog is hidden.
    if (alvo == Edit1 && evento->type() == QEvent::FocusOut && isVisible() && !m_validando) {
        // Leaving the field for another window (a message, the search) is not leaving it.
        const Qt::FocusReason razao = static_cast<QFocusEvent*>(evento)->reason();
        if (razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason) {
            // Stays false unless the validation returns true, so a check that does not complete
            // also brings the focus back.
            bool valido = false;
            tavro::guarda([&] { valido = ValidaLoteInformado(); });
            if (!valido)
                Edit1->setFocus();
        }
    }
    return TFilter5::eventFilter(alvo, evento);
}

bool TF_ImpressaoEtiquetasAlteraLote::ValidaLoteInformado()
{
    m_validando = true;
    // The destructor lowers the flag on every way out, exceptions included; left raised, it would
    // turn off focus-out validation.
    struct Fim {
        bool& b;
        ~Fim() { b = false; }
    } fim{m_validando};
    // A blank field is looked up as lot 0, which passes only if such a lot exists for this user.
    if (Edit1->text().trimmed().isEmpty())
        Edit1->setText(QStringLiteral("0"));
    QSqlQuery q = tavro::executa(tavro::Data_Base(), SqlParametroLote,
                                 {{QStringLiteral("codigo_empresa"), m_empresa},
                                  {QStringLiteral("numero_lote"), Edit1->text().trimmed()},
                                  {QStringLiteral("origem"), m_origem},
                                  {QStringLiteral("operacao"), m_operacao}});
    if (q.next()) {
        m_lote.id_parametro_lote = q.value(QStringLiteral("id_parametro_lote")).toDouble();
        m_lote.numero_lote = q.value(QStringLiteral("numero_lote")).toString();
        m_lote.descricao = q.value(QStringLiteral("descricao")).toString();
        m_lote.valida_qtde_peca = q.value(QStringLiteral("valida_qtde_peca")).toDouble();
        // Only 1 turns the weight check on; 0, a null made 0 by the query, or 2 gives false.
        m_lote.valida_peso = q.value(QStringLiteral("valida_peso")).toInt() == 1;
        Label16->setText(m_lote.descricao);
        return true;
    }
    // Releases the result set before the message is shown.
    q.finish();
    // Drops the lot of an earlier successful check, so LoteEscolhido cannot return it for a number
    // that was refused.
    m_lote = {};
    Label16->clear();
    MensagemOperador(this)->Mostrar({}, MensagemLoteInvalido, false, QColor(Qt::red));
    Edit1->setFocus();
    return false;
}

void TF_ImpressaoEtiquetasAlteraLote::SpeedButton2Click()
{
    botaoSaida = 1;
    // Checks again because the text may have changed with the focus still in the field; on failure
    // the dialog stays open.
    if (ValidaLoteInformado())
        done(QDialog::Accepted);
}

// Leaves m_lote untouched: a lot validated before the cancel is still there, so callers must look
// at the dialog result first.
void TF_ImpressaoEtiquetasAlteraLote::SpeedButton1Click()
{
    botaoSaida = 2;
    done(QDialog::Rejected);
}

void TF_ImpressaoEtiquetasAlteraLote::reject()
{
    // Works without recursion because SpeedButton1Click ends through done and not through reject.
    SpeedButton1Click();
}

void TF_ImpressaoEtiquetasAlteraLote::Pesquisa()
{
    if (!F_PesquisaGlobal5)
        return;
    const QVariant v = F_PesquisaGlobal5->Open(SqlPesquisa, 1, 2, 3, pgStyle::pgWordSearch, {},
                                               {{QStringLiteral("codigo_empresa"), m_empresa},
                                                {QStringLiteral("origem"), m_origem},
                                                {QStringLiteral("operacao"), m_operacao},
                                                {QStringLiteral("username"), UsuarioAtual()}});
    // A null result keeps the typed number and the current lot as they were.
    if (v.isNull())
        return;
    Edit1->setText(v.toString().trimmed());
    Edit1->setFocus();
    // Setting the text does not validate it, so the call is explicit; its result can be ignored
    // because a failure already shows the message and empties m_lote.
    ValidaLoteInformado();
}

// The station's lots: the production lot every box goes to (found for the order and
// the operation, or chosen by an entitled operator for the moment or for the order
// item), and the slaughter lots with their pieces that the next box is made of.
#include "Banco.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasAlteraLote.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_LoginLiberacaoPesagemDesossa.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>

using tavro::Data_Base;
using tavro::executa;
using tavro::primeiroValor;

namespace {

// The four columns are read by position in BuscaLote (0 number, 1 description, 2 operation, 3 id),
// so this query and SqlBuscaLoteOP must keep the same column order. Several lots can match here;
// BuscaLote takes the first row, so the ORDER BY decides which lot the station uses, with the id
// settling equal numbers.
const QString SqlBuscaLote =
    QStringLiteral("/*PRG# 4902*/ SELECT pl.numero_lote AS \"Número do Lote\", pl.descricao AS \"Descrição\","
                   " pl.operacao AS \"Operação\", pl.id_parametro_lote"
                   "  FROM tavro_pcp.parametro_lote pl"
                   " WHERE pl.codigo_empresa = :codigo_empresa AND pl.origem = :origem AND pl.operacao = :operacao"
                   "   AND EXISTS (SELECT 1 FROM tavro_pcp.parametro_lote_usuario u"
                   "                WHERE u.id_parametro_lote = pl.id_parametro_lote AND u.usuario = :username)"
                   " ORDER BY pl.numero_lote, pl.id_parametro_lote");

// The lot the order item names; the operation is not filtered.
const QString SqlBuscaLoteOP =
    QStringLiteral("/*PRG# 4902*/ SELECT pl.numero_lote AS \"Número do Lote\", pl.descricao AS \"Descrição\","
                   " pl.operacao AS \"Operação\", pl.id_parametro_lote"
                   "  FROM tavro_pcp.item_tabela_pcp i"
                   "  JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = i.id_parametro_lote"
                   " WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp AND i.id_tabela_pcp = :id_tabela_pcp"
                   "   AND pl.codigo_empresa = :codigo_empresa AND pl.origem = :origem"
                   "   AND EXISTS (SELECT 1 FROM tavro_pcp.parametro_lote_usuario u"
                   "                WHERE u.id_parametro_lote = pl.id_parametro_lote AND u.usuario = :username)");

// Shared by the lookup by number and the lookup by id, so AplicaParametroLote can read either
// result by column name. The flags are coalesced to 0, which makes an unset flag read the same as
// one switched off.
const QString ColunasParametroLote = QStringLiteral(
    "SELECT pl.id_parametro_lote, pl.numero_lote, pl.descricao, coalesce(pl.valida_peso, 0) AS valida_peso,"
    " pl.operacao AS operacao_lote, coalesce(pl.amostra, 0) AS amostra,"
    " coalesce(pl.valida_qtde_peca, 0) AS valida_qtde_peca,"
    " coalesce(pl.sobra_producao, 0) AS sobra_producao,"
    " coalesce(pl.retorno_materia_prima, 0) AS retorno_materia_prima"
    "  FROM tavro_pcp.parametro_lote pl");

// A number can belong to more than one lot of the company, because origin is not part of the
// filter. The lowest id then wins, so this lookup is used only where no id is at hand.
const QString SqlParametroLote =
    QStringLiteral("/*PRG# 4902*/ ") + ColunasParametroLote +
    QStringLiteral(" WHERE pl.codigo_empresa = :codigo_empresa AND pl.numero_lote = :numero_lote"
                   " ORDER BY pl.id_parametro_lote LIMIT 1");
const QString SqlParametroLotePorId = QStringLiteral("/*PRG# 4902*/ ") + ColunasParametroLote +
                                      QStringLiteral(" WHERE pl.id_parametro_lote = :id_parametro_lote");

// Only the presence of a row matters: it means the user is linked to the lot. B_LoteClick runs it
// on the lot that comes back from the dialog, before anything is loaded.
const QString SqlValidaLote =
    QStringLiteral("/*PRG# 4902*/ SELECT pl.id_parametro_lote FROM tavro_pcp.parametro_lote pl"
                   " WHERE pl.id_parametro_lote = :id_parametro_lote"
                   "   AND EXISTS (SELECT 1 FROM tavro_pcp.parametro_lote_usuario u"
                   "                WHERE u.id_parametro_lote = pl.id_parametro_lote AND u.usuario = :usuario)");

// Always about the database user of the current session. B_LoteClick reads columns 1 and 2 by
// position, so a new column belongs at the end of the list.
const QString SqlFuncionario =
    QStringLiteral("/*PRG# 4902*/ SELECT f.permite_reimpressao_etiquetas, f.permite_alterar_lote_imp_eqta,"
                   " f.solicita_senha_altera_lote FROM tavro_rh.funcionario f WHERE f.username = session_user");

// Unlike SqlFuncionario, this takes a user name, because the person who confirms with a password
// may not be the one logged in at the station. The comparison ignores case.
const QString SqlPermiteAlterarLote = QStringLiteral("SELECT /*PRG# 4902*/ 1 FROM TAVRO_RH.FUNCIONARIO"
                                                     " WHERE UPPER(USERNAME) = UPPER(:USERNAME)"
                                                     "   AND PERMITE_ALTERAR_LOTE_IMP_EQTA = 1");

// The item locked, then checked: still of the order and product the station shows,
// open, and its order open.
const QString SqlTravaItem =
    QStringLiteral("/*PRG# 4902*/ SELECT i.id_item_tabela_pcp, coalesce(i.situacao, 'A') AS situacao,"
                   " (SELECT t.situacao FROM tavro_pcp.tabela_pcp t WHERE t.id_tabela_pcp = i.id_tabela_pcp"
                   "     AND t.data_encerramento IS NULL) AS situacao_ordem"
                   "  FROM tavro_pcp.item_tabela_pcp i"
                   " WHERE i.id_item_tabela_pcp = :id_item_tabela_pcp AND i.id_tabela_pcp = :id_tabela_pcp"
                   "   AND i.sequencial_produto = :sequencial_produto FOR UPDATE OF i");
// Has no condition on the state of the item, so it relies on SqlTravaItem having locked and
// checked the row earlier in the same transaction.
const QString SqlLoteDefinitivo =
    QStringLiteral("/*PRG# 4902*/ UPDATE tavro_pcp.item_tabela_pcp SET id_parametro_lote = :id_parametro_lote"
                   " WHERE id_item_tabela_pcp = :id_item_tabela_pcp");

// The order's slaughter lots (its raw material), one sequence number.
const QString SqlLoteAbateOrdemProducao =
    QStringLiteral("/*PRG# 4902*/ SELECT la.numero_lote, la.id_lote_abate FROM tavro_pec.lote_abate la"
                   "  JOIN tavro_pcp.ordem_producao_lote lo ON lo.id_lote_abate = la.id_lote_abate"
                   "  JOIN tavro_pcp.ordem_producao o ON o.id_ordem_producao = lo.id_ordem_producao"
                   " WHERE o.id_tabela_pcp = :id_tabela_pcp AND lo.sequencia = :sequencia"
                   " GROUP BY la.numero_lote, la.id_lote_abate ORDER BY la.numero_lote DESC");

// The slaughter lots of the newest box of the product in the order.
const QString SqlUltimoLoteInformado =
    QStringLiteral("/*PRG# 4902*/ WITH ordem AS (SELECT CAST(:id_tabela_pcp AS bigint) AS id_tabela_pcp),"
                   " caixa AS (SELECT max(l.id_lote_entrada) AS id_lote_entrada FROM tavro_pcp.lote_entrada l"
                   "   JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto"
                   "   JOIN ordem ON ordem.id_tabela_pcp = l.id_tabela_pcp WHERE p.codigo_produto = :codigo_produto)"
                   " SELECT la.numero_lote, a.id_lote_abate,"
                   "  (SELECT min(lo.sequencia) FROM tavro_pcp.ordem_producao_lote lo"
                   "     JOIN tavro_pcp.ordem_producao o ON o.id_ordem_producao = lo.id_ordem_producao"
                   "     JOIN ordem ON ordem.id_tabela_pcp = o.id_tabela_pcp"
                   "    WHERE lo.id_lote_abate = a.id_lote_abate) AS sequencia, a.quantidade_peca"
                   "  FROM tavro_pcp.lote_entrada_lote_abate a"
                   "  JOIN caixa ON caixa.id_lote_entrada = a.id_lote_entrada"
                   "  LEFT JOIN tavro_pec.lote_abate la ON la.id_lote_abate = a.id_lote_abate"
                   " ORDER BY a.id_lote_entrada_lote_abate");

// The caption shows what the next press of the button will do: choose a lot, or go back to the
// automatic one. It has to change together with gerandoCaixaEmLoteEspecificadoPeloUsuario.
const QString CaptionLote = QStringLiteral("<F9>&Lote");
const QString CaptionVoltarLote = QStringLiteral("<F9>&Voltar Lote");

const QString MensagemSemLote =
    QStringLiteral("Lote não cadastrado nos lotes de produção para este tipo de operação ou usuário sem permissão "
                   "para o mesmo!");
const QString MensagemLoteInexistente =
    QStringLiteral("Lote inexistente ou não permitido para o usuário! Verifique se está cadastrado nos lotes de "
                   "produção ou se o usuário possui permissão para o mesmo!");
const QString MensagemLoteNaoDefinitivo =
    QStringLiteral("O Lote não pode ser definitivo porque ainda não foi localizada a Ordem de Produção!");
const QString MensagemItemMudou =
    QStringLiteral("O Lote não pode ser definitivo: o item da Ordem de Produção foi alterado, pausado ou concluído "
                   "em outra estação! A Ordem de Produção foi localizada novamente.");
const QString MensagemInformeLotes = QStringLiteral("É necessário Informar Lote Abate e a Quantidade de Peças!");
const QString MensagemInformePecas = QStringLiteral("É necessário Informar a Quantidade de Peças!");

QString MensagemSemPermissao(const QString& usuario)
{
    return QStringLiteral("O usuário ") + QLatin1Char('"') + usuario + QLatin1Char('"') +
           QStringLiteral(" não possui permissão para alterar o lote!");
}

QString MensagemLoteForaDaOrdem(const QString& sequencia)
{
    return QStringLiteral("Lote de Abate ") + sequencia + QStringLiteral(" não informado na Matéria-Prima da OP!");
}

// Replaces the whole style sheet of the widget, which is why the bold weight is written again with
// each colour.
void cor(QWidget* w, const QColor& c)
{
    w->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(c.name()));
}

// Keys of one control handled by a function (true: consumed).
class FiltroTeclas : public QObject {
public:
    FiltroTeclas(QObject* pai, std::function<bool(QObject*, QKeyEvent*)> f) : QObject(pai), m_f(std::move(f)) {}
    bool eventFilter(QObject* alvo, QEvent* evento) override
    {
        if (evento->type() == QEvent::KeyPress) {
            // Starts as false, so a handler that throws before returning never marks the key as
            // consumed.
            bool consumida = false;
            tavro::guarda([&] { consumida = m_f(alvo, static_cast<QKeyEvent*>(evento)); });
            return consumida;
        }
        return false;
    }

private:
    std::function<bool(QObject*, QKeyEvent*)> m_f;
};

} // namespace

// ---------------------------------------------------------------------------------
// Set-up

void TF_ImpressaoEtiquetas::MontaLotes()
{
    // BuscaLote picks between these two members, not the constants, so they must be filled before
    // its first call.
    sqlBuscaLote = SqlBuscaLote;
    sqlBuscaLoteOP = SqlBuscaLoteOP;
    B_Lote->setToolTip(QStringLiteral("Alterar o Lote"));
    connect(B_Lote, &QPushButton::clicked, this, [this] { tavro::guarda([this] { B_LoteClick(); }); });
    connect(b_confirmaLote, &QPushButton::clicked, this, [this] { tavro::guarda([this] { b_confirmaLoteClick(); }); });

    // The slaughter-lot box: the grid of rows and the two fields of the current row.
    auto* campos = new QHBoxLayout;
    campos->addWidget(new QLabel(QStringLiteral("Lote"), pnlLoteAbate));
    dbeNumeroLote = new QLineEdit(pnlLoteAbate);
    dbeNumeroLote->setObjectName(QStringLiteral("dbeNumeroLote"));
    // The upper limit of nine digits fits in an int, so a sequence typed here converts without
    // overflow in ValidaLoteOP. The validator governs typing only; text set by code is not
    // filtered, and ValidaLoteOP still handles text that is not a number.
    dbeNumeroLote->setValidator(new QIntValidator(0, 999999999, dbeNumeroLote));
    campos->addWidget(dbeNumeroLote);
    campos->addWidget(new QLabel(QStringLiteral("Peças"), pnlLoteAbate));
    dbeQuantidadePecas = new QLineEdit(pnlLoteAbate);
    dbeQuantidadePecas->setObjectName(QStringLiteral("dbeQuantidadePecas"));
    dbeQuantidadePecas->setValidator(new QIntValidator(0, 99999, dbeQuantidadePecas));
    campos->addWidget(dbeQuantidadePecas);
    if (auto* l = qobject_cast<QVBoxLayout*>(pnlLoteAbate->layout()))
        l->insertLayout(1, campos);
    Q_LoteAbate = new QStandardItemModel(0, 4, this);
    Q_LoteAbate->setObjectName(QStringLiteral("Q_LoteAbate"));
    Q_LoteAbate->setHorizontalHeaderLabels(
        {QStringLiteral("Lote"), QStringLiteral("Peças"), QStringLiteral("Lote Abate"), QStringLiteral("Número")});
    gridLoteAbate->setModel(Q_LoteAbate);
    gridLoteAbate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLoteAbate->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Focus stays in the two edit fields, where the key filter is installed; the current row is
    // the one in m_linhaLoteAbate, and the grid only displays it.
    gridLoteAbate->setFocusPolicy(Qt::NoFocus);
    // Stays disabled until GroupBox3Enter runs; b_confirmaLoteClick tests this state and disables
    // the button again once the lots are accepted.
    b_confirmaLote->setEnabled(false);
    // The summary of lots already sent to labels, filled by PreencheLotesAbate. Its column order
    // (id, number, sequence, pieces) differs from that of Q_LoteAbate. setModel does not take
    // ownership, so the grid is given as parent to free the model.
    auto* resumo = new QStandardItemModel(0, 4, DBCtrlGrid2);
    resumo->setHorizontalHeaderLabels(
        {QStringLiteral("Lote Abate"), QStringLiteral("Número"), QStringLiteral("Lote"), QStringLiteral("Peças")});
    DBCtrlGrid2->setModel(resumo);

    auto* filtro =
        new FiltroTeclas(this, [this](QObject* alvo, QKeyEvent* tecla) { return TeclaLoteAbate(alvo, tecla); });
    for (QLineEdit* e : {dbeNumeroLote, dbeQuantidadePecas}) {
        e->setProperty("teclaEnterPropria", true);
        e->installEventFilter(filtro);
        connect(e, &QLineEdit::textEdited, this, [this] {
            // MostraLinhaLoteAbate raises this flag while it fills the fields, so showing a row is
            // not taken for an edit.
            if (m_mostrandoLinha)
                return;
            if (m_linhaLoteAbate < 0) {
                // Typing into an empty list starts its first row.
                m_lotesAbate.push_back({});
                m_linhaLoteAbate = int(m_lotesAbate.size()) - 1;
                m_inserindoLoteAbate = true;
            }
            // An edit to an existing row sets only this flag and not m_inserindoLoteAbate, so
            // cancelling restores the stored row instead of removing it. Any edit also withdraws
            // the confirmation, so changed lots must be confirmed again before LotesAbateProntos
            // returns true.
            m_editandoLoteAbate = true;
            m_lotesAbateConfirmados = false;
        });
    }
    // Entering the box from elsewhere in the window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* antes, QWidget* agora) {
        // Counts as an entry only when focus comes from another widget of this same window. Moving
        // between the two fields does not count, nor does coming back from a dialog or another
        // application, where the previous widget is null or in another window; otherwise weighing
        // would be suspended again each time.
        const auto dentro = [this](QWidget* w) { return w && pnlLoteAbate->isAncestorOf(w); };
        if (dentro(agora) && !dentro(antes) && antes && antes->window() == this)
            tavro::guarda([this] { GroupBox3Enter(); });
    });
}

// ---------------------------------------------------------------------------------
// The production lot

void TF_ImpressaoEtiquetas::LimpaLote()
{
    // Leaves the station with no lot: parametro_lote is 0 and every rule taken from a lot is off,
    // so nothing of the previous lot applies to the next box.
    Label22->clear();
    Label16->clear();
    parametro_lote = 0;
    valida_qtde_peca = 0;
    validaPesoMinimoMaximo = false;
    operacao_lote.clear();
    loteSobra = 0;
    reclassifica = false;
}

// Finds the lot in two steps: a search the user is entitled to gives its id, then a second query
// by that id loads the lot's rules. With no result the lot is cleared and the operator is told.
void TF_ImpressaoEtiquetas::BuscaLote()
{
    if (gerandoCaixaEmLoteEspecificadoPeloUsuario) {
        // The operator's lot stays until he goes back to the automatic one.
        for (QWidget* w : std::initializer_list<QWidget*>{Label22, Label16, B_Lote})
            cor(w, Qt::red);
        return;
    }
    cor(Label22, Qt::blue);
    cor(Label16, Qt::blue);
    cor(B_Lote, QColor(0, 0, 128));
    const QVariant programacao =
        vIdTabelaPcP > 0 ? BuscaValor(QStringLiteral("tavro_pcp.tabela_pcp"), QStringLiteral("data_producao"),
                                      QStringLiteral("id_tabela_pcp"), {}, qlonglong(vIdTabelaPcP))
                         : QVariant();
    QVariantMap binds{{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa},
                      {QStringLiteral("origem"), Origem},
                      {QStringLiteral("username"), UsuarioAtual()}};
    QString sql;
    // The lot named by the order item is used only when the operation is not RE, the order has a
    // production date, the product details are loaded and a product is typed. If one of these
    // fails, the search goes by origin and operation. With vIdTabelaPcP at 0, programacao is null
    // and the general search is used.
    if (Operacao != QLatin1String("RE") && !programacao.isNull() && !m_detalhes.isEmpty() &&
        !Edit2->text().trimmed().isEmpty()) {
        sql = sqlBuscaLoteOP;
        binds.insert(QStringLiteral("id_tabela_pcp"), m_detalhes.value(QStringLiteral("id_tabela_pcp")));
        binds.insert(QStringLiteral("id_item_tabela_pcp"), m_detalhes.value(QStringLiteral("id_item_tabela_pcp")));
    } else {
        sql = sqlBuscaLote;
        binds.insert(QStringLiteral("operacao"), Operacao);
    }
    QSqlQuery q = executa(Data_Base(), sql, binds);
    if (!q.next()) {
        q.finish();
        LimpaLote();
        MensagemOperador(this)->Mostrar(MensagemSemLote, {}, false);
        return;
    }
    operacao_lote = q.value(2).toString().trimmed().toUpper();
    Label22->setText(q.value(0).toString());
    Label16->setText(q.value(1).toString());
    const QVariant id = q.value(3);
    q.finish();
    // The lot found, by its id: another origin's lot may have the same number.
    QSqlQuery p = executa(Data_Base(), SqlParametroLotePorId, {{QStringLiteral("id_parametro_lote"), id}});
    // The row can disappear between the two queries. The lookup by number is then tried with the
    // text just put in Label22, and it clears the lot if that fails too.
    if (!p.next()) {
        p.finish();
        CarregaParametroLote();
        return;
    }
    const QSqlRecord r = p.record();
    p.finish();
    AplicaParametroLote(r);
}

// The single place where a lot row becomes station state. It writes the description but not the
// number, so callers must set Label22 themselves.
void TF_ImpressaoEtiquetas::AplicaParametroLote(const QSqlRecord& r)
{
    parametro_lote = r.value(QStringLiteral("id_parametro_lote")).toDouble();
    valida_qtde_peca = r.value(QStringLiteral("valida_qtde_peca")).toDouble();
    validaPesoMinimoMaximo = r.value(QStringLiteral("valida_peso")).toInt() == 1;
    operacao_lote = r.value(QStringLiteral("operacao_lote")).toString().trimmed().toUpper();
    Label16->setText(r.value(QStringLiteral("descricao")).toString());
    loteSobra = r.value(QStringLiteral("sobra_producao")).toDouble();
    // Reclassification follows the lot loaded, every time.
    reclassifica = operacao_lote == QLatin1String("RC");
    ConfiguraPesoPadrao(false);
}

// Loads the lot from the number shown in Label22. Empty text or "0" means no lot and clears the
// state without a message; a number that is not found clears it and warns the operator.
void TF_ImpressaoEtiquetas::CarregaParametroLote()
{
    const QString numero = Label22->text().trimmed();
    if (numero.isEmpty() || numero == QLatin1String("0")) {
        LimpaLote();
        return;
    }
    QSqlQuery q = executa(
        Data_Base(), SqlParametroLote,
        {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa}, {QStringLiteral("numero_lote"), numero}});
    if (!q.next()) {
        q.finish();
        LimpaLote();
        MensagemOperador(this)->Mostrar({}, QStringLiteral("Lote inválido!"), false, QColor(Qt::red));
        return;
    }
    const QSqlRecord r = q.record();
    q.finish();
    AplicaParametroLote(r);
}

bool TF_ImpressaoEtiquetas::PodeAlterarLote(const QString& usuario)
{
    // The query returns the constant 1 when the user exists with the permission and no row
    // otherwise, so a value that is not null means yes.
    return !primeiroValor(Data_Base(), SqlPermiteAlterarLote, {{QStringLiteral("USERNAME"), usuario}}).isNull();
}

bool TF_ImpressaoEtiquetas::LiberaAlteracaoLote()
{
    // Someone entitled confirms with his own password (a connection of its own, closed at once).
    TF_LoginLiberacaoPesagemDesossa login(this);
    tavro::modal::exec(&login);
    // A login cancelled or not connected ends here without a message. The permission is then
    // checked for the name typed in that login, not for the station's user.
    if (!login.Conected)
        return false;
    if (PodeAlterarLote(login.Username))
        return true;
    MensagemOperador(this)->Mostrar({}, MensagemSemPermissao(login.Username), false, {}, 13);
    return false;
}

// F9 works as a switch. With a chosen lot active it returns to the automatic one; otherwise it
// checks the permission, opens the dialog and applies the chosen lot, either for the moment or for
// the order item.
void TF_ImpressaoEtiquetas::B_LoteClick()
{
    // A disabled button sends no click, so this test matters when the method is called directly.
    if (!B_Lote->isEnabled())
        return;
    if (gerandoCaixaEmLoteEspecificadoPeloUsuario) {
        B_Lote->setText(CaptionLote);
        // Cleared before BuscaLote, which returns early while the flag is set and would keep the
        // operator's lot.
        gerandoCaixaEmLoteEspecificadoPeloUsuario = false;
        BuscaLote();
        return;
    }
    QSqlQuery f = executa(Data_Base(), SqlFuncionario);
    if (!f.next())
        return;
    // A null permission converts to 0 and blocks the change. The password is an additional step:
    // with permite 0 the method stops even if senha is 1, and with permite 1 and senha 1 an
    // entitled person must also confirm.
    const int permite = f.value(1).toInt();
    const int senha = f.value(2).toInt();
    f.finish();
    if (permite == 0) {
        MensagemOperador(this)->Mostrar({}, MensagemSemPermissao(UsuarioAtual()), false, {}, 13);
        return;
    }
    if (senha == 1 && !LiberaAlteracaoLote())
        return;

    // No weight is taken while the lot is being changed; the weighing accepted before
    // is for the lot that was.
    const bool pesagemAntes = pesagemAtiva;
    pesagemAtiva = false;
    DescartaPesagem();
    ConfirmaDesligada();
    // Puts the weighing state back if something below throws; without it an error in the dialog or
    // the database would leave the scale ignored.
    auto retoma = qScopeGuard([this, pesagemAntes] { pesagemAtiva = pesagemAntes; });

    TF_ImpressaoEtiquetasAlteraLote dialogo(EmpresaAtual(), Origem, Operacao, this);
    const int resposta = tavro::modal::exec(&dialogo);
    if (resposta == QDialog::Accepted && dialogo.botaoSaida == 1) {
        const TF_ImpressaoEtiquetasAlteraLote::Lote lote = dialogo.LoteEscolhido();
        const bool valido = !primeiroValor(Data_Base(), SqlValidaLote,
                                           {{QStringLiteral("id_parametro_lote"), lote.id_parametro_lote},
                                            {QStringLiteral("usuario"), UsuarioAtual()}})
                                 .isNull();
        if (!valido) {
            MensagemOperador(this)->Mostrar(MensagemLoteInexistente, {}, false);
        } else if (!lote.numero_lote.isEmpty()) {
            QSqlQuery q = executa(Data_Base(), SqlParametroLotePorId,
                                  {{QStringLiteral("id_parametro_lote"), lote.id_parametro_lote}});
            if (q.next()) {
                const QSqlRecord r = q.record();
                q.finish();
                // AplicaParametroLote does not set the number, so it is written here. It also has
                // to run before AlteraLoteDefinitivo, which saves the parametro_lote it loads.
                Label22->setText(r.value(QStringLiteral("numero_lote")).toString());
                AplicaParametroLote(r);
            }
            if (Edit2->isEnabled() && Edit2->isVisible())
                Edit2->setFocus();
            if (dialogo.CheckBox1->isChecked()) {
                if (vIdTabelaPcP != 0) {
                    if (!AlteraLoteDefinitivo()) {
                        // The item changed at another workstation: nothing was written;
                        // the order and its lot are found again for the product.
                        MensagemOperador(this)->Mostrar({}, MensagemItemMudou, false, {}, 15);
                        if (!Edit2->text().trimmed().isEmpty())
                            EntraProduto();
                        BuscaLote();
                    }
                } else
                    MensagemOperador(this)->Mostrar({}, MensagemLoteNaoDefinitivo, false, {}, 15);
            } else {
                // Chosen for the moment only: nothing is written to the order item, and this flag
                // makes later BuscaLote calls leave the lot alone.
                gerandoCaixaEmLoteEspecificadoPeloUsuario = true;
            }
        }
    }
    // On the normal path weighing is restored here instead of at the end of the scope, so it is
    // already back to its earlier state when the last BuscaLote runs.
    retoma.dismiss();
    pesagemAtiva = pesagemAntes;
    if (gerandoCaixaEmLoteEspecificadoPeloUsuario) {
        B_Lote->setText(CaptionVoltarLote);
        // With the flag set this does not search; it only paints the lot labels and the button
        // red.
        BuscaLote();
    }
}

// Writes the loaded lot to the order item in one transaction. False means that the item or order
// no longer qualifies and nothing was written, and the caller then finds the order again. Database
// errors leave as exceptions after a rollback.
bool TF_ImpressaoEtiquetas::AlteraLoteDefinitivo()
{
    // Only the order item being produced, locked and checked before it is changed.
    const QVariant item = m_detalhes.value(QStringLiteral("id_item_tabela_pcp"));
    if (item.isNull()) {
        MensagemOperador(this)->Mostrar({}, MensagemLoteNaoDefinitivo, false, {}, 15);
        // Nothing was written, but the operator already has the message. Returning true keeps the
        // caller from also reporting that the item changed.
        return true;
    }
    QSqlDatabase db = Data_Base();
    if (!db.transaction())
        throw tavro::ErroBanco(db.lastError(), QStringLiteral("BEGIN"));
    try {
        QSqlQuery q =
            executa(db, SqlTravaItem,
                    {{QStringLiteral("id_item_tabela_pcp"), item},
                     {QStringLiteral("id_tabela_pcp"), qlonglong(vIdTabelaPcP)},
                     {QStringLiteral("sequencial_produto"), m_detalhes.value(QStringLiteral("sequencial_produto"))}});
        // A row must come back, with both states equal to A. A null item state counts as A through
        // the coalesce, but an order that was closed gives a null state, which reads as empty text
        // and is refused.
        const bool aceito = q.next() && q.value(QStringLiteral("situacao")).toString() == QLatin1String("A") &&
                            q.value(QStringLiteral("situacao_ordem")).toString() == QLatin1String("A");
        q.finish();
        if (!aceito) {
            // Also releases the row lock, so other stations are not kept waiting while the message
            // is on screen.
            db.rollback();
            return false;
        }
        executa(db, SqlLoteDefinitivo,
                {{QStringLiteral("id_parametro_lote"), parametro_lote}, {QStringLiteral("id_item_tabela_pcp"), item}});
        if (!db.commit())
            throw tavro::ErroBanco(db.lastError(), QStringLiteral("COMMIT"));
        return true;
    } catch (...) {
        db.rollback();
        // Passed on so that the caller does not continue as if the lot had been saved.
        throw;
    }
}

// The order matters: the panel is shown or hidden first, because PreparaLotesAbate looks at its
// visibility to decide whether to resume weighing, and the focus moves last, when the list is
// already empty.
void TF_ImpressaoEtiquetas::LotesDoProduto()
{
    ConfiguraPainelLoteAbate();
    PreparaLotesAbate(vIdTabelaPcP);
    BuscaLote();
    if (pnlLoteAbate->isVisible() && m_detalhes.value(QStringLiteral("lote_abate_etiqueta")).toInt() == 1 &&
        dbeNumeroLote->isEnabled())
        dbeNumeroLote->setFocus();
}

// ---------------------------------------------------------------------------------
// Slaughter lots of the next box

void TF_ImpressaoEtiquetas::ConfiguraPainelLoteAbate()
{
    const bool pecas = Contexto().valorLinha(QStringLiteral("informar_qtde_pecas")).toInt() == 1;
    // The product must ask for slaughter lots. If the line has lote_abate_etiqueta_op_destino set
    // to 1, the destination of the sales order has the final say. A product with 0 never shows the
    // panel, whatever the line says.
    bool precisa = !m_detalhes.isEmpty() && m_detalhes.value(QStringLiteral("lote_abate_etiqueta")).toInt() == 1;
    if (precisa && Contexto().valorLinha(QStringLiteral("lote_abate_etiqueta_op_destino")).toInt() == 1)
        precisa = DestinoExigeLoteAbate(m_detalhes.value(QStringLiteral("id_ordem_venda")));
    pnlLoteAbate->setVisible(precisa);
    pnlResumoLote->setVisible(precisa);
    // With slaughter lots the pieces are their sum.
    AdrockSpinEdit1->setReadOnly(precisa || !pecas);
}

void TF_ImpressaoEtiquetas::PreparaLotesAbate(double /*id_tabela_pcp*/)
{
    // A new product or order starts an empty list (also when the box is not shown, so
    // that no row of another product reaches a label).
    m_lotesAbate.clear();
    m_linhaLoteAbate = -1;
    m_editandoLoteAbate = m_inserindoLoteAbate = false;
    m_lotesAbateConfirmados = false;
    MostraLotesAbate();
    if (!pnlLoteAbate->isVisible()) {
        // The panel went away while lots were being entered, so its confirm button can no longer
        // end the suspension. Weighing returns here to the state saved by GroupBox3Enter.
        if (m_pesagemSuspensaLoteAbate) {
            m_pesagemSuspensaLoteAbate = false;
            PnlPesos->setEnabled(true);
            pesagemAtiva = m_pesagemAntesLoteAbate;
        }
        return;
    }
    dbeNumeroLote->setReadOnly(false);
    dbeQuantidadePecas->setReadOnly(false);
    AdrockSpinEdit1->setValue(0);
}

void TF_ImpressaoEtiquetas::MostraLinhaLoteAbate()
{
    m_mostrandoLinha = true;
    // An index of -1, or one past the end, shows both fields empty. A count of 0 is also shown as
    // empty, so the operator does not have to erase a zero before typing.
    const bool linha = m_linhaLoteAbate >= 0 && m_linhaLoteAbate < int(m_lotesAbate.size());
    dbeNumeroLote->setText(linha ? m_lotesAbate[m_linhaLoteAbate].sequencia : QString());
    dbeQuantidadePecas->setText(linha && m_lotesAbate[m_linhaLoteAbate].quantidade_peca != 0
                                    ? QString::number(m_lotesAbate[m_linhaLoteAbate].quantidade_peca)
                                    : QString());
    m_mostrandoLinha = false;
    if (linha)
        gridLoteAbate->selectRow(m_linhaLoteAbate);
}

void TF_ImpressaoEtiquetas::MostraLotesAbate()
{
    // The grid is rebuilt from m_lotesAbate, which is the real data. The fields are reloaded as
    // well, so text that was typed but not posted is lost; post or cancel the row before calling
    // this.
    Q_LoteAbate->removeRows(0, Q_LoteAbate->rowCount());
    for (const LinhaLoteAbate& l : m_lotesAbate)
        Q_LoteAbate->appendRow({new QStandardItem(l.sequencia), new QStandardItem(QString::number(l.quantidade_peca)),
                                new QStandardItem(l.id_lote_abate.toString()), new QStandardItem(l.numero_lote)});
    MostraLinhaLoteAbate();
}

void TF_ImpressaoEtiquetas::SomaPecasLotes()
{
    // Adds each row, whether validated or not. Rows with 10 and 15 pieces put 25 in the spin box.
    int soma = 0;
    for (const LinhaLoteAbate& l : m_lotesAbate)
        soma += l.quantidade_peca;
    AdrockSpinEdit1->setValue(soma);
}

// Checks one row against the order and fills in its number and id. Failure shows a message, moves
// the focus to the field at fault and throws Abort, so callers need no return value to test.
void TF_ImpressaoEtiquetas::ValidaLoteOP(LinhaLoteAbate& linha)
{
    bool numero = false;
    // Text that is not a number is searched as -1 and refused below with the same message as a
    // sequence that is not in the order.
    const int sequencia = linha.sequencia.toInt(&numero);
    QSqlQuery q = executa(Data_Base(), SqlLoteAbateOrdemProducao,
                          {{QStringLiteral("id_tabela_pcp"), qlonglong(vIdTabelaPcP)},
                           {QStringLiteral("sequencia"), numero ? sequencia : -1}});
    if (!numero || !q.next()) {
        q.finish();
        ExibeMensagemPadrao(MensagemLoteForaDaOrdem(linha.sequencia), 15, false);
        dbeNumeroLote->setFocus();
        throw tavro::Abort();
    }
    if (linha.quantidade_peca <= 0) {
        ExibeMensagemPadrao(MensagemInformePecas, 15, false);
        dbeQuantidadePecas->setFocus();
        throw tavro::Abort();
    }
    // More than one lot can share the sequence. The first row is taken, which by the query's order
    // is the one with the highest number.
    linha.numero_lote = q.value(0).toString();
    linha.id_lote_abate = q.value(1);
}

// Moves the two fields into the current row. With no edit pending it does nothing, so it can be
// called before any change of row. It returns true or leaves by exception when ValidaLoteOP
// refuses the row.
bool TF_ImpressaoEtiquetas::PostaLinhaLoteAbate()
{
    if (!m_editandoLoteAbate || m_linhaLoteAbate < 0)
        return true;
    // Works on a copy. If validation throws, the stored row is unchanged and the editing flags
    // stay set, so the operator can correct what he typed.
    LinhaLoteAbate l = m_lotesAbate[m_linhaLoteAbate];
    l.sequencia = dbeNumeroLote->text().trimmed();
    l.quantidade_peca = dbeQuantidadePecas->text().trimmed().toInt();
    // A row is validated when it has both; one that was not is no lot of the order yet.
    l.id_lote_abate = QVariant();
    l.numero_lote.clear();
    const QString pecas = dbeQuantidadePecas->text().trimmed();
    if (!l.sequencia.isEmpty() && !pecas.isEmpty() && pecas != QLatin1String("0"))
        ValidaLoteOP(l); // aborts with its message: the row stays as typed, not posted
    m_lotesAbate[m_linhaLoteAbate] = l;
    m_editandoLoteAbate = m_inserindoLoteAbate = false;
    qtdePecaLoteOld = l.quantidade_peca;
    SomaPecasLotes();
    Atualiza_Tara();
    MostraLotesAbate();
    return true;
}

// Drops what was typed. A row that was being inserted is removed, while an existing row goes back
// to its stored values.
void TF_ImpressaoEtiquetas::CancelaLinhaLoteAbate()
{
    if (!m_editandoLoteAbate)
        return;
    if (m_inserindoLoteAbate && m_linhaLoteAbate >= 0) {
        m_lotesAbate.erase(m_lotesAbate.begin() + m_linhaLoteAbate);
        // Keeps the index within the list after the removal: taking out row 2 of three leaves two
        // rows, so the current one becomes 1. An empty list gives -1.
        m_linhaLoteAbate = m_lotesAbate.empty() ? -1 : qMin(m_linhaLoteAbate, int(m_lotesAbate.size()) - 1);
    }
    m_editandoLoteAbate = m_inserindoLoteAbate = false;
    MostraLotesAbate();
}

void TF_ImpressaoEtiquetas::InsereLinhaLoteAbate()
{
    // The row being edited is posted first. If it is refused, the exception stops here and no
    // second row is added.
    PostaLinhaLoteAbate();
    m_lotesAbate.push_back({});
    m_linhaLoteAbate = int(m_lotesAbate.size()) - 1;
    m_editandoLoteAbate = m_inserindoLoteAbate = true;
    m_lotesAbateConfirmados = false;
    MostraLotesAbate();
    dbeNumeroLote->setFocus();
    dbeNumeroLote->selectAll();
}

// Removes the current row without validating it, even in the middle of an edit. The remaining lots
// must be confirmed again, since the total of pieces may have changed.
void TF_ImpressaoEtiquetas::ExcluiLinhaLoteAbate()
{
    if (m_linhaLoteAbate < 0)
        return;
    m_lotesAbate.erase(m_lotesAbate.begin() + m_linhaLoteAbate);
    m_linhaLoteAbate = m_lotesAbate.empty() ? -1 : qMin(m_linhaLoteAbate, int(m_lotesAbate.size()) - 1);
    m_editandoLoteAbate = m_inserindoLoteAbate = false;
    m_lotesAbateConfirmados = false;
    SomaPecasLotes();
    MostraLotesAbate();
}

void TF_ImpressaoEtiquetas::MoveLinhaLoteAbate(int delta)
{
    if (m_editandoLoteAbate) {
        // With a number of pieces typed the row is posted, and a refusal keeps the operator on it.
        // With no pieces it is treated as abandoned and cancelled.
        const QString pecas = dbeQuantidadePecas->text().trimmed();
        if (!pecas.isEmpty())
            PostaLinhaLoteAbate();
        else
            CancelaLinhaLoteAbate();
    }
    // Calculated after the post or cancel, because a cancelled insertion changes the current
    // index. Down past the last row opens a new one: in an empty list, -1 + 1 is 0, which is not
    // below the size 0, so the first row is inserted.
    const int destino = m_linhaLoteAbate + delta;
    if (delta > 0 && destino >= int(m_lotesAbate.size())) {
        InsereLinhaLoteAbate();
        return;
    }
    if (destino < 0 || destino >= int(m_lotesAbate.size()))
        return;
    m_linhaLoteAbate = destino;
    qtdePecaLoteOld = m_lotesAbate[destino].quantidade_peca;
    MostraLinhaLoteAbate();
}

bool TF_ImpressaoEtiquetas::TeclaLoteAbate(QObject* campo, QKeyEvent* tecla)
{
    const bool numero = campo == dbeNumeroLote;
    switch (tecla->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (numero) {
            dbeQuantidadePecas->setFocus();
            dbeQuantidadePecas->selectAll();
        } else {
            // Enter on the pieces field closes the row and opens the next only when both fields
            // have text; otherwise it goes back to the number. If the row is refused, the
            // exception skips the focus lines below, so the field chosen by ValidaLoteOP keeps the
            // focus.
            const bool completa =
                !dbeNumeroLote->text().trimmed().isEmpty() && !dbeQuantidadePecas->text().trimmed().isEmpty();
            if (completa)
                InsereLinhaLoteAbate();
            dbeNumeroLote->setFocus();
            dbeNumeroLote->selectAll();
        }
        return true;
    // These arrows switch between the two fields instead of moving the cursor inside the text.
    case Qt::Key_Left:
    case Qt::Key_Right:
        (numero ? dbeQuantidadePecas : dbeNumeroLote)->setFocus();
        return true;
    case Qt::Key_Up:
        MoveLinhaLoteAbate(-1);
        return true;
    case Qt::Key_Down:
        MoveLinhaLoteAbate(1);
        return true;
    case Qt::Key_Delete:
        // Only Control with Delete removes the row. Plain Delete is not consumed and edits the
        // text as usual.
        if (tecla->modifiers() == Qt::ControlModifier) {
            ExcluiLinhaLoteAbate();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TF_ImpressaoEtiquetas::SugereUltimoLoteInformado()
{
    // An empty row left behind goes first.
    if (m_linhaLoteAbate >= 0 && dbeNumeroLote->text().trimmed().isEmpty() &&
        dbeQuantidadePecas->text().trimmed().toInt() == 0) {
        m_editandoLoteAbate = false;
        m_lotesAbate.erase(m_lotesAbate.begin() + m_linhaLoteAbate);
        m_linhaLoteAbate = m_lotesAbate.empty() ? -1 : int(m_lotesAbate.size()) - 1;
        m_inserindoLoteAbate = false;
    }
    // Rows already in the list are kept, so the method can run repeatedly without adding the
    // suggestion twice.
    if (!m_lotesAbate.empty()) {
        MostraLotesAbate();
        return;
    }
    try {
        QSqlQuery q = executa(Data_Base(), SqlUltimoLoteInformado,
                              {{QStringLiteral("id_tabela_pcp"), qlonglong(vIdTabelaPcP)},
                               {QStringLiteral("codigo_produto"), m_detalhes.value(QStringLiteral("codigo_produto"))}});
        while (q.next()) {
            LinhaLoteAbate l;
            l.numero_lote = q.value(0).toString();
            // The sequence is null when the lot is not among the raw material of this order. Such
            // a row has neither sequence nor id, so ValidaLoteOP will not accept it until the
            // operator types a valid one.
            l.sequencia = q.value(2).isNull() ? QString() : q.value(2).toString();
            l.quantidade_peca = q.value(3).toInt();
            // The suggestion is the newest box's lots; only a lot of this order keeps its id.
            if (!l.sequencia.isEmpty())
                l.id_lote_abate = q.value(1);
            m_lotesAbate.push_back(l);
        }
    } catch (const std::exception&) {
        // A suggestion that cannot be read leaves the list empty.
    }
    m_linhaLoteAbate = m_lotesAbate.empty() ? -1 : 0;
    // A suggestion is not a confirmation: the rows must still pass b_confirmaLoteClick before they
    // count for a box.
    m_lotesAbateConfirmados = false;
    SomaPecasLotes();
    MostraLotesAbate();
}

// Runs when focus enters the slaughter-lot panel. It offers the last lots and suspends weighing
// until b_confirmaLoteClick accepts the list, or until PreparaLotesAbate finds the panel hidden.
void TF_ImpressaoEtiquetas::GroupBox3Enter()
{
    SugereUltimoLoteInformado();
    // The weights panel as a whole (its controls keep their own states for later).
    PnlPesos->setEnabled(false);
    if (!m_pesagemSuspensaLoteAbate) {
        // No weight is taken while the lots of the box are entered.
        m_pesagemSuspensaLoteAbate = true;
        // Saved only on the first entry. A second entry before confirming would find pesagemAtiva
        // already false, and saving that would leave the scale off after the confirmation.
        m_pesagemAntesLoteAbate = pesagemAtiva;
    }
    pesagemAtiva = false;
    DescartaPesagem();
    b_confirmaLote->setEnabled(true);
    BitBtn3->setEnabled(false);
}

// Switches between the two fields, or goes to the number from anywhere else. When it comes from
// another widget of this window, the focus change also runs GroupBox3Enter.
void TF_ImpressaoEtiquetas::TeclaF3LoteAbate()
{
    SugereUltimoLoteInformado();
    QWidget* foco = QApplication::focusWidget();
    if (foco == dbeQuantidadePecas)
        dbeNumeroLote->setFocus();
    else if (foco == dbeNumeroLote)
        dbeQuantidadePecas->setFocus();
    else
        dbeNumeroLote->setFocus();
}

// Checks the whole list and, only if every row passes, marks it confirmed and lets weighing
// resume. Any refusal leaves by exception or early return before that point, so weighing stays
// suspended.
void TF_ImpressaoEtiquetas::b_confirmaLoteClick()
{
    if (!b_confirmaLote->isEnabled())
        return;
    if (m_lotesAbate.empty()) {
        ExibeMensagemPadrao(MensagemInformeLotes, 15, false);
        return;
    }
    PostaLinhaLoteAbate(); // the row being edited, with its validation
    // Rows with nothing typed are dropped; every other row must be a lot of the order
    // with pieces.
    std::erase_if(m_lotesAbate,
                  [](const LinhaLoteAbate& l) { return l.sequencia.trimmed().isEmpty() && l.quantidade_peca == 0; });
    // The empty case is handled apart because qBound needs a maximum that is not below the
    // minimum, and here the maximum would be -1.
    m_linhaLoteAbate = m_lotesAbate.empty() ? -1 : qBound(0, m_linhaLoteAbate, int(m_lotesAbate.size()) - 1);
    MostraLotesAbate();
    for (int i = 0; i < int(m_lotesAbate.size()); ++i) {
        LinhaLoteAbate& l = m_lotesAbate[i];
        // The row under check becomes the current one and is shown, so when it is refused the
        // message and the focus refer to what the operator sees.
        m_linhaLoteAbate = i;
        MostraLinhaLoteAbate();
        if (l.sequencia.isEmpty()) { // pieces without a lot
            ExibeMensagemPadrao(MensagemInformeLotes, 15, false);
            dbeNumeroLote->setFocus();
            throw tavro::Abort();
        }
        if (l.quantidade_peca <= 0) {
            ExibeMensagemPadrao(MensagemInformePecas, 15, false);
            dbeQuantidadePecas->setFocus();
            throw tavro::Abort();
        }
        // Rows that came from the suggestion never went through PostaLinhaLoteAbate, so each one
        // is checked here against the order. The reference makes the number and id go straight
        // into the list.
        ValidaLoteOP(l);
    }
    if (m_lotesAbate.empty()) {
        ExibeMensagemPadrao(MensagemInformeLotes, 15, false);
        return;
    }
    SomaPecasLotes();
    MostraLotesAbate();
    // Set only after every row has passed; LotesAbateProntos depends on it.
    m_lotesAbateConfirmados = true;
    PnlPesos->setEnabled(true);
    if (m_pesagemSuspensaLoteAbate) {
        m_pesagemSuspensaLoteAbate = false;
        pesagemAtiva = m_pesagemAntesLoteAbate;
    }
    ConfirmaDesligada(); // the next box is confirmed once the scale accepts it
    b_confirmaLote->setEnabled(false);
    if (Edit2->isEnabled())
        Edit2->setFocus();
}

bool TF_ImpressaoEtiquetas::LotesAbateProntos() const
{
    // Both conditions are needed: the operator's confirmation, and at least one row with a lot id
    // and pieces.
    if (!m_lotesAbateConfirmados)
        return false;
    for (const LinhaLoteAbate& l : m_lotesAbate)
        if (!l.id_lote_abate.isNull() && l.quantidade_peca > 0)
            return true;
    return false;
}

// Copies the lots to the label and adds them to the on-screen summary. It does not test the
// confirmation itself; LotesAbateProntos answers that. Products that do not need lots, or a hidden
// panel, leave the label untouched.
void TF_ImpressaoEtiquetas::PreencheLotesAbate(TEtiqueta& etq)
{
    if (m_detalhes.value(QStringLiteral("lote_abate_etiqueta")).toInt() != 1 || !pnlLoteAbate->isVisible())
        return;
    etq.atualizaLoteAbate = 1;
    auto* resumo = qobject_cast<QStandardItemModel*>(DBCtrlGrid2->model());
    for (const LinhaLoteAbate& l : m_lotesAbate) {
        // Same condition as in LotesAbateProntos, so a row without an id or pieces reaches neither
        // the label nor the summary.
        if (l.id_lote_abate.isNull() || l.quantidade_peca <= 0)
            continue;
        etq.listaLoteAbate.push_back({l.id_lote_abate.toDouble(), double(l.quantidade_peca)});
        if (resumo)
            resumo->insertRow(0,
                              {new QStandardItem(l.id_lote_abate.toString()), new QStandardItem(l.numero_lote),
                               new QStandardItem(l.sequencia), new QStandardItem(QString::number(l.quantidade_peca))});
    }
    // The next box has its own lots (the rows stay as a suggestion).
    m_lotesAbateConfirmados = false;
    // Goes to zero although the rows remain; the sum returns when the list is posted or confirmed
    // again.
    AdrockSpinEdit1->setValue(0);
}

/*
 * Shows pallet data in read-only windows opened over the database, and offers helpers for grids,
 * label fields, shortcuts, operator messages and the error codes of the database routine. Each
 * window builds its widgets in its constructor, runs one query and loads the rows into a
 * ModeloRegistros that its grid displays. Where a window has filters, leaving a filter edit runs
 * the query again with the new values. The detail report and the box totals are computed from the
 * rows already loaded, so they agree with what the grid shows. Nothing here writes to the
 * database; the pallet search hands its choice back through fields that the caller reads after the
 * window closes.
 */
#include "U_PalletConsultas.h"

#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "Modal.h"
#include "NumEdit.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_Preview.h"
#include "U_Rotinas.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QShortcut>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using tavro::formato::numeros;
using Coluna = ModeloRegistros::Coluna;

namespace {
const Qt::Alignment Direita = Qt::AlignRight | Qt::AlignVCenter;

// The object name is set only when one is given, so captions stay anonymous while value labels can
// be found by name.
QLabel* rotulo(QWidget* pai, const QString& texto, const char* nome = nullptr)
{
    auto* l = new QLabel(texto, pai);
    if (nome)
        l->setObjectName(QLatin1String(nome));
    return l;
}

// Zero decimals, because these edits hold pallet numbers and product codes, which the queries
// later take as whole numbers.
TNumEdit* numEdit(QWidget* pai, const char* nome)
{
    auto* e = new TNumEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->setDecimals(0);
    return e;
}

// With NoFocus, a click on the button leaves the keyboard focus in the filter edit, so opening a
// search does not count as leaving the edit.
QToolButton* botaoPesquisa(QWidget* pai, const char* nome, const QString& dica)
{
    auto* b = new QToolButton(pai);
    b->setObjectName(QLatin1String(nome));
    b->setText(QStringLiteral("..."));
    b->setToolTip(dica);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// F3 in a filter edit runs its search.
void f3(QWidget* campo, const std::function<void()>& acao)
{
    // WidgetShortcut limits the key to the edit that has the focus. Two edits in one window can
    // therefore each have their own F3 without the shortcuts becoming ambiguous.
    auto* s = new QShortcut(QKeySequence(Qt::Key_F3), campo, nullptr, nullptr, Qt::WidgetShortcut);
    // The action is captured by copy, since the caller's function object is gone by the time the
    // key is pressed.
    QObject::connect(s, &QShortcut::activated, campo, [acao] { tavro::guarda(acao); });
}
} // namespace

namespace tavro::pallets {

// Builds a grid for viewing only: no cell can be edited and a click selects one whole row, so the
// current index always identifies a record. The view does not take ownership of the model; the
// windows here pass themselves as the model's parent.
QTableView* NovaGrade(QWidget* pai, const char* nome, ModeloRegistros* modelo)
{
    auto* g = new QTableView(pai);
    g->setObjectName(QLatin1String(nome));
    g->setModel(modelo);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QString DescricaoProduto(double codigo)
{
    if (codigo <= 0)
        return QStringLiteral("<Todos>");
    return BuscaValor(QStringLiteral("TAVRO_VEN.Produto"), QStringLiteral("Descricao"),
                      QStringLiteral("Codigo_Produto"), {}, QString::number(qlonglong(codigo)))
        .toString();
}

// Prefers the pallet window's own banner, with the reader style when the message comes from a
// reading. F_Pallet is a QPointer and becomes null once that window is destroyed; a modal message
// is used then.
void banner(const QString& texto, bool leitor)
{
    if (F_Pallet)
        F_Pallet->Mensagem(texto, leitor ? TF_Pallet::Msg::Leitor : TF_Pallet::Msg::Curta);
    else
        tavro::modal::informacao(texto);
}

namespace {
// Finds the database error code inside a stored exception. The exception has to be rethrown to
// learn its type; a null pointer, a different type of exception and a database error without a
// code all give an empty string.
QString codigoDaFalha(const std::exception_ptr& e)
{
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so it is tested first.
        if (e)
            std::rethrow_exception(e);
    } catch (const tavro::ErroBanco& b) {
        return b.codigo();
    } catch (...) {
    }
    return {};
}
} // namespace

// Returns the operator's text when the routine refused the operation with code TV001, and a null
// string for any other failure or none. A caller can thus tell a refusal to display from an error
// to pass on.
QString RecusaDaRotina(const std::exception_ptr& e)
{
    if (codigoDaFalha(e) != QLatin1String("TV001"))
        return {};
    // The code could only have come from an ErroBanco, so this second rethrow needs no other
    // handler.
    try {
        std::rethrow_exception(e);
    } catch (const tavro::ErroBanco& b) {
        return b.textoOperador();
    }
}

// TV002 is kept apart from the TV001 refusal, so a caller can react to a full pallet in its own
// way instead of just showing a text.
bool PalletCompletoNaRotina(const std::exception_ptr& e)
{
    return codigoDaFalha(e) == QLatin1String("TV002");
}

// Returns normally when the address may be used; otherwise shows the reason for the block and
// throws, so code after the call runs only for an accepted address.
void ExigeEnderecoDesbloqueado(double id_endereco, QWidget* pai)
{
    // Requiring situacao 'B' on the address itself makes old blocks in the history irrelevant once
    // it is released. Among the remaining rows the latest date wins, and the higher id decides
    // between equal dates. The coalesce turns a block without a registered reason into an empty
    // text, so it still counts as a block.
    const QVariant motivo = tavro::primeiroValor(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT coalesce(m.descricao, '') FROM tavro_mat.historico_bloqueio_endereco h "
            "  JOIN tavro_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = h.id_endereco_almoxarifado "
            "  LEFT JOIN tavro_mat.motivo_bloqueio_endereco m ON m.id_motivo_bloqueio_endereco = "
            "h.id_motivo_bloqueio_endereco "
            " WHERE h.id_endereco_almoxarifado = :id AND h.tipo = 'B' AND e.situacao = 'B' "
            " ORDER BY h.data DESC, h.id_historico_bloqueio_endereco DESC LIMIT 1"),
        {{QStringLiteral("id"), qlonglong(id_endereco)}});
    if (!motivo.isValid())
        return;
    tavro::modal::erro(QStringLiteral("Endereço não pode ser utilizado porque ele está bloqueado pelo Motivo: \"") +
                           motivo.toString() + QStringLiteral("\" !"),
                       pai);
    // The operator has already seen the reason, so the exception serves only to stop the caller's
    // action.
    throw tavro::Abort();
}

// Binds a key of the window to a button, so that key and mouse go through the same clicked
// handler. The shortcut belongs to the window, while the connection has the button as context and
// ends if the button is destroyed first.
void tecla(QWidget* janela, int k, QAbstractButton* botao, bool soHabilitado)
{
    auto* s = new QShortcut(QKeySequence(k), janela);
    QObject::connect(s, &QShortcut::activated, botao, [botao, soHabilitado] {
        if (!soHabilitado || botao->isEnabled())
            botao->click();
    });
}

// Adds one form row per title and field pair. The field name serves twice, as the label's object
// name and as the key in the returned list, which preencher uses to find the column; it must
// therefore match the column name of the record.
QList<QPair<QString, QLabel*>> textos(QFormLayout* f, QWidget* pai,
                                      const QList<QPair<const char*, const char*>>& campos)
{
    QList<QPair<QString, QLabel*>> r;
    for (const auto& [titulo, campo] : campos) {
        auto* v = new QLabel(pai);
        v->setObjectName(QLatin1String(campo));
        v->setStyleSheet(QStringLiteral("font-weight: bold;"));
        f->addRow(QString::fromUtf8(titulo), v);
        r.append({QLatin1String(campo), v});
    }
    return r;
}

// Fills the labels made by textos from one record. Fields listed in pesos, in any letter case, get
// three decimals; dates are recognised by the type of the value, not by name; the rest is shown as
// plain text. A field absent from the record yields an invalid value, which as plain text clears
// the label.
void preencher(const QList<QPair<QString, QLabel*>>& t, const QSqlRecord& r, const QStringList& pesos)
{
    for (const auto& [campo, rotulo] : t) {
        const QVariant v = r.value(campo);
        rotulo->setText(pesos.contains(campo, Qt::CaseInsensitive) ? tavro::formato::numero(v, 3)
                        : v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime ? tavro::formato::data(v)
                                                                                               : v.toString());
    }
}

} // namespace tavro::pallets

// ---------------------------------------------------------------------------------
// Pallet detail

TF_PalletDetalhe::TF_PalletDetalhe(const QSqlRecord& pallet, QWidget* parent)
    : TF_Single_Form5(parent), m_pallet(pallet)
{
    setObjectName(QStringLiteral("F_PalletDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes do Pallet"));
    resize(900, 520);
    auto* imprimir = AdicionaBotao(QStringLiteral("b_Imprimir"), QStringLiteral("&Imprimir"));
    connect(imprimir, &QToolButton::clicked, this, [this] { tavro::guarda([this] { b_ImprimirClick(); }); });
    auto* cab = new QGridLayout;
    const struct {
        const char* titulo;
        const char* campo;
    } textos[] = {{"Pallet", "id_pallet"},
                  {"Qtde Etiquetas", "quantidade_caixas"},
                  {"Produto", "produto"},
                  {"Cliente", "cliente"}};
    int i = 0;
    for (const auto& t : textos) {
        // Lays out title and value pairs two to a row, each pair taking two grid columns. The
        // fourth, "Cliente", has i = 3: row 3 / 2 = 1, title in column 1 * 2 = 2 and value in
        // column 3.
        cab->addWidget(rotulo(Conteudo(), QString::fromUtf8(t.titulo)), i / 2, (i % 2) * 2);
        auto* v = rotulo(Conteudo(), pallet.value(QLatin1String(t.campo)).toString(), t.campo);
        v->setStyleSheet(QStringLiteral("font-weight: bold;"));
        cab->addWidget(v, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    const auto peso = numeros(2);
    Q_LoteEntrada = new ModeloRegistros(
        {{QStringLiteral("data_producao"), QStringLiteral("Data de Produção"), tavro::formato::data},
         {QStringLiteral("numero_caixa"), QStringLiteral("Número de Série")},
         {QStringLiteral("produto"), QStringLiteral("Produto")},
         {QStringLiteral("quantidade"), QStringLiteral("Quantidade"), numeros(0), Direita},
         {QStringLiteral("numero_lote"), QStringLiteral("Lote")},
         {QStringLiteral("peso_embalagem"), QStringLiteral("Tara Emb."), peso, Direita},
         {QStringLiteral("tara_caixa"), QStringLiteral("Tara Caixa"), peso, Direita},
         {QStringLiteral("tara_total"), QStringLiteral("Tara Total"), peso, Direita},
         {QStringLiteral("peso_bruto"), QStringLiteral("Peso Bruto"), peso, Direita},
         {QStringLiteral("peso_liquido"), QStringLiteral("Peso Líquido"), peso, Direita}},
        this);
    DBGrid1 = tavro::pallets::NovaGrade(Conteudo(), "DBGrid1", Q_LoteEntrada);
    auto* l = new QVBoxLayout(Conteudo());
    l->addLayout(cab);
    l->addWidget(DBGrid1);
    // Column 2 is the product, which would repeat the heading on every row unless the pallet is
    // mixed ('M'). The index follows the order of the model's columns above, so moving a column
    // there means changing it here.
    DBGrid1->setColumnHidden(2, pallet.value(QStringLiteral("tipo_pallet")).toString() != QLatin1String("M"));
    // The stored weight is the net one, and gross is net plus total tare, with a missing tare
    // counted as zero: 20 plus NULL gives 20. Here tipo_pallet is 'Misto' or 'Produto', unlike the
    // 'M' tested above, and Relatorio depends on these words. Sorting by product first keeps the
    // boxes of one product together, which the report's grouping needs.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral("SELECT /*PRG #*/ l.id_pallet, l.data_producao, "
                       "       left(lpad(pr.codigo_produto, 8, '0') || ' - ' || pr.descricao, 100) AS produto, "
                       "       left(lpad(c.codigo_cliente::text, 8, '0') || ' - ' || c.razao_social, 100) AS cliente, "
                       "       l.peso, pl.numero_lote, l.data_validade, l.quantidade, l.tara_total, "
                       "       l.tara_embalagem AS peso_embalagem, l.tara_caixa, l.peso + coalesce(l.tara_total, 0) AS "
                       "peso_bruto, "
                       "       l.peso AS peso_liquido, l.numero_caixa, count(*) OVER () AS quantidade_caixas, "
                       "       CASE WHEN p.sequencial_produto IS NULL THEN 'Misto' ELSE 'Produto' END AS tipo_pallet "
                       "  FROM tavro_pcp.lote_entrada l "
                       "  JOIN tavro_pcp.pallet p ON p.id_pallet = l.id_pallet "
                       "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto "
                       "  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente "
                       "  LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = l.id_parametro_lote "
                       " WHERE l.id_pallet = :id_pallet "
                       " ORDER BY produto, l.numero_caixa"),
        {{QStringLiteral("id_pallet"), pallet.value(QStringLiteral("id_pallet")).toLongLong()}});
    Q_LoteEntrada->carregar(q);
}

// Builds the report from the rows already in the grid, without a new query. A single-product
// pallet becomes a plain list with a grand total; a mixed one is split into product groups, each
// with its own total.
tavro::Relatorio TF_PalletDetalhe::Relatorio() const
{
    tavro::Relatorio r;
    r.titulo = QStringLiteral("Detalhes do Pallet");
    // The first row is enough, because the type comes from the pallet and is the same for all its
    // boxes. With no boxes the pallet is treated as not mixed and the heading uses the product of
    // the record received.
    const bool misto =
        Q_LoteEntrada->rowCount() > 0 &&
        Q_LoteEntrada->registro(0).value(QStringLiteral("tipo_pallet")).toString() != QLatin1String("Produto");
    r.cabecalho << QStringLiteral("Pallet: ") + m_pallet.value(QStringLiteral("id_pallet")).toString()
                << QStringLiteral("Produto: ") +
                       (misto ? QStringLiteral("Misto") : m_pallet.value(QStringLiteral("produto")).toString())
                << QStringLiteral("Quantidade Caixas: ") + QString::number(Q_LoteEntrada->rowCount())
                << QStringLiteral("Cliente: ") + m_pallet.value(QStringLiteral("cliente")).toString();
    r.logotipo = LogotipoEmpresa();
    const Qt::Alignment d = Qt::AlignRight;
    // These nine columns fix the order of the cells; the data rows and the total rows below must
    // supply theirs in the same sequence.
    r.colunas = {{QStringLiteral("Produção"), 1.1},
                 {QStringLiteral("Número Série"), 1.4},
                 {misto ? QStringLiteral("Quantidade Emb") : QStringLiteral("Quantidade"), 1, d},
                 {QStringLiteral("Lote"), 1.2},
                 {QStringLiteral("Tara Embalagem"), 1, d},
                 {QStringLiteral("Tara Caixa"), 1, d},
                 {QStringLiteral("Tara Total"), 1, d},
                 {QStringLiteral("Peso Bruto"), 1.1, d},
                 {QStringLiteral("Peso Líquido"), 1.1, d}};
    // The order matters: somas prints entry 0, the quantity, without decimals and the other five
    // with two. Adding a field also means resizing the two vectors and the loop over six entries.
    const char* const somados[] = {"quantidade", "peso_embalagem", "tara_caixa",
                                   "tara_total", "peso_bruto",     "peso_liquido"};
    // Makes a total row aligned with the nine columns: title, blank under the serial number,
    // quantity, blank under the lot, then the five weights.
    auto somas = [&](const std::vector<double>& s, const QString& titulo) {
        QStringList t{titulo, QString(), tavro::formato::numero(s[0], 0)};
        t << QString();
        for (size_t i = 1; i < s.size(); ++i)
            t << tavro::formato::numero(s[i], 2);
        return t;
    };
    std::vector<double> geral(6, 0), grupo(6, 0);
    QString produto;
    for (int i = 0; i < Q_LoteEntrada->rowCount(); ++i) {
        const QSqlRecord& c = Q_LoteEntrada->registro(i);
        const QString p = c.value(QStringLiteral("produto")).toString();
        // A change of product closes the current group and opens the next. For boxes of products
        // A, A, B, row 0 only opens A, since there is nothing yet to total; row 2 prints A's
        // total, opens B and sets the group sums back to zero.
        if (misto && p != produto) {
            if (i > 0)
                r.total(somas(grupo, QStringLiteral("Total")));
            r.grupo(QStringLiteral("Produto: ") + p);
            std::fill(grupo.begin(), grupo.end(), 0);
            produto = p;
        }
        r.dado({tavro::formato::data(c.value(QStringLiteral("data_producao"))),
                c.value(QStringLiteral("numero_caixa")).toString(),
                tavro::formato::numero(c.value(QStringLiteral("quantidade")), 0),
                c.value(QStringLiteral("numero_lote")).toString(),
                tavro::formato::numero(c.value(QStringLiteral("peso_embalagem")), 2),
                tavro::formato::numero(c.value(QStringLiteral("tara_caixa")), 2),
                tavro::formato::numero(c.value(QStringLiteral("tara_total")), 2),
                tavro::formato::numero(c.value(QStringLiteral("peso_bruto")), 2),
                tavro::formato::numero(c.value(QStringLiteral("peso_liquido")), 2)});
        // Sums use the stored values, not the rounded cell texts, so three tares of 0.004 appear
        // as 0.00 each yet total 0.01. A NULL counts as zero.
        for (int k = 0; k < 6; ++k) {
            const double v = c.value(QLatin1String(somados[k])).toDouble();
            geral[size_t(k)] += v;
            grupo[size_t(k)] += v;
        }
    }
    // The loop prints a group's total only when another product follows, so the last group has to
    // be closed here.
    if (misto && Q_LoteEntrada->rowCount() > 0)
        r.total(somas(grupo, QStringLiteral("Total")));
    // Printed even for a pallet without boxes, where all the sums are zero.
    r.total(somas(geral, QStringLiteral("Total Geral")));
    return r;
}

void TF_PalletDetalhe::b_ImprimirClick()
{
    // The preview has this window as parent and lives only for this call; the report is built
    // afresh each time.
    TF_Preview previa(this);
    previa.Execute(Relatorio());
}

// ---------------------------------------------------------------------------------
// Box list

TF_PalletItem::TF_PalletItem(const QVariant& id_pallet, QWidget* parent) : TF_Single_Form5(parent), m_pallet(id_pallet)
{
    // The pallet stays the same for the life of the window; only the product filter changes what
    // is listed.
    setObjectName(QStringLiteral("F_PalletItem"));
    setWindowTitle(QStringLiteral("Pallet - Etiquetas Alocadas"));
    resize(820, 500);
    NumEdit1 = numEdit(Conteudo(), "NumEdit1");
    SpeedButton1 = botaoPesquisa(Conteudo(), "SpeedButton1", QStringLiteral("F3-Consulta"));
    Label2 = rotulo(Conteudo(), QStringLiteral("<Todos>"), "Label2");
    const auto peso = numeros(3, false);
    Q_Pallet_Item =
        new ModeloRegistros({{QStringLiteral("codigo_produto"), QStringLiteral("Código Produto")},
                             {QStringLiteral("numero_caixa"), QStringLiteral("Número de Série")},
                             {QStringLiteral("peso"), QStringLiteral("Peso"), peso, Direita},
                             {QStringLiteral("quantidade"), QStringLiteral("Quantidade"), numeros(0, false), Direita},
                             {QStringLiteral("codigo_almoxarifado"), QStringLiteral("Almoxarifado")},
                             {QStringLiteral("data_producao"), QStringLiteral("Data Produção"), tavro::formato::data}},
                            this);
    DBGrid1 = tavro::pallets::NovaGrade(Conteudo(), "DBGrid1", Q_Pallet_Item);
    QUANTIDADE_TOTAL = rotulo(Conteudo(), QString(), "QUANTIDADE_TOTAL");
    PESO_TOTAL = rotulo(Conteudo(), QString(), "PESO_TOTAL");
    PESO_MEDIO = rotulo(Conteudo(), QString(), "PESO_MEDIO");
    auto* filtro = new QHBoxLayout;
    filtro->addWidget(rotulo(Conteudo(), QStringLiteral("Produto")));
    filtro->addWidget(NumEdit1);
    filtro->addWidget(SpeedButton1);
    filtro->addWidget(Label2, 1);
    auto* totais = new QHBoxLayout;
    for (auto [titulo, valor] : {std::pair{"Quantidade Total :", QUANTIDADE_TOTAL},
                                 std::pair{"Peso Total :", PESO_TOTAL}, std::pair{"Peso Médio :", PESO_MEDIO}}) {
        totais->addWidget(rotulo(Conteudo(), QString::fromUtf8(titulo)));
        valor->setStyleSheet(QStringLiteral("font-weight: bold;"));
        totais->addWidget(valor);
    }
    totais->addStretch();
    auto* l = new QVBoxLayout(Conteudo());
    l->addLayout(filtro);
    l->addWidget(DBGrid1);
    l->addLayout(totais);
    // Leaving the product edit applies the filter, whereas the button and F3 first let the
    // operator choose the product.
    RegistraSaida(NumEdit1, [this] { NumEdit1Exit(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton1Click(); }); });
    f3(NumEdit1, [this] { SpeedButton1Click(); });
    // Comes last because Abrir reads the product edit and writes to the model and the three total
    // labels, all of which must exist by then.
    Abrir();
}

// Reloads the boxes of the pallet for the current filter and refreshes the totals from the same
// result.
void TF_PalletItem::Abrir()
{
    const qlonglong produto = NumEdit1->Value() > 0 ? qlonglong(NumEdit1->Value()) : 0;
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT l.id_pallet, p.codigo_cliente, c.razao_social AS cliente, l.id_lote_entrada, l.numero_caixa, "
            "       l.peso, l.quantidade, l.data_producao, l.codigo_almoxarifado, pr.codigo_produto, "
            "       pr.descricao AS descricao_produto, sum(l.peso) OVER () AS peso_total, t.quantidade_total, "
            "       CASE WHEN t.quantidade_total = 0 THEN 0 ELSE sum(l.peso) OVER () / t.quantidade_total END AS "
            "peso_medio "
            "  FROM tavro_pcp.lote_entrada l "
            "  JOIN tavro_pcp.pallet p ON p.id_pallet = l.id_pallet "
            "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto "
            "  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente "
            " CROSS JOIN (SELECT count(*) AS quantidade_total FROM tavro_pcp.lote_entrada "
            "              WHERE id_pallet = :id_pallet_total) t "
            " WHERE l.id_pallet = :id_pallet "
            "   AND (CAST(:todos AS integer) = 1 OR pr.codigo_produto = :codigo_produto) "
            " ORDER BY l.numero_caixa"),
        {{QStringLiteral("id_pallet_total"), m_pallet.toLongLong()},
         {QStringLiteral("id_pallet"), m_pallet.toLongLong()},
         {QStringLiteral("todos"), produto == 0 ? 1 : 0},
         {QStringLiteral("codigo_produto"), QString::number(produto)}});
    Q_Pallet_Item->carregar(q);
    // The totals are repeated on every row of the query, so the first row supplies them. When no
    // box matches there is no row to read, and all three labels show zero instead of keeping the
    // previous figures.
    const QSqlRecord t = Q_Pallet_Item->rowCount() > 0 ? Q_Pallet_Item->registro(0) : QSqlRecord();
    QUANTIDADE_TOTAL->setText(
        tavro::formato::numero(t.isEmpty() ? QVariant(0) : t.value(QStringLiteral("quantidade_total")), 0, false));
    PESO_TOTAL->setText(
        tavro::formato::numero(t.isEmpty() ? QVariant(0) : t.value(QStringLiteral("peso_total")), 3, false));
    PESO_MEDIO->setText(
        tavro::formato::numero(t.isEmpty() ? QVariant(0) : t.value(QStringLiteral("peso_medio")), 3, false));
}

// Keeps the description and the list in step with the edit; the search calls it as well, so both
// ways of filtering end here.
void TF_PalletItem::NumEdit1Exit()
{
    Label2->setText(tavro::pallets::DescricaoProduto(NumEdit1->Value()));
    Abrir();
}

void TF_PalletItem::SpeedButton1Click()
{
    const QVariant v = F_PesquisaGlobal5->Open(
        QStringLiteral("Select codigo_produto \"Código\", descricao \"Descrição\" From TAVRO_VEN.PRODUTO "), 1, 2, 1,
        pgStyle::pgWordSearch);
    // A null result means nothing was chosen, so the current filter and list stay as they are.
    if (v.isNull())
        return;
    NumEdit1->setValue(v.toDouble());
    // The focus may still be in the edit, so the new filter is applied here without waiting for
    // the operator to leave it.
    NumEdit1Exit();
}

// ---------------------------------------------------------------------------------
// Pallet search

TF_PalletPesquisa::TF_PalletPesquisa(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_PalletPesquisa"));
    setWindowTitle(QStringLiteral("Pesquisa de Pallets"));
    resize(1000, 520);
    B_Confirma = AdicionaBotao(QStringLiteral("B_Confirma"), QStringLiteral("&Confirmar"));
    connect(B_Confirma, &QToolButton::clicked, this, [this] { tavro::guarda([this] { B_ConfirmaClick(); }); });
    const auto peso = numeros(3);
    Q_Pallet = new ModeloRegistros(
        {{QStringLiteral("data_abertura"), QStringLiteral("Data Abertura"), tavro::formato::data},
         {QStringLiteral("id_pallet"), QStringLiteral("Pallet"), {}, Direita},
         {QStringLiteral("descricao_tipo_pallet"), QStringLiteral("Tipo")},
         {QStringLiteral("codigo_produto"), QStringLiteral("Cód. Produto")},
         {QStringLiteral("descricao_produto"), QStringLiteral("Descrição Produto")},
         {QStringLiteral("codigo_cliente"), QStringLiteral("Cód. Cliente")},
         {QStringLiteral("razao_social_cliente"), QStringLiteral("Razão Social Cliente")},
         {QStringLiteral("peso"), QStringLiteral("Peso"), peso, Direita},
         {QStringLiteral("situacao"), QStringLiteral("Situação")},
         {QStringLiteral("quantidade_minima"), QStringLiteral("Qtd. Mínima"), {}, Direita},
         {QStringLiteral("quantidade_caixas"), QStringLiteral("Qtd. Etiquetas"), {}, Direita},
         {QStringLiteral("restante"), QStringLiteral("Qtd. Restante"), {}, Direita},
         {QStringLiteral("contratoov"), QStringLiteral("Contrato")},
         {QStringLiteral("camara"), QStringLiteral("Câmara")},
         {QStringLiteral("usuario_abertura"), QStringLiteral("Usuário Abertura")},
         {QStringLiteral("data_abertura_hora"), QStringLiteral("Data/Hora Abertura"),
          [](const QVariant& v) { return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }}},
        this);
    grdPallet = tavro::pallets::NovaGrade(Conteudo(), "grdPallet", Q_Pallet);
    (new QVBoxLayout(Conteudo()))->addWidget(grdPallet);
    // A double click on a row does the same as the confirm button.
    connect(grdPallet, &QAbstractItemView::doubleClicked, this,
            [this] { tavro::guarda([this] { B_ConfirmaClick(); }); });
    // Closed pallets ('E') are left out. Those of origin E appear in any other situation, while
    // those of origin P or R appear only once they are no longer incomplete. The remaining count
    // is the product's boxes per pallet minus the boxes present: 40 with 25 loaded leaves 15, and
    // 42 loaded gives -2. It is fixed at 0 for pallets tied to a client.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT /*PRG #7940*/ p.id_pallet, p.id_ordem_venda, p.data_abertura AS data_abertura_hora, "
            "       p.data_abertura::date AS data_abertura, p.usuario_abertura, p.peso, p.id_camara, "
            "       CASE p.situacao WHEN 'I' THEN 'IMCOMPLETO' WHEN 'C' THEN 'COMPLETO' WHEN 'E' THEN 'ENCERRADO' END "
            "AS situacao, "
            "       q.quantidade_caixas, coalesce(pr.quantidade_caixa_pallet, 0) AS quantidade_minima, "
            "       p.sequencial_produto, pr.codigo_produto, pr.descricao AS descricao_produto, p.codigo_cliente, "
            "       c.razao_social AS razao_social_cliente, "
            "       lpad(ov.id_ordem_venda::text, 8, '0') || ' - ' || ov.descricao AS contratoov, cam.descricao AS "
            "camara, "
            "       CASE WHEN p.tipo = 'M' THEN 'Misto' ELSE 'Normal' END AS descricao_tipo_pallet, p.tipo AS "
            "tipo_pallet, "
            "       CASE WHEN p.codigo_cliente IS NULL THEN coalesce(pr.quantidade_caixa_pallet, 0) - "
            "q.quantidade_caixas "
            "            ELSE 0 END AS restante "
            "  FROM tavro_pcp.pallet p "
            "  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto "
            "  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente "
            "  LEFT JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = p.id_ordem_venda "
            "  LEFT JOIN tavro_mat.camara cam ON cam.id_camara = p.id_camara "
            " CROSS JOIN LATERAL (SELECT count(*)::integer AS quantidade_caixas FROM tavro_pcp.lote_entrada l "
            "                      WHERE l.id_pallet = p.id_pallet) q "
            " WHERE p.situacao <> 'E' AND (p.origem = 'E' OR (p.origem IN ('P', 'R') AND p.situacao <> 'I')) "
            " ORDER BY p.id_pallet DESC"));
    Q_Pallet->carregar(q);
    // The list is sorted by descending number, so the highest pallet starts selected and can be
    // confirmed without touching the grid.
    if (Q_Pallet->rowCount() > 0)
        grdPallet->setCurrentIndex(Q_Pallet->index(0, 0));
}

// id_pallet is filled however the window closes, so this flag is what tells the caller that the
// operator confirmed. It is set before close() so that it is already in place when the window
// ends.
void TF_PalletPesquisa::B_ConfirmaClick()
{
    Pesquisou = true;
    close();
}

// Copies the selected pallet number to the field the caller reads. A normal close runs this twice,
// through the close and the hide events, which does no harm because the same row is read again.
void TF_PalletPesquisa::Fechando()
{
    const QModelIndex i = grdPallet->currentIndex();
    // Without a current row the first one is used; with an empty list id_pallet keeps the value it
    // had.
    if (Q_Pallet->rowCount() > 0)
        id_pallet = Q_Pallet->registro(i.isValid() ? i.row() : 0).value(QStringLiteral("id_pallet")).toDouble();
}

void TF_PalletPesquisa::closeEvent(QCloseEvent* e)
{
    Fechando();
    TF_Single_Form5::closeEvent(e);
}

// A window that is hidden without being closed receives no close event, so the selection is saved
// here too.
void TF_PalletPesquisa::hideEvent(QHideEvent* e)
{
    Fechando();
    TF_Single_Form5::hideEvent(e);
}

// ---------------------------------------------------------------------------------
// Address inquiry

TF_ConsultaPallet::TF_ConsultaPallet(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ConsultaPallet"));
    setWindowTitle(QStringLiteral("Consulta Pallet"));
    resize(520, 460);
    B_Sair()->setText(QStringLiteral("F2-&Sair"));
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    // The key goes through the exit button, so both leave the window by the same path.
    connect(f2, &QShortcut::activated, this, [this] { B_Sair()->click(); });
    NumEdit1 = numEdit(Conteudo(), "NumEdit1");
    NumEdit2 = numEdit(Conteudo(), "NumEdit2");
    b_pallet = botaoPesquisa(Conteudo(), "b_pallet", QStringLiteral("F4-Consulta"));
    b_produto = botaoPesquisa(Conteudo(), "b_produto", QStringLiteral("F4-Consulta"));
    Label3 = rotulo(Conteudo(), QStringLiteral("<Todos>"), "Label3");
    Q_Pallet = new ModeloRegistros({{QStringLiteral("endereco"), QStringLiteral("ENDEREÇO")}}, this);
    DBGrid1 = tavro::pallets::NovaGrade(Conteudo(), "DBGrid1", Q_Pallet);
    auto* g = new QGridLayout;
    g->addWidget(rotulo(Conteudo(), QStringLiteral("Pallet")), 0, 0);
    g->addWidget(NumEdit1, 0, 1);
    g->addWidget(b_pallet, 0, 2);
    g->addWidget(rotulo(Conteudo(), QStringLiteral("Produto")), 1, 0);
    g->addWidget(NumEdit2, 1, 1);
    g->addWidget(b_produto, 1, 2);
    g->addWidget(Label3, 1, 3);
    g->setColumnStretch(3, 1);
    auto* l = new QVBoxLayout(Conteudo());
    l->addLayout(g);
    l->addWidget(DBGrid1);
    RegistraSaida(NumEdit1, [this] { Abrir(); });
    // The product's exit also refreshes the description beside it, which the pallet filter does
    // not have.
    RegistraSaida(NumEdit2, [this] {
        Label3->setText(tavro::pallets::DescricaoProduto(NumEdit2->Value()));
        Abrir();
    });
    connect(b_pallet, &QToolButton::clicked, this, [this] { tavro::guarda([this] { Pesquisa(NumEdit1); }); });
    connect(b_produto, &QToolButton::clicked, this, [this] { tavro::guarda([this] { Pesquisa(NumEdit2); }); });
    f3(NumEdit1, [this] { Pesquisa(NumEdit1); });
    f3(NumEdit2, [this] { Pesquisa(NumEdit2); });
    // Runs once the edits and the model exist; both filters start without a choice by the
    // operator, and the edits' values go straight into the query.
    Abrir();
}

void TF_ConsultaPallet::Abrir()
{
    // EXISTS lists an address once even if several pallets match. Zero switches a filter off, and
    // when both are given the same pallet must satisfy both. The LEFT JOIN keeps pallets without a
    // product in the list, but they drop out as soon as a product code is given, since they have
    // no code to compare.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT e.descricao AS endereco "
            "  FROM tavro_mat.endereco_almoxarifado e "
            " WHERE e.alocado = 1 "
            "   AND EXISTS (SELECT 1 FROM tavro_pcp.pallet p "
            "                LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto "
            "               WHERE p.id_endereco_almoxarifado = e.id_endereco_almoxarifado "
            "                 AND p.situacao IN ('C', 'I') "
            "                 AND (CAST(:produto AS bigint) = 0 OR pr.codigo_produto = CAST(:produto_texto AS text)) "
            "                 AND (CAST(:pallet AS bigint) = 0 OR p.id_pallet = CAST(:pallet_id AS bigint))) "
            " ORDER BY e.descricao"),
        {{QStringLiteral("produto"), qlonglong(NumEdit2->Value())},
         {QStringLiteral("produto_texto"), QString::number(qlonglong(NumEdit2->Value()))},
         {QStringLiteral("pallet"), qlonglong(NumEdit1->Value())},
         {QStringLiteral("pallet_id"), qlonglong(NumEdit1->Value())}});
    Q_Pallet->carregar(q);
}

void TF_ConsultaPallet::Pesquisa(TNumEdit* campo)
{
    const QString sql =
        campo == NumEdit1
            ? QStringLiteral("SELECT ID_PALLET \"Pallet\", SITUACAO \"Situação\" FROM TAVRO_PCP.PALLET WHERE SITUACAO "
                             "IN ('C','I')")
            : QStringLiteral("SELECT CODIGO_PRODUTO \"Produto\", DESCRICAO \"descrição\" FROM TAVRO_VEN.PRODUTO");
    const QVariant v = F_PesquisaGlobal5->Open(sql, 1, 1, 1, pgStyle::pgSingle);
    // Nothing chosen: the edit keeps its value.
    if (v.isNull())
        return;
    campo->setValue(v.toDouble());
    // Unlike the search in the box list, this one only fills the edit and puts the focus there;
    // the list is reloaded by the exit action registered in the constructor, once the operator
    // leaves the edit.
    campo->setFocus();
}

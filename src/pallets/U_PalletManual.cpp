/*
 * Shows an open pallet with its boxes and lets the operator add or remove one box at a time. The
 * window loads the pallet typed in NumEdit1 into Q_Pallet and its boxes into the grid; Detalhe
 * then opens a modal dialog in which one box is found by its label or number. The dialog keeps
 * that box in its own Q_LoteEntrada and, on OK, takes it off its pallet or puts it on the
 * window's. Adding reads m_manual->Q_Pallet, so the pallet must be loaded before the dialog opens.
 * The checks on the destination pallet, the insertion and the closing of a full pallet go through
 * the shared F_Pallet. Only an accepted dialog makes the window query the database again.
 */
#include "U_PalletManual.h"

#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "NumEdit.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletConsultas.h"
#include "U_PalletDesmontar.h"
#include "U_Preview.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using tavro::pallets::banner;
using tavro::pallets::preencher;
using tavro::pallets::tecla;
using tavro::pallets::textos;

// ---------------------------------------------------------------------------------
// Allocation window

TF_PalletManual::TF_PalletManual(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_PalletManual"));
    setWindowTitle(QStringLiteral("Alocar Pallet Manualmente"));
    resize(900, 560);
    B_Sair()->setText(QStringLiteral("<F10> &Sair"));
    SpeedButton2 = AdicionaBotao(QStringLiteral("SpeedButton2"), QStringLiteral("&Imprimir"));
    NumEdit1 = new TNumEdit(Conteudo());
    NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
    NumEdit1->setDecimals(0);
    SpeedButton1 = new QToolButton(Conteudo());
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("..."));
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    SpeedButton10 = new QToolButton(Conteudo());
    SpeedButton10->setObjectName(QStringLiteral("SpeedButton10"));
    SpeedButton10->setText(QStringLiteral("<F1>"));
    SpeedButton10->setToolTip(QStringLiteral("Inclui Item"));
    SpeedButton12 = new QToolButton(Conteudo());
    SpeedButton12->setObjectName(QStringLiteral("SpeedButton12"));
    SpeedButton12->setText(QStringLiteral("<F2>"));
    SpeedButton12->setToolTip(QStringLiteral("Exclui Item"));
    auto* topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Pallet"), Conteudo()));
    topo->addWidget(NumEdit1);
    topo->addWidget(SpeedButton1);
    topo->addStretch();
    topo->addWidget(SpeedButton10);
    topo->addWidget(SpeedButton12);
    auto* dados = new QFormLayout;
    // The second text of each pair is a column alias of the query in AbrePallet; preencher uses it
    // to fill the label, so an alias renamed there must be renamed here too.
    m_textos = textos(dados, Conteudo(),
                      {{"Produto", "produto"},
                       {"Contrato", "contratoov"},
                       {"Qtde Mínima", "quantidade_minima"},
                       {"Qtde Etiquetas", "quantidade_caixas"},
                       {"Restante", "restante"},
                       {"Cliente", "cliente"}});
    // Object names in the order of the rows above. The loop runs over m_textos, not over this
    // array, so a seventh row without a seventh name would read past its end.
    const char* const nomes[] = {"DBText2", "DBText3", "DBText4", "DBText5", "DBText6", "DBText1"};
    for (int i = 0; i < m_textos.size(); ++i)
        m_textos[i].second->setObjectName(QLatin1String(nomes[i]));
    // The column keys must match the aliases selected in AbreCaixas. Relatorio reads the same rows
    // by the same names.
    Q_LoteEntrada =
        new ModeloRegistros({{QStringLiteral("codigo_produto"), QStringLiteral("Código")},
                             {QStringLiteral("descricao_produto"), QStringLiteral("Produto")},
                             {QStringLiteral("numero_caixa"), QStringLiteral("Número de Série")},
                             {QStringLiteral("peso"), QStringLiteral("Peso"), tavro::formato::numeros(3),
                              Qt::AlignRight | Qt::AlignVCenter},
                             {QStringLiteral("quantidade"), QStringLiteral("Quantidade")},
                             {QStringLiteral("codigo_almoxarifado"), QStringLiteral("Almoxarifado")},
                             {QStringLiteral("descricao_camara"), QStringLiteral("Câmara")},
                             {QStringLiteral("data_producao"), QStringLiteral("Data Produção"), tavro::formato::data}},
                            this);
    DBGrid1 = tavro::pallets::NovaGrade(Conteudo(), "DBGrid1", Q_LoteEntrada);
    // The actions added to the grid below also become its context menu, so one QAction serves both
    // the menu entry and the key.
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto acao = [this](const char* nome, const QString& texto, const QKeySequence& tecla_, bool ativa) {
        auto* a = new QAction(texto, DBGrid1);
        a->setObjectName(QLatin1String(nome));
        a->setShortcut(tecla_);
        // The key acts only while the grid itself has the focus, so Insert or Return pressed in
        // the number field is not taken by the grid's actions.
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setEnabled(ativa);
        DBGrid1->addAction(a);
        return a;
    };
    connect(acao("Adiciona1", QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert), true), &QAction::triggered,
            SpeedButton10, &QToolButton::click);
    acao("Modifica1", QStringLiteral("&Modifica"), QKeySequence(Qt::Key_Return), false);
    // Calls the handler directly instead of clicking SpeedButton12, because click() does nothing
    // on a disabled button. Like F2, this also works with an empty list: the box to remove is
    // found by its label, not by the selected row.
    connect(acao("Exclui1", QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete), true),
            &QAction::triggered, this, [this] { tavro::guarda([this] { SpeedButton12Click(); }); });
    auto* l = new QVBoxLayout(Conteudo());
    l->addLayout(topo);
    l->addLayout(dados);
    l->addWidget(DBGrid1, 1);
    RegistraSaida(NumEdit1, [this] { NumEdit1Exit(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton1Click(); }); });
    connect(SpeedButton10, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton10Click(); }); });
    connect(SpeedButton12, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton12Click(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton2Click(); }); });
    tecla(this, Qt::Key_F1, SpeedButton10);
    tecla(this, Qt::Key_F2, SpeedButton12, false); // also while the button is disabled
    tecla(this, Qt::Key_F10, B_Sair());
    // Bound to NumEdit1 with widget scope: F3 opens the search only while the number field has the
    // focus.
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), NumEdit1, nullptr, nullptr, Qt::WidgetShortcut);
    connect(f3, &QShortcut::activated, this, [this] { tavro::guarda([this] { SpeedButton1Click(); }); });
    // No boxes are loaded yet. AbreCaixas enables the button when its query returns at least one
    // row.
    SpeedButton12->setEnabled(false);
}

// Loads the header of the pallet in NumEdit1 and tells whether it can be changed: closed pallets,
// those with a closing date and those already given a warehouse address count as not found.
// "restante" is worked out for type 'N' only: with 40 boxes per pallet and 12 already on it, 40 -
// 12 = 28. Other types give 0, and a product without a set quantity starts from 0.
bool TF_PalletManual::AbrePallet()
{
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT /*PRG# 6314*/ p.id_pallet, "
            "       CASE WHEN p.tipo = 'M' THEN 'Misto' "
            "            ELSE left(lpad(pr.codigo_produto, 8, '0') || ' - ' || pr.descricao, 100) END AS produto, "
            "       left(lpad(c.codigo_cliente::text, 8, '0') || ' - ' || c.razao_social, 100) AS cliente, "
            "       (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = p.id_pallet) AS "
            "quantidade_caixas, "
            "       coalesce(pr.quantidade_caixa_pallet, 0) AS quantidade_minima, p.sequencial_produto, "
            "pr.codigo_produto, "
            "       p.codigo_cliente, p.id_ordem_venda, p.data_abertura, p.usuario_abertura, "
            "       CASE p.situacao WHEN 'I' THEN 'IMCOMPLETO' WHEN 'C' THEN 'COMPLETO' WHEN 'E' THEN 'ENCERRADO' END "
            "AS situacao, "
            "       p.tipo AS tipo_pallet, lpad(p.id_ordem_venda::text, 8, '0') || ' - ' || p.id_ordem_venda AS "
            "contratoov, "
            "       p.id_destino_abate, "
            "       CASE WHEN p.tipo = 'N' THEN coalesce(pr.quantidade_caixa_pallet, 0) "
            "            - (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = p.id_pallet) ELSE 0 END "
            "AS restante "
            "  FROM tavro_pcp.pallet p "
            "  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto "
            "  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente "
            " WHERE p.id_pallet = :id_pallet AND p.situacao <> 'E' AND p.id_endereco_almoxarifado IS NULL "
            "   AND p.data_encerramento IS NULL"),
        {{QStringLiteral("id_pallet"), qlonglong(NumEdit1->Value())}});
    // A pallet that is not found replaces the previous record with an empty one, so the labels,
    // the report and the dialog cannot go on using the header of the pallet loaded before.
    Q_Pallet = q.next() ? q.record() : QSqlRecord();
    preencher(m_textos, Q_Pallet);
    return !Q_Pallet.isEmpty();
}

// Lists the boxes of the pallet in NumEdit1, whatever the pallet's state. The sums use OVER (), so
// each row stays one box and carries the totals of the whole pallet: weights 20 and 25 with
// quantities 2 and 3 give 45, 5 and an average of 45 / 5 = 9 on both rows. A total quantity of
// zero gives an average of 0 instead of a division error.
void TF_PalletManual::AbreCaixas()
{
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT /*PRG# 6314*/ l.id_pallet, p.codigo_cliente, c.razao_social AS cliente, l.id_lote_entrada, "
            "       l.numero_caixa, l.peso, l.quantidade, l.data_producao, l.codigo_almoxarifado, pr.codigo_produto, "
            "       pr.descricao AS descricao_produto, p.id_camara, cam.descricao AS descricao_camara, "
            "       sum(l.peso) OVER () AS peso_total, sum(l.quantidade) OVER () AS quantidade_total, "
            "       CASE WHEN coalesce(sum(l.quantidade) OVER (), 0) = 0 THEN 0 "
            "            ELSE sum(l.peso) OVER () / sum(l.quantidade) OVER () END AS peso_medio "
            "  FROM tavro_pcp.lote_entrada l "
            "  JOIN tavro_pcp.pallet p ON p.id_pallet = l.id_pallet "
            "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto "
            "  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente "
            "  LEFT JOIN tavro_mat.camara cam ON cam.id_camara = p.id_camara "
            " WHERE l.id_pallet = :ID_PALLET ORDER BY l.numero_caixa"),
        {{QStringLiteral("ID_PALLET"), qlonglong(NumEdit1->Value())}});
    Q_LoteEntrada->carregar(q);
    SpeedButton12->setEnabled(Q_LoteEntrada->rowCount() > 0);
}

// Reload after an accepted dialog. The result of AbrePallet is ignored on purpose of the flow:
// adding a box may have closed the pallet, and then the header comes back empty without a "not
// found" message while the boxes are still listed.
void TF_PalletManual::AtualizaGrid()
{
    AbrePallet();
    AbreCaixas();
}

// Loads the typed pallet. Zero means nothing was typed and leaves the window as it is. For an
// unknown pallet the focus goes back to the field and Abort is thrown, which also stops a caller:
// SpeedButton10Click then never opens the dialog.
void TF_PalletManual::NumEdit1Exit()
{
    if (NumEdit1->Value() == 0)
        return;
    if (!AbrePallet()) {
        tavro::modal::aviso(QStringLiteral("Pallet não localizado!"), this);
        NumEdit1->setFocus();
        throw tavro::Abort();
    }
    AbreCaixas();
}

// Search for a pallet by description, which is the product when the pallet has one and the client
// otherwise. The search filters on situation 'I' alone, while AbrePallet also looks at the address
// and the closing date, so a pallet picked here can still be refused as not found.
void TF_PalletManual::SpeedButton1Click()
{
    const QVariant v = F_PesquisaGlobal5->Open(
        QStringLiteral("SELECT /*PRG# 6314*/ p.id_pallet \"Número\", "
                       "       left(CASE WHEN p.sequencial_produto IS NOT NULL THEN lpad(pr.codigo_produto, 8, '0') || "
                       "' - ' || pr.descricao "
                       "                 ELSE lpad(c.codigo_cliente::text, 8, '0') || ' - ' || c.razao_social END, "
                       "100) \"Descrição\", "
                       "       p.data_abertura \"Data Abertura\" "
                       "  FROM tavro_pcp.pallet p "
                       "  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto "
                       "  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente "
                       " WHERE p.situacao = 'I'"),
        1, 2, 3, pgStyle::pgWordSearch);
    // A null result means no pallet was chosen; the number and the data on screen stay untouched.
    if (v.isNull())
        return;
    NumEdit1->setValue(v.toDouble());
    NumEdit1Exit();
}

// Runs the one-box dialog: 0 adds a box, 1 removes one. The dialog lives only for this call, so
// each use starts without a box and sets up its reader again. After a cancel nothing is queried
// again.
void TF_PalletManual::Detalhe(int tipoProcesso)
{
    TF_PalletManualDetalhe d(this, tipoProcesso);
    if (tavro::modal::exec(&d) == QDialog::Accepted)
        AtualizaGrid();
}

void TF_PalletManual::SpeedButton10Click()
{
    if (NumEdit1->Value() == 0) {
        tavro::modal::erro(QStringLiteral("É necessário informar um Pallet válido para fazer a inclusão da etiqueta!"),
                           this);
        throw tavro::Abort();
    }
    // Loads the pallet again because F1 can be pressed while the number is still being edited.
    // Without this, Adicionar could put the box on the pallet loaded earlier instead of the one on
    // screen.
    NumEdit1Exit();
    Detalhe(0);
}

// Needs no pallet in the window: Retirar takes the box off the pallet recorded in the box's own
// row, which may differ from the one shown here.
void TF_PalletManual::SpeedButton12Click()
{
    Detalhe(1);
}

// Builds the report from the records already in memory, without a new query, so it prints what the
// window last loaded. With no pallet loaded the header values are empty texts and there are no
// detail rows.
tavro::Relatorio TF_PalletManual::Relatorio() const
{
    tavro::Relatorio r;
    r.titulo = QStringLiteral("Pallet Manual");
    r.logotipo = LogotipoEmpresa();
    const auto v = [&](const char* c) { return Q_Pallet.value(QLatin1String(c)).toString(); };
    r.cabecalho << QStringLiteral("Pallet: ") + v("id_pallet") << QStringLiteral("Produto: ") + v("produto")
                << QStringLiteral("Contrato: ") + v("contratoov")
                << QStringLiteral("Quantidade Mínima: ") + v("quantidade_minima")
                << QStringLiteral("Quantidade Caixas: ") + v("quantidade_caixas")
                << QStringLiteral("Restante: ") + v("restante") << QStringLiteral("Cliente: ") + v("cliente");
    // Values are tied to columns by position: each call to dado below passes seven texts in the
    // order of these seven columns, so a column added or moved here needs the same change there.
    r.colunas = {{QStringLiteral("Código"), 0.8},
                 {QStringLiteral("Produto"), 2.6, Qt::AlignLeft, true},
                 {QStringLiteral("Número de Série"), 1.3},
                 {QStringLiteral("Peso"), 0.9, Qt::AlignRight},
                 {QStringLiteral("Quantidade"), 0.9, Qt::AlignRight},
                 {QStringLiteral("Almoxarifado"), 1},
                 {QStringLiteral("Data Produção"), 1}};
    for (int i = 0; i < Q_LoteEntrada->rowCount(); ++i) {
        const QSqlRecord& c = Q_LoteEntrada->registro(i);
        r.dado({c.value(QStringLiteral("codigo_produto")).toString(),
                c.value(QStringLiteral("descricao_produto")).toString(),
                c.value(QStringLiteral("numero_caixa")).toString(),
                tavro::formato::numero(c.value(QStringLiteral("peso")), 3),
                tavro::formato::numero(c.value(QStringLiteral("quantidade")), 0),
                c.value(QStringLiteral("codigo_almoxarifado")).toString(),
                tavro::formato::data(c.value(QStringLiteral("data_producao")))});
    }
    return r;
}

void TF_PalletManual::SpeedButton2Click()
{
    TF_Preview previa(this);
    previa.Execute(Relatorio());
}

// ---------------------------------------------------------------------------------
// Detail dialog: one box

TF_PalletManualDetalhe::TF_PalletManualDetalhe(TF_PalletManual* manual, int tipo)
    : TFilter5(manual), tipoProcesso(tipo), m_manual(manual)
{
    setObjectName(QStringLiteral("F_PalletManualDetalhe"));
    setWindowTitle(QStringLiteral("Detalhes Pallet Manual"));
    resize(600, 460);
    SpeedButton2()->setText(QStringLiteral("<F5> &OK"));
    SpeedButton1()->setText(QStringLiteral("<F4> &Cancel"));
    SpeedButton4 = AdicionaBotao(QStringLiteral("SpeedButton4"), QStringLiteral("<F8> Configurar"));
    Edit1 = new QLineEdit(Conteudo());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setProperty("teclaEnterPropria", true);
    SpeedButton3 = new QToolButton(Conteudo());
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("<F9>"));
    SpeedButton3->setFocusPolicy(Qt::NoFocus);
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Etiqueta"), Conteudo()));
    linha->addWidget(Edit1, 1);
    linha->addWidget(SpeedButton3);
    auto* grupo = new QGroupBox(QStringLiteral("Detalhes"), Conteudo());
    auto* f = new QFormLayout(grupo);
    m_textos = textos(f, grupo,
                      {{"Produto", "descricao"},
                       {"Lote", "numero_lote"},
                       {"Data de Produção", "data_producao"},
                       {"Quantidade", "quantidade"},
                       {"Número de Série", "numero_caixa"},
                       {"Peso Bruto", "peso_bruto"},
                       {"Tara", "tara_total"},
                       {"Peso Líquido", "peso_liquido"}});
    auto* l = new QVBoxLayout(Conteudo());
    l->addLayout(linha);
    l->addWidget(grupo, 1);
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton3Click(); }); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton4Click(); }); });
    // Enter in the field acts as the F9 button, so a reader that types the label and ends it with
    // Enter starts the lookup without a key from the operator.
    connect(Edit1, &QLineEdit::returnPressed, SpeedButton3, &QToolButton::click);
    tecla(this, Qt::Key_F5, SpeedButton2());
    tecla(this, Qt::Key_F4, SpeedButton1());
    tecla(this, Qt::Key_F9, SpeedButton3);
    tecla(this, Qt::Key_F8, SpeedButton4);
    // The reader is only created and connected here; its port is opened in showEvent, once the
    // station's settings are loaded.
    ComPort2 = new LeitorSerial(this);
    tavro::leitura::LigaLeitor(ComPort2, this, [this](const QString& t) { ComDataPacket2Packet(t); });
}

TF_PalletManualDetalhe::~TF_PalletManualDetalhe()
{
    // The reader is a child object, deleted only by the QObject base destructor, when this class's
    // members are already gone. Closing the port here ends the readings while the members their
    // handler uses still exist.
    ComPort2->fechar();
}

void TF_PalletManualDetalhe::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    // The set-up must run once. Spontaneous show events come from the window system, for instance
    // when a minimised window is restored, and must not load the settings or open the port again.
    if (m_mostrado || e->spontaneous())
        return;
    m_mostrado = true;
    // The call fills parametroPeriferico, which the F9 and F8 handlers later ask for the kind of
    // reader. Its result, true for a serial reader, decides whether the set-up button is shown.
    tavro::guarda([this] {
        // A port that does not open is not reported here: typing still works.
        tavro::MostraBotao(ToolBar1(), SpeedButton4,
                           tavro::pallets::IniciaLeitorJanela(ComPort2, parametroPeriferico, false));
        Edit1->setFocus();
        Edit1->selectAll();
    });
}

// Frees the port when the dialog closes. A later show of the same object would not reopen it,
// because m_mostrado stays set; Detalhe therefore builds a new dialog each time.
void TF_PalletManualDetalhe::hideEvent(QHideEvent* e)
{
    if (!isVisible()) // minimised windows stay visible and keep reading
        ComPort2->fechar();
    TFilter5::hideEvent(e);
}

void TF_PalletManualDetalhe::LiberaLeituraPorta()
{
    ComPort2->reiniciar();
}

// Loads one box by its number into Q_LoteEntrada and the labels. Should several rows share the
// number, the one without an order-lot item wins, then the highest item. The stored weight is net,
// so gross is net plus tare: 20 + 1.5 = 21.5, or 20 when the tare is null. "liberado" is left null
// when unset because Adicionar treats null and 0 differently.
void TF_PalletManualDetalhe::AbreCaixa(const QString& numero)
{
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT /*PRG# 6627*/ l.numero_caixa, l.data_producao, pl.numero_lote || ' - ' || pl.descricao AS "
            "numero_lote, "
            "       l.quantidade, l.tara_total, pr.codigo_produto || ' - ' || pr.descricao AS descricao, "
            "       trim(pr.codigo_produto) AS cod_produto, l.sequencial_produto, "
            "       l.peso + coalesce(l.tara_total, 0) AS peso_bruto, l.peso AS peso_liquido, l.id_lote_entrada, "
            "       l.id_pallet, l.id_ordem_venda, coalesce(l.cancelado, 0) AS cancelado, l.liberado, l.expedido, "
            "       ov.id_destino_abate "
            "  FROM tavro_pcp.lote_entrada l "
            "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto "
            "  LEFT JOIN tavro_mat.material m ON m.id_material = pr.id_material "
            "  LEFT JOIN tavro_ven.layout_exp le ON le.id_layout_exp = m.id_layout_exp "
            "  LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = l.id_parametro_lote "
            "  LEFT JOIN tavro_pcp.pallet p ON p.id_pallet = l.id_pallet "
            "  LEFT JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = l.id_tabela_pcp "
            "  LEFT JOIN tavro_ven.ordem_venda ov ON ov.id_ordem_venda = l.id_ordem_venda "
            " WHERE l.numero_caixa = :numero_caixa "
            " ORDER BY l.id_item_pedido_lote DESC NULLS FIRST LIMIT 1"),
        {{QStringLiteral("numero_caixa"), numero}});
    // An empty record is the mark for "not found" that the lookup methods and Adicionar test with
    // isEmpty().
    Q_LoteEntrada = q.next() ? q.record() : QSqlRecord();
    preencher(m_textos, Q_LoteEntrada,
              {QStringLiteral("peso_bruto"), QStringLiteral("tara_total"), QStringLiteral("peso_liquido")});
}

// What the typed text means depends on the reader. Without a serial reader the field holds a whole
// label, which takes the same decoding path as a reading. With one, labels arrive through the
// port, so typed text is taken as the box number itself and is not decoded.
void TF_PalletManualDetalhe::SpeedButton3Click()
{
    if (!parametroPeriferico.leitorSerial()) {
        ComDataPacket2Packet(Edit1->text());
        Edit1->selectAll();
        return;
    }
    AbreCaixa(Edit1->text().trimmed());
    if (Q_LoteEntrada.isEmpty())
        banner(QStringLiteral("Caixa não localizada !"));
    else
        Edit1->selectAll();
}

void TF_PalletManualDetalhe::ComDataPacket2Packet(const QString& Str)
{
    tavro::pallets::LeituraDeCaixa(this, ComPort2, parametroPeriferico.leitorSerial(), DadosEntrada, Str,
                                   [this] { LocalizaEtiquetaLida(); });
}

// Turns the label in DadosEntrada into a box number and looks it up. When the decoding gives no
// number, the lookup is skipped and the box loaded before stays in Q_LoteEntrada. The OK sound is
// played only when a box was found.
void TF_PalletManualDetalhe::LocalizaEtiquetaLida()
{
    numero_caixa = F_Pallet->DecodificaNumeroCaixa(DadosEntrada);
    if (!numero_caixa.isEmpty()) {
        Edit1->setText(numero_caixa);
        AbreCaixa(numero_caixa.trimmed());
        if (Q_LoteEntrada.isEmpty())
            banner(QStringLiteral("Caixa não localizada !"));
        else
            F_Pallet->TocaSomOK();
    }
    // Done after every outcome: with the text selected, the next label typed by a keyboard reader
    // replaces the old one instead of being appended to it.
    Edit1->setFocus();
    Edit1->selectAll();
}

void TF_PalletManualDetalhe::SpeedButton4Click()
{
    if (parametroPeriferico.leitorSerial())
        tavro::leitura::ConfiguraLeitorJanela(this, ComPort2, false); // this dialog keeps no settings
}

// Process 1 removes the box and any other value adds it. The suspension lasts until this method
// ends, so it covers all the questions below and is also lifted when one of the two methods
// throws.
void TF_PalletManualDetalhe::SpeedButton2Click()
{
    // A reading while a question of this box is up must not change the box it is about.
    const tavro::leitura::SuspensaoLeitor suspensao(ComPort2);
    if (tipoProcesso == 1)
        Retirar();
    else
        Adicionar();
}

void TF_PalletManualDetalhe::Retirar()
{
    const QSqlRecord caixa = Q_LoteEntrada; // the box the question is about
    const QVariant pallet = caixa.value(QStringLiteral("id_pallet"));
    // Also true when no box is loaded, since an empty record returns a null value for any column;
    // both cases end with the same message.
    if (pallet.isNull()) {
        banner(QStringLiteral("Esta caixa não pertence a nenhum pallet !"));
        return;
    }
    if (!F_Pallet->MensagemPainel(QStringLiteral("Confirma a retirada da caixa do Pallet ") + pallet.toString() +
                                      QStringLiteral(" ?"),
                                  true, 0))
        return;
    QSqlDatabase db = tavro::Data_Base();
    // False when the driver could not begin a transaction. The statement then runs on its own, and
    // both commit and rollback are skipped.
    const bool transacao = db.transaction();
    try {
        // Off the pallet the operator confirmed: the routine refuses a box moved meanwhile.
        tavro::executa(
            db,
            QStringLiteral(
                "SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:id_lote_entrada, :id_camara, :id_pallet)"),
            {{QStringLiteral("id_lote_entrada"), caixa.value(QStringLiteral("id_lote_entrada")).toDouble()},
             {QStringLiteral("id_camara"), QVariant(QMetaType::fromType<double>())},
             {QStringLiteral("id_pallet"), pallet.toDouble()}});
        // A failed commit is thrown inside the try block, so it gets the same rollback and message
        // as a failed statement.
        if (transacao && !db.commit())
            throw tavro::ErroBanco(db.lastError(), QStringLiteral("COMMIT"));
    } catch (...) {
        // Keeps the error before the rollback, so that it can be examined twice: first as a
        // refusal by the database routine, then as a general failure.
        const std::exception_ptr falha = std::current_exception();
        if (transacao)
            db.rollback();
        // A refusal is a rule of the routine and is shown with its own text; Abort then ends the
        // operation. Any other failure is rethrown with its translated text and a note that the
        // removal was cancelled. Neither path reaches accept(), so the dialog stays open.
        if (const QString recusa = tavro::pallets::RecusaDaRotina(falha); !recusa.isEmpty()) {
            F_Pallet->Mensagem(recusa, TF_Pallet::Msg::Longa);
            throw tavro::Abort();
        }
        throw tavro::Erro(tavro::traduzErro(TF_Erro::TextoDe(falha)) +
                          QStringLiteral("\rProblemas na exclusão da Etiqueta.\rProcesso Cancelado!"));
    }
    F_Pallet->TocaSomOK(); // only once the removal is committed
    accept();
}

// Puts the loaded box on the window's pallet. The box's own state is checked first, then its fit
// with the pallet: destination, product and sales order. A refusal returns with the dialog open
// for another box; an insertion, or the closing of a full pallet, accepts it and makes the window
// reload.
void TF_PalletManualDetalhe::Adicionar()
{
    using Msg = TF_Pallet::Msg;
    const QSqlRecord c = Q_LoteEntrada; // the box the questions are about
    if (c.isEmpty()) {
        banner(QStringLiteral("Etiqueta não localizada!"));
        return;
    }
    const QVariant destino = m_manual->Q_Pallet.value(QStringLiteral("id_pallet"));
    const QVariant atual = c.value(QStringLiteral("id_pallet"));
    bool transferir = false;
    if (!atual.isNull()) {
        // Compared as integers, so the result does not depend on the type each query returned for
        // the column.
        if (atual.toLongLong() == destino.toLongLong()) {
            F_Pallet->MensagemPainel(QStringLiteral("Esta Etiqueta já pertence a este Pallet !"), false, 20);
            return;
        }
        if (!F_Pallet->MensagemPainel(QStringLiteral("Esta Etiqueta já pertence ao Pallet ") + atual.toString() +
                                          QStringLiteral("!    Deseja fazer a transferência?"),
                                      true, 16))
            return;
        // Only an agreed transfer sets this flag. InsereCaixa receives it to tell a box moved from
        // another pallet from one that was on none.
        transferir = true;
    }
    if (c.value(QStringLiteral("expedido")).toInt() == 1) {
        banner(QStringLiteral("Esta etiqueta está expedida no sistema !"));
        return;
    }
    if (c.value(QStringLiteral("cancelado")).toInt() == 1) {
        banner(QStringLiteral("Esta etiqueta está cancelada no sistema !"));
        return;
    }
    // toInt() turns null into 0, so the null test is needed: only an explicit 0 blocks the box,
    // and one with no value passes.
    if (c.value(QStringLiteral("liberado")).toInt() == 0 && !c.value(QStringLiteral("liberado")).isNull()) {
        F_Pallet->Mensagem(
            QStringLiteral(
                "Esta etiqueta não está liberada no sistema.\rSerá necessário fazer a liberação antes de expedir!"),
            Msg::Longa);
        return;
    }
    // A null destination becomes 0, and a pallet with 0 takes boxes of any destination. With the
    // parameter at 1, a pallet for destination 3 refuses a box whose order has 5, and also a box
    // without an order, which counts as 0.
    const double destinoPallet = m_manual->Q_Pallet.value(QStringLiteral("id_destino_abate")).toDouble();
    if (c.value(QStringLiteral("id_destino_abate")).toDouble() != destinoPallet && destinoPallet != 0 &&
        F_Pallet->Q_Parametros().value(QStringLiteral("utiliza_bloq_destino_pallet_ov")).toInt() == 1) {
        F_Pallet->Mensagem(
            QStringLiteral("Esta etiqueta pertence a uma Ordem Venda com o Destino Abate Diferente do Pallet!"),
            Msg::Longa);
        return;
    }
    // Must come before the checks below: ProdutoAceito, Q_BuscaPallet_ and PalletSemLugar take no
    // pallet number and depend on the one F_Pallet last looked up.
    F_Pallet->BuscaPallet(destino);
    if (!F_Pallet->ProdutoAceito(c.value(QStringLiteral("sequencial_produto")),
                                 c.value(QStringLiteral("cod_produto")).toString())) {
        F_Pallet->Mensagem(QStringLiteral("Não é possível inserir este produto neste pallet!\rProduto inválido!"),
                           Msg::Longa);
        LiberaLeituraPorta();
        return;
    }
    // A pallet without a sales order takes boxes of any order. One tied to order 15 takes only
    // boxes of order 15; a box without an order reads as 0 and is refused.
    const QVariant ordemPallet = F_Pallet->Q_BuscaPallet_().value(QStringLiteral("id_ordem_venda"));
    if (!ordemPallet.isNull() && ordemPallet.toLongLong() != c.value(QStringLiteral("id_ordem_venda")).toLongLong()) {
        banner(QStringLiteral("Esta caixa não pertence ao contrato(Ordem Venda) nº ") + ordemPallet.toString());
        return;
    }
    // Closes the destination pallet through the main window's own button, so its handler does the
    // work. The number must be set first because the click passes none, and the button must be
    // enabled because click() is ignored on a disabled one. The click runs to its end before
    // accept(), so the window reloads the pallet after the closing.
    const auto encerra = [&] {
        F_Pallet->numero_pallet = destino.toString(); // the allocation's pallet is the one closed
        QAbstractButton* encerrar = F_Pallet->BotaoEncerrar();
        encerrar->setEnabled(true);
        encerrar->click();
        accept();
    };
    // With no room left, the pallet is closed and this box is not inserted.
    if (F_Pallet->PalletSemLugar()) {
        encerra();
        return;
    }
    // A pallet that another station filled meanwhile is closed as a full one.
    if (!F_Pallet->InsereCaixa(c, transferir)) {
        encerra();
        return;
    }
    // Reached only when InsereCaixa reported success; the window then shows the new box and the
    // new counts.
    accept();
}

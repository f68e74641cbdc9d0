/*
 * Lets the operator tick graphics packages and turns the ticked ones into a list of files for the
 * sending window. Each time the window is shown, Abre reloads the packages and layouts and ticks
 * the packages that the layouts in list ChaveLayouts use, so that list has to be filled
 * beforehand. On confirming, the ticked ids go into list ChavePacotes, a query joins that list to
 * the files, and the result fills Q_GrfItem before the next window opens. Both lists live in the
 * table tavro.clausula_in, told apart by their key.
 */
#include "U_ImpressaoEtiquetaInternaGRF.h"

#include "Banco.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaInternaGRF_Enviar.h"
#include "U_PortaImpressaoForm.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSet>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString SqlGrf =
    QStringLiteral("SELECT 0 AS selecionado, p.* FROM tavro_pcp.pacote_grf p ORDER BY p.id_pacote_grf");
// The ids come from a list in the database and not from the statement text, so any number of them
// fits one parameter; an empty list gives no rows. Abre reads these two columns by position, so
// their order matters.
const QString SqlLayout =
    QStringLiteral("SELECT l.id_layout_exp, l.descricao FROM tavro_ven.layout_exp l"
                   " WHERE l.id_layout_exp IN (SELECT c.numero FROM tavro.clausula_in c WHERE c.chave = :chave)"
                   " ORDER BY l.id_layout_exp");
// Layouts that share a package return it more than once; Abre collects the ids in a set, which
// folds the repeats.
const QString SqlExpGrf =
    QStringLiteral("SELECT g.id_pacote_grf FROM tavro_ven.layout_exp_grf g"
                   " WHERE g.id_layout_exp IN (SELECT c.numero FROM tavro.clausula_in c WHERE c.chave = :chave)"
                   " ORDER BY g.id_pacote_grf");
// A package without files gives no rows at all, which btnConfirmarClick relies on for its warning.
// The columns are read by name there, so the aliases must stay.
const QString SqlGrfItem =
    QStringLiteral("SELECT 1 AS selecionado, g.id_arquivos_grf, g.nome_arquivo, p.descricao AS descricao_pacote"
                   "  FROM tavro_pcp.arquivos_grf g JOIN tavro_pcp.pacote_grf p ON p.id_pacote_grf = g.id_pacote_grf"
                   " WHERE g.id_pacote_grf IN (SELECT c.numero FROM tavro.clausula_in c WHERE c.chave = :chave)"
                   " ORDER BY p.id_pacote_grf, g.id_arquivos_grf");

// Turning editing off blocks typing in the cell only; the operator can still click the check box.
// The item belongs to the model once it is in a row.
QStandardItem* marca(bool marcado)
{
    auto* i = new QStandardItem;
    i->setCheckable(true);
    i->setEditable(false);
    i->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
    return i;
}

// Ids are stored as text too, so code that needs the number converts it back; a null value becomes
// an empty cell.
QStandardItem* texto(const QVariant& v)
{
    auto* i = new QStandardItem(v.toString());
    i->setEditable(false);
    return i;
}

// The view does not take ownership of the model, which belongs to the window; here the view is
// only given its name, row selection and headers.
QTableView* grade(QWidget* pai, const QString& nome, QStandardItemModel* modelo)
{
    auto* g = new QTableView(pai);
    g->setObjectName(nome);
    g->setModel(modelo);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setStretchLastSection(true);
    g->verticalHeader()->hide();
    return g;
}

QToolButton* botaoPequeno(QWidget* pai, const QString& nome, const QString& texto, const QString& dica)
{
    auto* b = new QToolButton(pai);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(dica);
    return b;
}

} // namespace

TF_ImpressaoEtiquetaInternaGRF::TF_ImpressaoEtiquetaInternaGRF(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaInternaGRF"));
    setWindowTitle(QStringLiteral("Selecionar Pacotes GRF"));
    Q_Grf = new QStandardItemModel(0, 3, this);
    Q_Grf->setHorizontalHeaderLabels({QString(), QStringLiteral("Código Pacote"), QStringLiteral("Descrição Pacote")});
    Q_Layout = new QStandardItemModel(0, 2, this);
    Q_Layout->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descrição")});
    Q_GrfItem = new QStandardItemModel(0, 5, this);
    Q_GrfItem->setHorizontalHeaderLabels({QString(), QStringLiteral("Arquivo GRF"), QStringLiteral("ID"),
                                          QStringLiteral("Pacote"), QStringLiteral("Status")});

    PageControl1 = new QTabWidget(Conteudo());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Created without a parent because addTab hands the page over to the tab widget.
    tabPacotes = new QWidget;
    tabPacotes->setObjectName(QStringLiteral("tabPacotes"));
    tabLayoutsUtilizados = new QWidget;
    tabLayoutsUtilizados->setObjectName(QStringLiteral("tabLayoutsUtilizados"));
    PageControl1->addTab(tabPacotes, QStringLiteral("Pacotes"));
    PageControl1->addTab(tabLayoutsUtilizados, QStringLiteral("Layouts Utilizados"));
    grdGRF = grade(tabPacotes, QStringLiteral("grdGRF"), Q_Grf);
    b_SelecionarTodos = botaoPequeno(tabPacotes, QStringLiteral("b_SelecionarTodos"), QStringLiteral("Todos"),
                                     QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos = botaoPequeno(tabPacotes, QStringLiteral("b_DesmarcarTodos"), QStringLiteral("Nenhum"),
                                    QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = botaoPequeno(tabPacotes, QStringLiteral("b_InverterSelecao"), QStringLiteral("Inverter"),
                                     QStringLiteral("Inverter Seleção"));
    auto* botoes = new QHBoxLayout;
    for (QToolButton* b : {b_SelecionarTodos, b_DesmarcarTodos, b_InverterSelecao})
        botoes->addWidget(b);
    botoes->addStretch();
    auto* lp = new QVBoxLayout(tabPacotes);
    lp->addWidget(grdGRF);
    lp->addLayout(botoes);
    cxGridLayout = grade(tabLayoutsUtilizados, QStringLiteral("cxGridLayout"), Q_Layout);
    cxGridLayout->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(tabLayoutsUtilizados))->addWidget(cxGridLayout);
    (new QVBoxLayout(Conteudo()))->addWidget(PageControl1);

    btnConfirmar = AdicionaBotao(QStringLiteral("btnConfirmar"), QStringLiteral("&Arquivos"),
                                 QStringLiteral("Envia .GRF para a Impressora"));
    btnPorta = AdicionaBotao(QStringLiteral("btnPorta"), QStringLiteral("&Porta"), QStringLiteral("Porta Impressora"));
    // "&Arquivos", "&Porta", "&Sair" from the left.
    QAction* sair = ToolBar1()->actions().constFirst();
    // removeAction only detaches the action, so the same object, with its connections, can be
    // appended after the new buttons.
    ToolBar1()->removeAction(sair);
    ToolBar1()->addAction(sair);
    connect(btnConfirmar, &QToolButton::clicked, this, [this] { tavro::guarda([this] { btnConfirmarClick(); }); });
    connect(btnPorta, &QToolButton::clicked, this, [this] { btnPortaClick(); });
    connect(b_SelecionarTodos, &QToolButton::clicked, this, &TF_ImpressaoEtiquetaInternaGRF::b_SelecionarTodosClick);
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, &TF_ImpressaoEtiquetaInternaGRF::b_DesmarcarTodosClick);
    connect(b_InverterSelecao, &QToolButton::clicked, this, &TF_ImpressaoEtiquetaInternaGRF::b_InverterSelecaoClick);
    resize(560, 420);
}

void TF_ImpressaoEtiquetaInternaGRF::showEvent(QShowEvent* e)
{
    // The base class handles the event first, then the lists are loaded. Showing the window again
    // repeats the load and discards ticks made by hand.
    TF_Single_Form5::showEvent(e);
    tavro::guarda([this] { Abre(); });
}

void TF_ImpressaoEtiquetaInternaGRF::Abre()
{
    const QSqlDatabase db = tavro::Data_Base();
    // Gathered before the package rows are built, because each row's tick depends on it.
    QSet<int> necessarios;
    {
        QSqlQuery q = tavro::executa(db, SqlExpGrf, {{QStringLiteral("chave"), ChaveLayouts}});
        while (q.next())
            necessarios.insert(q.value(0).toInt());
    }
    // Removing the rows keeps the column headers set in the constructor, which clear() would also
    // drop.
    Q_Grf->removeRows(0, Q_Grf->rowCount());
    {
        QSqlQuery q = tavro::executa(db, SqlGrf);
        while (q.next()) {
            const QVariant id = q.value(QStringLiteral("id_pacote_grf"));
            // The order of the items must match ColunaPacote: mark, id, description. A package
            // starts ticked when its id is in the set of needed ones.
            Q_Grf->appendRow(
                {marca(necessarios.contains(id.toInt())), texto(id), texto(q.value(QStringLiteral("descricao")))});
        }
    }
    Q_Layout->removeRows(0, Q_Layout->rowCount());
    {
        QSqlQuery q = tavro::executa(db, SqlLayout, {{QStringLiteral("chave"), ChaveLayouts}});
        while (q.next())
            Q_Layout->appendRow({texto(q.value(0)), texto(q.value(1))});
    }
    // With no packages there is nothing to confirm, so the button is disabled until a later load
    // finds some.
    btnConfirmar->setEnabled(Q_Grf->rowCount() > 0);
    if (Q_Grf->rowCount() > 0)
        grdGRF->setCurrentIndex(Q_Grf->index(0, PacoteId));
    PageControl1->setCurrentWidget(tabPacotes);
}

// Runs over every package row, handing novo the present mark as 1 or 0 and ticking the row when
// the answer is not 0. As novo is a plain function pointer, the lambdas passed in cannot capture
// anything.
void TF_ImpressaoEtiquetaInternaGRF::Marca(int (*novo)(int atual))
{
    for (int i = 0; i < Q_Grf->rowCount(); ++i) {
        QStandardItem* m = Q_Grf->item(i, PacoteSelecionado);
        m->setCheckState(novo(m->checkState() == Qt::Checked ? 1 : 0) ? Qt::Checked : Qt::Unchecked);
    }
}

void TF_ImpressaoEtiquetaInternaGRF::b_SelecionarTodosClick()
{
    Marca([](int) { return 1; });
}

void TF_ImpressaoEtiquetaInternaGRF::b_DesmarcarTodosClick()
{
    Marca([](int) { return 0; });
}

void TF_ImpressaoEtiquetaInternaGRF::b_InverterSelecaoClick()
{
    // Marks of 1, 0, 1 become 0, 1, 0.
    Marca([](int atual) { return atual == 0 ? 1 : 0; });
}

void TF_ImpressaoEtiquetaInternaGRF::btnPortaClick()
{
    // Lives on the stack: mostrarModal has to return before the dialog is destroyed at the end of
    // this method.
    TF_PortaImpressao porta(this);
    porta.setWindowFlag(Qt::Window);
    tavro::modal::mostrarModal(&porta);
}

void TF_ImpressaoEtiquetaInternaGRF::B_SairClick()
{
    // The layout list is emptied before the base class does its own exit handling.
    tavro::guarda([] { LimpaClausulaIn(ChaveLayouts); });
    TF_Single_Form5::B_SairClick();
}

void TF_ImpressaoEtiquetaInternaGRF::btnConfirmarClick()
{
    // Ids from an earlier confirmation are removed first, or their files would be listed again
    // along with the new choice.
    LimpaClausulaIn(ChavePacotes);
    // The relative name is looked up in the process's current directory. A missing file is taken
    // to mean that no port was chosen, and the method ends before reading it.
    if (!QFile::exists(QStringLiteral("PORT.INI"))) {
        tavro::modal::erro(QStringLiteral("A porta de impressão não foi selecionada!"), this);
        return;
    }
    const QString porta = tavro::impressao::LerArquivoPorta();
    QList<qint64> escolhidos;
    // The ticks are read from the model, so changes made by hand and by the three buttons count
    // alike; the id is parsed back from its cell text.
    for (int i = 0; i < Q_Grf->rowCount(); ++i)
        if (Q_Grf->item(i, PacoteSelecionado)->checkState() == Qt::Checked)
            escolhidos << Q_Grf->item(i, PacoteId)->text().toLongLong();
    InsereClausulaIn(ChavePacotes, escolhidos);
    if (Q_Grf->rowCount() > 0)
        grdGRF->setCurrentIndex(Q_Grf->index(0, PacoteId));
    Q_GrfItem->removeRows(0, Q_GrfItem->rowCount());
    {
        QSqlQuery q = tavro::executa(tavro::Data_Base(), SqlGrfItem, {{QStringLiteral("chave"), ChavePacotes}});
        // The items follow ColunaArquivo, not the order of the query: mark, name, id, package and
        // an empty status. Each file starts ticked.
        while (q.next())
            Q_GrfItem->appendRow({marca(true), texto(q.value(QStringLiteral("nome_arquivo"))),
                                  texto(q.value(QStringLiteral("id_arquivos_grf"))),
                                  texto(q.value(QStringLiteral("descricao_pacote"))), texto(QString())});
    }
    // One test covers two cases, no package ticked and only packages without files, since both
    // leave the list empty.
    if (Q_GrfItem->rowCount() == 0) {
        tavro::modal::aviso(QStringLiteral("É Necessário selecionar ao menos um pacote com arquivo!"), this);
        return;
    }
    TF_ImpressaoEtiquetaInternaGRF_Enviar envio(this);
    envio.setWindowFlag(Qt::Window);
    // The port is handed over before the modal call, which does not return until the sending
    // window is finished.
    envio.sPorta = porta;
    tavro::modal::mostrarModal(&envio);
}

/*
 * Moves the boxes of one chamber, or of one address in it, to another chamber and optionally to an
 * address there. Codes typed or picked by search are resolved on leaving the field into ids held
 * in the v_Id members. btnLocalizarClick lists the boxes of the origin and records in m_listaDe
 * which origin the list belongs to. SpeedButton1Click refuses to run unless that record still
 * matches the fields, then moves the whole list inside one transaction, part by part, and lists
 * again. A refused lookup stops the action in progress, mostly by throwing tavro::Abort, so the
 * routines must run under a handler such as tavro::guarda.
 */
#include "U_EnderecamentoCaixaTransferencia.h"

#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "Modal.h"
#include "NumEdit.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletConsultas.h"
#include "U_Rotinas.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QShortcut>
#include <QSqlQuery>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Chamber and address codes are whole numbers, hence no decimals; Value() still gives a double,
// which is why the queries cast it to qlonglong.
TNumEdit* campo(QWidget* pai, const char* nome)
{
    auto* e = new TNumEdit(pai);
    e->setObjectName(QLatin1String(nome));
    e->setDecimals(0);
    return e;
}
// With NoFocus a click on the search button leaves the keyboard focus in the field beside it.
QToolButton* pesquisa(QWidget* pai, const char* nome)
{
    auto* b = new QToolButton(pai);
    b->setObjectName(QLatin1String(nome));
    b->setText(QStringLiteral("..."));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto = {})
{
    auto* l = new QLabel(texto, pai);
    l->setObjectName(QLatin1String(nome));
    return l;
}
} // namespace

// The fields, search buttons and labels are created inside grupo, so the two calls to it must come
// before the exits, clicks and shortcuts are connected, since those use the member pointers it
// fills.
TF_EnderecamentoCaixaTransferencia::TF_EnderecamentoCaixaTransferencia(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_EnderecamentoCaixaTransferencia"));
    setWindowTitle(QStringLiteral("Transferir de Câmara"));
    resize(900, 600);
    btnLocalizar = AdicionaBotao(QStringLiteral("btnLocalizar"), QStringLiteral("&Localizar"));
    SpeedButton1 = AdicionaBotao(QStringLiteral("SpeedButton1"), QStringLiteral("&Transferir"));
    // Builds one side of the screen and hands the new widgets back through the references to the
    // member pointers. The names in nomes follow the order of the parameters: chamber field, its
    // button, its label, then the same three for the address.
    const auto grupo = [this](const QString& titulo, TNumEdit*& camara, QToolButton*& bCamara, QLabel*& lCamara,
                              TNumEdit*& endereco, QToolButton*& bEndereco, QLabel*& lEndereco, const char* nomes[6]) {
        auto* g = new QGroupBox(titulo, Conteudo());
        camara = campo(g, nomes[0]);
        bCamara = pesquisa(g, nomes[1]);
        lCamara = rotulo(g, nomes[2]);
        endereco = campo(g, nomes[3]);
        bEndereco = pesquisa(g, nomes[4]);
        lEndereco = rotulo(g, nomes[5], QStringLiteral("-"));
        auto* l = new QGridLayout(g);
        l->addWidget(new QLabel(QStringLiteral("Câmara"), g), 0, 0);
        l->addWidget(camara, 0, 1);
        l->addWidget(bCamara, 0, 2);
        l->addWidget(lCamara, 0, 3);
        l->addWidget(new QLabel(QStringLiteral("Endereço"), g), 1, 0);
        l->addWidget(endereco, 1, 1);
        l->addWidget(bEndereco, 1, 2);
        l->addWidget(lEndereco, 1, 3);
        l->setColumnStretch(3, 1);
        return g;
    };
    const char* origem[] = {"EditOrigem",        "b_camara",          "Label3",
                            "edtEnderecoOrigem", "btnEnderecoOrigem", "lblEnderecoOrigem"};
    const char* destino[] = {"EditDestino",        "btnCamaraDestino",   "Label4",
                             "edtEnderecoDestino", "btnEnderecoDestino", "lblEnderecoDestino"};
    auto* gOrigem = grupo(QStringLiteral("Origem"), EditOrigem, b_camara, Label3, edtEnderecoOrigem, btnEnderecoOrigem,
                          lblEnderecoOrigem, origem);
    auto* gDestino = grupo(QStringLiteral("Destino"), EditDestino, btnCamaraDestino, Label4, edtEnderecoDestino,
                           btnEnderecoDestino, lblEnderecoDestino, destino);
    // The id_lote_entrada of a box has no column here, yet the transfer reads it by name from
    // registro(i), so the SELECT in btnLocalizarClick must go on returning it.
    Q_Caixas =
        new ModeloRegistros({{QStringLiteral("codigo_produto"), QStringLiteral("Código")},
                             {QStringLiteral("descricao"), QStringLiteral("Produto")},
                             {QStringLiteral("numero_caixa"), QStringLiteral("Número Caixa")},
                             {QStringLiteral("data_producao"), QStringLiteral("Data Produção"), tavro::formato::data},
                             {QStringLiteral("data_validade"), QStringLiteral("Data Vencimento"), tavro::formato::data},
                             {QStringLiteral("descricao_endereco"), QStringLiteral("Endereço")}},
                            this);
    cxGrid1 = tavro::pallets::NovaGrade(Conteudo(), "cxGrid1", Q_Caixas);
    auto* caixas = new QGroupBox(QStringLiteral("Caixas"), Conteudo());
    (new QVBoxLayout(caixas))->addWidget(cxGrid1);
    lblCamara = rotulo(Conteudo(), "lblCamara");
    pgrTranferencia = new QProgressBar(Conteudo());
    pgrTranferencia->setObjectName(QStringLiteral("pgrTranferencia"));
    pgrTranferencia->setValue(0);
    auto* l = new QVBoxLayout(Conteudo());
    auto* topo = new QHBoxLayout;
    topo->addWidget(gOrigem);
    topo->addWidget(gDestino);
    l->addLayout(topo);
    l->addWidget(caixas, 1);
    l->addWidget(lblCamara);
    l->addWidget(pgrTranferencia);

    RegistraSaida(EditOrigem, [this] { EditOrigemExit(); });
    RegistraSaida(EditDestino, [this] { EditDestinoExit(); });
    RegistraSaida(edtEnderecoOrigem, [this] { edtEnderecoOrigemExit(); });
    RegistraSaida(edtEnderecoDestino, [this] { edtEnderecoDestinoExit(); });
    // The inner lambda copies f, because the std::function passed in is a temporary that is gone
    // once liga returns. The call goes through tavro::guarda since the click routines throw, and
    // an exception must not travel up through Qt's signal delivery.
    const auto liga = [this](QToolButton* b, const std::function<void()>& f) {
        connect(b, &QToolButton::clicked, this, [f] { tavro::guarda(f); });
    };
    liga(btnLocalizar, [this] { btnLocalizarClick(); });
    liga(SpeedButton1, [this] { SpeedButton1Click(); });
    liga(b_camara, [this] { PesquisaCamara(true); });
    liga(btnCamaraDestino, [this] { PesquisaCamara(false); });
    liga(btnEnderecoOrigem, [this] { PesquisaEndereco(true); });
    liga(btnEnderecoDestino, [this] { PesquisaEndereco(false); });
    // F3 in a field presses its own search button. WidgetShortcut limits the key to the field that
    // has the focus; with a window-wide context the four equal shortcuts would be ambiguous and
    // none would fire normally. Going through click() also keeps the guarded path set up by liga.
    for (auto [c, b] :
         {std::pair{EditOrigem, b_camara}, std::pair{EditDestino, btnCamaraDestino},
          std::pair{edtEnderecoOrigem, btnEnderecoOrigem}, std::pair{edtEnderecoDestino, btnEnderecoDestino}}) {
        auto* s = new QShortcut(QKeySequence(Qt::Key_F3), c, nullptr, nullptr, Qt::WidgetShortcut);
        connect(s, &QShortcut::activated, b, &QToolButton::click);
    }
}

// Resolves the chamber code in campo_ to its id and shows the description in r. It returns false
// after telling the user the code does not exist, with the field emptied and focused again. With
// soAtivas an inactive chamber counts as not existing: this is used for the destination, so an
// inactive chamber can be emptied but not filled.
bool TF_EnderecamentoCaixaTransferencia::Camara(TNumEdit* campo_, QLabel* r, double& id, bool soAtivas)
{
    // An empty field is accepted and gives true, with id left as it was. Code that goes on to use
    // the id therefore has to test the field for zero itself, as SpeedButton1Click does.
    if (campo_->Value() == 0) {
        r->clear();
        return true;
    }
    QSqlQuery q =
        tavro::executa(tavro::Data_Base(),
                       soAtivas ? QStringLiteral("SELECT /*PRG# 7633*/ id_camara, descricao FROM tavro_mat.camara "
                                                 "WHERE ATIVO = 1 and codigo_camara = :codigo_camara")
                                : QStringLiteral("SELECT /*PRG# 7633*/ id_camara, descricao FROM tavro_mat.camara "
                                                 "WHERE codigo_camara = :codigo_camara "),
                       {{QStringLiteral("codigo_camara"), qlonglong(campo_->Value())}});
    if (!q.next()) {
        tavro::modal::informacao(soAtivas ? QStringLiteral("Câmara de Destino Inexistente! ")
                                          : QStringLiteral("Câmara de Origem Inexistente! "),
                                 this);
        campo_->setValue(0);
        r->clear();
        campo_->setFocus();
        return false;
    }
    r->setText(q.value(1).toString());
    id = q.value(0).toDouble();
    return true;
}

void TF_EnderecamentoCaixaTransferencia::EditOrigemExit()
{
    Camara(EditOrigem, Label3, v_IdCamaraOrigem, false);
}
void TF_EnderecamentoCaixaTransferencia::EditDestinoExit()
{
    // The id before the lookup is kept for comparison: leaving the field with the same chamber in
    // it gives the same id, and the address already chosen stays.
    const double antes = v_IdCamaraDestino;
    Camara(EditDestino, Label4, v_IdCamaraDestino, true);
    // An address belongs to its chamber: a new destination chamber drops the old one's.
    if (v_IdCamaraDestino != antes && (edtEnderecoDestino->Value() != 0 || v_IdEnderecoDestino != 0)) {
        edtEnderecoDestino->setValue(0);
        lblEnderecoDestino->setText(QStringLiteral("-"));
        v_IdEnderecoDestino = 0;
    }
}

// Resolves an address code within the chamber typed in camara. Zero means no address and sets id
// to 0; an unknown code clears the field and throws, so whatever called this, such as
// btnLocalizarClick, goes no further.
void TF_EnderecamentoCaixaTransferencia::Endereco(TNumEdit* campo_, TNumEdit* camara, QLabel* r, double& id,
                                                  bool destino)
{
    if (campo_->Value() == 0) {
        r->setText(QStringLiteral("-"));
        id = 0;
        return;
    }
    // The number typed is matched with the BUSCA column, not with the key, in spite of the bind's
    // name; the key is what comes back in column 0. The chamber is part of the condition, so a
    // code that exists in another chamber is not found.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral("SELECT e.id_endereco_almoxarifado, e.descricao FROM tavro_mat.endereco_almoxarifado e "
                       "  JOIN tavro_mat.camara c ON c.id_camara = e.id_camara "
                       " WHERE c.codigo_camara = :codigo_camara AND E.BUSCA = :ID_ENDERECO_ALMOXARIFADO"),
        {{QStringLiteral("codigo_camara"), qlonglong(camara->Value())},
         {QStringLiteral("ID_ENDERECO_ALMOXARIFADO"), qlonglong(campo_->Value())}});
    if (!q.next()) {
        tavro::modal::aviso(QStringLiteral("Endereço não localizado para a Câmara Informada!"), this);
        campo_->setValue(0);
        r->setText(QStringLiteral("-"));
        id = 0;
        throw tavro::Abort();
    }
    // Both values are copied out before finish(), which ends the result set and makes them
    // unreadable.
    const double achado = q.value(0).toDouble();
    const QString descricao = q.value(1).toString();
    q.finish();
    // The check applies to the destination alone and stands before id is assigned, so if it
    // throws, the id and label from before remain.
    if (destino)
        tavro::pallets::ExigeEnderecoDesbloqueado(achado, this);
    id = achado;
    r->setText(descricao);
}

void TF_EnderecamentoCaixaTransferencia::edtEnderecoOrigemExit()
{
    Endereco(edtEnderecoOrigem, EditOrigem, lblEnderecoOrigem, v_IdEnderecoOrigem, false);
}

void TF_EnderecamentoCaixaTransferencia::edtEnderecoDestinoExit()
{
    Endereco(edtEnderecoDestino, EditDestino, lblEnderecoDestino, v_IdEnderecoDestino, true);
}

// Offers active chambers that have at least one address in a warehouse of the current company.
// DISTINCT is needed because the join gives one row per address: a chamber with 40 addresses would
// otherwise show 40 times.
void TF_EnderecamentoCaixaTransferencia::PesquisaCamara(bool origem)
{
    TNumEdit* c = origem ? EditOrigem : EditDestino;
    const QString sql =
        QStringLiteral(
            "SELECT /*PRG# 7633*/ DISTINCT c.codigo_camara \"Código\", c.descricao \"Descrição\", c.numero_camara "
            "\"Número Câmara\" "
            "  FROM tavro_mat.camara c JOIN tavro_mat.endereco_almoxarifado ea ON ea.id_camara = c.id_camara "
            "  JOIN %1 a ON a.codigo_almoxarifado = ea.codigo_almoxarifado "
            " WHERE c.ativo = 1 AND a.codigo_empresa = %2")
            .arg(origem ? QStringLiteral("tavro_mat.almoxarifado") : QStringLiteral("tavro_mat.v_almoxarifado"))
            .arg(EmpresaAtual().toInt());
    // A null answer means nothing was picked, and the field stays as it was.
    const QVariant v = F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgStyle::pgWordSearch);
    if (v.isNull())
        return;
    c->setValue(v.toDouble());
    // Setting the value from code does not leave the field, so the exit routine is called by hand
    // to fetch the id and the description.
    origem ? EditOrigemExit() : EditDestinoExit();
}

// The list depends on the chamber, so that one must be filled in first. The code offered is
// e.busca, the same column that Endereco searches when the exit routine runs afterwards.
void TF_EnderecamentoCaixaTransferencia::PesquisaEndereco(bool origem)
{
    TNumEdit* camara = origem ? EditOrigem : EditDestino;
    if (camara->Value() == 0) {
        tavro::modal::aviso(origem ? QStringLiteral("É Necessário Informar a Câmara de Origem!")
                                   : QStringLiteral("É Necessário Informar a Câmara de Destino!"),
                            this);
        throw tavro::Abort();
    }
    const QString sql =
        QStringLiteral("SELECT e.busca \"Código\", e.descricao \"Descrição\" FROM tavro_mat.endereco_almoxarifado e "
                       "  JOIN tavro_mat.camara c ON c.id_camara = e.id_camara "
                       " WHERE coalesce(e.ativo, 0) = 1 AND c.codigo_camara = %1")
            .arg(qlonglong(camara->Value()));
    const QVariant v = F_PesquisaGlobal5->Open(sql, 1, 2, 3, pgStyle::pgWordSearch);
    if (v.isNull())
        return;
    (origem ? edtEnderecoOrigem : edtEnderecoDestino)->setValue(v.toDouble());
    origem ? edtEnderecoOrigemExit() : edtEnderecoDestinoExit();
}

// Makes the list of boxes to transfer. The two exits are run first so that the id and labels match
// what stands in the fields now; if the address is refused, the exception leaves the old list and
// its m_listaDe in place.
void TF_EnderecamentoCaixaTransferencia::btnLocalizarClick()
{
    EditOrigemExit();
    edtEnderecoOrigemExit();
    const QVariantMap binds{{QStringLiteral("codigo_camara"), qlonglong(EditOrigem->Value())},
                            {QStringLiteral("id_endereco_almoxarifado"), qlonglong(v_IdEnderecoOrigem)},
                            {QStringLiteral("codigo_empresa"), EmpresaAtual().toInt()}};
    // The SQL below is a UNION of two halves built from one template, and the second half has its
    // binds suffixed with 2. Each value is therefore given twice, for example codigo_camara and
    // codigo_camara2 with the same number.
    QVariantMap todos = binds;
    for (const char* n : {"codigo_camara", "id_endereco_almoxarifado", "codigo_empresa"})
        todos.insert(QLatin1String(n) + QStringLiteral("2"), binds.value(QLatin1String(n)));
    // In the template %1 is the column that tells the chamber, %2 the bind suffix and %3 an extra
    // condition. Cancelled and dispatched boxes are left out. A box without an address passes the
    // company test, as there is no warehouse to check. With address id 0 the CASE compares the
    // address with itself, so the whole chamber is listed; coalesce lets boxes with a null address
    // through too.
    const QString filtro = QStringLiteral(
        "  FROM tavro_pcp.lote_entrada le "
        "  JOIN tavro_ven.produto p ON p.sequencial_produto = le.sequencial_produto "
        "  LEFT JOIN tavro_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = le.id_endereco_almoxarifado "
        "  JOIN tavro_mat.camara c ON c.id_camara = %1 "
        "  LEFT JOIN tavro_mat.almoxarifado a ON a.codigo_almoxarifado = e.codigo_almoxarifado "
        " WHERE coalesce(le.cancelado, 0) = 0 AND le.expedido = 0 AND c.codigo_camara = :codigo_camara%2 "
        "   AND (e.id_endereco_almoxarifado IS NULL OR a.codigo_empresa = :codigo_empresa%2) "
        "   AND coalesce(e.id_endereco_almoxarifado, 0) = CASE WHEN CAST(:id_endereco_almoxarifado%2 AS bigint) = 0 "
        "            THEN coalesce(e.id_endereco_almoxarifado, 0) ELSE CAST(:id_endereco_almoxarifado%2 AS bigint) END "
        "%3");
    const QString colunas = QStringLiteral(
        "SELECT 0 AS selecionado, le.numero_caixa, p.codigo_produto, p.descricao, le.data_producao, "
        "le.data_validade, e.descricao AS descricao_endereco, le.id_lote_entrada, le.sequencial_produto ");
    // The first half takes boxes that carry their own chamber, the second those without one, whose
    // chamber is that of their address. The test for a null le.id_camara keeps a box from
    // appearing in both halves and being counted twice. Columns 3 and 5 are the product code and
    // the production date; the boxes are sent to the server in this order too.
    const QString sql =
        colunas + filtro.arg(QStringLiteral("le.id_camara"), QString(), QString()) + QStringLiteral(" UNION ALL ") +
        colunas +
        filtro.arg(QStringLiteral("e.id_camara"), QStringLiteral("2"), QStringLiteral("AND le.id_camara IS NULL")) +
        QStringLiteral(" ORDER BY 3, 5");
    QSqlQuery q = tavro::executa(tavro::Data_Base(), sql, todos);
    Q_Caixas->carregar(q);
    // Recorded after loading, so a query that fails does not mark the old rows as belonging to the
    // new origin.
    m_listaDe = binds;
    m_listaAberta = true;
}

// Checks the fields and the list, asks for confirmation and moves every box listed, without regard
// to any selection in the grid. Failures before the transaction change nothing in the database.
void TF_EnderecamentoCaixaTransferencia::SpeedButton1Click()
{
    // The tool-bar buttons take no focus: the field being typed in is left first, so that
    // its value is the one taken, and the destination is checked as it stands now.
    {
        // QPointer turns null if the widget is destroyed while its exit routine runs, so the focus
        // is given back only to a field that still exists.
        const QPointer<QWidget> campo = focusWidget();
        if (!SairDoCampoAtual())
            throw tavro::Abort();
        if (campo)
            campo->setFocus();
    }
    // Camara is called directly rather than through EditDestinoExit because its result is needed
    // here: a chamber that no longer resolves must stop the run. The address comes second, as it
    // is looked up within that chamber.
    if (EditDestino->Value() != 0) {
        if (!Camara(EditDestino, Label4, v_IdCamaraDestino, true))
            throw tavro::Abort();
        edtEnderecoDestinoExit();
    }
    // The list must have been made for the origin now on screen. If it was made for chamber 5 and
    // the field now says 6, the question would name chamber 6 while the boxes of 5 were moved.
    if (!m_listaAberta ||
        m_listaDe.value(QStringLiteral("codigo_camara")).toLongLong() != qlonglong(EditOrigem->Value()) ||
        m_listaDe.value(QStringLiteral("id_endereco_almoxarifado")).toLongLong() != qlonglong(v_IdEnderecoOrigem)) {
        tavro::modal::aviso(QStringLiteral("Atenção Atualize as caixas, clicando em Localizar!"), this);
        throw tavro::Abort();
    }
    const int total = Q_Caixas->rowCount();
    if (total == 0) {
        tavro::modal::aviso(QStringLiteral("Não possui Caixas nesta Câmara para ser Transferida!"), this);
        throw tavro::Abort();
    }
    const QString pergunta = QStringLiteral("Todas as caixas da Câmara ") +
                             QString::number(qlonglong(EditOrigem->Value())) + QStringLiteral(" - ") + Label3->text() +
                             QStringLiteral(" serão transferidas para a Câmara ") +
                             QString::number(qlonglong(EditDestino->Value())) + QStringLiteral(" - ") + Label4->text() +
                             QStringLiteral("! Deseja continuar?");
    if (tavro::modal::mensagem(QMessageBox::Question, QStringLiteral("Confirmação"), pergunta,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this) != QMessageBox::Yes)
        return;
    if (EditOrigem->Value() <= 0 || EditDestino->Value() <= 0) {
        tavro::modal::aviso(QStringLiteral("É necessário informar as Câmaras de Origem e de Destino! "), this);
        return;
    }
    // Chambers are compared by code, whatever the addresses, so a move between two addresses of
    // one chamber is refused.
    if (EditOrigem->Value() == EditDestino->Value()) {
        tavro::modal::aviso(QStringLiteral("A Câmara de Origem não pode ser igual a de Destino! "), this);
        return;
    }
    pgrTranferencia->setMaximum(total);
    pgrTranferencia->setValue(1);
    cxGrid1->setUpdatesEnabled(false);
    QSqlDatabase db = tavro::Data_Base();
    // The result is kept because commit and rollback are called only if a transaction was really
    // begun.
    const bool transacao = db.transaction();
    // Restores the screen on success and on failure alike. Without it the grid would stay frozen,
    // since its updates were switched off above.
    const auto fim = [this] {
        cxGrid1->setUpdatesEnabled(true);
        pgrTranferencia->setValue(0);
        lblCamara->clear();
    };
    // The run goes to the server in parts of the list, one call each, so that the window shows
    // its progress between them; the boxes of the whole list are locked first, in id order, so
    // that two stations moving the same boxes wait for each other instead of crossing.
    QStringList ids;
    ids.reserve(total);
    for (int i = 0; i < total; ++i)
        ids << QString::number(Q_Caixas->registro(i).value(QStringLiteral("id_lote_entrada")).toLongLong());
    // Writes n ids from position de as a PostgreSQL array literal: for ids 11, 12 and 13, lista(1,
    // 2) gives {12,13}. The SQL casts this text to bigint[].
    const auto lista = [&ids](int de, int n) {
        return QLatin1Char('{') + ids.mid(de, n).join(QLatin1Char(',')) + QLatin1Char('}');
    };
    // Without a destination address a null of type double is bound, so the parameter keeps its
    // type and does not arrive as address 0.
    const QVariant endereco =
        edtEnderecoDestino->Value() != 0 ? QVariant(v_IdEnderecoDestino) : QVariant(QMetaType::fromType<double>());
    try {
        lblCamara->setText(QStringLiteral("Transferindo %1 de %2").arg(1).arg(total));
        // Lets the label and the bar repaint but holds back mouse and keyboard input, so a second
        // click cannot start another transfer in the middle of this one.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // FOR UPDATE is not allowed beside an aggregate, so the rows are locked in the subquery
        // and counted outside it. The count itself is not used; it makes the server send back one
        // row instead of one per box.
        tavro::executa(db,
                       QStringLiteral("SELECT /*PRG# 7633*/ count(*) FROM (SELECT 1 FROM tavro_pcp.lote_entrada "
                                      "WHERE id_lote_entrada = ANY (CAST(:caixas AS bigint[])) "
                                      "ORDER BY id_lote_entrada FOR UPDATE) t"),
                       {{QStringLiteral("caixas"), lista(0, total)}});
        tavro::Consulta mover(QStringLiteral(
            "SELECT caixas_transferidas, mistura_codigo_produto, mistura_descricao, mistura_caixas_enderecadas "
            "  FROM tavro_pcp.pkg_enderecamento_caixa__transferir_caixas_camara_end(:p_id_camara_destino, "
            "CAST(:caixas AS bigint[]), :id_endereco, :p_id_camara_origem)"));
        constexpr int Parte = 1000;
        // With 2500 boxes the parts start at 0, 1000 and 2000, and the last holds min(1000, 500) =
        // 500. The parts share one transaction, so an error in the third also undoes the first
        // two.
        for (int de = 0; de < total; de += Parte) {
            const int n = std::min(Parte, total - de);
            QSqlQuery& r = mover.abrir(db, {{QStringLiteral("p_id_camara_destino"), v_IdCamaraDestino},
                                            {QStringLiteral("caixas"), lista(de, n)},
                                            {QStringLiteral("id_endereco"), endereco},
                                            {QStringLiteral("p_id_camara_origem"), v_IdCamaraOrigem}});
            if (!r.next())
                throw tavro::Erro(QStringLiteral("A transferência não devolveu o seu resultado."));
            // Read before finish(), because the progress after a refusal is worked out from it.
            const int movidas = r.value(0).toInt();
            // A product code in the second column means the function stopped at a box it could not
            // place. If the second part moved 40 boxes before that, the bar shows 1040. The break
            // then leads to the commit below, which is what keeps those 1040 moved.
            if (!r.value(1).isNull()) {
                // The destination keeps to one product: the boxes before this one stay moved.
                const QString recusa = QStringLiteral("Já existem ") + r.value(3).toString() +
                                       QStringLiteral(" Caixas/Peças do Produto ") + r.value(1).toString() +
                                       QStringLiteral(" - ") + r.value(2).toString() +
                                       QStringLiteral(" endereçadas neste endereço, e não é permitido misturar "
                                                      "Produtos! Por favor, verifique!");
                r.finish();
                pgrTranferencia->setValue(de + movidas);
                if (F_Pallet)
                    F_Pallet->Mensagem(recusa, TF_Pallet::Msg::Longa);
                else
                    tavro::modal::informacao(recusa, this);
                break;
            }
            r.finish();
            pgrTranferencia->setValue(de + n);
            // The label names the next box to go: after the first 1000 of 2500 it says 1001. The
            // min stops it at 2500 after the last part, where the sum would give 2501.
            lblCamara->setText(QStringLiteral("Transferindo %1 de %2").arg(std::min(de + n + 1, total)).arg(total));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // A commit that fails is thrown as an error so that it takes the same path as the others:
        // rollback, screen restored, message or rethrow.
        if (transacao && !db.commit())
            throw tavro::ErroBanco(db.lastError(), QStringLiteral("COMMIT"));
    } catch (...) {
        // An empty text means the exception is not a refusal by the routine; it is rethrown
        // unchanged once the rollback and fim() are done, so the caller's handler finds the screen
        // usable and no transaction open.
        const QString recusa = tavro::pallets::RecusaDaRotina(std::current_exception());
        if (transacao)
            db.rollback();
        fim();
        if (recusa.isEmpty())
            throw;
        // A box that changed at another station since the list was made: nothing of the run
        // stays moved; the list is made again.
        if (F_Pallet)
            F_Pallet->Mensagem(recusa + QStringLiteral("\rNenhuma caixa foi transferida."), TF_Pallet::Msg::Longa);
        else
            tavro::modal::informacao(recusa + QStringLiteral("\rNenhuma caixa foi transferida."), this);
        // The fresh list takes in what the other station changed, so that the user can confirm
        // again on current rows.
        btnLocalizarClick();
        return;
    }
    fim();
    // The boxes moved no longer belong to the origin, so listing again takes them off the grid;
    // after a partial run the ones not moved remain in view.
    btnLocalizarClick();
}

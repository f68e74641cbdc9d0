/*
 * Collects the data of a new pallet, checks it against the database, inserts one row into
 * tavro_pcp.pallet and leaves its number in id_pallet. Showing the dialog runs FormShow, which
 * loads the company's parameters, takes a pallet number and resets the main choices. Codes typed
 * or picked in a search go through the Saida methods, which look up the description shown beside
 * the field; some of them refuse a value by throwing Abort. Unticked options are set back to 0,
 * which the insert turns into NULL. OK runs the required checks in SpeedButton2Click and closes
 * the dialog as accepted after Inserir_Pallet has returned.
 */
#include "ui_U_PalletMontar.h"

#include "U_PalletMontar.h"

#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "Erros.h"
#include "Modal.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Rotinas.h"
#include "U_VerificaSenha.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QShowEvent>
#include <QToolButton>
#include <memory>

namespace {
// Cuts the value to a whole number and prints it without separators, so that it can be bound as a
// key: 12.9 gives "12" and 1234567 gives "1234567".
QString codigo(const TNumEdit* e)
{
    return QString::number(qlonglong(e->Value()));
}
// A field counts as empty when its text is blank or the whole part of its value is 0, so 0 can't
// be used as a code in this dialog.
bool vazio(const TNumEdit* e)
{
    return e->text().trimmed().isEmpty() || qlonglong(e->Value()) == 0;
}
// Turns 0 into a typed NULL, because 0 stands for "not given" in the optional codes of the insert.
// A client of 0 is stored as NULL, while 57 stays 57.
QVariant ouNulo(double v)
{
    return v == 0 ? QVariant(QMetaType::fromType<double>()) : QVariant(v);
}

// One search of the dialog. The text is kept as UTF-8 and decoded in Pesquisar, which passes
// coluna and operador on as they are to F_PesquisaGlobal5.
struct Pesquisa {
    const char* sql;
    int coluna;
    int operador;
};
// Statements of the searches; the first column, "Código", becomes the field's value.
const Pesquisa PesquisaProduto{
    "SELECT /*PRG# 7637*/ CODIGO_PRODUTO \"Código\", DESCRICAO \"Descrição\" FROM TAVRO_VEN.PRODUTO ORDER BY DESCRICAO",
    2, 1};
const Pesquisa PesquisaCliente{"SELECT /*PRG# 7637*/ CODIGO_CLIENTE \"Código\", RAZAO_SOCIAL \"Descrição\" FROM "
                               "TAVRO_FIN.CLIENTE  ORDER BY RAZAO_SOCIAL ",
                               2, 1};
const Pesquisa PesquisaContrato{
    "SELECT /*PRG #8045*/ O.id_ordem_venda \"Código\", O.Numero_Referencia_Cliente \"N° Ref Cliente.\", O.descricao "
    "\"Descrição\", O.numero_referencia_frigorifico \"N° Ref Frigorífico\", O.shipping_marks \"Shipping Marks\" FROM "
    "Tavro_Ven.Ordem_Venda O ORDER BY O.descricao",
    2, 3};
const Pesquisa PesquisaCamara{"SELECT /*PRG# 7637*/ C.CODIGO_CAMARA \"Código\", C.DESCRICAO \"Descrição\" "
                              ",c.numero_camara \"Número Câmara\"   FROM TAVRO_MAT.CAMARA C ORDER BY C.DESCRICAO",
                              1, 1};
// Lists the same rows that SaidaDestino accepts: type 'D' and active, where a NULL in ativo counts
// as active. Change both conditions together, or the search will offer destinations that the exit
// check refuses.
const Pesquisa PesquisaDestino{
    "SELECT d.id_destino_abate \"Código\", d.descricao \"Descrição\" FROM tavro_pec.destino_abate d WHERE "
    "d.tipo_destino = 'D' AND coalesce(d.ativo, 1) = 1 ORDER BY d.id_destino_abate",
    2, 1};
// Here a NULL in ativo leaves the layout out of the list, unlike the destinations above.
const Pesquisa PesquisaLayout{"Select /*PRG #1626*/ ID_LAYOUT_EXP \"Código\", DESCRICAO \"Descrição\" From "
                              "Tavro_Ven.LAYOUT_EXP where ativo = 1 and destino = 'ET' ",
                              2, 1};
} // namespace

// Wires the widgets once; the values are set later, by FormShow, on each non-spontaneous show. ui
// belongs to this object.
TF_PalletMontar::TF_PalletMontar(QWidget* parent) : TFilter5(parent), ui(new Ui::TF_PalletMontar)
{
    // Has to come first, since the lines below use the widget pointers held in ui.
    MontarTela(ui);
    for (TNumEdit* e : {ui->nedtTaraPallet, ui->nedtTaraRack, ui->nedtTaraStrech, ui->nedtTaraCantoneira})
        e->setDecimals(3);
    // Codes are shown as typed, without thousands separators.
    for (TNumEdit* e : {ui->nedtProduto, ui->nedtCliente, ui->nedContratoOV, ui->nedtCamara, ui->edtDestino,
                        ui->Edit_LayOut_Pallet, ui->Edit_LayOut_Caixa})
        e->setShowSeparator(false);
    // clicked is emitted for the user's action and not for setChecked. FormShow can therefore
    // select rbProduto without starting AplicaTipoPallet through the signal, and calls it itself
    // at the right moment.
    connect(ui->rbProduto, &QRadioButton::clicked, this, [this] { tavro::guarda([this] { AplicaTipoPallet(); }); });
    connect(ui->rbMisto, &QRadioButton::clicked, this, [this] { tavro::guarda([this] { AplicaTipoPallet(); }); });
    connect(ui->cbCliente, &QCheckBox::clicked, this, [this] { HabilitaClienteContrato(); });
    connect(ui->cbContratoOV, &QCheckBox::clicked, this, [this] { HabilitaClienteContrato(); });
    connect(ui->cbDesmontaAut, &QCheckBox::clicked, this, [this] { HabilitaClienteContrato(); });
    connect(ui->chkDestino, &QCheckBox::clicked, this, [this] { HabilitaDestino(); });
    // toggled, unlike clicked, also follows changes made by code, so the field and its search
    // button can't drift from the tick.
    connect(ui->cb_Layout_Pallet, &QCheckBox::toggled, this, [this](bool c) {
        ui->Edit_LayOut_Pallet->setEnabled(c);
        ui->b_layout_Pallet->setEnabled(c);
    });
    connect(ui->cb_Layout_Caixa, &QCheckBox::toggled, this, [this](bool c) {
        ui->Edit_LayOut_Caixa->setEnabled(c);
        ui->b_layout_Caixa->setEnabled(c);
    });
    // No toggled signal has come yet at this point, so the search buttons are disabled by hand to
    // match unticked boxes.
    ui->b_layout_Pallet->setEnabled(false);
    ui->b_layout_Caixa->setEnabled(false);

    // Pairs a search button with the field it fills. The field's pointer is also what Pesquisar
    // uses to choose the statement, so a new pair needs a branch there as well.
    const std::pair<QToolButton*, TNumEdit*> pesquisas[] = {
        {ui->b_produto, ui->nedtProduto},           {ui->b_cliente, ui->nedtCliente},
        {ui->b_contratoOV, ui->nedContratoOV},      {ui->b_Camara, ui->nedtCamara},
        {ui->btnDestinoAbate, ui->edtDestino},      {ui->b_layout_Pallet, ui->Edit_LayOut_Pallet},
        {ui->b_layout_Caixa, ui->Edit_LayOut_Caixa}};
    for (const auto& [botao, campo] : pesquisas) {
        // The lambda keeps its own copy of the pointer, as it lives on after the loop and its
        // table are gone.
        QWidget* c = campo;
        connect(botao, &QToolButton::clicked, this, [this, c] { tavro::guarda([this, c] { Pesquisar(c); }); });
        // Lets eventFilter see the keys of the field, which is how F3 opens the same search as the
        // button.
        campo->installEventFilter(this);
    }
    RegistraSaida(ui->nedtProduto, [this] { SaidaProduto(); });
    RegistraSaida(ui->nedtCliente, [this] { SaidaCliente(); });
    RegistraSaida(ui->nedContratoOV, [this] { SaidaContrato(); });
    RegistraSaida(ui->nedtCamara, [this] { SaidaCamara(); });
    RegistraSaida(ui->edtDestino, [this] { SaidaDestino(); });
    RegistraSaida(ui->Edit_LayOut_Pallet, [this] { SaidaLayout(true); });
    RegistraSaida(ui->Edit_LayOut_Caixa, [this] { SaidaLayout(false); });
    // The tick box is filtered too, so that a change can be refused before it happens instead of
    // being undone afterwards.
    ui->cbDesmontaAut->installEventFilter(this);
}

// The ui structure has no Qt parent that would release it, so it is deleted here.
TF_PalletMontar::~TF_PalletMontar()
{
    delete ui;
}

QSqlDatabase TF_PalletMontar::banco() const
{
    return tavro::Data_Base();
}

bool TF_PalletMontar::LayoutCaixaMarcado() const
{
    return ui->cb_Layout_Caixa->isChecked();
}
// A field at 0 gives "0" here, whereas LayoutPalletTexto gives an empty text. Ask
// LayoutCaixaMarcado first to know whether the layout was chosen at all.
QString TF_PalletMontar::LayoutCaixaTexto() const
{
    return codigo(ui->Edit_LayOut_Caixa);
}
bool TF_PalletMontar::LayoutPalletMarcado() const
{
    return ui->cb_Layout_Pallet->isChecked();
}
QString TF_PalletMontar::LayoutPalletTexto() const
{
    return vazio(ui->Edit_LayOut_Pallet) ? QString() : codigo(ui->Edit_LayOut_Pallet);
}

// Spontaneous show events come from the window system, for instance when a minimized window is
// restored. They must not reach FormShow, which would wipe what was already typed and take another
// pallet number.
void TF_PalletMontar::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    if (!e->spontaneous())
        tavro::guarda([this] { FormShow(); });
}

// Brings the dialog to its starting state. The boxes and the pallet kind are set before
// AplicaTipoPallet, because that method clears and enables fields according to them.
void TF_PalletMontar::FormShow()
{
    nomeTerminal = NomeEstacao();
    v_IdCamara = QVariant();
    // While this is false, eventFilter doesn't apply the permission check to the tick box; it
    // becomes true once the default is in place.
    setouDesmontarAutomaticoDefault = false;
    QSqlQuery q =
        tavro::executa(banco(),
                       QStringLiteral("SELECT /*PRG# 6312*/ mensagem_automatica, imp_etiqueta_montagem_pallet, "
                                      "utiliza_bloq_destino_pallet_ov, desmontar_pallet_comp_padrao, "
                                      "desmontar_pallet_ler_etq_exp FROM tavro_pcp.parametros "
                                      "WHERE codigo_empresa = :codigo_empresa"),
                       {{QStringLiteral("codigo_empresa"), EmpresaAtual()}});
    // Columns are read by position: 4 is desmontar_pallet_ler_etq_exp, the initial tick, and 3 is
    // desmontar_pallet_comp_padrao, the rule used by DesmontaAutPodeMudar. Keep the order of the
    // SELECT. Without a row for the company both keep their earlier values.
    if (q.next()) {
        ui->cbDesmontaAut->setChecked(q.value(4).toInt() == 1);
        m_desmontarPadrao = q.value(3).toString();
    }
    setouDesmontarAutomaticoDefault = true;
    // The number is taken when the dialog opens, so that the operator sees it, and Inserir_Pallet
    // uses it as the key of the new row.
    ui->nedtIdPallet->setValue(ProximoSequencial(QStringLiteral("tavro_pcp.sq_pallet")));
    ui->cbCliente->setChecked(false);
    ui->cbContratoOV->setChecked(false);
    ui->rbProduto->setChecked(true);
    // A permission for mixed pallets holds for one showing of the dialog; the next one asks for
    // the login again if the parameter requires it.
    validouPalletMisto = false;
    utilizaPermissaoMisto =
        BuscaValor(QStringLiteral("tavro_pcp.parametros"), QStringLiteral("utiliza_permissao_pallet_misto"),
                   QStringLiteral("codigo_empresa"), {}, EmpresaAtual());
    AplicaTipoPallet();
}

// Applies the choice between a single product and a mixed pallet. For a mixed one it may ask for a
// login, and it goes back to the product kind when the login is cancelled or the user isn't
// entitled.
void TF_PalletMontar::AplicaTipoPallet()
{
    const bool produto = ui->rbProduto->isChecked();
    // The product is cleared in both directions, so a mixed pallet carries no product left from
    // before and a return to the product kind starts blank.
    ui->nedtProduto->setValue(0);
    ui->lblProduto->clear();
    for (QWidget* w : std::initializer_list<QWidget*>{ui->nedtProduto, ui->b_produto, ui->lblProduto})
        w->setEnabled(produto);
    HabilitaClienteContrato();
    HabilitaDestino();
    if (produto) {
        ui->nedtProduto->setFocus();
        return;
    }
    // No login is asked for when the parameter isn't 1 or when PermiteMontarMisto has already said
    // yes during this showing.
    if (utilizaPermissaoMisto.toInt() != 1 || validouPalletMisto) {
        ui->cbCliente->setFocus();
        return;
    }
    TF_VerificaSenha login(this);
    // The global pointer refers to a local dialog, so it is set only around exec and cleared
    // before login goes out of scope.
    F_VerificaSenha = &login;
    tavro::modal::exec(&login);
    F_VerificaSenha = nullptr;
    if (login.Conectou && PermiteMontarMisto(login.Usuario()->text())) {
        ui->cbCliente->setFocus();
        return;
    }
    // A cancelled login goes back without a message; only a user who logged in and lacks the
    // permission is told why.
    if (login.Conectou)
        tavro::modal::informacao(QStringLiteral("Usuário sem permissão para montar Pallet Misto!"), this);
    // The second call sees rbProduto checked and returns from the product branch above, so the
    // recursion is one level deep.
    ui->rbProduto->setChecked(true);
    AplicaTipoPallet();
}

// Stores the answer in validouPalletMisto as well as returning it. A NULL or a user not found
// converts to 0 and counts as no, and after a no the next attempt asks for the login again.
bool TF_PalletMontar::PermiteMontarMisto(const QString& usuario)
{
    const QVariant v = tavro::primeiroValor(banco(),
                                            QStringLiteral("SELECT /*PRG #7637*/ PERMITE_MONTAR_PALLET_MISTO\n"
                                                           "  FROM TAVRO_RH.FUNCIONARIO\n WHERE USERNAME = :USUARIO"),
                                            {{QStringLiteral("USUARIO"), usuario}});
    validouPalletMisto = v.toInt() == 1;
    return validouPalletMisto;
}

// Clears the client and contract whose box is unticked and enables the widgets to match. The
// clearing matters for the insert, which reads the fields and not the boxes: a code left in a
// disabled field would be saved.
void TF_PalletMontar::HabilitaClienteContrato()
{
    if (!ui->cbCliente->isChecked()) {
        ui->nedtCliente->setValue(0);
        ui->lblCliente->clear();
    }
    if (!ui->cbContratoOV->isChecked()) {
        ui->nedContratoOV->setValue(0);
        ui->lblContratoOV->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ui->nedtCliente, ui->b_cliente, ui->lblCliente})
        w->setEnabled(ui->cbCliente->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{ui->nedContratoOV, ui->b_contratoOV, ui->lblContratoOV})
        w->setEnabled(ui->cbContratoOV->isChecked());
}

// Follows the same rule for the destination: unticking sets it to 0, and it is then stored as
// NULL.
void TF_PalletMontar::HabilitaDestino()
{
    const bool c = ui->chkDestino->isChecked();
    if (!c) {
        ui->edtDestino->setValue(0);
        ui->lblDestinoAbate->clear();
    }
    ui->edtDestino->setEnabled(c);
    ui->btnDestinoAbate->setEnabled(c);
}

// Opens the search that belongs to the field, puts the chosen code into it and runs the field's
// exit method. It is reached from the buttons and from the keys, so it checks again that the field
// may be changed.
void TF_PalletMontar::Pesquisar(QWidget* campo)
{
    const Pesquisa* p = nullptr;
    if (campo == ui->nedtProduto)
        p = &PesquisaProduto;
    else if (campo == ui->nedtCliente)
        p = &PesquisaCliente;
    else if (campo == ui->nedContratoOV)
        p = &PesquisaContrato;
    else if (campo == ui->nedtCamara)
        p = &PesquisaCamara;
    else if (campo == ui->edtDestino) {
        if (!ui->chkDestino->isChecked())
            return;
        p = &PesquisaDestino;
    } else if (campo == ui->Edit_LayOut_Pallet || campo == ui->Edit_LayOut_Caixa) {
        // The state of the search button follows the layout's tick box, so F3 does nothing while
        // that layout is unticked.
        if (!(campo == ui->Edit_LayOut_Pallet ? ui->b_layout_Pallet : ui->b_layout_Caixa)->isEnabled())
            return;
        p = &PesquisaLayout;
    }
    // A widget without a search ends here, such as the disassembly tick box when F3 is pressed on
    // it.
    if (!p || !campo->isEnabled())
        return;
    const QVariant v =
        F_PesquisaGlobal5->Open(QString::fromUtf8(p->sql), 1, p->coluna, p->operador, pgStyle::pgWordSearch);
    // A null answer means that nothing was chosen, and the field keeps its value.
    if (v.isNull())
        return;
    // The cast relies on p being set only for the TNumEdit fields compared above.
    auto* edit = static_cast<TNumEdit*>(campo);
    edit->setValue(v.toDouble());
    edit->setFocus();
    // The exit method is called directly so that the description and the checks follow the choice
    // at once, without waiting for the operator to leave the field.
    if (campo == ui->nedtProduto)
        SaidaProduto();
    else if (campo == ui->nedtCliente)
        SaidaCliente();
    else if (campo == ui->nedContratoOV)
        SaidaContrato();
    else if (campo == ui->nedtCamara)
        SaidaCamara();
    else if (campo == ui->edtDestino)
        SaidaDestino();
    else
        SaidaLayout(campo == ui->Edit_LayOut_Pallet);
}

// Guards the disassembly tick box and turns F3, or F4 on the chamber, into a search. Returning
// true consumes the event, so the widget never receives it.
bool TF_PalletMontar::eventFilter(QObject* alvo, QEvent* evento)
{
    if (alvo == ui->cbDesmontaAut && setouDesmontarAutomaticoDefault &&
        (evento->type() == QEvent::MouseButtonPress ||
         (evento->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Space))) {
        // Starts as false so that a check which ends in an error, and never assigns it, blocks the
        // change. With permission the filter returns false and the press reaches the box as usual.
        bool pode = false;
        tavro::guarda([&] { pode = DesmontaAutPodeMudar(); });
        return !pode;
    }
    if (evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_F3 || (tecla == Qt::Key_F4 && alvo == ui->nedtCamara)) {
            auto* w = qobject_cast<QWidget*>(alvo);
            tavro::guarda([this, w] { Pesquisar(w); });
            return true;
        }
    }
    return TFilter5::eventFilter(alvo, evento);
}

// Applies the rule loaded by FormShow: "N" refuses everybody, "P" accepts users listed for the
// company in PARAMETROS_USUARIO_PALLET, and another value, the empty one included, lets the change
// through.
bool TF_PalletMontar::DesmontaAutPodeMudar()
{
    if (m_desmontarPadrao == QLatin1String("N")) {
        tavro::modal::aviso(
            QStringLiteral("Operação não permitida! Nos parâmetros de produção não está permitido alterar o "
                           "comportamento de Desmontagem Automática de Pallet."),
            this);
        return false;
    }
    if (m_desmontarPadrao == QLatin1String("P")) {
        const QVariant v = tavro::primeiroValor(
            banco(),
            QStringLiteral("SELECT 1 FROM TAVRO_PCP.PARAMETROS_USUARIO_PALLET WHERE USUARIO = :USUARIO AND "
                           "CODIGO_EMPRESA = :CODIGO_EMPRESA"),
            {{QStringLiteral("USUARIO"), UsuarioAtual()}, {QStringLiteral("CODIGO_EMPRESA"), EmpresaAtual()}});
        if (v.isNull()) {
            tavro::modal::aviso(QStringLiteral("Operação não permitida! Funcionário sem permissão para alterar o "
                                               "Comportamento de Desmontagem automática de Pallet"),
                                this);
            return false;
        }
    }
    return true;
}

// An unknown code just leaves the description blank. There is no message and no Abort here, unlike
// the chamber and the destination.
void TF_PalletMontar::SaidaProduto()
{
    const QVariant v = BuscaValor(QStringLiteral("tavro_ven.produto"), QStringLiteral("descricao"),
                                  QStringLiteral("codigo_produto"), {}, codigo(ui->nedtProduto));
    ui->lblProduto->setText(v.toString());
}

void TF_PalletMontar::SaidaCliente()
{
    const QVariant v = BuscaValor(QStringLiteral("tavro_fin.cliente"), QStringLiteral("razao_social"),
                                  QStringLiteral("codigo_cliente"), {}, codigo(ui->nedtCliente));
    ui->lblCliente->setText(v.toString());
    // The result is not used: a mismatch only warns here, and it is SpeedButton2Click that refuses
    // to go on.
    if (!vazio(ui->nedContratoOV))
        ValidaClienteContrato();
}

void TF_PalletMontar::SaidaContrato()
{
    const QVariant v = BuscaValor(QStringLiteral("tavro_ven.ordem_venda"), QStringLiteral("descricao"),
                                  QStringLiteral("id_ordem_venda"), {}, codigo(ui->nedContratoOV));
    ui->lblContratoOV->setText(v.toString());
    // The client is compared only when the lookup gave a description, so an unknown contract
    // number brings no mismatch message at this point.
    if (!v.isNull())
        ValidaClienteContrato();
}

// The operator types codigo_camara but the pallet row stores id_camara, so the lookup keeps the id
// in v_IdCamara. An unknown code clears field, label and id before the Abort, leaving nothing of
// the refused chamber behind.
void TF_PalletMontar::SaidaCamara()
{
    if (vazio(ui->nedtCamara))
        return;
    QSqlQuery q = tavro::executa(banco(),
                                 QStringLiteral("SELECT /*PRG# 7637*/ id_camara, descricao FROM tavro_mat.camara "
                                                "WHERE codigo_camara = :codigo_camara "),
                                 {{QStringLiteral("codigo_camara"), codigo(ui->nedtCamara)}});
    if (q.next()) {
        ui->lblCamara->setText(q.value(1).toString());
        v_IdCamara = q.value(0);
        return;
    }
    tavro::modal::informacao(QStringLiteral("Câmara de Origem Inexistente! "), this);
    ui->nedtCamara->setValue(0);
    ui->lblCamara->clear();
    v_IdCamara = QVariant();
    throw tavro::Abort();
}

// An empty destination is accepted, as it is optional. A code that is missing, inactive or not of
// type 'D' is cleared and stopped with Abort.
void TF_PalletMontar::SaidaDestino()
{
    if (vazio(ui->edtDestino))
        return;
    const QVariant v = BuscaValor(
        QStringLiteral("tavro_pec.destino_abate"), QStringLiteral("descricao"), QStringLiteral("id_destino_abate"),
        QStringLiteral("TIPO_DESTINO = 'D' AND coalesce(ATIVO,1) = 1 "), codigo(ui->edtDestino));
    if (!v.isNull()) {
        ui->lblDestinoAbate->setText(v.toString());
        return;
    }
    tavro::modal::aviso(QStringLiteral("Destino Abate não cadastrado ou inativo!"), this);
    ui->edtDestino->setValue(0);
    ui->lblDestinoAbate->clear();
    throw tavro::Abort();
}

// Serves both layout fields; Label5 shows the pallet's description and Label1 the box's, with "-"
// standing for none.
void TF_PalletMontar::SaidaLayout(bool pallet)
{
    TNumEdit* e = pallet ? ui->Edit_LayOut_Pallet : ui->Edit_LayOut_Caixa;
    QLabel* l = pallet ? ui->Label5 : ui->Label1;
    if (vazio(e)) {
        l->setText(QStringLiteral("-"));
        return;
    }
    const QVariant v = BuscaValor(QStringLiteral("tavro_ven.layout_exp"), QStringLiteral("descricao"),
                                  QStringLiteral("id_layout_exp"), {}, codigo(e));
    l->setText(v.isNull() ? QStringLiteral("-") : v.toString());
    // An inactive layout is refused after its description is shown. The code stays in the field,
    // so the operator can see which one the message is about.
    if (LayoutAtivo(e->Value()) == 0) {
        tavro::modal::erro(QStringLiteral("O Layout (") + codigo(e) +
                               QStringLiteral(") encontra-se inativo! Por favor, verifique! "),
                           this);
        throw tavro::Abort();
    }
}

// Compares the client of the sales order with the one typed. The check applies when both boxes are
// ticked; with either unticked there is nothing to compare and the answer is true.
bool TF_PalletMontar::ValidaClienteContrato()
{
    if (!ui->cbContratoOV->isChecked() || !ui->cbCliente->isChecked())
        return true;
    QVariant clienteOrdem;
    try {
        clienteOrdem = BuscaValor(QStringLiteral("tavro_ven.ordem_venda"), QStringLiteral("codigo_cliente"),
                                  QStringLiteral("id_ordem_venda"), {}, codigo(ui->nedContratoOV));
    } catch (const tavro::Erro&) {
        // A failed lookup is treated like an order without a client: the comparison below fails,
        // and the message shows an empty client between its first parentheses.
        clienteOrdem = QVariant();
    }
    if (!clienteOrdem.isNull() && clienteOrdem.toLongLong() == qlonglong(ui->nedtCliente->Value()))
        return true;
    tavro::modal::mensagem(QMessageBox::Warning, QString(),
                           QStringLiteral("O Cliente do contrato (") + clienteOrdem.toString() +
                               QStringLiteral(") é diferente do cliente informado na Tela(") + codigo(ui->nedtCliente) +
                               QStringLiteral(").\rInforme apenas 1 cliente!"),
                           QMessageBox::Ok, QMessageBox::Ok, this);
    return false;
}

// Inserts the pallet and returns its number. The tares come from the fields, and the chamber and
// terminal from v_IdCamara and nomeTerminal, so these must be up to date before the call although
// they aren't parameters.
double TF_PalletMontar::Inserir_Pallet(double id, double vIdContrato, const QString& vTipo, const QString& vCodProduto,
                                       double vCodCliente, int vDesmontaAut, double vIdDestinoAbate)
{
    const QSqlDatabase db = banco();
    // An id of 0 asks for a new number from the sequence; another value is used as it stands.
    const double numero = id != 0 ? id : ProximoSequencial(QStringLiteral("tavro_pcp.sq_pallet"));
    // Starts as a typed NULL, which is what a pallet of a kind other than "N" stores; vCodProduto
    // is then ignored.
    QVariant sequencial(QMetaType::fromType<double>());
    if (vTipo == QLatin1String("N")) {
        try {
            const QVariant v =
                tavro::primeiroValor(db,
                                     QStringLiteral("SELECT /*PRG# 7637*/ SEQUENCIAL_PRODUTO FROM TAVRO_VEN.PRODUTO "
                                                    " WHERE CODIGO_PRODUTO = :PRODUTO"),
                                     {{QStringLiteral("PRODUTO"), vCodProduto}});
            // The table refers to products by their sequence number and not by the typed code. A
            // code not found, or an error in the query, gives 0 here and not NULL.
            sequencial = v.isNull() ? QVariant(0.0) : QVariant(v.toDouble());
        } catch (const tavro::Erro&) {
            sequencial = 0.0;
        }
    }
    // The opening time and the user are taken from the database session and not from the station.
    // The optional codes go through ouNulo, but the tares don't, so a tare of 0 is stored as 0.
    tavro::executa(
        db,
        QStringLiteral(
            "INSERT /*PRG# 7637*/ INTO tavro_pcp.pallet (id_pallet, sequencial_produto, data_abertura, "
            "usuario_abertura, situacao, codigo_cliente, id_camara, id_ordem_venda, desmontar_automatico, "
            "id_destino_abate, tipo, tara_pallet, tara_rack, tara_strech, tara_cantoneira, origem, nome_terminal) "
            "VALUES (:id_pallet, :sequencial_produto, localtimestamp(0), trim(session_user), 'I', "
            ":codigo_cliente, :id_camara, :id_ordem_venda, :desmontar_automatico, :id_destino_abate, :tipo, "
            ":tara_pallet, :tara_rack, :tara_strech, :tara_cantoneira, 'E', :nome_terminal)"),
        {{QStringLiteral("id_pallet"), numero},
         {QStringLiteral("sequencial_produto"), sequencial},
         {QStringLiteral("codigo_cliente"), ouNulo(vCodCliente)},
         {QStringLiteral("id_camara"),
          v_IdCamara.isNull() ? QVariant(QMetaType::fromType<double>()) : QVariant(v_IdCamara.toDouble())},
         {QStringLiteral("id_ordem_venda"), ouNulo(vIdContrato)},
         {QStringLiteral("desmontar_automatico"), vDesmontaAut},
         {QStringLiteral("id_destino_abate"), ouNulo(vIdDestinoAbate)},
         {QStringLiteral("tipo"), vTipo},
         {QStringLiteral("tara_pallet"), ui->nedtTaraPallet->Value()},
         {QStringLiteral("tara_rack"), ui->nedtTaraRack->Value()},
         {QStringLiteral("tara_strech"), ui->nedtTaraStrech->Value()},
         {QStringLiteral("tara_cantoneira"), ui->nedtTaraCantoneira->Value()},
         {QStringLiteral("nome_terminal"), nomeTerminal}});
    return numero;
}

// Checks the fields in order and stops at the first problem, with the focus on the field
// concerned. Nothing is written until all the checks have passed.
void TF_PalletMontar::SpeedButton2Click()
{
    // A false answer from the field being left ends the OK here, with the dialog still open.
    if (!SairDoCampoAtual())
        return;
    // Doesn't return to the caller: it ends in Abort, so the lines after a call can rely on the
    // condition having been met.
    const auto recusar = [this](const QString& texto, QWidget* campo) {
        tavro::modal::informacao(texto, this);
        campo->setFocus();
        throw tavro::Abort();
    };
    if (ui->cb_Layout_Pallet->isChecked() && ui->Edit_LayOut_Pallet->Value() < 1)
        recusar(QStringLiteral("É necessário informar o layout da Etiqueta Pallet corretamente!"),
                ui->Edit_LayOut_Pallet);
    if (ui->cb_Layout_Caixa->isChecked() && ui->Edit_LayOut_Caixa->Value() < 1)
        recusar(QStringLiteral("É necessário informar o layout da Etiqueta Caixa corretamente!"),
                ui->Edit_LayOut_Caixa);
    const bool produto = ui->rbProduto->isChecked();
    if (produto && vazio(ui->nedtProduto))
        recusar(QStringLiteral("É necessário informar o Produto!"), ui->nedtProduto);
    if (ui->cbCliente->isChecked() && vazio(ui->nedtCliente))
        recusar(QStringLiteral("É necessário informar o Cliente!"), ui->nedtCliente);
    if (ui->cbContratoOV->isChecked() && vazio(ui->nedContratoOV))
        recusar(QStringLiteral("É necessário informar o Contrato!"), ui->nedContratoOV);
    // ValidaClienteContrato has already shown its message, so the Abort adds none.
    if (ui->cbContratoOV->isChecked() && !ValidaClienteContrato())
        throw tavro::Abort();
    // The id is looked up again from the code now in the field, since v_IdCamara may still hold a
    // chamber typed earlier and since removed. The chamber isn't required: without a match, NULL
    // is stored.
    v_IdCamara = BuscaValor(QStringLiteral("tavro_mat.camara"), QStringLiteral("id_camara"),
                            QStringLiteral("codigo_camara"), {}, codigo(ui->nedtCamara));
    // Stored before done, so that the caller can read the number as soon as the dialog reports
    // Accepted. An exception in the insert skips done and leaves the dialog open.
    id_pallet =
        Inserir_Pallet(ui->nedtIdPallet->Value(), ui->nedContratoOV->Value(),
                       produto ? QStringLiteral("N") : QStringLiteral("M"), codigo(ui->nedtProduto),
                       ui->nedtCliente->Value(), ui->cbDesmontaAut->isChecked() ? 1 : 0, ui->edtDestino->Value());
    done(QDialog::Accepted);
}

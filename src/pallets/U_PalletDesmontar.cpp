/*
 * Two pallet windows driven by bar code readings: one takes a whole pallet apart, the other looks
 * up a single box and can take it off its pallet. A reading arrives from the serial reader or from
 * a typed field, depending on the station's settings, and both sources end in the same packet
 * handler. The handler checks the text, loads the current record and shows it; the confirm buttons
 * then act on that stored record through a database routine. The reader must be started on first
 * show, since the stored settings also decide which controls appear and how typed text is read.
 * Box readings also need the open pallet window, which supplies the bar code parameters and the
 * decoding.
 */
#include "U_PalletDesmontar.h"

#include "Banco.h"
#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "U_ConfiguraPorta.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Pallet.h"
#include "U_PalletConsultas.h"
#include "U_Rotinas.h"

#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using Msg = TF_Pallet::Msg;

using tavro::pallets::banner;
using tavro::pallets::preencher;
using tavro::pallets::tecla;
using tavro::pallets::textos;

namespace tavro::pallets {

// The result says whether the station is set up for a serial reader, not whether its port opened.
// A port that fails to open still returns true, with a banner if `avisar` is set, so callers lay
// out their controls by the settings alone.
bool IniciaLeitorJanela(LeitorSerial* leitor, TParametrizacaoPeriferico& p, bool avisar)
{
    // Filled before any return: the windows keep `p` and consult it later, also when the answer
    // here is false.
    p = CarregaParametrosPeriferico(EmpresaAtual().toInt(), NomeEstacao());
    if (!p.leitorSerial())
        return false;
    // The opening comes first in the condition, so it is attempted even when `avisar` is false;
    // only the banner depends on that flag.
    if (!tavro::leitura::AbreLeitorJanela(leitor, p) && avisar)
        banner(QStringLiteral("Não foi possível iniciar o leitor na porta: ") + leitor->porta()->portName(), true);
    return true;
}

// Common frame for a box reading: it stores the text in the caller's `DadosEntrada`, checks that
// bar code parameters exist for it, then runs `localiza`, which takes the text from that same
// member. Throws when the pallet window is closed, so `localiza` may use F_Pallet without testing
// it.
void LeituraDeCaixa(QWidget* janela, LeitorSerial* leitor, bool serial, QString& DadosEntrada, const QString& texto,
                    const std::function<void()>& localiza)
{
    DadosEntrada = texto.trimmed();
    if (!F_Pallet)
        throw tavro::Erro(QStringLiteral("A janela de pallets não está aberta."));
    // The parameters are looked up by the length of the trimmed reading, so blanks or line ends
    // around the code do not count.
    F_Pallet->LocalizaParametros(DadosEntrada.size(), QString());
    if (F_Pallet->Q_ParametoCodigoBarrasVazio()) {
        tavro::modal::informacao(QStringLiteral("Códio de Barras não parametrizado!"), janela);
        // Cleared by hand because the `Limpa` guard below does not exist yet on this path.
        DadosEntrada.clear();
        return;
    }
    // Lasts until the function returns, covering the messages `localiza` may show. A null reader
    // is passed when the station does not use the serial one.
    const tavro::leitura::SuspensaoLeitor suspensao(serial ? leitor : nullptr);
    // Clears the reading on an exception too. Declared after `suspensao`, it is destroyed first,
    // so the old text is gone before the suspension ends.
    struct Limpa {
        QString& dados;
        ~Limpa() { dados.clear(); }
    } limpa{DadosEntrada};
    localiza();
}

} // namespace tavro::pallets

// ---------------------------------------------------------------------------------
// Pallet disassembly

TF_PalletDesmontar::TF_PalletDesmontar(QWidget* parent) : TFilter5(parent)
{
    setObjectName(QStringLiteral("F_PalletDesmontar"));
    setWindowTitle(QStringLiteral("Desmontar Pallet"));
    resize(760, 560);
    SpeedButton2()->setText(QStringLiteral("<F5> &Confirma"));
    SpeedButton1()->setText(QStringLiteral("<F4> &Cancela"));
    // Stays off until CarregaPalletLido has loaded a pallet.
    SpeedButton2()->setEnabled(false);
    B_CodBarManual = AdicionaBotao(QStringLiteral("B_CodBarManual"), QStringLiteral("CodBar &Manual"));
    connect(B_CodBarManual, &QToolButton::clicked, this, [this] { tavro::guarda([this] { B_CodBarManualClick(); }); });
    tecla(this, Qt::Key_F5, SpeedButton2());
    tecla(this, Qt::Key_F4, SpeedButton1());
    auto* dados = new QFormLayout;
    // Each second name must match a column or alias of the pallet query in CarregaPalletLido,
    // because the labels are filled by field name.
    m_textos = textos(dados, Conteudo(),
                      {{"Pallet", "id_pallet"},
                       {"Data Abertura", "data_abertura"},
                       {"Usuário Abertura", "usuario_abertura"},
                       {"Situação", "situacao"},
                       {"Produto", "produto"},
                       {"Total Caixas", "quantidade_caixas"},
                       {"Contrato", "contrato"},
                       {"Cliente", "cliente"}});
    // The column names must match those selected by the box query in CarregaPalletLido.
    Q_Pallet_Item =
        new ModeloRegistros({{QStringLiteral("numero_caixa"), QStringLiteral("Número de Série")},
                             {QStringLiteral("codigo_produto"), QStringLiteral("Código Produto")},
                             {QStringLiteral("descricao_produto"), QStringLiteral("Produto")},
                             {QStringLiteral("peso"), QStringLiteral("Peso"), tavro::formato::numeros(3),
                              Qt::AlignRight | Qt::AlignVCenter},
                             {QStringLiteral("quantidade"), QStringLiteral("Quantidade")},
                             {QStringLiteral("data_producao"), QStringLiteral("Data Produção"), tavro::formato::data}},
                            this);
    DBGrid1 = tavro::pallets::NovaGrade(Conteudo(), "DBGrid1", Q_Pallet_Item);
    auto* grupo = new QGroupBox(QStringLiteral("Etiquetas"), Conteudo());
    (new QVBoxLayout(grupo))->addWidget(DBGrid1);
    pnlCodBar = new QWidget(Conteudo());
    pnlCodBar->setObjectName(QStringLiteral("pnlCodBar"));
    EdtCodBar = new QLineEdit(pnlCodBar);
    EdtCodBar->setObjectName(QStringLiteral("EdtCodBar"));
    EdtCodBar->setProperty("teclaEnterPropria", true);
    auto* lc = new QHBoxLayout(pnlCodBar);
    lc->addWidget(new QLabel(QStringLiteral("Código de Barras"), pnlCodBar));
    lc->addWidget(EdtCodBar, 1);
    auto* l = new QVBoxLayout(Conteudo());
    l->addLayout(dados);
    l->addWidget(grupo, 1);
    l->addWidget(pnlCodBar);
    // Typing goes in upper case.
    connect(EdtCodBar, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Rewriting only when the case differs leaves ordinary edits alone. setText does not emit
        // textEdited, so this does not call itself again.
        if (t != t.toUpper()) {
            // setText moves the cursor to the end; without restoring it, typing in the middle of
            // the code would jump.
            const int c = EdtCodBar->cursorPosition();
            EdtCodBar->setText(t.toUpper());
            EdtCodBar->setCursorPosition(c);
        }
    });
    // The typed field and the serial reader share one handler, so a typed code passes the same
    // checks as a scanned one.
    tavro::leitura::LigaCampoLeitor(EdtCodBar, [this](const QString& t) { ComDataPacketLeitorPacket(t); });
    ComPort3 = new LeitorSerial(this);
    tavro::leitura::LigaLeitor(ComPort3, this, [this](const QString& t) { ComDataPacketLeitorPacket(t); });
}

TF_PalletDesmontar::~TF_PalletDesmontar()
{
    ComPort3->fechar();
}

void TF_PalletDesmontar::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    // Only the first show made by the program starts the reader. Spontaneous events come from the
    // window system, for instance when a minimised window is restored, and must not start it
    // again.
    if (m_mostrado || e->spontaneous())
        return;
    m_mostrado = true;
    tavro::guarda([this] {
        // With a serial reader the window offers the manual entry button and hides the typed
        // field; without one it is the reverse, and the field takes the focus.
        const bool serial = tavro::pallets::IniciaLeitorJanela(ComPort3, parametroPeriferico, true);
        tavro::MostraBotao(ToolBar1(), B_CodBarManual, serial);
        pnlCodBar->setVisible(!serial);
        if (!serial) {
            EdtCodBar->clear();
            EdtCodBar->setFocus();
        }
    });
}

void TF_PalletDesmontar::hideEvent(QHideEvent* e)
{
    if (!isVisible()) // minimised windows stay visible and keep reading
        ComPort3->fechar();
    TFilter5::hideEvent(e);
}

// Manual entry for stations with a serial reader. The text goes through the packet handler like a
// scan, so it needs the leading P as well.
void TF_PalletDesmontar::B_CodBarManualClick()
{
    QInputDialog d(this);
    d.setObjectName(QStringLiteral("CodBarManual"));
    d.setWindowTitle(QStringLiteral("Código de Barras - Manual"));
    d.setLabelText(QStringLiteral("Código de Barras"));
    if (tavro::modal::exec(&d) == QDialog::Accepted)
        ComDataPacketLeitorPacket(d.textValue());
}

void TF_PalletDesmontar::LiberaLeituraPorta()
{
    ComPort3->reiniciar();
}

// Accepts a pallet code, which is a P followed by the number: " P000123 " is trimmed to "P000123"
// and goes on to CarregaPalletLido. The test is case sensitive. Any other text is dropped with a
// banner and leaves the loaded pallet as it was.
void TF_PalletDesmontar::ComDataPacketLeitorPacket(const QString& Str)
{
    DadosEntrada = Str.trimmed();
    if (!DadosEntrada.startsWith(QLatin1Char('P'))) {
        DadosEntrada.clear();
        banner(QStringLiteral("Código de Barras de Pallet Inválido! Formato Aceito P999999!"));
        return;
    }
    LiberaLeituraPorta();
    // Nothing read while this pallet is loaded (and its messages are up) counts.
    const tavro::leitura::SuspensaoLeitor suspensao(ComPort3);
    // Empties the reading on every way out, exceptions included, and does so before the suspension
    // declared above it ends.
    struct Limpa {
        QString& dados;
        ~Limpa() { dados.clear(); }
    } limpa{DadosEntrada};
    CarregaPalletLido();
}

// Turns `DadosEntrada` into the window's current pallet. Each refusal returns before Q_Pallet, the
// grid and the confirm button are touched, so a pallet loaded earlier stays on show and remains
// the one SpeedButton2Click acts on.
void TF_PalletDesmontar::CarregaPalletLido()
{
    // Skips the P and takes at most 14 characters: "P000123" gives "000123", which becomes id 123.
    // Fourteen digits always fit in a qlonglong.
    numero_pallet = DadosEntrada.trimmed().mid(1, 14);
    bool ok = !numero_pallet.isEmpty();
    // isDigit also accepts digits of other scripts, hence the ASCII limit. "P12A" fails here and a
    // bare "P" already failed as empty; both skip the query.
    for (const QChar c : std::as_const(numero_pallet))
        ok = ok && c.isDigit() && c.unicode() < 128;
    const qlonglong id = ok ? numero_pallet.toLongLong(&ok) : 0;
    QSqlRecord pallet;
    if (ok) {
        QSqlQuery q = tavro::executa(tavro::Data_Base(),
                                     QStringLiteral(" select * from tavro_pcp.pallet   where id_pallet = :id_pallet "),
                                     {{QStringLiteral("id_pallet"), id}});
        if (q.next())
            pallet = q.record();
    }
    // A record without fields stands for both a malformed number and an id with no row, so the two
    // get the same message.
    if (pallet.isEmpty()) {
        banner(QStringLiteral("Pallet não cadastrado !"));
        return;
    }
    // A pallet that has a storage address is turned away at loading. SpeedButton2Click checks the
    // address again, because it can change while the window is open.
    if (!pallet.value(QStringLiteral("id_endereco_almoxarifado")).isNull()) {
        banner(QStringLiteral("Operação não permitida! É necessário desfazer o Endereçamento do Pallet!"));
        return;
    }
    const QVariantMap chave{{QStringLiteral("id_pallet"), id}};
    {
        // Codes are padded to eight digits before the name, so client 57 starts with "00000057 -
        // ". Joining text with NULL gives NULL in SQL, so a pallet without client or contract has
        // no text there at all. A mixed pallet, type M, shows "Misto" instead of a product.
        QSqlQuery q = tavro::executa(
            tavro::Data_Base(),
            QStringLiteral(
                "SELECT p.id_pallet, "
                "       CASE WHEN p.tipo = 'M' THEN 'Misto' "
                "            ELSE left(lpad(pr.codigo_produto, 8, '0') || ' - ' || pr.descricao, 100) END AS produto, "
                "       left(lpad(c.codigo_cliente::text, 8, '0') || ' - ' || c.razao_social, 100) AS cliente, "
                "       (SELECT count(*) FROM tavro_pcp.lote_entrada l WHERE l.id_pallet = p.id_pallet) AS "
                "quantidade_caixas, "
                "       coalesce(pr.quantidade_caixa_pallet, 0) AS quantidade_minima, p.sequencial_produto, "
                "       pr.codigo_produto, p.codigo_cliente, p.id_contrato, p.data_abertura, p.usuario_abertura, "
                "       CASE p.situacao WHEN 'I' THEN 'IMCOMPLETO' WHEN 'E' THEN 'ENCERRADO' WHEN 'C' THEN 'COMPLETO' "
                "END AS situacao, "
                "       lpad(ct.id_contrato::text, 8, '0') || ' - ' || ct.descricao AS contrato "
                "  FROM tavro_pcp.pallet p "
                "  LEFT JOIN tavro_ven.produto pr ON pr.sequencial_produto = p.sequencial_produto "
                "  LEFT JOIN tavro_fin.cliente c ON c.codigo_cliente = p.codigo_cliente "
                "  LEFT JOIN tavro_pcp.contrato ct ON ct.id_contrato = p.id_contrato "
                " WHERE p.id_pallet = :id_pallet AND p.id_endereco_almoxarifado IS NULL AND p.data_encerramento IS "
                "NULL"),
            chave);
        // The query also demands an empty closing date. A closed pallet therefore gives no row and
        // leaves Q_Pallet an empty record, which SpeedButton2Click answers with "Pallet
        // Inválido!".
        Q_Pallet = q.next() ? q.record() : QSqlRecord();
    }
    QSqlQuery itens = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT l.id_pallet, l.id_lote_entrada, l.numero_caixa, l.peso, l.quantidade, l.data_producao, "
            "       l.codigo_almoxarifado, pr.codigo_produto, pr.descricao AS descricao_produto "
            "  FROM tavro_pcp.lote_entrada l JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto "
            " WHERE l.id_pallet = :id_pallet ORDER BY l.numero_caixa"),
        chave);
    Q_Pallet_Item->carregar(itens);
    MostraPallet();
    SpeedButton2()->setEnabled(true);
}

void TF_PalletDesmontar::MostraPallet()
{
    preencher(m_textos, Q_Pallet);
}

// Takes the loaded pallet apart. An empty record or a refused question returns with the window
// still open; once the routine has been called, the window closes either way.
void TF_PalletDesmontar::SpeedButton2Click()
{
    if (!SpeedButton2()->isEnabled())
        return;
    if (Q_Pallet.isEmpty()) {
        banner(QStringLiteral("Pallet Inválido! "));
        return;
    }
    // A reading while the question is up must not change the pallet it is about.
    const tavro::leitura::SuspensaoLeitor suspensao(ComPort3);
    const QVariant id = Q_Pallet.value(QStringLiteral("id_pallet"));
    // Read afresh rather than taken from Q_Pallet, which was selected only while the address was
    // empty; another station may have stored the pallet since.
    const QVariant endereco = tavro::primeiroValor(
        tavro::Data_Base(),
        QStringLiteral(" select id_endereco_almoxarifado     from tavro_pcp.pallet   where id_pallet = :id_pallet "),
        {{QStringLiteral("id_pallet"), id.toLongLong()}});
    // A pallet that now has an address needs the operator's consent. Without the pallet window
    // there is nobody to put the question to, which counts as a no, and nothing is changed.
    if (!endereco.isNull() &&
        !(F_Pallet
              ? F_Pallet->Mensagem(
                    QStringLiteral("P A L L E T   E N D E R E Ç A D O!\rDeseja remover o Endereçamento e desmontar?"),
                    Msg::Pergunta)
              : false))
        return;
    // The dialog closes whatever the outcome; the routine is all or nothing.
    try {
        tavro::executa(tavro::Data_Base(),
                       QStringLiteral("SELECT tavro_pcp.pkg_pallet__desmontar_pallet(:id_pallet, 0)"),
                       {{QStringLiteral("id_pallet"), id.toLongLong()}});
    } catch (...) {
        // The window closes first and the error then travels on to the caller. An accepted dialog
        // is therefore no proof that the pallet was taken apart.
        accept();
        throw;
    }
    accept();
}

// ---------------------------------------------------------------------------------
// Box lookup and removal

TF_PalletConsulta::TF_PalletConsulta(QWidget* parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_PalletConsulta"));
    setWindowTitle(QStringLiteral("Consulta Caixa"));
    resize(620, 520);
    B_Sair()->setText(QStringLiteral("<F10> &Sair"));
    SpeedButton4 = AdicionaBotao(QStringLiteral("SpeedButton4"), QStringLiteral("<F5> &OK"));
    SpeedButton2 = AdicionaBotao(QStringLiteral("SpeedButton2"), QStringLiteral("<F4> &Cancel"));
    SpeedButton3 = AdicionaBotao(QStringLiteral("SpeedButton3"), QStringLiteral("<F8> Configurar"));
    // AbreCaixa switches this on when a box is found and off again when none is.
    SpeedButton4->setEnabled(false);
    // OK and Cancel start hidden, which leaves the window as a plain lookup.
    tavro::MostraBotao(ToolBar1(), SpeedButton4, false);
    tavro::MostraBotao(ToolBar1(), SpeedButton2, false);
    Edit1 = new QLineEdit(Conteudo());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setProperty("teclaEnterPropria", true);
    SpeedButton1 = new QToolButton(Conteudo());
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("<F9>"));
    // Clicking the button leaves the focus in Edit1, ready for the next label.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Etiqueta"), Conteudo()));
    linha->addWidget(Edit1, 1);
    linha->addWidget(SpeedButton1);
    auto* grupo = new QGroupBox(QStringLiteral("Detalhes"), Conteudo());
    auto* f = new QFormLayout(grupo);
    // The second names must match the aliases of the query in AbreCaixa.
    m_textos = textos(f, grupo,
                      {{"Produto", "descricao"},
                       {"Lote", "numero_lote"},
                       {"Data de Produção", "data_producao"},
                       {"Quantidade", "quantidade"},
                       {"Número de Série", "numero_caixa"},
                       {"Peso Bruto", "peso_bruto"},
                       {"Tara", "tara_total"},
                       {"Peso Líquido", "peso_liquido"},
                       {"Pallet", "id_pallet"},
                       {"Situação do Pallet", "situacao"},
                       {"Endereço", "endereco"},
                       {"Câmara", "camara"}});
    auto* l = new QVBoxLayout(Conteudo());
    l->addLayout(linha);
    l->addWidget(grupo, 1);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton1Click(); }); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton4Click(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { close(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { tavro::guarda([this] { SpeedButton3Click(); }); });
    // Enter follows the same route as F9 and the button, including its error guard.
    connect(Edit1, &QLineEdit::returnPressed, SpeedButton1, &QToolButton::click);
    tecla(this, Qt::Key_F10, B_Sair());
    tecla(this, Qt::Key_F9, SpeedButton1);
    tecla(this, Qt::Key_F5, SpeedButton4);
    tecla(this, Qt::Key_F4, SpeedButton2);
    tecla(this, Qt::Key_F8, SpeedButton3);
    ComPort2 = new LeitorSerial(this);
    tavro::leitura::LigaLeitor(ComPort2, this, [this](const QString& t) { ComDataPacket2Packet(t); });
}

TF_PalletConsulta::~TF_PalletConsulta()
{
    ComPort2->fechar();
}

void TF_PalletConsulta::showEvent(QShowEvent* e)
{
    TF_Single_Form5::showEvent(e);
    if (m_mostrado || e->spontaneous())
        return;
    m_mostrado = true;
    tavro::guarda([this] {
        // The call also fills parametroPeriferico, on which SpeedButton1Click and
        // SpeedButton3Click depend. The configuration button is shown only when the station uses a
        // serial reader.
        tavro::MostraBotao(ToolBar1(), SpeedButton3,
                           tavro::pallets::IniciaLeitorJanela(ComPort2, parametroPeriferico, true));
        Edit1->setFocus();
        Edit1->selectAll();
    });
}

void TF_PalletConsulta::hideEvent(QHideEvent* e)
{
    if (!isVisible()) // minimised windows stay visible and keep reading
        ComPort2->fechar();
    TF_Single_Form5::hideEvent(e);
}

// Makes the box with this number the current one, or empties the record when there is none.
// Cancelled and dispatched boxes are left out, and if several remain the highest id_lote_entrada
// wins.
void TF_PalletConsulta::AbreCaixa(const QString& numero)
{
    // `peso` is the net weight and the gross is added up here: 20.000 with a tare of 0.500 gives
    // 20.500, a missing tare counting as zero. The date is the printed one if present, otherwise
    // the production date; boxes tied to a pcp table try the label date in between, and show an
    // empty date unless their item has imprime_data_producao = 1.
    QSqlQuery q = tavro::executa(
        tavro::Data_Base(),
        QStringLiteral(
            "SELECT /*PRG# 6626*/ l.numero_caixa, "
            "       CASE WHEN l.id_tabela_pcp IS NULL THEN to_char(coalesce(l.data_impressa, l.data_producao), "
            "'DD/MM/YYYY') "
            "            WHEN i.imprime_data_producao = 1 "
            "                 THEN to_char(coalesce(l.data_impressa, i.data_etiqueta, l.data_producao), 'DD/MM/YYYY') "
            "            ELSE '' END AS data_producao, "
            "       l.peso, pl.numero_lote || ' - ' || pl.descricao AS numero_lote, l.data_validade, l.quantidade, "
            "l.tara_total, "
            "       pr.codigo_produto || ' - ' || pr.descricao AS descricao, l.peso + coalesce(l.tara_total, 0) AS "
            "peso_bruto, "
            "       l.peso AS peso_liquido, l.id_lote_entrada, l.id_pallet, "
            "       CASE p.situacao WHEN 'I' THEN 'INCOMPLETO' WHEN 'E' THEN 'ENCERRADO' WHEN 'C' THEN 'COMPLETO' END "
            "AS situacao, "
            "       e.descricao AS endereco, c.descricao AS camara "
            "  FROM tavro_pcp.lote_entrada l "
            "  JOIN tavro_ven.produto pr ON pr.sequencial_produto = l.sequencial_produto "
            "  LEFT JOIN tavro_mat.material m ON m.id_material = pr.id_material "
            "  LEFT JOIN tavro_pcp.parametro_lote pl ON pl.id_parametro_lote = l.id_parametro_lote "
            "  LEFT JOIN tavro_pcp.item_tabela_pcp i ON i.id_item_tabela_pcp = l.id_item_tabela_pcp "
            "  LEFT JOIN tavro_pcp.pallet p ON p.id_pallet = l.id_pallet "
            "  LEFT JOIN tavro_mat.endereco_almoxarifado e ON e.id_endereco_almoxarifado = p.id_endereco_almoxarifado "
            "  LEFT JOIN tavro_mat.camara c ON c.id_camara = p.id_camara "
            " WHERE l.numero_caixa = :numero_caixa AND coalesce(l.cancelado, 0) = 0 AND l.expedido = 0 "
            " ORDER BY l.id_lote_entrada DESC LIMIT 1"),
        {{QStringLiteral("numero_caixa"), numero}});
    // Callers test this record with isEmpty to learn whether the box was found, so an earlier box
    // must not survive a failed search.
    Q_LoteEntrada = q.next() ? q.record() : QSqlRecord();
    MostraCaixa();
    SpeedButton4->setEnabled(!Q_LoteEntrada.isEmpty());
}

void TF_PalletConsulta::MostraCaixa()
{
    // The three weights are named so that they show three decimals; the other fields keep their
    // default form.
    preencher(m_textos, Q_LoteEntrada,
              {QStringLiteral("peso_bruto"), QStringLiteral("tara_total"), QStringLiteral("peso_liquido")});
}

// What the field means depends on the station. Without a serial reader its text is treated as a
// scanned bar code and decoded; with one, scans arrive through the port and the typed text is
// taken as the box number itself.
void TF_PalletConsulta::SpeedButton1Click()
{
    if (Edit1->text().isEmpty())
        return;
    numero_caixa = Edit1->text();
    if (!parametroPeriferico.leitorSerial()) {
        ComDataPacket2Packet(Edit1->text());
        // Selecting the text lets the next label typed replace it.
        Edit1->selectAll();
        return;
    }
    AbreCaixa(Edit1->text().trimmed());
    if (Q_LoteEntrada.isEmpty()) {
        banner(QStringLiteral("Caixa não localizada !"));
        return;
    }
    if (F_Pallet)
        F_Pallet->TocaSomOK();
    Edit1->selectAll();
}

void TF_PalletConsulta::ComDataPacket2Packet(const QString& Str)
{
    // LeituraDeCaixa stores the text in DadosEntrada before calling LocalizaEtiquetaLida and
    // clears it afterwards.
    tavro::pallets::LeituraDeCaixa(this, ComPort2, parametroPeriferico.leitorSerial(), DadosEntrada, Str,
                                   [this] { LocalizaEtiquetaLida(); });
}

void TF_PalletConsulta::LocalizaEtiquetaLida()
{
    // F_Pallet is used without a test because LeituraDeCaixa has already thrown if that window is
    // closed. Call this only from there.
    const QString numero = F_Pallet->DecodificaNumeroCaixa(DadosEntrada);
    if (numero.isEmpty()) {
        banner(QStringLiteral("Código de barra inválido !"));
        return;
    }
    // The field shows the decoded box number in place of the raw bar code.
    Edit1->setText(numero);
    AbreCaixa(numero.trimmed());
    if (Q_LoteEntrada.isEmpty())
        banner(QStringLiteral("Caixa não localizada !"));
    else
        F_Pallet->TocaSomOK();
    Edit1->setFocus();
    Edit1->selectAll();
}

void TF_PalletConsulta::SpeedButton3Click()
{
    if (parametroPeriferico.leitorSerial())
        tavro::leitura::ConfiguraLeitorJanela(this, ComPort2, true);
}

// Takes the current box off its pallet when `retirar` is set; otherwise it merely closes the
// window. The record loaded by AbreCaixa supplies both the box and the pallet.
void TF_PalletConsulta::SpeedButton4Click()
{
    if (!SpeedButton4->isEnabled())
        return;
    // Nothing read while the box is taken off and its message is up counts.
    const tavro::leitura::SuspensaoLeitor suspensao(ComPort2);
    // The dialog closes whatever happens.
    struct Fecha {
        TF_PalletConsulta* f;
        ~Fecha()
        {
            // Runs on each return below and on an exception. As `fecha` is declared after
            // `suspensao`, it is destroyed first, so the port is closed before the suspension
            // ends.
            f->ComPort2->fechar();
            f->close();
        }
    } fecha{this};
    if (!retirar || Q_LoteEntrada.isEmpty())
        return;
    if (Q_LoteEntrada.value(QStringLiteral("id_pallet")).isNull()) {
        banner(QStringLiteral("Esta caixa não pertence a nenhum pallet !"));
        return;
    }
    // Off the pallet the dialog showed: a box that another station moved since is refused.
    try {
        // The chamber is sent as a typed null, which binds as SQL NULL, unlike a double of 0.
        tavro::executa(
            tavro::Data_Base(),
            QStringLiteral(
                "SELECT tavro_pcp.pkg_pallet__retira_caixa_pallet(:id_lote_entrada, :id_camara, :id_pallet)"),
            {{QStringLiteral("id_lote_entrada"), Q_LoteEntrada.value(QStringLiteral("id_lote_entrada")).toDouble()},
             {QStringLiteral("id_camara"), QVariant(QMetaType::fromType<double>())},
             {QStringLiteral("id_pallet"), Q_LoteEntrada.value(QStringLiteral("id_pallet")).toDouble()}});
    } catch (...) {
        // A refusal by the routine has operator text and ends in a banner. Any other failure gives
        // an empty text and is thrown on; the window closes in both cases.
        const QString recusa = tavro::pallets::RecusaDaRotina(std::current_exception());
        if (recusa.isEmpty())
            throw;
        banner(recusa);
        return;
    }
    // The sound belongs to the pallet window and is skipped when that is closed, while the banner
    // below falls back to a plain box.
    if (F_Pallet)
        F_Pallet->TocaSomOK();
    banner(QStringLiteral("Caixa retirada do Pallet !"));
}

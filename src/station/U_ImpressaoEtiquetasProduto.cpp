// The station's product entry: the product field and how it is filled (typing, the
// product search, the serial reader, the keyboard reader of GTIN-13 codes, internal
// labels, QR codes and portioned-product labels), the entry step that checks the
// product, finds its order and sets the defaults of the weighing (pieces, lot, weight
// limits, print date, container and rods, piece traceability), and the controls beside
// the product: pieces, print date, industrial container and rods.
//
// Everything runs on the window's thread. A reading or a focus change that arrives
// while one of the station's questions is open waits until it is answered: it never
// changes what the question is about.
#include "Banco.h"
#include "C_PesquisaGlobal5.h"
#include "CodigoProduto.h"
#include "Erros.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "U_ControleParadaProducao.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_ImpressaoEtiquetaConferencia.h"
#include "U_ImpressaoEtiquetas.h"
#include "U_ImpressaoEtiquetasLogin.h"
#include "U_ImpressaoEtiquetasMensagem.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <functional>

using tavro::Data_Base;
using tavro::executa;
using tavro::primeiroValor;
using namespace tavro::estacao;

namespace tavro::estacao {

// Gives the weight range for one box. Carcass lines ignore the configured limits; other lines use
// them where set and fall back to a share of the gross weight, each side on its own. With a gross
// weight of 20, a minimum of 15 and a maximum of 0, the range is 15 to 34.000.
LimitesPeso LimitesPesoProduto(bool linhaCarcaca, double pesoBruto, double limiteMinimo, double limiteMaximo)
{
    // Rounds to three decimals, half away from zero, so 12.3456 * 0.9 = 11.11104 becomes 11.111.
    // Configured limits are returned as they are, without this rounding.
    const auto tres = [](double v) { return std::round(v * 1000.0) / 1000.0; };
    // On a carcass line a gross weight of 20 gives 18.000 to 38.000, whatever limits were passed
    // in.
    if (linhaCarcaca)
        return {tres(pesoBruto * 0.9), tres(pesoBruto * 1.9)};
    // Zero or a negative limit means "not configured". With a gross weight of 20 and no limits the
    // range is 14.000 to 34.000.
    return {limiteMinimo > 0 ? limiteMinimo : tres(pesoBruto * 0.7),
            limiteMaximo > 0 ? limiteMaximo : tres(pesoBruto * 1.7)};
}

} // namespace tavro::estacao

namespace {

// The product of a GTIN-13 for the line's company.
const QString SqlGTIN =
    QStringLiteral("/*PRG# 4902*/ SELECT pr.codigo_produto FROM tavro_ven.produto pr"
                   "  JOIN tavro_ven.produto_ean pre ON pre.sequencial_produto = pr.sequencial_produto"
                   " WHERE pre.codigo_empresa = :codigo_empresa AND pre.padrao = :padrao"
                   "   AND pre.codigo_ean = :codigo_ean"
                   " ORDER BY pr.codigo_produto LIMIT 1");

// The product has a barcode (it may be produced here) and whether it is pre-weighed.
const QString SqlEANPrePesagem =
    QStringLiteral("/*PRG# 4902*/ SELECT p.codigo_produto, coalesce(p.utiliza_pre_pesagem, 0) AS utiliza_pre_pesagem"
                   "  FROM tavro_ven.produto p"
                   "  JOIN tavro_ven.produto_ean e ON e.sequencial_produto = p.sequencial_produto"
                   " WHERE p.codigo_produto = :codigo_produto LIMIT 1");

// The product's material is blocked: its latest blocking entry is a block.
const QString SqlMaterialBloqueado =
    QStringLiteral("/*PRG# 4902*/ SELECT 1 FROM tavro_ven.produto p"
                   "  JOIN tavro_mat.material m ON m.id_material = p.id_material"
                   "  JOIN LATERAL (SELECT h.tipo FROM tavro_mat.historico_bloqueio_material h"
                   "                 WHERE h.codigo_material = coalesce(m.codigo_material, m.id_material)"
                   "                 ORDER BY h.id_historico_bloqueio_material DESC LIMIT 1) u ON true"
                   " WHERE p.codigo_produto = :codigo_produto AND u.tipo = 'B'");

// Piece traceability and production date of the order item's destination: the sales
// order's, or the domestic default without one.
const QString SqlDestinoOrdemVenda =
    QStringLiteral("/*PRG# 4902*/ SELECT coalesce(d.utiliza_controle_peca, 0), coalesce(d.data_producao_data_abate, 0)"
                   "  FROM tavro_ven.ordem_venda o"
                   "  JOIN tavro_pec.destino_abate d ON d.id_destino_abate = o.id_destino_abate"
                   " WHERE o.id_ordem_venda = :id_ordem_venda");
// Returns the same two columns in the same order as the sales order query, because LeRegrasDestino
// reads either result by position. When several destinations qualify, the lowest id is used.
const QString SqlDestinoPadrao =
    QStringLiteral("/*PRG# 4902*/ SELECT coalesce(d.utiliza_controle_peca, 0), coalesce(d.data_producao_data_abate, 0)"
                   "  FROM tavro_pec.destino_abate d WHERE d.mercado_interno = 1 AND d.tipo_destino = 'D'"
                   " ORDER BY d.id_destino_abate LIMIT 1");

// The user name is compared without regard to case. A user with no row gives a null value, which
// HabilitaDataImpressao converts to 0 and treats as no permission.
const QString SqlDireitoDataImpressa =
    QStringLiteral("/*PRG# 4902*/ SELECT permite_alterar_data_impressa FROM tavro_rh.funcionario"
                   " WHERE upper(username) = upper(:username)");

// Read by position in ConfiguraRecipienteIndustrial: column 0 says whether the product uses a
// container, column 1 is the tare of one rod. A null in either becomes 0.
const QString SqlRecipienteProduto =
    QStringLiteral("/*PRG# 4902*/ SELECT coalesce(utiliza_recipiente_industrial, 0), coalesce(tara_vara, 0)"
                   "  FROM tavro_ven.produto WHERE codigo_produto = :codigo_produto");

// The row order matters beyond display: the combo and m_recipientes are filled from the same pass,
// and a combo index is later used directly as an index into m_recipientes.
const QString SqlRecipientes = QStringLiteral("/*PRG# 4902*/ SELECT codigo, descricao, peso, id_recipiente_industrial"
                                              "  FROM tavro_pcp.recipiente_industrial ORDER BY codigo");

// The container and rods of the newest box of the product made on the line today.
const QString SqlSugestaoRecipiente =
    QStringLiteral("/*PRG# 4902*/ SELECT l.id_recipiente_industrial, l.qtde_vara FROM tavro_pcp.lote_entrada l"
                   "  JOIN tavro_pcp.tabela_pcp t ON t.id_tabela_pcp = l.id_tabela_pcp"
                   "  JOIN tavro_ven.produto p ON p.sequencial_produto = l.sequencial_produto"
                   " WHERE l.data_producao = current_date AND t.id_linha_producao = :id_linha_producao"
                   "   AND p.codigo_produto = :codigo_produto AND l.id_recipiente_industrial IS NOT NULL"
                   " ORDER BY l.id_lote_entrada DESC LIMIT 1");

// The casts give the bound values explicit types for the function call. AbreRastreabilidade reads
// the result by column name, so the aliases must stay in step with it.
const QString SqlRastreabilidade =
    QStringLiteral("/*PRG# 4902*/ SELECT quantidade_pc_saida_produto, quantidade_pc_saida_grupo,"
                   " quantidade_pc_entrada_conv AS quantidade_cabeca_entrada, quantidade_pc_entrada_conv,"
                   " quantidade_pc_restante"
                   "  FROM tavro_pcp.rastreabilidade_pecas(CAST(:codigo_produto AS varchar),"
                   "                                        CAST(:id_item_tabela_pcp AS numeric))");

// A lot with no row and a lot with a blank description are handled alike by DefaultsDoProduto:
// both stop the product entry.
const QString SqlDescricaoLote = QStringLiteral(
    "/*PRG# 4902*/ SELECT descricao FROM tavro_pcp.parametro_lote WHERE id_parametro_lote = :id_parametro_lote");

// The products the station may produce now: items of the order of the company's
// production parameters and of the line's orders, with a barcode of the company, of
// active orders and items (of the station's process), released by production control
// when the company uses it, whose material is not blocked; by production priority.
const QString SqlPesquisaProduto = QStringLiteral(
    "SELECT /*PRG# 4902*/ codigo_produto \"Código\", descricao \"Descrição\", codigo_ean \"Código de Barra\","
    " prioridade_producao \"Prioridade Produção\" FROM ("
    " SELECT DISTINCT p.codigo_produto, p.descricao, e.codigo_ean, i.prioridade_producao"
    "   FROM tavro_pcp.tabela_pcp t"
    "   JOIN tavro_pcp.item_tabela_pcp i ON i.id_tabela_pcp = t.id_tabela_pcp"
    "   JOIN tavro_ven.produto p ON p.sequencial_produto = i.sequencial_produto"
    "   JOIN tavro_ven.produto_ean e ON e.sequencial_produto = p.sequencial_produto"
    "    AND e.codigo_empresa = CAST(:codigo_empresa AS integer)"
    "   JOIN tavro_pcp.parametros pa ON pa.codigo_empresa = CAST(:codigo_empresa AS integer)"
    "  WHERE (t.id_tabela_pcp = pa.id_tabela_pcp OR t.id_linha_producao = CAST(:id_linha_producao AS integer))"
    "    AND t.situacao = 'A' AND i.situacao = 'A'"
    "    AND (CAST(:id_processo AS integer) = 0 OR coalesce(i.id_processo, 0) = CAST(:id_processo AS integer))"
    "    AND (coalesce(pa.utiliza_controle_producao, 0) = 0"
    "         OR (tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_tabela_pcp(t.id_tabela_pcp) = 'Iniciada'"
    "             AND (t.id_tabela_pcp = pa.id_tabela_pcp"
    "                  OR tavro_pcp.pkg_historico_horas_tabela_pcp__situacao_historico(t.id_tabela_pcp)"
    "                     IN ('A', 'S'))))"
    "    AND NOT EXISTS (SELECT 1 FROM tavro_mat.material m"
    "          JOIN LATERAL (SELECT h.tipo FROM tavro_mat.historico_bloqueio_material h"
    "                         WHERE h.codigo_material = coalesce(m.codigo_material, m.id_material)"
    "                         ORDER BY h.id_historico_bloqueio_material DESC LIMIT 1) u ON true"
    "         WHERE m.id_material = p.id_material AND u.tipo = 'B')"
    " ) x ORDER BY prioridade_producao");

QString tresCasas(double v)
{
    return QLocale(QLocale::English).toString(v, 'f', 3).remove(QLatin1Char(','));
}

// Watches (and may consume) the events of one control of the entry.
class FiltroEntrada : public QObject {
public:
    // The filter belongs to the QObject passed as parent, so it lives as long as the window. The
    // callback must therefore capture nothing that dies before that.
    FiltroEntrada(QObject* pai, std::function<bool(QObject*, QEvent*)> f) : QObject(pai), m_f(std::move(f)) {}
    // A callback that returns true swallows the event, and the control does not see it. With false
    // the event goes on to the control as usual.
    bool eventFilter(QObject* alvo, QEvent* e) override { return m_f(alvo, e) || QObject::eventFilter(alvo, e); }

private:
    std::function<bool(QObject*, QEvent*)> m_f;
};

// A focus change caused by a window coming up or a popup is not the operator leaving.
bool saidaDoOperador(QEvent* e)
{
    // The cast is valid for FocusIn and FocusOut events alone, so callers must test the event type
    // first.
    const Qt::FocusReason motivo = static_cast<QFocusEvent*>(e)->reason();
    return motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason;
}

// Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter; both must count, or
// one of them would do nothing in these fields.
bool ehEnter(int tecla)
{
    return tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
}

// Changes the look alone. The caller sets the read-only state itself, as the piece defaults do,
// and has to keep the two in agreement.
void cinzaCampo(QWidget* w, bool somenteLeitura)
{
    w->setStyleSheet(somenteLeitura ? QStringLiteral("background-color: #d4d0c8; color: grey;")
                                    : QStringLiteral("background-color: white; color: black;"));
}

} // namespace

// ---------------------------------------------------------------------------------
// Controls and bindings

void TF_ImpressaoEtiquetas::MontaProduto()
{
    // Negative values can be typed here. AdrockSpinEdit1Exit catches them, puts the field back to
    // zero and tells the operator.
    AdrockSpinEdit1->setRange(-99999, 99999); // no bounds of its own: the exit step checks
    AdrockSpinEdit1->setProperty("teclaEnterPropria", true);
    SpeedButton1->setToolTip(QStringLiteral("Pesquisa Produto"));

    // Piece traceability of the order item.
    {
        auto* g = new QGridLayout(gbRastreabilidadePc);
        // Each entry holds the address of a member pointer, so the loop can create the value label
        // and store it in the right member. Titles go in row 0 and values in row 1 of the same
        // column.
        const struct {
            QLabel** alvo;
            const char* nome;
            const char* titulo;
        } campos[] = {{&lblPcProduzidas, "lblPcProduzidas", "Produzidas"},
                      {&lblPcRestante, "lblPcRestante", "Restante"},
                      {&lblPcTotais, "lblPcTotais", "Peças Totais"},
                      {&lblPcProduzidasGrupo, "lblPcProduzidasGrupo", "Produzidas Grupo"}};
        int coluna = 0;
        for (const auto& c : campos) {
            g->addWidget(new QLabel(QString::fromUtf8(c.titulo), gbRastreabilidadePc), 0, coluna);
            *c.alvo = new QLabel(QStringLiteral("0"), gbRastreabilidadePc);
            (*c.alvo)->setObjectName(QString::fromLatin1(c.nome));
            g->addWidget(*c.alvo, 1, coluna);
            ++coluna;
        }
    }

    // Industrial container and rods, inside the tares.
    pnlRecipienteIndustrial = new QFrame(GroupBox2);
    pnlRecipienteIndustrial->setObjectName(QStringLiteral("pnlRecipienteIndustrial"));
    {
        auto* l = new QHBoxLayout(pnlRecipienteIndustrial);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(QStringLiteral("Recipiente"), pnlRecipienteIndustrial));
        cmbRecipienteIndustrial = new QComboBox(pnlRecipienteIndustrial);
        cmbRecipienteIndustrial->setObjectName(QStringLiteral("cmbRecipienteIndustrial"));
        l->addWidget(cmbRecipienteIndustrial, 1);
        l->addWidget(new QLabel(QStringLiteral("Varas"), pnlRecipienteIndustrial));
        edtVaras = new QSpinBox(pnlRecipienteIndustrial);
        edtVaras->setObjectName(QStringLiteral("edtVaras"));
        edtVaras->setRange(0, 9999);
        edtVaras->setProperty("teclaEnterPropria", true);
        l->addWidget(edtVaras);
        l->addWidget(new QLabel(QStringLiteral("Tara Recipiente"), pnlRecipienteIndustrial));
        lblTaraRecipiente = new QLabel(QStringLiteral("0.000"), pnlRecipienteIndustrial);
        lblTaraRecipiente->setObjectName(QStringLiteral("lblTaraRecipiente"));
        l->addWidget(lblTaraRecipiente);
        l->addWidget(new QLabel(QStringLiteral("Tara Varas"), pnlRecipienteIndustrial));
        lblTaraVara = new QLabel(QStringLiteral("0.000"), pnlRecipienteIndustrial);
        lblTaraVara->setObjectName(QStringLiteral("lblTaraVara"));
        l->addWidget(lblTaraVara);
    }
    // The group already has a layout, and QWidget::setLayout does not replace an existing one. The
    // old layout is therefore emptied and deleted first, its widgets move to a row, and the new
    // column of row plus container panel is installed last.
    if (auto* taras = GroupBox2->layout()) {
        auto* coluna = new QVBoxLayout;
        // The tare captions move under the container panel.
        auto* linha = new QHBoxLayout;
        while (taras->count() > 0) {
            QLayoutItem* item = taras->takeAt(0);
            if (item->widget())
                linha->addWidget(item->widget());
            // takeAt hands the layout item over to the caller, so it must be deleted here. This
            // frees the item and not its widget, which has already joined the new row.
            delete item;
        }
        delete taras;
        coluna->addLayout(linha);
        coluna->addWidget(pnlRecipienteIndustrial);
        GroupBox2->setLayout(coluna);
    }
    // The panel and its button start off together. ConfiguraRecipienteIndustrial turns both on for
    // a product that uses a container and off again for one that does not.
    pnlRecipienteIndustrial->setVisible(false);
    B_Tara->setEnabled(false);

    // Polls every 50 ms while reader packets wait. It is not started here:
    // ProcessaLeiturasPendentes starts it when a packet cannot be handled yet and stops it once
    // the queue is empty.
    m_esperaLeitor = new QTimer(this);
    m_esperaLeitor->setInterval(50);
    connect(m_esperaLeitor, &QTimer::timeout, this, [this] { ProcessaLeiturasPendentes(); });
}

// Connects the controls to their handlers. Three kinds of change are kept apart throughout: what
// the operator does, what the station writes itself, and focus moves caused by windows and popups.
// Treating one as another would run an entry step twice or discard a good weighing.
void TF_ImpressaoEtiquetas::LigaEventosProduto()
{
    // Handlers can throw, as DefaultsDoProduto and AdrockDateTimeEdit1Exit do with tavro::Abort,
    // and Qt does not support exceptions passing through its event loop. A new handler should go
    // through guarda in the same way.
    const auto clique = [this](QAbstractButton* b, std::function<void()> f) {
        connect(b, &QAbstractButton::clicked, this, [f = std::move(f)] { tavro::guarda(f); });
    };
    clique(SpeedButton1, [this] { SpeedButton1Click(); });
    clique(btnProduto, [this] { btnProdutoClick(); });
    clique(B_Tara, [this] { B_TaraClick(); });
    clique(Checkbox_Data, [this] { Checkbox_DataClick(); });
    clique(CheckBox1, [this] { CheckBox1Click(); });
    clique(CheckBox2, [this] { CheckBox1Click(); });

    // What the operator or a reader changes in the field (the station's own resets of the
    // field, when it turns the entry off, are not a change of product).
    connect(Edit2, &QLineEdit::textEdited, this, [this] { tavro::guarda([this] { Edit2Change(); }); });
    connect(TimerLeitorUSB, &QTimer::timeout, this, [this] { tavro::guarda([this] { TimerLeitorUSBTimer(); }); });
    // valueChanged also fires when the station sets the pieces itself; AdrockSpinEdit1Change
    // filters that out by checking the focus.
    connect(AdrockSpinEdit1, &QSpinBox::valueChanged, this,
            [this] { tavro::guarda([this] { AdrockSpinEdit1Change(); }); });
    // dateChanged also fires when a date is set from code. The focus test limits the handler to
    // changes made while the operator is in the field, so loading a default date does not discard
    // the weighing.
    connect(AdrockDateTimeEdit1, &QDateEdit::dateChanged, this, [this] {
        if (AdrockDateTimeEdit1->hasFocus())
            tavro::guarda([this] { AdrockDateTimeEdit1PropertiesChange(); });
    });
    connect(cxDataAbateRep, &QDateEdit::dateChanged, this, [this] {
        if (cxDataAbateRep->hasFocus())
            tavro::guarda([this] { AdrockDateTimeEdit1PropertiesChange(); });
    });
    // activated is emitted for a choice by the user and not for setCurrentIndex, so filling the
    // combo or suggesting a container does not recalculate the tare from here.
    connect(cmbRecipienteIndustrial, &QComboBox::activated, this,
            [this](int) { tavro::guarda([this] { cmbRecipienteIndustrialCloseUp(); }); });

    // Leaving a control runs its exit step once the operator really left it: not when a
    // question comes up and takes the focus, and never while a question is open.
    const auto aoSair = [this](std::function<void()> passo) {
        // The step is queued, so it runs after the focus event has finished, and the conditions
        // are tested at that later moment. A step that finds a question, a confirmation or a
        // product entry in progress is dropped, not kept for later.
        QMetaObject::invokeMethod(
            this,
            [this, passo = std::move(passo)] {
                if (!QuestaoAberta() && !m_confirmando && m_entrandoProduto == 0)
                    tavro::guarda(passo);
            },
            Qt::QueuedConnection);
    };

    // Entering the field records the product that was there, leaving it runs the entry step, and
    // keys go through the two key handlers. The text is compared with m_textoEntradaProduto both
    // on leaving and inside the queued step, because Enter or a reader may have taken the same
    // text in between.
    Edit2->installEventFilter(new FiltroEntrada(this, [this, aoSair](QObject*, QEvent* e) {
        switch (e->type()) {
        case QEvent::FocusIn:
            if (saidaDoOperador(e))
                tavro::guarda([this] { Edit2Enter(); });
            return false;
        case QEvent::FocusOut:
            // The step runs for a text it has not taken yet.
            if (saidaDoOperador(e) && Edit2->text() != m_textoEntradaProduto)
                aoSair([this] {
                    if (Edit2->text() != m_textoEntradaProduto)
                        Edit2Exit();
                });
            return false;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            bool consumida = false;
            tavro::guarda([&] { consumida = Edit2KeyDown(k); });
            if (consumida)
                return true;
            // Reached when Edit2KeyDown left the key alone. If this handler also returns false,
            // the line edit receives the key and inserts the character.
            tavro::guarda([&] { consumida = Edit2KeyPress(k); });
            return consumida;
        }
        default:
            return false;
        }
    }));

    AdrockSpinEdit1->installEventFilter(new FiltroEntrada(this, [this, aoSair](QObject*, QEvent* e) {
        switch (e->type()) {
        case QEvent::FocusIn:
            if (saidaDoOperador(e))
                tavro::guarda([this] { AdrockSpinEdit1Enter(); });
            return false;
        case QEvent::FocusOut:
            // m_pecasVerificadas is true when AdrockSpinEdit1Enter sent the operator back for lack
            // of a product; there is nothing to check in that case.
            if (saidaDoOperador(e) && !m_pecasVerificadas)
                aoSair([this] { AdrockSpinEdit1Exit(); });
            return false;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            teclaPressionada = k->key();
            if (!ehEnter(k->key()))
                return false;
            // Enter returns to the product field. Losing the focus is what runs the piece check,
            // so it is not called here as well. If the product field is disabled, the key is
            // swallowed and the focus stays.
            if (Edit2->isEnabled())
                Edit2->setFocus();
            return true;
        }
        default:
            return false;
        }
    }));

    for (QDateEdit* campoData : {AdrockDateTimeEdit1, cxDataAbateRep})
        campoData->installEventFilter(new FiltroEntrada(this, [aoSair, this](QObject*, QEvent* e) {
            // Runs on each departure by the operator, even with the date unchanged, because the
            // exit step also makes the weighing active again on a station without a scale file.
            if (e->type() == QEvent::FocusOut && saidaDoOperador(e))
                aoSair([this] { AdrockDateTimeEdit1Exit(); });
            return false;
        }));

    edtVaras->installEventFilter(new FiltroEntrada(this, [this](QObject*, QEvent* e) {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The tare is worked out on entering as well as on leaving, so the captions match the
            // rods in both cases.
            if (saidaDoOperador(e))
                tavro::guarda([this] { CalculaTaraRecipiente(); });
            return false;
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            teclaPressionada = k->key();
            if (!ehEnter(k->key()))
                return false;
            // Moving to the combo takes the focus away, and that FocusOut recalculates the tare.
            // When the combo cannot take the focus, the calculation has to be called directly.
            if (cmbRecipienteIndustrial->isEnabled() && cmbRecipienteIndustrial->isVisible())
                cmbRecipienteIndustrial->setFocus();
            else
                tavro::guarda([this] { CalculaTaraRecipiente(); });
            return true;
        }
        default:
            return false;
        }
    }));

    // QLabel has no click signal, so the mouse release is watched instead. The event is not
    // consumed.
    for (QLabel* rotulo : {lblDataImpressao, lblFixar})
        rotulo->installEventFilter(new FiltroEntrada(this, [this, rotulo](QObject*, QEvent* e) {
            if (e->type() == QEvent::MouseButtonRelease)
                tavro::guarda([this, rotulo] {
                    if (rotulo == lblDataImpressao)
                        lblDataImpressaoClick();
                    else
                        lblFixarClick();
                });
            return false;
        }));

    // The serial reader: one reading at a time, never inside a question.
    connect(ComPortLeitor, &LeitorSerial::pacote, this,
            [this](const QString& texto) { tavro::guarda([this, texto] { DataPacketLeitorPacket(texto); }); });
}

// ---------------------------------------------------------------------------------
// The product field

bool TF_ImpressaoEtiquetas::IdentificaProdutoCodigoBarras() const
{
    // Both line parameters must agree: the first must be 0 and the second, trimmed, must be "B".
    // The result changes how keys, the reader timer and serial packets are treated, so these all
    // ask this method instead of testing the parameters themselves.
    return Contexto().valorLinha(QStringLiteral("localiza_op_said_prod_codbarra")).toInt() == 0 &&
           Contexto().valorLinha(QStringLiteral("identifica_produto_produzir")).toString().trimmed() ==
               QLatin1String("B");
}

// Writes a code into the product field on behalf of the station. QLineEdit::setText does not emit
// textEdited, so Edit2Change is called by hand, and only if the text differs; writing the same
// code again leaves the current weighing alone.
void TF_ImpressaoEtiquetas::PoeProduto(const QString& texto)
{
    // A code the station writes is not a keyboard reading: no reader timer for it.
    ++m_produtoDoPrograma;
    // A counter, not a flag, so that nested calls work. The guard lowers it even when Edit2Change
    // throws; otherwise the reader timer would stay off for later typing.
    auto fim = qScopeGuard([this] { --m_produtoDoPrograma; });
    const bool mudou = Edit2->text() != texto;
    Edit2->setText(texto);
    if (mudou)
        Edit2Change();
}

// Records the state before a new entry. An empty field is stored as "0", which Edit2Exit turns
// back into an empty field if it must restore it. The second copy, for the pieces, stays as it is
// when the entry step updates codigo_produto_old, so DefaultsDoProduto can still tell whether the
// product changed.
void TF_ImpressaoEtiquetas::Edit2Enter()
{
    codigoEAN13Lido.clear();
    v_utilizaQRCODE = false;
    const QString codigo = Edit2->text().trimmed();
    codigo_produto_old = codigo.isEmpty() ? QStringLiteral("0") : codigo;
    codigo_produto_old_pecas = codigo_produto_old;
    // The order list is searched by the entry step itself (once per entry).
}

// Any change of the code invalidates what was weighed for the old one. Weighing goes inactive, the
// print date is no longer fixed, and pending scale data is dropped. It does not look up the
// product; that is left to Edit2Exit.
void TF_ImpressaoEtiquetas::Edit2Change()
{
    pesagemAtiva = false;
    cbDataFixa->setChecked(false);
    if (parametroPeriferico.trocarProdBalancaZerada == 1) {
        BitBtn3->setEnabled(false);
        ConfirmaDesligada();
        Nova_Pesagem = false;
    }
    DescartaPesagem(); // what the scale gave before the change is not taken
    // An emptied field starts a new reading: no digits of the one before are kept.
    if (Edit2->text().isEmpty()) {
        codigoProtudoEtiquetaInterna.clear();
        v_lerQRCODE = v_utilizaQRCODE = false;
    }
    // The reader's time counts from the first character of a reading.
    if (IdentificaProdutoCodigoBarras() && m_produtoDoPrograma == 0 && !Edit2->text().isEmpty() &&
        !TimerLeitorUSB->isActive())
        TimerLeitorUSB->start();
}

// Handles Enter in GTIN mode: the collected digits are looked up and the key is consumed, so
// Edit2KeyPress does not see it. In other modes it just notes the key and lets it through.
bool TF_ImpressaoEtiquetas::Edit2KeyDown(QKeyEvent* k)
{
    teclaPressionada = k->key();
    if (!ehEnter(k->key()) || !IdentificaProdutoCodigoBarras())
        return false;
    // Passes a copy because the parameter is a reference and LocalizaProdutoPorGTIN clears and
    // rewrites codigoEAN13Lido while it works.
    const QString lido = codigoEAN13Lido;
    LocalizaProdutoPorGTIN(lido);
    TimerLeitorUSB->stop();
    return true;
}

// Collects characters for the codes a keyboard reader types and, on Enter, decides what was read.
// A completed internal label supplies its own product; anything else enters the field's text as it
// stands. The return value tells the event filter whether to swallow the key.
bool TF_ImpressaoEtiquetas::Edit2KeyPress(QKeyEvent* k)
{
    const QString texto = k->text();
    // Arrow and function keys carry no text and give a null character here, which the tests below
    // use to tell them from typed characters.
    const QChar c = texto.size() == 1 ? texto.at(0) : QChar();
    const bool enter = ehEnter(k->key());
    const bool digito = c >= u'0' && c <= u'9';
    if (IdentificaProdutoCodigoBarras()) {
        // Only digits reach the field; they are the GTIN being read.
        const bool edicao = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Delete || k->key() == Qt::Key_Left ||
                            k->key() == Qt::Key_Right || k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab ||
                            c.isNull();
        // Letters and symbols are swallowed in GTIN mode, while editing keys pass through to the
        // field. Backspace, Tab and Delete are listed by name because they can carry a control
        // character as text and would not count as null.
        if (!digito)
            return !edicao || enter;
        codigoEAN13Lido.append(c);
    }
    if (!c.isNull() && !enter) {
        // The collector handles one character at a time, so its state is loaded from the members
        // before the key and stored back after it. Skipping either copy would lose the label
        // between two key presses.
        tavro::codbar::ColetorEtiquetaInterna coletor{codigoProtudoEtiquetaInterna, v_lerQRCODE, v_utilizaQRCODE};
        coletor.tecla(c);
        codigoProtudoEtiquetaInterna = coletor.digitos;
        v_lerQRCODE = coletor.lendoQRCode;
        v_utilizaQRCODE = coletor.utilizaQRCode;
        return false;
    }
    if (!enter)
        return false;
    if (const auto produto = tavro::codbar::ProdutoEtiquetaInterna(codigoProtudoEtiquetaInterna)) {
        // Once internal labels have been read, the first one fixes the product. A label of another
        // product is refused with a message, the field goes back to the first product, and the
        // digits just collected are dropped.
        if (!etiquetaInterna.empty() &&
            *produto != QString::number(qlonglong(etiquetaInterna.front().CODIGO_PRODUTO))) {
            const QString primeiro = QString::number(qlonglong(etiquetaInterna.front().CODIGO_PRODUTO));
            ExibeMensagemPadrao(QStringLiteral("Etiqueta pertence ao produto (") + *produto +
                                    QStringLiteral("), diferente do produto da produção!"),
                                20, false);
            PoeProduto(primeiro);
            codigoProtudoEtiquetaInterna.clear();
            v_lerQRCODE = v_utilizaQRCODE = false;
            return true;
        }
        PoeProduto(*produto);
        // Must run before the digits are cleared: Edit2Exit examines them to recognise an internal
        // label, and on that basis treats the entry as new and skips the question about cancelling
        // labels.
        Edit2Exit();
        // Some early returns of Edit2Exit do not pass through FechaEntradaProduto, so the
        // collected digits are cleared here in any case.
        codigoProtudoEtiquetaInterna.clear();
        v_lerQRCODE = v_utilizaQRCODE = false;
        return true;
    }
    // The entry step runs here, once; the focus then goes on to the pieces.
    Edit2Exit();
    // The focus moves on only if the entry ended with a product ready and the product field still
    // holds the focus. Edit2Exit may already have sent it elsewhere, for example to the slaughter
    // lot number.
    if (AdrockSpinEdit1->isEnabled() && AdrockSpinEdit1->isVisible() && !AdrockSpinEdit1->isReadOnly() &&
        Edit2->hasFocus() && !Edit2->text().trimmed().isEmpty() && m_produtoPronto)
        AdrockSpinEdit1->setFocus();
    return true;
}

// Ends a GTIN reading that was not completed in time. The previous product and previous GTIN are
// forgotten too, so reading the same code again counts as a new entry. Nothing happens while an
// entry step is running, as its code must not vanish under it.
void TF_ImpressaoEtiquetas::TimerLeitorUSBTimer()
{
    TimerLeitorUSB->stop();
    if (!IdentificaProdutoCodigoBarras() || m_entrandoProduto > 0)
        return;
    // A code not completed in time was typed by hand (or only partly read): it goes.
    codigo_produto_old.clear();
    codigoEAN13LidoOld.clear();
    codigoEAN13Lido.clear();
    PoeProduto(QString());
}

void TF_ImpressaoEtiquetas::btnProdutoClick()
{
    if (Edit2->isEnabled() && Edit2->isVisible() && !Edit2->hasFocus())
        Edit2->setFocus();
}

// Opens the product search and enters the chosen product as if it had been typed. The focus goes
// to the field first, so that Edit2Enter can record the product being replaced.
void TF_ImpressaoEtiquetas::SpeedButton1Click()
{
    if (!SpeedButton1->isEnabled())
        return;
    if (vPreEtiquetasID > 0) {
        ExibeMensagemPadrao(QStringLiteral("Produto informado pelo processo de Pré-Etiqueta"), 15, false);
        return;
    }
    if (Edit2->isEnabled())
        Edit2->setFocus();
    if (!F_PesquisaGlobal5)
        return;
    // The process id is 0 when the process panel is hidden, and the query then accepts items of
    // any process.
    const QVariant v = F_PesquisaGlobal5->Open(
        SqlPesquisaProduto, 1, 2, 3, pgStyle::pgWordSearch, {},
        {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa},
         {QStringLiteral("id_linha_producao"), Contexto().idLinha()},
         {QStringLiteral("id_processo"), pnlProcesso->isVisibleTo(this) ? Contexto().idProcesso() : 0}});
    // Without a choice the field is left as it was and the entry step does not run.
    if (v.isNull())
        return;
    PoeProduto(v.toString().trimmed());
    TimerLeitorUSB->stop();
    Edit2Exit();
}

// ---------------------------------------------------------------------------------
// Readers

void TF_ImpressaoEtiquetas::DataPacketLeitorPacket(const QString& pacote)
{
    // One reading at a time, and none inside a question: it waits its turn.
    m_leiturasLeitor.push_back(pacote);
    ProcessaLeiturasPendentes();
}

// Takes at most one packet from the queue and turns it into a product entry. While a question, a
// confirmation, an entry or another packet is in progress, the packet stays queued and the 50 ms
// timer tries again.
void TF_ImpressaoEtiquetas::ProcessaLeiturasPendentes()
{
    if (m_leiturasLeitor.empty()) {
        m_esperaLeitor->stop();
        return;
    }
    if (QuestaoAberta() || m_confirmando || m_entrandoProduto > 0 || m_processandoLeitura) {
        if (!m_esperaLeitor->isActive())
            m_esperaLeitor->start();
        return;
    }
    const QString pacote = m_leiturasLeitor.front();
    m_leiturasLeitor.pop_front();
    m_processandoLeitura = true;
    // Runs on each way out, exceptions included. Without it m_processandoLeitura would stay true
    // and block later packets. It also keeps the timer going if more packets arrived meanwhile.
    auto fim = qScopeGuard([this] {
        m_processandoLeitura = false;
        if (m_leiturasLeitor.empty())
            m_esperaLeitor->stop();
        else if (!m_esperaLeitor->isActive())
            m_esperaLeitor->start();
    });
    if (b_Liga->isChecked()) {
        b_Liga->setChecked(false);
        Desliga();
    }
    // Emptying the field first makes a repeated code count as a new reading:
    // LocalizaProdutoPorGTIN forgets the previous GTIN when it finds the field empty.
    PoeProduto(QString());
    Label5->clear();
    AdrockSpinEdit1->setValue(0);
    DadosEntrada = pacote.trimmed();
    if (DadosEntrada.isEmpty())
        return;
    SuspendeLeituraPorta();
    // Scope guards run in reverse order of declaration, so NUL discarding ends and DadosEntrada is
    // cleared before the guard above lets the next packet in.
    auto libera = qScopeGuard([this] {
        LiberaLeituraPorta();
        DadosEntrada.clear();
    });
    ProcessaLeituraLeitor();
}

// Despite its name it does not stop the port. It makes the packet splitter drop NUL characters
// while a packet is processed; packets still arrive and join the queue.
void TF_ImpressaoEtiquetas::SuspendeLeituraPorta()
{
    if (ComPortLeitor)
        ComPortLeitor->divisor().descartarNulos = true;
}

void TF_ImpressaoEtiquetas::LiberaLeituraPorta()
{
    // Readings that arrived meanwhile are kept (they wait their turn): only the NUL
    // discarding ends.
    if (ComPortLeitor)
        ComPortLeitor->divisor().descartarNulos = false;
}

// Turns the packet in DadosEntrada into a product. In GTIN mode the text is looked up; otherwise
// it is tried as an internal label and, failing that, used as the code itself. With the product
// field disabled the packet is dropped, since it has already left the queue.
void TF_ImpressaoEtiquetas::ProcessaLeituraLeitor()
{
    if (!Edit2->isEnabled())
        return;
    if (IdentificaProdutoCodigoBarras()) {
        codigo_produto_old.clear();
        LocalizaProdutoPorGTIN(DadosEntrada);
        TimerLeitorUSB->stop();
        return;
    }
    // An internal label (also inside a QR code) names its product as typed ones do.
    const QString lido = DadosEntrada.trimmed();
    const QString digitos = tavro::codbar::ColetaEtiquetaInterna(lido);
    const auto interna = tavro::codbar::ProdutoEtiquetaInterna(digitos);
    PoeProduto(interna ? *interna : lido);
    // Edit2Exit reads these digits to recognise an internal label. For any other code they are
    // emptied, so that leftovers do not make it look like one.
    codigoProtudoEtiquetaInterna = interna ? digitos : QString();
    Edit2Exit();
}

// Finds the product of a GTIN and runs the entry step for it. An invalid code and an unknown one
// share the failure path: the field is emptied, the scale switched off, and the operator told. An
// empty code does nothing at all.
void TF_ImpressaoEtiquetas::LocalizaProdutoPorGTIN(const QString& codigo)
{
    // Clears the GTIN being read on each way out, including an exception from the entry step.
    // Otherwise the next digits typed would be appended to it.
    auto fim = qScopeGuard([this] { codigoEAN13Lido.clear(); });
    const QString gtin = codigo.trimmed();
    if (gtin.isEmpty())
        return;
    QString produto;
    // A code that is no GTIN-13 (length, letters, check digit) is not looked up.
    if (tavro::codbar::GTIN13Valido(gtin))
        produto = primeiroValor(Data_Base(), SqlGTIN,
                                {{QStringLiteral("codigo_empresa"), Contexto().codigo_empresa},
                                 {QStringLiteral("padrao"), QStringLiteral("13")},
                                 {QStringLiteral("codigo_ean"), gtin}})
                      .toString();
    if (!produto.isEmpty()) {
        if (Edit2->text().trimmed().isEmpty())
            codigoEAN13LidoOld.clear();
        PoeProduto(produto);
        // Edit2Exit compares codigoEAN13Lido with codigoEAN13LidoOld. A different GTIN makes them
        // differ, so the entry counts as new even for the same product; the same GTIN over a
        // filled field leaves them equal, and the defaults are not reloaded for that reason.
        if (codigoEAN13LidoOld != gtin)
            codigoEAN13LidoOld.clear();
        codigoEAN13Lido = gtin;
        Edit2Exit();
        // Set after the entry step, because before it the comparison of the two codes would find
        // them equal and miss a new barcode.
        codigoEAN13LidoOld = gtin;
        return;
    }
    PoeProduto(QString());
    if (b_Liga->isChecked()) {
        b_Liga->setChecked(false);
        Desliga();
    }
    MensagemEstacao(QStringLiteral("Produto não localizado. Verifique o código GTIN-13 informado."), 15);
    LimpaCaptionsLote();
    codigoEAN13Lido.clear();
    // With the field now empty this takes the path for no product, which clears the old record,
    // limits and tares and closes the entry.
    Edit2Exit();
    if (Edit2->isEnabled())
        Edit2->setFocus();
    codigoEAN13LidoOld.clear();
}

// ---------------------------------------------------------------------------------
// The product entry step

void TF_ImpressaoEtiquetas::EntraProduto()
{
    Edit2Exit();
}

// Clears the lot number and lot description that DefaultsDoProduto shows for the order item.
void TF_ImpressaoEtiquetas::LimpaCaptionsLote()
{
    Label22->clear();
    Label16->clear();
}

// Puts the station in the state of having no product. Clearing m_detalhes and m_produtoPronto also
// makes the next entry count as new, even for the same code. The field's text is left alone.
// Atualiza_Tara comes after the container tares are zeroed, so that it does not work from the old
// ones.
void TF_ImpressaoEtiquetas::SemProduto()
{
    // Nothing of the product before stays: no record, limits, tares or weighing.
    m_detalhes = QSqlRecord();
    m_produtoPronto = false;
    m_recusa.clear();
    Label5->clear();
    peso_minimo = peso_maximo = 0;
    vTaraTotalRecipiente = vTaraTotalVara = 0;
    leituraEtiquetaPorcionado = false;
    gbRastreabilidadePc->setVisible(false);
    utilizaControlePC = DataProducaoDataAbate = false;
    Atualiza_Tara();
    DescartaPesagem();
    ConfirmaDesligada();
    B_SaldoProducao->setEnabled(false);
}

// Common way of refusing a product: scale off, product state cleared, message, then back to the
// field. The refused code stays visible so the operator can correct it.
void TF_ImpressaoEtiquetas::RecusaProduto(const QString& texto, int tamanho)
{
    if (b_Liga->isChecked()) {
        b_Liga->setChecked(false);
        Desliga();
    }
    SemProduto();
    MensagemEstacao(texto, tamanho);
    LimpaCaptionsLote();
    if (Edit2->isEnabled())
        Edit2->setFocus();
    // Comes after setFocus, which can run Edit2Enter and store the refused code as the previous
    // product. With it cleared, entering the same code again counts as a change of product.
    codigo_produto_old.clear();
}

// The entry step for whatever the product field holds. It settles which product is meant, finds
// its order, loads record and defaults if the entry is new, and then refreshes what depends on the
// destination and date. Several steps can return early or throw, so the state marking a finished
// entry is written at the end.
void TF_ImpressaoEtiquetas::Edit2Exit()
{
    // While the counter is above zero, reader packets wait, the reader timer does nothing and
    // queued exit steps are dropped. It is a counter because the order search can run this method
    // again from inside.
    ++m_entrandoProduto;
    auto fimEntrada = qScopeGuard([this] { --m_entrandoProduto; });
    TimerLeitorUSB->stop(); // the reading, if any, is over
    // Noted before anything can fail, so a refused text also counts as taken. Leaving the field
    // afterwards does not repeat the same refusal.
    m_textoEntradaProduto = Edit2->text();
    const QString codigo = Edit2->text().trimmed();
    codigo_produto_new = codigo;
    codigo_produto_new_pecas = codigo;
    if (codigo.isEmpty() || codigo == QLatin1String("0")) {
        SemProduto();
        AdrockSpinEdit1->setValue(0);
        CheckBox5->setEnabled(false);
        FechaEntradaProduto();
        return;
    }
    // A copy is needed because codigo_produto_old can change during this method, for instance when
    // a message returns the focus to the field.
    const QString anterior = codigo_produto_old;
    const bool etiqueta22 = tavro::codbar::ProdutoEtiquetaInterna(codigoProtudoEtiquetaInterna).has_value();

    // 1. Internal labels already read belong to the product before.
    if (codigo != anterior && !etiqueta22 && (qEtq->rowCount() > 0 || !etiquetaInterna.empty())) {
        // No is the default, and any answer other than Yes keeps the labels and puts the previous
        // code back, with "0" standing for an empty field. After Yes the pieces, the label list
        // and its table are emptied together.
        const auto r =
            tavro::modal::mensagem(QMessageBox::Question, QStringLiteral("Confirmação"),
                                   QStringLiteral("Essa operação cancela todas as etiqueta lidas, deseja continuar?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this);
        if (r != QMessageBox::Yes) {
            PoeProduto(anterior == QLatin1String("0") ? QString() : anterior);
            m_textoEntradaProduto = Edit2->text();
            codigo_produto_new = anterior;
            return;
        }
        AdrockSpinEdit1->setValue(0);
        etiquetaInterna.clear();
        qEtq->removeRows(0, qEtq->rowCount());
    }

    // A portioned-product label names its product in its digits: the order is searched
    // for that product (once).
    std::optional<tavro::codbar::EtiquetaPorcionado> porcionado;
    QString produto = codigo;
    if (codigo.startsWith(QLatin1Char('F'))) {
        porcionado = tavro::codbar::DecodificaPorcionado(codigo);
        if (!porcionado) {
            RecusaProduto(tavro::codbar::MensagemPorcionadoInvalido, 15);
            // Signals are blocked so that clearing the order selection does not run the combo's
            // own handlers during a refusal.
            const QSignalBlocker bloqueio(cmbPrioridadeOP);
            cmbPrioridadeOP->setCurrentIndex(-1);
            FechaEntradaProduto();
            return;
        }
        // From here on produto is what counts for the order and the record, while the field goes
        // on showing the label's text.
        produto = QString::number(porcionado->codigoProduto);
    }
    codigo_produto_new = produto;

    // 2. The order of the product.
    const int entrada = ++m_numeroEntradaProduto;
    // The search may run this method again for the next order, which raises
    // m_numeroEntradaProduto. If this entry had number 7 and a nested one took 8, the product now
    // loaded belongs to entry 8, and calling SemProduto would wipe it.
    LocalizaOrdemProducao(produto);
    if (m_buscaRecusou) {
        // The search said why, or ran the entry again for the next order (that entry
        // stands).
        if (m_numeroEntradaProduto == entrada)
            SemProduto();
        return;
    }
    id_tabela_pcp_new = OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toString();
    ControleParada()->setIdTabelaPCP(OrdemAtual().value(QStringLiteral("id_tabela_pcp")).toDouble());
    if (vIdTabelaPcP <= 0 || OrdemAtual().isEmpty()) {
        SemProduto();
        // AbortaProcesso suppresses the message; the product state is cleared either way.
        if (!AbortaProcesso)
            tavro::modal::erro(QStringLiteral("Não existe OP ativa ou usuário não tem permissão no turno da linha de "
                                              "produção ! Por Favor verifique!"),
                               this);
        return;
    }

    // 4. A new entry: another product, order item, barcode or label.
    if (codigoEAN13Lido.isEmpty())
        codigoEAN13Lido = codigoEAN13LidoOld;
    // If none of these holds, the same product was simply confirmed again, and steps 5 to 10 are
    // skipped so that pieces, lot and container stay as the operator left them. Typed entries have
    // no GTIN of their own and take over the old one just above, so the barcode test does not fire
    // for them.
    const bool novo = produto != anterior || id_item_tabela_pcp_new != m_itemEntradaProduto ||
                      codigoEAN13Lido != codigoEAN13LidoOld || etiqueta22 || porcionado.has_value() ||
                      m_detalhes.isEmpty() || !m_produtoPronto;
    if (novo && Edit2->isEnabled()) {
        DescartaPesagem();
        ConfirmaDesligada();
        // 5. Container and defaults.
        ConfiguraRecipienteIndustrial(produto);
        codigoProtudoEtiquetaInternaOLD = codigoProtudoEtiquetaInterna;
        // The suggestion sets the container and rods that the next line multiplies and adds, so
        // this order must be kept.
        SugereRecipienteIndustrial();
        CalculaTaraRecipiente(false); // the tare follows once the product's record is loaded
        qtdePecaLoteOld = 0;
        if (CheckBox2->isChecked() && parametrizado && !Contexto().arquivo_balanca.isEmpty()) {
            b_Liga->setEnabled(true);
            b_Liga->setChecked(true);
            Liga();
        }
        B_SaldoProducao->setEnabled(Contexto().v_origem != QLatin1String("T"));

        // 6. The portioned label's fields.
        leituraEtiquetaPorcionado = porcionado.has_value();
        if (porcionado) {
            etiquetaPorcionado.codigoProduto = porcionado->codigoProduto;
            etiquetaPorcionado.pesoBruto = porcionado->pesoBruto;
            etiquetaPorcionado.pesoLiquido = porcionado->pesoLiquido;
            etiquetaPorcionado.quantidadePeca = porcionado->quantidadePeca;
            etiquetaPorcionado.dataProducao = QDateTime(porcionado->dataProducao, QTime(0, 0));
        }

        // 7. The product may be produced here.
        {
            QSqlQuery q = executa(Data_Base(), SqlEANPrePesagem, {{QStringLiteral("codigo_produto"), produto}});
            if (!q.next()) {
                q.finish();
                RecusaProduto(QStringLiteral("É necessário configurar o código EAN no Cadastro de Produto!"), 15);
                const QSignalBlocker bloqueio(cmbPrioridadeOP);
                cmbPrioridadeOP->setCurrentIndex(-1);
                return;
            }
            vUtilizaPrePesagem = q.value(1).toInt() == 1;
        }
        if (!primeiroValor(Data_Base(), SqlMaterialBloqueado, {{QStringLiteral("codigo_produto"), produto}}).isNull()) {
            RecusaProduto(QStringLiteral("O Produto informado está bloqueado. Verifique!"), 15);
            return;
        }

        // 8. The product's record for the order item.
        const bool registro = AbreDetalhesProduto();
        // The lot panel has to be set up before DefaultsDoProduto, which checks whether that panel
        // is visible to choose the piece default.
        ConfiguraPainelLoteAbate();
        PreparaLotesAbate(vIdTabelaPcP);
        ConfiguraPesoPadrao(true);
        if (registro && parametroPeriferico.TerminalSemPortaSerial == 1 &&
            m_detalhes.value(QStringLiteral("permite_peso_padrao")).toInt() == 0) {
            if (b_Liga->isChecked()) {
                b_Liga->setChecked(false);
                Desliga();
            }
            MensagemEstacao(QStringLiteral("Este terminal está configurado para não usar porta serial. É necessário "
                                           "informar um produto que permita peso padrão!!!"),
                            10);
            LimpaCaptionsLote();
            codigo_produto_old.clear();
        }

        if (registro) {
            // False means the product was refused and its state already cleared, so the remaining
            // steps must not run.
            if (!DefaultsDoProduto(porcionado.has_value()))
                return;
            // 9.4 A product that demands internal labels opens their check.
            vProdutoExigeLeituraEtiqueta = ConfereEtiquetasInternas();
        } else {
            // 10. No record of the product.
            if (parametrizado && !Contexto().arquivo_balanca.isEmpty() && b_Liga->isChecked()) {
                b_Liga->setChecked(false);
                Desliga();
            }
            SemProduto();
            AdrockSpinEdit1->setValue(0);
            CheckBox5->setEnabled(false);
            FechaEntradaProduto(); // the digits collected for this entry are spent
            BuscaLote();
            if (MensagemOperador(this)->Mostrar({},
                                                QStringLiteral("Produto Inexistente nesta Ordem de Produção! "
                                                               "Deseja substituí-la?"),
                                                true, {}, 13) == TF_ImpressaoEtiquetasMensagem::Sim)
                LocalizaProximaOrdem();
            else if (Edit2->isEnabled())
                Edit2->setFocus();
            return;
        }
        BuscaLote();
    }

    // 11. For every code.
    Atualiza_Tara();
    AtualizaPesoPadrao();
    // Must come before HabilitaDataImpressao, which uses both flags read here: piece control to
    // show the traceability box, and the slaughter date rule to decide whether the date may be
    // edited.
    LeRegrasDestino();
    HabilitaDataImpressao();
    if (leituraEtiquetaPorcionado && CheckBox5->isChecked()) {
        ndtPesoPadrao->setText(tresCasas(etiquetaPorcionado.pesoBruto));
        PesoPadraoSaida();
        // With CheckBox2 marked the confirmation follows by itself. The zero timer puts it on the
        // next turn of the event loop, after this entry has finished and its counter is back down.
        if (CheckBox2->isChecked())
            QTimer::singleShot(0, this, [this] { tavro::guarda([this] { BitBtn31Click(); }); });
    }
    // Changing the code made weighing inactive. With no scale file configured, the end of the
    // entry is what makes it active again.
    if (Contexto().arquivo_balanca.isEmpty())
        pesagemAtiva = true;

    // 12. Slaughter lots of the box.
    if (!m_detalhes.isEmpty() && m_detalhes.value(QStringLiteral("lote_abate_etiqueta")).toInt() == 1 &&
        pnlLoteAbate->isVisible() && dbeNumeroLote->isEnabled())
        dbeNumeroLote->setFocus();

    // 13. A print-protocol scale waits for the weighing request.
    if (parametroPeriferico.protocoloBalancaPrix == 1 && !CheckBox5->isChecked() && pesagemAtiva) {
        BitBtn3->setEnabled(true);
        LedConfirma->setProperty("aceso", true);
        LedConfirma->setStyleSheet(
            QStringLiteral("border-radius: 8px; border: 1px solid #404040; background-color: #00c000;"));
        lblPesoBruto->setText(QStringLiteral("Aguardando pesagem..."));
        lblPesoLiq->setText(QStringLiteral("0.000"));
    }
    // These values are what the next entry is compared with. The product stored is the decoded
    // one, so for a portioned label it is the product number and not the label's text.
    m_itemEntradaProduto = id_item_tabela_pcp_new;
    codigo_produto_old = produto;
    m_produtoPronto = !m_detalhes.isEmpty();
    // The pallet of a palletised order item (its panel, the open pallet).
    DecidePallet();
    FechaEntradaProduto();
}

// Sets pieces, lot and print date from the product's record and returns false if the line may not
// produce it. Origin "T" has its own shorter path, which ends before the lot and the print date.
bool TF_ImpressaoEtiquetas::DefaultsDoProduto(bool porcionado)
{
    const auto v = [this](const char* c) { return m_detalhes.value(QString::fromLatin1(c)); };
    const QString t = Contexto().v_origem;
    if ((t == QLatin1String("D") || t == QLatin1String("E") || t == QLatin1String("M") || t == QLatin1String("I")) &&
        v("id_embalagem").isNull()) {
        if (parametrizado && !Contexto().arquivo_balanca.isEmpty() && b_Liga->isChecked()) {
            b_Liga->setChecked(false);
            Desliga();
        }
        MensagemEstacao(QStringLiteral("Este produto não possui embalagem! Favor rever o cadastro!"), 13);
        LimpaCaptionsLote();
        if (Edit2->isEnabled())
            Edit2->setFocus();
    }
    const bool pedePecas = Contexto().valorLinha(QStringLiteral("informar_qtde_pecas")).toInt() != 0;
    // Value, read-only state and colour are set together, so a field locked for one product is
    // opened again when the next one allows typing.
    const auto pecas = [this](int valor, bool somenteLeitura) {
        AdrockSpinEdit1->setValue(valor);
        AdrockSpinEdit1->setReadOnly(somenteLeitura);
        cinzaCampo(AdrockSpinEdit1, somenteLeitura);
    };
    const bool exigeInterna = v("exige_etiqueta_interna").toInt() == 1;
    if (t == QLatin1String("T")) {
        if (v("origem_linha_produto").toString().trimmed() != QLatin1String("T")) {
            RecusaProduto(QStringLiteral("Este Produto não pertence à Linha de Produto Carne com Osso!"), 11);
            return false;
        }
        DescricaoProduto(v("descricao").toString());
        // The pieces get a default only if the product differs from the one in the field when it
        // gained the focus. Confirming the same product keeps the count the operator typed.
        if (codigo_produto_new_pecas != codigo_produto_old_pecas) {
            if (pedePecas)
                AdrockSpinEdit1->setValue(exigeInterna ? 1 : v("quantidade_embalagem").toInt());
            else
                pecas(1, true);
        }
        return true;
    }
    DescricaoProduto(v("descricao").toString());
    if (codigo_produto_new_pecas != codigo_produto_old_pecas) {
        const int minimo = v("qtd_minima_pecas").toInt();
        const int maximo = v("qtd_maxima_pecas").toInt();
        // The first rule that fits wins. Internal labels lock the count at 1, a portioned label
        // locks its own count, and slaughter lots lock 0. If the line asks for pieces, equal
        // limits decide: 6 and 6 give 6, while 4 and 8 with 5 per package give 5. Otherwise the
        // count is locked at 1.
        if (exigeInterna)
            pecas(1, true);
        else if (porcionado)
            pecas(etiquetaPorcionado.quantidadePeca, true);
        else if (v("lote_abate_etiqueta").toInt() == 1 && pnlLoteAbate->isVisible())
            pecas(0, true);
        else if (pedePecas)
            pecas(minimo > 0 && minimo == maximo ? minimo : v("quantidade_embalagem").toInt(), false);
        else
            pecas(1, true);
    }
    // The order item's lot, unless the operator chose one.
    if (!v("id_parametro_lote").isNull() && !gerandoCaixaEmLoteEspecificadoPeloUsuario) {
        parametro_lote = v("id_parametro_lote").toDouble();
        operacao_lote = v("operacao_lote").toString();
        const QString numero = v("numero_lote").toString();
        Label22->setText(numero);
        const QVariant descricao =
            primeiroValor(Data_Base(), SqlDescricaoLote, {{QStringLiteral("id_parametro_lote"), parametro_lote}});
        // Covers a missing lot, a null description and one made of blanks. The product state is
        // cleared before the message, so nothing of it remains in use while the message is open.
        if (descricao.isNull() || descricao.toString().trimmed().isEmpty()) {
            // The station is left without a product: nothing of the one before stays.
            SemProduto();
            LimpaLote();
            codigo_produto_old.clear();
            ExibeMensagemPadrao(QStringLiteral("Parametro Lote Inválido!") + QLatin1Char('\r') +
                                    QStringLiteral("Verifique se a Descrição esta informada no Lote: ") + numero,
                                18, true);
            // Leaves the whole entry step, not just this method. The lines that mark the product
            // as ready are not reached, and the scope guard in Edit2Exit still lowers its counter.
            throw tavro::Abort{};
        }
        Label16->setText(descricao.toString());
    }
    AtualizaDataImpressao();
    return true;
}

void TF_ImpressaoEtiquetas::DescricaoProduto(const QString& descricao)
{
    Label5->setText(descricao);
    QFont f = Label5->font();
    // Long names get a smaller font: up to 30 characters use 24 points, 31 to 40 use 21, and
    // longer ones 18. A name of 35 characters is shown at 21.
    f.setPointSize(descricao.size() <= 30 ? 24 : descricao.size() <= 40 ? 21 : 18);
    Label5->setFont(f);
}

// Reads the destination rules for piece control and for dating by slaughter. Both flags are
// switched off first, so each early return, whether for no record, another operation or no
// destination, leaves them off instead of keeping the last product's rules.
void TF_ImpressaoEtiquetas::LeRegrasDestino()
{
    utilizaControlePC = false;
    DataProducaoDataAbate = false;
    if (m_detalhes.isEmpty() || m_detalhes.value(QStringLiteral("operacao")).toString().trimmed() != QLatin1String("P"))
        return;
    try {
        const QVariant ordemVenda = m_detalhes.value(QStringLiteral("id_ordem_venda"));
        QSqlQuery q = ordemVenda.isNull() ? executa(Data_Base(), SqlDestinoPadrao)
                                          : executa(Data_Base(), SqlDestinoOrdemVenda,
                                                    {{QStringLiteral("id_ordem_venda"), ordemVenda}});
        if (!q.next())
            return;
        // The line parameter can switch piece control off even if the destination asks for it. It
        // has no effect on the slaughter date rule.
        utilizaControlePC = q.value(0).toInt() == 1 &&
                            Contexto().valorLinha(QStringLiteral("desativar_controle_pc_produz")).toInt() == 0;
        DataProducaoDataAbate = q.value(1).toInt() == 1;
    } catch (const tavro::ErroBanco& e) {
        // Piece control is off for this entry, and the operator knows why.
        utilizaControlePC = DataProducaoDataAbate = false;
        ExibeMensagemPadrao(QStringLiteral("Não foi possível ler as regras do destino de abate: ") + e.mensagem(), 13,
                            true);
    }
}

// Ends an entry. The collected digits must go, because digits left behind would make the next
// typed code look like an internal label.
void TF_ImpressaoEtiquetas::FechaEntradaProduto()
{
    codigoProtudoEtiquetaInterna.clear();
    v_lerQRCODE = v_utilizaQRCODE = false;
    AtualizaGRF(); // the graphics the order's layouts need
    AtualizaControlesPrePesagem();
}

// ---------------------------------------------------------------------------------
// Pieces

void TF_ImpressaoEtiquetas::AdrockSpinEdit1Enter()
{
    // Marks the pieces as unchecked so that leaving the field runs AdrockSpinEdit1Exit. Without a
    // product the mark is set back, the operator is told, and the focus returns to the product.
    m_pecasVerificadas = false;
    if (!Edit2->text().trimmed().isEmpty())
        return;
    m_pecasVerificadas = true; // nothing to check: the operator goes back to the product
    ExibeMensagemPadrao(QStringLiteral("Operação não permitida!") + QLatin1Char('\r') +
                            QStringLiteral("Informe o produto que será produzido."),
                        15, false);
    if (Edit2->isEnabled())
        Edit2->setFocus();
}

// Reacts to changes made while the field has the focus; defaults set by the station from elsewhere
// are ignored. The record is loaded again if it is missing, because the exit check takes its
// limits from there.
void TF_ImpressaoEtiquetas::AdrockSpinEdit1Change()
{
    if (!AdrockSpinEdit1->hasFocus())
        return;
    // The weighing accepted for other pieces is not this box's: it is weighed again.
    DescartaPesagem();
    ConfirmaDesligada();
    DescartaPesagem(); // what the scale gave before the change is not taken
    if (m_detalhes.isEmpty() && !Edit2->text().trimmed().isEmpty())
        AbreDetalhesProduto();
}

// Checks the pieces when the operator leaves the field, then refreshes tare and weights and moves
// on to the standard weight. A negative or refused count returns before the later steps.
void TF_ImpressaoEtiquetas::AdrockSpinEdit1Exit()
{
    if (Edit2->text().trimmed().isEmpty())
        return;
    const int minimo = m_detalhes.value(QStringLiteral("qtd_minima_pecas")).toInt();
    const int maximo = m_detalhes.value(QStringLiteral("qtd_maxima_pecas")).toInt();
    const int valor = AdrockSpinEdit1->value();
    if (valor < 0) {
        // Negative pieces are never a box.
        {
            // Blocks the signal so that correcting the value does not count as another change of
            // pieces.
            const QSignalBlocker bloqueio(AdrockSpinEdit1);
            AdrockSpinEdit1->setValue(0);
        }
        ExibeMensagemPadrao(QStringLiteral("Quantidade de peças inválida! Informe um valor igual ou maior que zero."),
                            15, true);
        AdrockSpinEdit1->setFocus();
        return;
    }
    // Comes before the net weight below, which subtracts p_tara.
    Atualiza_Tara();
    // Zero is accepted whatever the limits are. With limits 4 and 8, the values 0 and 6 pass and 9
    // does not.
    const bool aceita = (minimo <= valor && valor <= maximo) || valor == 0;
    // The limits are enforced only when valida_qtde_peca is 1. With another value a count out of
    // range stays without a message, but the weight and scale steps that need an accepted count
    // are skipped.
    if (!aceita && valida_qtde_peca == 1) {
        MensagemOperador(this)->Mostrar(
            QStringLiteral("A quantidade de peças informada está fora do intervalo configurado em Programação de "
                           "Produção - Detalhes Programação de Produção - Aba - Produtos a Produzir (") +
                QString::number(minimo) + QStringLiteral(" a ") + QString::number(maximo) + QStringLiteral(") !"),
            {}, false, {}, 13);
        if (m_detalhes.value(QStringLiteral("lote_abate_etiqueta")).toInt() != 0) {
            AdrockSpinEdit1->setValue(0);
        } else {
            AdrockSpinEdit1->setFocus();
        }
        return;
    }
    if (aceita) {
        if (CheckBox5->isChecked()) {
            if (leituraEtiquetaPorcionado) {
                lblPesoBruto->setText(tresCasas(etiquetaPorcionado.pesoBruto));
                lblPesoLiq->setText(tresCasas(etiquetaPorcionado.pesoLiquido));
            } else {
                const double padrao = ndtPesoPadrao->text().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
                lblPesoBruto->setText(tresCasas(padrao));
                lblPesoLiq->setText(tresCasas(padrao - p_tara));
            }
        }
        // Covers the station where parametrizado is false. When it is true, Edit2Exit has already
        // switched the scale on during the product entry.
        if (CheckBox2->isChecked() && !parametrizado && b_Liga->isVisible()) {
            b_Liga->setChecked(true);
            Liga();
        }
    }
    if (Contexto().arquivo_balanca.isEmpty())
        pesagemAtiva = true;
    if (ndtPesoPadrao->isVisible() && ndtPesoPadrao->isEnabled())
        ndtPesoPadrao->setFocus();
}

// ---------------------------------------------------------------------------------
// Print date

void TF_ImpressaoEtiquetas::HabilitaDataImpressao()
{
    // Decides whether the operator may change the print date and which date applies. It relies on
    // LeRegrasDestino having run for the current product.
    gbRastreabilidadePc->setVisible(utilizaControlePC);
    if (!m_detalhes.isEmpty() && utilizaControlePC)
        AbreRastreabilidade(m_detalhes.value(QStringLiteral("codigo_produto")).toString(),
                            m_detalhes.value(QStringLiteral("id_item_tabela_pcp")).toDouble());
    permite_alterar_data_impressa =
        primeiroValor(Data_Base(), SqlDireitoDataImpressa, {{QStringLiteral("username"), UsuarioAtual()}}).toInt() == 1;
    // Origin "T" is exempt from the line parameter; other origins need it to be different from 0.
    const bool semDireitoLinha = Contexto().v_origem != QLatin1String("T") &&
                                 Contexto().valorLinha(QStringLiteral("permite_alt_dt_impres_sd_prd")).toInt() == 0;
    // All conditions must hold together: line and user allow it, the order gives no label date of
    // its own, the destination does not date by slaughter, and the code was not a portioned label.
    const bool habilita = !semDireitoLinha && !data_etiqueta_informada_op && permite_alterar_data_impressa &&
                          !DataProducaoDataAbate && !leituraEtiquetaPorcionado;
    Checkbox_Data->setEnabled(habilita);
    Checkbox_Data->setChecked(habilita);
    // setChecked does not emit clicked, so the handler that enables the date field and the fixing
    // box is called directly.
    Checkbox_DataClick();
    const QSignalBlocker bloqueio(AdrockDateTimeEdit1);
    if (leituraEtiquetaPorcionado) {
        AdrockDateTimeEdit1->setDate(etiquetaPorcionado.dataProducao.date());
        AdrockDateTimeEdit1->setEnabled(false);
        // Fixes the label's date, because AtualizaDataImpressao leaves the date field alone while
        // this box is checked.
        cbDataFixa->setChecked(true);
    } else if (DataProducaoDataAbate) {
        // An order item without a valid slaughter date falls back to the server's current date.
        const QDate abate = m_detalhes.value(QStringLiteral("data_abate")).toDate();
        AdrockDateTimeEdit1->setDate(abate.isValid() ? abate : DataHoraServidor().date());
    }
    p_data = QDateTime(AdrockDateTimeEdit1->date(), QTime(0, 0));
}

// Shows or hides the date controls according to the line's permission and picks the default print
// date. A hidden control is also unchecked, so it cannot keep a date fixed that the operator has
// no way of releasing.
void TF_ImpressaoEtiquetas::AtualizaDataImpressao()
{
    const bool semDireitoLinha = Contexto().v_origem != QLatin1String("T") &&
                                 Contexto().valorLinha(QStringLiteral("permite_alt_dt_impres_sd_prd")).toInt() == 0;
    if (semDireitoLinha) {
        for (QCheckBox* c : {Checkbox_Data, cbDataFixa}) {
            c->setChecked(false);
            c->setEnabled(false);
            c->setVisible(false);
        }
        AdrockDateTimeEdit1->setEnabled(false);
        lblFixar->setVisible(false);
    } else {
        cbDataFixa->setEnabled(Checkbox_Data->isEnabled());
        Checkbox_Data->setVisible(true);
        cbDataFixa->setVisible(true);
        lblFixar->setVisible(true);
    }
    // The production day (a day starting at the company's start time: read as a time).
    const bool carcaca = Contexto().v_origem == QLatin1String("T");
    data_producao = QDateTime(DiaProducaoRegistro(), QTime(0, 0));
    if (!cbDataFixa->isChecked()) {
        QDate impressa = data_producao.date();
        // The first valid date wins: the order's label date, its production date, then the
        // slaughter date if the destination uses it. If none applies, and on carcass lines, the
        // production day is printed.
        if (!carcaca) {
            const QDate etiqueta = m_detalhes.value(QStringLiteral("data_etiqueta")).toDate();
            const QDate dataOrdem = m_detalhes.value(QStringLiteral("data_producao")).toDate();
            const QDate abate = m_detalhes.value(QStringLiteral("data_abate")).toDate();
            if (etiqueta.isValid())
                impressa = etiqueta;
            else if (dataOrdem.isValid())
                impressa = dataOrdem;
            else if (DataProducaoDataAbate && abate.isValid())
                impressa = abate;
        }
        const QSignalBlocker bloqueio(AdrockDateTimeEdit1);
        AdrockDateTimeEdit1->setDate(impressa);
    }
    p_data = QDateTime(AdrockDateTimeEdit1->date(), QTime(0, 0));
}

// The date field and the fixing box follow this check box. Code that sets the box itself has to
// call this afterwards, as clicked is emitted for the user's own clicks.
void TF_ImpressaoEtiquetas::Checkbox_DataClick()
{
    const bool marcado = Checkbox_Data->isChecked();
    AdrockDateTimeEdit1->setEnabled(marcado);
    cbDataFixa->setEnabled(marcado);
}

// Makes the caption work like the check box beside it. toggle does not emit clicked, hence the
// explicit call to the handler.
void TF_ImpressaoEtiquetas::lblDataImpressaoClick()
{
    if (Checkbox_Data->isEnabled() && Checkbox_Data->isVisible()) {
        Checkbox_Data->toggle();
        Checkbox_DataClick();
    }
}

void TF_ImpressaoEtiquetas::lblFixarClick()
{
    if (cbDataFixa->isEnabled() && cbDataFixa->isVisible())
        cbDataFixa->toggle();
}

// A weighing belongs to the date it was made for, so a new date discards it and makes weighing
// inactive until a later step enables it.
void TF_ImpressaoEtiquetas::AdrockDateTimeEdit1PropertiesChange()
{
    pesagemAtiva = false;
    DescartaPesagem();
    ConfirmaDesligada();
    DescartaPesagem(); // what the scale gave before the change is not taken
}

// Accepts the typed date unless it lies after today on the server's clock; the station's own clock
// is not consulted. A station without a scale file gets its weighing active again here, since the
// change of date had switched it off.
void TF_ImpressaoEtiquetas::AdrockDateTimeEdit1Exit()
{
    if (Contexto().arquivo_balanca.isEmpty()) {
        pesagemAtiva = true;
        DescartaPesagem();
    }
    const QDateTime agora = DataHoraServidor();
    if (AdrockDateTimeEdit1->date() > agora.date()) {
        {
            // The field is corrected before the message opens, so the future date is no longer in
            // place while the operator reads it.
            const QSignalBlocker bloqueio(AdrockDateTimeEdit1);
            AdrockDateTimeEdit1->setDate(agora.date());
        }
        p_data = agora;
        tavro::modal::erro(QStringLiteral(" Data Não Pode Ser Maior Que A Atual !"), this);
        throw tavro::Abort{};
    }
    p_data = QDateTime(AdrockDateTimeEdit1->date(), QTime(0, 0));
}

void TF_ImpressaoEtiquetas::CheckBox1Click()
{
    replicar = CheckBox1->isChecked() ? 1 : 0;
}

// ---------------------------------------------------------------------------------
// Industrial container and rods

void TF_ImpressaoEtiquetas::ConfiguraRecipienteIndustrial(const QString& codigo_produto)
{
    QSqlQuery q = executa(Data_Base(), SqlRecipienteProduto, {{QStringLiteral("codigo_produto"), codigo_produto}});
    // A product without a row is treated as one that uses no container, and its rod tare becomes
    // 0.
    const bool usa = q.next() && q.value(0).toInt() == 1;
    const double taraVara = usa ? q.value(1).toDouble() : 0;
    q.finish();
    if (!usa) {
        pnlRecipienteIndustrial->setVisible(false);
        vtaraVara = 0;
        GroupBox2->setMinimumHeight(0);
        B_Tara->setEnabled(false);
        return;
    }
    pnlRecipienteIndustrial->setVisible(true);
    // The list is rebuilt together with the combo below. Sorting or filtering one without the
    // other would make CalculaTaraRecipiente take the weight of the wrong container.
    m_recipientes.clear();
    {
        QSqlQuery r = executa(Data_Base(), SqlRecipientes);
        while (r.next())
            m_recipientes.push_back(r.record());
    }
    const QSignalBlocker bloqueio(cmbRecipienteIndustrial);
    cmbRecipienteIndustrial->clear();
    for (const QSqlRecord& r : m_recipientes)
        cmbRecipienteIndustrial->addItem(r.value(QStringLiteral("descricao")).toString(),
                                         r.value(QStringLiteral("codigo")));
    cmbRecipienteIndustrial->setCurrentIndex(m_recipientes.empty() ? -1 : 0);
    vtaraVara = taraVara;
    GroupBox2->setMinimumHeight(174);
    B_Tara->setEnabled(true);
}

// Preselects the container and rods last used for this product on the line today. Without such a
// box the first container is chosen, or none if the list is empty.
void TF_ImpressaoEtiquetas::SugereRecipienteIndustrial()
{
    // isVisibleTo asks whether the panel would show once the window does, so the check also works
    // while the window itself is not on screen.
    if (!pnlRecipienteIndustrial->isVisibleTo(this))
        return;
    QSqlQuery q = executa(Data_Base(), SqlSugestaoRecipiente,
                          {{QStringLiteral("id_linha_producao"), Contexto().idLinha()},
                           {QStringLiteral("codigo_produto"), Edit2->text().trimmed()}});
    const QSignalBlocker bloqueio(cmbRecipienteIndustrial);
    if (!q.next()) {
        cmbRecipienteIndustrial->setCurrentIndex(m_recipientes.empty() ? -1 : 0);
        return;
    }
    edtVaras->setValue(q.value(1).toInt());
    const double id = q.value(0).toDouble();
    // The query gives the container's id, while the combo stores its code, so the position is
    // looked up in m_recipientes. An id that is not in the list leaves the current choice
    // unchanged.
    for (int i = 0; i < int(m_recipientes.size()); ++i)
        if (m_recipientes[i].value(QStringLiteral("id_recipiente_industrial")).toDouble() == id)
            cmbRecipienteIndustrial->setCurrentIndex(i);
}

// Adds the container's weight to rods times the tare of one rod. Three rods of 0.250 and a
// container of 1.500 give 0.750 for the rods and 2.250 in total. With the panel hidden or no
// container selected, the totals and the rod count go back to zero.
void TF_ImpressaoEtiquetas::CalculaTaraRecipiente(bool atualizaTara)
{
    double recipiente = 0;
    const int linha = cmbRecipienteIndustrial->currentIndex();
    if (pnlRecipienteIndustrial->isVisibleTo(this) && linha >= 0 && linha < int(m_recipientes.size())) {
        recipiente = m_recipientes[linha].value(QStringLiteral("peso")).toDouble();
        vTaraTotalVara = edtVaras->value() * vtaraVara;
        vTaraTotalRecipiente = vTaraTotalVara + recipiente;
    } else {
        vTaraTotalRecipiente = vTaraTotalVara = 0;
        // Resetting the rods here is not an operator's change, so the signal is held back.
        const QSignalBlocker bloqueio(edtVaras);
        edtVaras->setValue(0);
    }
    // This caption shows the container alone, whereas vTaraTotalRecipiente already includes the
    // rods; adding the rods to that total again would count them twice.
    lblTaraRecipiente->setText(tresCasas(recipiente));
    lblTaraVara->setText(tresCasas(edtVaras->value() * vtaraVara));
    // Edit2Exit passes false because the product's record is not loaded at that point, and calls
    // Atualiza_Tara itself later on.
    if (atualizaTara)
        Atualiza_Tara();
}

void TF_ImpressaoEtiquetas::cmbRecipienteIndustrialCloseUp()
{
    CalculaTaraRecipiente();
}

void TF_ImpressaoEtiquetas::B_TaraClick()
{
    if (B_Tara->isEnabled() && cmbRecipienteIndustrial->isVisible())
        cmbRecipienteIndustrial->setFocus();
}

// ---------------------------------------------------------------------------------
// Piece traceability

void TF_ImpressaoEtiquetas::AbreRastreabilidade(const QString& codigo_produto, double id_item_tabela_pcp)
{
    // Reset before the query, so that a failure or an empty result shows zeros and not the balance
    // of the product before.
    m_rastreabilidade = {};
    try {
        QSqlQuery q = executa(Data_Base(), SqlRastreabilidade,
                              {{QStringLiteral("codigo_produto"), codigo_produto},
                               {QStringLiteral("id_item_tabela_pcp"), id_item_tabela_pcp}});
        if (q.next()) {
            m_rastreabilidade.produzidas = q.value(QStringLiteral("quantidade_pc_saida_produto")).toDouble();
            m_rastreabilidade.produzidasGrupo = q.value(QStringLiteral("quantidade_pc_saida_grupo")).toDouble();
            m_rastreabilidade.totais = q.value(QStringLiteral("quantidade_pc_entrada_conv")).toDouble();
            m_rastreabilidade.restante = q.value(QStringLiteral("quantidade_pc_restante")).toDouble();
        }
    } catch (const tavro::ErroBanco&) {
        // The balance is an aid to the operator: without it the box shows zeros.
    }
    // Two decimals without a thousands separator: 1250 is shown as "1250.00".
    const auto numero = [](double v) { return QLocale(QLocale::English).toString(v, 'f', 2).remove(QLatin1Char(',')); };
    lblPcProduzidas->setText(numero(m_rastreabilidade.produzidas));
    lblPcRestante->setText(numero(m_rastreabilidade.restante));
    lblPcTotais->setText(numero(m_rastreabilidade.totais));
    lblPcProduzidasGrupo->setText(numero(m_rastreabilidade.produzidasGrupo));
}

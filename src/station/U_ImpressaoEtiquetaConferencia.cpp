/*
 * Shows a window that collects label readings into a list model supplied by its creator. Readings
 * come as packets of the serial reader or as keys in the field, and both paths meet in
 * edtCodBarManualExit, which hands the field's text to ConfereLeitura and empties the field
 * afterwards. ConfereLeitura appends a row only when every check passes. FormShow loads the
 * peripheral parameters that the key and timer handlers consult, so it has to run before the first
 * reading. Closing with OK keeps the rows and sets vConfirmado; cancelling with rows present asks
 * first and then calls ZeraPecas.
 */
#include "U_ImpressaoEtiquetaConferencia.h"

#include "Banco.h"
#include "Erros.h"
#include "LeitorJanela.h"
#include "LeitorSerial.h"
#include "Modal.h"
#include "Som.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_MensagemPadrao.h"
#include "U_Rotinas.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {

// The internal label of the reading, with the box that consumed it (if any).
const QString SqlEtiquetaInterna =
    QStringLiteral("/*PRG# 4902*/ SELECT e.id_etiqueta_interna, coalesce(e.id_lote_entrada, 0) AS id_lote_entrada,"
                   " l.numero_caixa"
                   "  FROM tavro_pcp.etiqueta_interna e"
                   "  LEFT JOIN tavro_pcp.lote_entrada l ON l.id_lote_entrada = e.id_lote_entrada"
                   " WHERE e.codigo_barra = :codigo_barra");

// A group of digits of the label as a number; anything else is a conversion error.
qlonglong Numero(const QString& texto)
{
    // Base 10 is the default, so leading zeros are harmless: "00004567" gives 4567. Empty text
    // leaves ok false and throws like any other non-number.
    bool ok = false;
    const qlonglong n = texto.trimmed().toLongLong(&ok);
    if (!ok)
        throw tavro::Erro(QStringLiteral("'") + texto + QStringLiteral("' is not a valid integer value"));
    return n;
}

void Cor(QWidget* w, bool cinza)
{
    w->setStyleSheet(cinza ? QStringLiteral("background-color: #d4d0c8;") : QStringLiteral("background-color: white;"));
}

} // namespace

// The model belongs to dono through Qt parenting. The column order here must match the order in
// which AcrescentaEtiqueta appends its items.
QStandardItemModel* TF_ImpressaoEtiquetaConferencia::CriaListaEtiquetas(QObject* dono)
{
    auto* m = new QStandardItemModel(0, 3, dono);
    m->setObjectName(QStringLiteral("qEtq"));
    m->setHorizontalHeaderLabels({QStringLiteral("Código de Barras"), QStringLiteral("ID"), QStringLiteral("Produto")});
    return m;
}

void TF_ImpressaoEtiquetaConferencia::AcrescentaEtiqueta(QStandardItemModel* lista, const QString& codigo, double id,
                                                         double produto)
{
    auto* c = new QStandardItem(codigo);
    c->setEditable(false);
    auto* i = new QStandardItem;
    i->setData(id, Qt::DisplayRole);
    auto* p = new QStandardItem;
    p->setData(produto, Qt::DisplayRole);
    lista->appendRow({c, i, p});
}

QString TF_ImpressaoEtiquetaConferencia::MensagemOutroProduto(const QString& produto)
{
    return QStringLiteral("Etiqueta pertence ao produto (") + produto +
           QStringLiteral("), diferente do produto da produção!");
}

QString TF_ImpressaoEtiquetaConferencia::MensagemJaNaCaixa(const QString& numeroCaixa)
{
    return QStringLiteral("Etiqueta interna já foi lida já na montagem da caixa ( ") + numeroCaixa +
           QStringLiteral(")!");
}

// The form keeps only a pointer to qEtq and setModel takes no ownership, so the list must outlive
// the form. Rows already in it count towards the total and take part in the checks for repeated
// labels and for the product.
TF_ImpressaoEtiquetaConferencia::TF_ImpressaoEtiquetaConferencia(QStandardItemModel* qEtq, const QVariant& empresaLinha,
                                                                 QWidget* parent)
    : TFilter5(parent), m_qEtq(qEtq), m_empresaLinha(empresaLinha)
{
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaConferencia"));
    setWindowTitle(QStringLiteral("Etiquetas Lidas"));
    SpeedButton2()->setText(QStringLiteral("&F5 - OK"));
    SpeedButton1()->setText(QStringLiteral("&ESC - Cancela"));

    auto* c = Conteudo();
    auto* Label30 = new QLabel(QStringLiteral("Etiqueta "), c);
    Label30->setObjectName(QStringLiteral("Label30"));
    edtCodBarManual = new QLineEdit(c);
    edtCodBarManual->setObjectName(QStringLiteral("edtCodBarManual"));
    edtCodBarManual->setReadOnly(true);
    edtCodBarManual->setMaxLength(200);
    Cor(edtCodBarManual, true);
    // The field reads its own Enter: the reading is processed there and the field stays.
    edtCodBarManual->setProperty("teclaEnterPropria", true);
    // Key presses and the loss of focus of the field are both handled in eventFilter.
    edtCodBarManual->installEventFilter(this);

    grdEtq = new QTableView(c);
    grdEtq->setObjectName(QStringLiteral("grdEtq"));
    grdEtq->setModel(m_qEtq);
    grdEtq->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdEtq->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Without focus on the grid, a click on the list does not take the keyboard away from the
    // reading field.
    grdEtq->setFocusPolicy(Qt::NoFocus);
    // The columns can be hidden only after setModel, because the header has no sections before it.
    grdEtq->setColumnHidden(ID, true);
    grdEtq->setColumnHidden(CODIGO_PRODUTO, true);
    grdEtq->horizontalHeader()->setStretchLastSection(true);

    auto* Label4 = new QLabel(QStringLiteral("Lidas"), c);
    Label4->setObjectName(QStringLiteral("Label4"));
    lblLidas = new QLabel(QStringLiteral("000"), c);
    lblLidas->setObjectName(QStringLiteral("lblLidas"));
    QFont f = lblLidas->font();
    f.setBold(true);
    f.setPixelSize(24);
    lblLidas->setFont(f);

    auto* g = new QGridLayout(c);
    g->addWidget(Label30, 0, 0);
    g->addWidget(edtCodBarManual, 0, 1);
    g->addWidget(grdEtq, 1, 0, 1, 2);
    auto* resumo = new QHBoxLayout;
    resumo->addStretch(1);
    resumo->addWidget(Label4);
    resumo->addWidget(lblLidas);
    g->addLayout(resumo, 2, 0, 1, 2);
    resize(460, 420);

    auto* ok = new QAction(this);
    ok->setObjectName(QStringLiteral("OK1"));
    ok->setShortcut(QKeySequence(Qt::Key_F5));
    ok->setShortcutContext(Qt::WindowShortcut);
    addAction(ok);
    connect(ok, &QAction::triggered, this, [this] { tavro::guarda([this] { SpeedButton2Click(); }); });

    ComPortLeitor = new LeitorSerial(this);
    ComPortLeitor->setObjectName(QStringLiteral("ComPortLeitor"));
    tavro::leitura::LigaLeitor(ComPortLeitor, this, [this](const QString& s) { DataPacketLeitorPacket(s); });

    TimerLeitorUSB = new QTimer(this);
    TimerLeitorUSB->setObjectName(QStringLiteral("TimerLeitorUSB"));
    TimerLeitorUSB->setInterval(1000);
    // Single shot: each reading gets one time limit, started by edtCodBarManualKeyPress.
    TimerLeitorUSB->setSingleShot(true);
    connect(TimerLeitorUSB, &QTimer::timeout, this, [this] { tavro::guarda([this] { TimerLeitorUSBTimer(); }); });
}

TF_ImpressaoEtiquetaConferencia::~TF_ImpressaoEtiquetaConferencia()
{
    // The port is closed while the form's members still exist; the reader object itself is deleted
    // later, as a child of the form.
    ComPortLeitor->fechar();
}

void TF_ImpressaoEtiquetaConferencia::showEvent(QShowEvent* e)
{
    TFilter5::showEvent(e);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Together with m_mostrado this makes FormShow run once, so the port is not opened
    // again and vConfirmado is not reset.
    if (m_mostrado || e->spontaneous())
        return;
    m_mostrado = true;
    tavro::guarda([this] { FormShow(); });
}

void TF_ImpressaoEtiquetaConferencia::FormShow()
{
    vConfirmado = false;
    parametroPeriferico = CarregaParametrosPeriferico(m_empresaLinha.toInt(), NomeEstacao());
    // A terminal without a serial port gets a writable field and opens no port. Otherwise the port
    // is opened when the parameters name a serial reader, and only then is the field read-only.
    if (parametroPeriferico.TerminalSemPortaSerial != 0) {
        edtCodBarManual->setReadOnly(false);
        Cor(edtCodBarManual, false);
    } else {
        AbrePortaLeitor();
        edtCodBarManual->setReadOnly(parametroPeriferico.leitorSerial());
        Cor(edtCodBarManual, true);
    }
    AtualizaResumoEtiquetas();
    edtCodBarManual->setFocus();
}

void TF_ImpressaoEtiquetaConferencia::AbrePortaLeitor()
{
    if (parametroPeriferico.leitorSerial())
        (void)tavro::leitura::AbreLeitorJanela(ComPortLeitor, parametroPeriferico);
}

void TF_ImpressaoEtiquetaConferencia::AtualizaResumoEtiquetas()
{
    // Pads to three digits without cutting: 7 shows "007" and 1000 shows "1000".
    lblLidas->setText(QStringLiteral("%1").arg(m_qEtq->rowCount(), 3, 10, QLatin1Char('0')));
}

void TF_ImpressaoEtiquetaConferencia::DataPacketLeitorPacket(const QString& pacote)
{
    if (pacote.isEmpty())
        return;
    // When nothing is found after an equals sign, the whole packet is taken as the reading.
    const QString valor = ValorAposIgual(pacote);
    edtCodBarManual->setText(valor.isEmpty() ? pacote : valor);
    edtCodBarManualExit();
}

void TF_ImpressaoEtiquetaConferencia::TimerLeitorUSBTimer()
{
    TimerLeitorUSB->stop();
    // With a serial reader the field is filled by packets, so a late timeout must not erase it.
    if (parametroPeriferico.leitorSerial())
        return;
    // A reading not completed within the second was typed by hand (or cut short).
    edtCodBarManual->clear();
    v_QRCODE.clear();
    v_lerQRCODE = false;
}

bool TF_ImpressaoEtiquetaConferencia::eventFilter(QObject* alvo, QEvent* evento)
{
    if (alvo == edtCodBarManual) {
        if (evento->type() == QEvent::KeyPress) {
            bool engolida = false;
            tavro::guarda([&] { engolida = edtCodBarManualKeyPress(static_cast<QKeyEvent*>(evento)); });
            return engolida;
        }
        if (evento->type() == QEvent::FocusOut) {
            const Qt::FocusReason razao = static_cast<QFocusEvent*>(evento)->reason();
            // Switching to another window or opening a popup does not count as leaving the field.
            // The processing is queued so that the focus change finishes before a message box can
            // open; if Enter has already handled the text, the queued call finds the field empty.
            if (razao != Qt::ActiveWindowFocusReason && razao != Qt::PopupFocusReason &&
                !edtCodBarManual->text().trimmed().isEmpty())
                QTimer::singleShot(0, this, [this] { tavro::guarda([this] { edtCodBarManualExit(); }); });
        }
    }
    return TFilter5::eventFilter(alvo, evento);
}

bool TF_ImpressaoEtiquetaConferencia::edtCodBarManualKeyPress(QKeyEvent* k)
{
    const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    const QString texto = k->text();
    const QChar c = texto.size() == 1 ? texto.at(0) : QChar();
    // Keys without a printable character, such as arrows, Backspace or F5, go on to the field and
    // the shortcuts untouched.
    if (!enter && (c.isNull() || !c.isPrint()))
        return false;
    // The keyboard reader's second counts from the first character of each reading.
    if (!parametroPeriferico.leitorSerial() && !enter) {
        // Later characters do not extend a running timer, so the entire reading must fit in the
        // one second.
        if (edtCodBarManual->text().isEmpty() && v_QRCODE.isEmpty())
            TimerLeitorUSB->start();
        else if (!TimerLeitorUSB->isActive())
            TimerLeitorUSB->start();
    }
    // Takes the digits after an equals sign out of a longer code. With "=0000000123000045670001&",
    // the sign discards what came before it, the 22nd digit replaces the field's text with the
    // bare digits, and "&" ends the collection.
    if (c == u'=' && v_QRCODE.trimmed().isEmpty()) {
        v_lerQRCODE = true;
        v_QRCODE.clear();
        edtCodBarManual->clear();
    }
    if (c == u'&')
        v_lerQRCODE = false;
    if (v_lerQRCODE && c.isDigit() && v_QRCODE.size() < 22)
        v_QRCODE.append(c);
    // Once 22 digits are held, further characters are swallowed, so whatever trails the number
    // cannot alter the field before Enter arrives.
    if (v_QRCODE.size() == 22) {
        edtCodBarManual->setText(v_QRCODE);
        if (!enter)
            return true;
    }
    if (enter) {
        edtCodBarManualExit();
        return true;
    }
    return false;
}

void TF_ImpressaoEtiquetaConferencia::edtCodBarManualExit()
{
    // A message box opened by ConfereLeitura runs its own event loop, in which a queued focus-out
    // or a new packet could call this method again; such calls are dropped.
    if (m_processando)
        return;
    v_QRCODE.clear();
    v_lerQRCODE = false;
    const QString texto = edtCodBarManual->text().trimmed();
    if (texto.isEmpty()) {
        if (isVisible())
            edtCodBarManual->setFocus();
        return;
    }
    m_processando = true;
    TimerLeitorUSB->stop(); // the reading is complete
    // The guard runs on every way out, including the exception thrown by Numero, so a bad label
    // can neither leave m_processando set nor stay in the field.
    auto fim = qScopeGuard([this] {
        m_processando = false;
        edtCodBarManual->clear();
        AtualizaResumoEtiquetas();
        if (LimpaEtiquetaPendente)
            LimpaEtiquetaPendente();
        if (isVisible())
            tavro::leitura::FocoNoLeitor(edtCodBarManual);
    });
    ConfereLeitura(texto);
}

// The checks run from local to remote: length, repetition, digits, product and order item are
// settled before the database is queried. The first failure shows its message and leaves the list
// unchanged.
void TF_ImpressaoEtiquetaConferencia::ConfereLeitura(const QString& texto)
{
    const auto recusa = [](const QString& mensagem) { ExibeMensagemPadrao(mensagem, 20, false); };
    if (texto.size() != 22) {
        recusa(MensagemTamanho);
        return;
    }
    for (int i = 0; i < m_qEtq->rowCount(); ++i) {
        if (m_qEtq->item(i, CODBAR_ETIQUETA)->text() == texto) {
            recusa(MensagemJaLida);
            return;
        }
    }
    // The label is split as 10 + 8 + 4 digits: "0000000123000045670001" gives item 123, product
    // 4567 and a last group of 1. Ten digits can exceed 32 bits, hence qlonglong. The last group
    // is converted only so that non-digits raise an error.
    const qlonglong item = Numero(texto.left(10));
    const QString produto = texto.mid(10, 8);
    (void)Numero(texto.mid(18, 4));
    // Every label of the list is of the same product: the first one's.
    if (m_qEtq->rowCount() > 0) {
        const double lido = m_qEtq->item(0, CODIGO_PRODUTO)->data(Qt::DisplayRole).toDouble();
        if (lido > 0 && double(Numero(produto)) != lido) {
            recusa(MensagemOutroProduto(produto));
            return;
        }
    }
    if (double(item) != vIdItemTabelaPCP) {
        recusa(MensagemOutraOrdem);
        return;
    }
    QSqlQuery q = tavro::executa(tavro::Data_Base(), SqlEtiquetaInterna, {{QStringLiteral("codigo_barra"), texto}});
    if (!q.next()) {
        recusa(MensagemNaoEncontrada);
        return;
    }
    // Column 1 is 0 when the label has no box yet, thanks to the coalesce in the query. The box
    // number is copied before finish, which discards the row, and the query is released before the
    // message opens.
    if (q.value(1).toLongLong() != 0) {
        const QString caixa = q.value(2).toString();
        q.finish();
        recusa(MensagemJaNaCaixa(caixa));
        return;
    }
    const double id = q.value(0).toDouble();
    q.finish();
    AcrescentaEtiqueta(m_qEtq, texto, id, double(Numero(produto)));
    grdEtq->scrollToBottom();
    tavro::som::ok();
}

void TF_ImpressaoEtiquetaConferencia::SpeedButton2Click()
{
    // No minimum is required: the form can be confirmed with an empty list.
    vConfirmado = true;
    done(QDialog::Accepted);
}

void TF_ImpressaoEtiquetaConferencia::SpeedButton1Click()
{
    // An empty list closes without a question. Otherwise No is the default button, and refusing
    // returns the focus to the reading field. The rows are not removed here; the form only calls
    // ZeraPecas, if it is set, and ends as rejected.
    if (m_qEtq->rowCount() > 0) {
        const auto r = tavro::modal::mensagem(QMessageBox::Question, QStringLiteral("Confirmação"), PerguntaCancela,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No, this);
        if (r != QMessageBox::Yes) {
            tavro::leitura::FocoNoLeitor(edtCodBarManual);
            return;
        }
        if (ZeraPecas)
            ZeraPecas();
    }
    done(QDialog::Rejected);
}

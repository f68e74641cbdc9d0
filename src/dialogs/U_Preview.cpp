/*
 * Shows a report in a print-preview viewer and prints it on request. Execute keeps the report and
 * opens the window; showEvent resets the state, and NumEdit1Enter fits the preview once per
 * showing. The viewer asks for its pages through paintRequested, which draws the kept report. Page
 * buttons, the number field and the page keys go through irParaPagina, and ppViewer1PageChange
 * brings the current page back to the field and the status line. The keys are caught by an event
 * filter on NumEdit1, so they work while that field has the focus.
 */
#include "ui_U_Preview.h"

#include "U_Preview.h"

#include "Impressao.h"
#include "Modal.h"
#include "U_Erro.h"

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>

TF_Preview* F_Preview = nullptr;

TF_Preview::TF_Preview(QWidget* parent)
    : QDialog(parent), ui(new Ui::TF_Preview), m_impressora(new QPrinter(QPrinter::HighResolution))
{
    ui->setupUi(this);
    ui->NumEdit1->setDecimals(0);
    ui->NumEdit1->setAlignment(Qt::AlignCenter);
    ui->NumEdit1->setValue(1);
    auto* viewer = new QPrintPreviewWidget(m_impressora, ui->AreaViewer);
    // ppViewer1() finds the viewer by this object name, so the two strings must change together.
    viewer->setObjectName(QStringLiteral("ppViewer1"));
    ui->AreaViewer->layout()->addWidget(viewer);
    viewer->setViewMode(QPrintPreviewWidget::SinglePageView);
    viewer->fitToWidth();
    // Draws whatever m_relatorio holds when the viewer asks; the count tells NumEdit1Enter whether
    // this showing has been generated yet.
    connect(viewer, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
        ++m_geracoes;
        tavro::guarda([this, p] { m_relatorio.imprimir(p); });
    });
    connect(viewer, &QPrintPreviewWidget::previewChanged, this, &TF_Preview::ppViewer1PageChange);
    connect(ui->B_Sair, &QToolButton::clicked, this, &QDialog::reject);
    connect(ui->B_Imprime, &QToolButton::clicked, this, [this] { tavro::guarda([this] { B_ImprimeClick(); }); });
    connect(ui->SpeedButton3, &QToolButton::clicked, this, [this] { irParaPagina(1); });
    connect(ui->SpeedButton4, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1()->currentPage() - 1); });
    connect(ui->SpeedButton5, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1()->currentPage() + 1); });
    connect(ui->SpeedButton6, &QToolButton::clicked, this, [this] { irParaPagina(ppViewer1()->pageCount()); });
    connect(ui->AdrockComboBox1, &QComboBox::activated, this, &TF_Preview::AdrockComboBox1Change);
    ui->NumEdit1->installEventFilter(this);
    // PopupMenu1
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addActions({ui->Imprime1, ui->IrPagina1, ui->Zoom1, ui->Sair1});
    connect(ui->Imprime1, &QAction::triggered, ui->B_Imprime, &QToolButton::click);
    connect(ui->IrPagina1, &QAction::triggered, ui->NumEdit1, [this] { ui->NumEdit1->setFocus(); });
    connect(ui->Zoom1, &QAction::triggered, ui->AdrockComboBox1, [this] { ui->AdrockComboBox1->setFocus(); });
    connect(ui->Sair1, &QAction::triggered, ui->B_Sair, &QToolButton::click);
    connect(viewer, &QPrintPreviewWidget::previewChanged, this, [this] {
        ui->L_Status->setText(
            QStringLiteral("Página %1 de %2").arg(ppViewer1()->currentPage()).arg(ppViewer1()->pageCount()));
    });
    // Scrolling can reach another page without passing through irParaPagina, so the scroll bar
    // refreshes the page number and status as well.
    if (auto* v = vista())
        connect(v->verticalScrollBar(), &QScrollBar::valueChanged, this, &TF_Preview::ppViewer1PageChange);
}

TF_Preview::~TF_Preview()
{
    delete ui;
    delete m_impressora;
}

QPrintPreviewWidget* TF_Preview::ppViewer1() const
{
    return findChild<QPrintPreviewWidget*>(QStringLiteral("ppViewer1"));
}

QGraphicsView* TF_Preview::vista() const
{
    return ppViewer1()->findChild<QGraphicsView*>();
}

void TF_Preview::Execute(const tavro::Relatorio& Report)
{
    // Must be set before exec: showing the window starts the generation, and B_ImprimeClick prints
    // this same member later.
    m_relatorio = Report;
    setWindowState(windowState() | Qt::WindowMaximized);
    tavro::modal::exec(this);
}

void TF_Preview::showEvent(QShowEvent* e)
{
    Executed = false;
    // Zero makes NumEdit1Enter generate again unless the viewer paints in the meantime, so a
    // second Execute with another report does not keep the old pages.
    m_geracoes = 0;
    ui->AdrockComboBox1->setCurrentIndex(0);
    QDialog::showEvent(e);
    // Gaining the focus may already run NumEdit1Enter through the event filter; the direct call
    // covers the case without a FocusIn, and Executed turns a second run into a no-op.
    ui->NumEdit1->setFocus();
    NumEdit1Enter();
}

void TF_Preview::NumEdit1Enter()
{
    if (Executed)
        return;
    if (m_geracoes == 0) // the viewer generates the report itself when it is first shown
        ppViewer1()->updatePreview();
    ppViewer1()->fitToWidth();
    Executed = true;
    ppViewer1PageChange();
}

void TF_Preview::NumEdit1Exit()
{
    irParaPagina(int(ui->NumEdit1->Value()));
}

void TF_Preview::irParaPagina(int pagina)
{
    QPrintPreviewWidget* v = ppViewer1();
    // Without pages, qBound would get an upper limit below its lower one. Other out-of-range
    // numbers are clamped: "previous" on page 1 asks for 0 and stays on 1.
    if (v->pageCount() < 1)
        return;
    v->setCurrentPage(qBound(1, pagina, v->pageCount()));
    ppViewer1PageChange();
}

void TF_Preview::ppViewer1PageChange()
{
    // Protects a number being typed: with the focus in the field, the text is replaced when all of
    // it is selected, not when the user is halfway through "12".
    if (!ui->NumEdit1->hasFocus() || ui->NumEdit1->selectedText() == ui->NumEdit1->text())
        ui->NumEdit1->setValue(ppViewer1()->currentPage());
    ui->L_Status->setText(
        QStringLiteral("Página %1 de %2").arg(ppViewer1()->currentPage()).arg(ppViewer1()->pageCount()));
}

void TF_Preview::AdrockComboBox1Change(int indice)
{
    QPrintPreviewWidget* v = ppViewer1();
    static const double percentuais[] = {0.10, 0.25, 0.50, 0.75, 1.00, 1.50};
    if (indice == 0)
        v->fitToWidth();
    else if (indice == 1)
        v->fitInView();
    else if (indice == 2) {
        v->setZoomMode(QPrintPreviewWidget::CustomZoom);
        v->setZoomFactor(1.0);
    } else if (indice >= 3 && indice <= 8) {
        // Indices 3 to 8 reach the table by subtracting 3: index 5 takes percentuais[2], which is
        // 0.50. The table's order must match the combo's entries.
        v->setZoomMode(QPrintPreviewWidget::CustomZoom);
        v->setZoomFactor(percentuais[indice - 3]);
    }
    // Gives the focus back to the field whose event filter handles the scrolling keys.
    ui->NumEdit1->setFocus();
}

void TF_Preview::B_ImprimeClick()
{
    tavro::ImprimirRelatorio(m_relatorio, this);
}

// Takes the scene items without a parent as the pages and numbers them from 1 by their top edge,
// which holds while the pages lie one below the other. A page number out of range gives an empty
// rectangle.
QRectF TF_Preview::retanguloPagina(int pagina) const
{
    QList<QRectF> paginas;
    if (QGraphicsView* v = vista())
        for (QGraphicsItem* item : v->scene()->items())
            if (!item->parentItem())
                paginas << item->sceneBoundingRect();
    std::sort(paginas.begin(), paginas.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    return pagina >= 1 && pagina <= paginas.size() ? paginas[pagina - 1] : QRectF();
}

void TF_Preview::rolar(int passos)
{
    if (QGraphicsView* v = vista())
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() +
                                         passos * v->verticalScrollBar()->singleStep());
}

bool TF_Preview::eventFilter(QObject* alvo, QEvent* evento)
{
    if (alvo != ui->NumEdit1)
        return QDialog::eventFilter(alvo, evento);
    // Focus changes are acted on here but still end in return false, so the field handles them
    // itself as well.
    if (evento->type() == QEvent::FocusIn)
        NumEdit1Enter();
    else if (evento->type() == QEvent::FocusOut)
        NumEdit1Exit();
    if (evento->type() != QEvent::KeyPress)
        return false;
    auto* k = static_cast<QKeyEvent*>(evento);
    QGraphicsView* v = vista();
    if (!v)
        return false;
    QScrollBar* hs = v->horizontalScrollBar();
    const bool ctrl = k->modifiers() == Qt::ControlModifier;
    const int atual = ppViewer1()->currentPage();
    const QRectF pagina = retanguloPagina(atual);
    const QRectF visivel = v->mapToScene(v->viewport()->rect()).boundingRect();
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        NumEdit1Exit();
        return true;
    case Qt::Key_PageUp:
        // The margin of 1 keeps a rounding difference from counting as hidden page area, which
        // would scroll instead of changing the page.
        if (visivel.top() > pagina.top() + 1)
            rolar(-10);
        else if (atual > 1) {
            irParaPagina(atual - 1);
            const QRectF anterior = retanguloPagina(atual - 1);
            // Shows the foot of the previous page, so that reading upwards continues there: a
            // bottom of 2000 and a visible height of 600 centre at 1700, showing 1400 to 2000.
            v->centerOn(anterior.center().x(), anterior.bottom() - visivel.height() / 2);
        }
        return true;
    case Qt::Key_PageDown:
        if (visivel.bottom() < pagina.bottom() - 1)
            rolar(10);
        else if (atual < ppViewer1()->pageCount())
            irParaPagina(atual + 1);
        return true;
    case Qt::Key_End:
        if (ctrl)
            irParaPagina(ppViewer1()->pageCount());
        else
            v->centerOn(pagina.center().x(), pagina.bottom() - visivel.height() / 2);
        return true;
    case Qt::Key_Home:
        if (ctrl)
            irParaPagina(1);
        else
            v->centerOn(pagina.center().x(), pagina.top() + visivel.height() / 2);
        return true;
    case Qt::Key_Up:
        rolar(-1);
        return true;
    case Qt::Key_Down:
        rolar(1);
        return true;
    case Qt::Key_Left:
        hs->setValue(hs->value() - hs->singleStep());
        return true;
    case Qt::Key_Right:
        hs->setValue(hs->value() + hs->singleStep());
        return true;
    default:
        break;
    }
    return false;
}

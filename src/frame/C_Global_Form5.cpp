/*
 * Supplies what the forms share: field-exit and Enter behaviour, and the frame of tool bar, bevel
 * and content area. ComportamentoForm watches the application's events: losing the focus runs a
 * field's validation and then its registered step, and Enter moves on according to the form's
 * mode. SairDoCampoAtual forces the same exit path and learns through m_falhaSaida whether it was
 * refused. MontarMoldura builds the frame that AdicionaBotao and AdotarConteudo fill afterwards.
 */
#include "C_Global_Form5.h"

#include "U_Erro.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavro {

ComportamentoForm::ComportamentoForm(QWidget* form, ModoEnter modo) : QObject(form), m_form(form), m_modo(modo)
{
    // Installed on the application, so it sees the events of other windows too; the Enter handling
    // therefore checks that the receiver belongs to m_form.
    qApp->installEventFilter(this);
}

void ComportamentoForm::RegistraSaida(QWidget* campo, std::function<void()> passo)
{
    m_saidas.emplace_back(campo, std::move(passo));
}

bool ComportamentoForm::SairDoCampoAtual()
{
    QWidget* atual = m_form->focusWidget();
    if (!atual)
        return true;
    // clearFocus delivers FocusOut before it returns, and eventFilter sets the flag meanwhile, so
    // the reset must come first. A field that took the focus back also counts as a refusal.
    m_falhaSaida = false;
    atual->clearFocus();
    return !m_falhaSaida && !atual->hasFocus();
}

void ComportamentoForm::proximoControle()
{
    QWidget* atual = QApplication::focusWidget();
    if (!atual || atual->window() != m_form)
        atual = m_form;
    // Goes round the focus chain once and stops at the start, so without a suitable control the
    // focus stays put. With A focused, B disabled and C enabled, Enter goes to C.
    for (QWidget* w = atual->nextInFocusChain(); w && w != atual; w = w->nextInFocusChain()) {
        if (w->window() == m_form && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool ComportamentoForm::teclaEnter(QWidget* alvo)
{
    const bool janela = m_modo == ModoEnter::Janela;
    if (alvo == m_form) { // no control has the focus
        if (!janela)
            return false;
        proximoControle();
        return true;
    }
    if (auto* grade = qobject_cast<QAbstractItemView*>(alvo)) {
        if (grade->property("gradeSimples").toBool()) { // a plain list: Enter is the grid's
            if (janela)
                return false;
            proximoControle();
            return true;
        }
        if (grade->model() && grade->model()->columnCount() > 0) {
            const QModelIndex atual = grade->currentIndex();
            const int colunas = grade->model()->columnCount();
            const int linha = atual.isValid() ? atual.row() : 0;
            // Moves right and wraps within the row: with 3 columns, column 2 goes to (2 + 1) % 3 =
            // 0. The false returned below still lets the grid handle Enter itself.
            const int coluna = atual.isValid() ? (atual.column() + 1) % colunas : 0;
            grade->setCurrentIndex(grade->model()->index(linha, coluna));
        }
        return false;
    }
    if (qobject_cast<QPlainTextEdit*>(alvo) || qobject_cast<QTextEdit*>(alvo)) {
        // In window mode Enter belongs to the text as a line break; in filter mode it leaves the
        // editor.
        if (janela)
            return false;
        proximoControle();
        return true;
    }
    try {
        proximoControle();
    } catch (...) {
    }
    return true;
}

bool ComportamentoForm::eventFilter(QObject* alvo, QEvent* evento)
{
    if (evento->type() == QEvent::FocusOut && !m_emSaida) {
        // Switching to another window is not leaving the field.
        const Qt::FocusReason razao = static_cast<QFocusEvent*>(evento)->reason();
        if (razao == Qt::ActiveWindowFocusReason || razao == Qt::PopupFocusReason)
            return false;
        if (auto* v = dynamic_cast<ValidaSaida*>(alvo); v && !v->PodeSair()) {
            m_falhaSaida = true;
            return false;
        }
        for (auto& [campo, passo] : m_saidas) {
            if (campo == alvo) {
                // Blocks nested exits: a step that opens a message moves the focus again, and that
                // FocusOut must not start another step.
                m_emSaida = true;
                bool ok = false;
                guarda([&] {
                    passo();
                    // Reached only when the step has run to its end, so a step that throws counts
                    // as a refusal and its field gets the focus back.
                    ok = true;
                });
                m_emSaida = false;
                if (!ok) {
                    m_falhaSaida = true;
                    if (campo)
                        campo->setFocus();
                }
                break;
            }
        }
        return false;
    }
    if (evento->type() != QEvent::KeyPress)
        return false;
    auto* tecla = static_cast<QKeyEvent*>(evento);
    if (tecla->key() != Qt::Key_Return && tecla->key() != Qt::Key_Enter)
        return false;
    auto* w = qobject_cast<QWidget*>(alvo);
    if (!w || w->window() != m_form || w->property("teclaEnterPropria").toBool())
        return false;
    // Only the first receiver decides (key events are offered to parents again).
    QWidget* foco = QApplication::focusWidget();
    // The form itself qualifies when none of its controls has the focus; otherwise a key ignored
    // by the focused control would be handled again on its way up through the parents.
    if (w != foco && !(w == m_form && (!foco || foco->window() != m_form)))
        return false;
    return teclaEnter(w);
}

Moldura MontarMoldura(QWidget* form, bool filtro)
{
    Moldura m;
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m.Panel_ToolBar = new QFrame(form);
    m.Panel_ToolBar->setObjectName(QStringLiteral("Panel_ToolBar"));
    m.Panel_ToolBar->setFixedHeight(37);
    m.Panel_ToolBar->setAutoFillBackground(true);
    m.Panel_ToolBar->setStyleSheet(QStringLiteral("#Panel_ToolBar { background: white; }"));
    auto* pl = new QVBoxLayout(m.Panel_ToolBar);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    auto* topo = new QFrame(m.Panel_ToolBar);
    topo->setObjectName(QStringLiteral("Panel_TopToolBar"));
    topo->setFixedHeight(5);
    pl->addWidget(topo);
    m.ToolBar1 = new QToolBar(m.Panel_ToolBar);
    m.ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    m.ToolBar1->setFixedHeight(29);
    // AdicionaBotao and AdotarConteudo read this property to choose the minimum button size, 67 x
    // 25 for a filter and 70 x 26 otherwise.
    m.ToolBar1->setProperty("filtro", filtro);
    m.ToolBar1->setStyleSheet(
        QStringLiteral("QToolBar { background: white; border: none; spacing: 2px; }"
                       "QToolButton { color: navy; font-weight: bold; border: none; padding: 2px 6px; }"
                       "QToolButton:hover { border: 1px solid #9bb; }"
                       "QToolButton:disabled { color: gray; }"));
    pl->addWidget(m.ToolBar1);
    auto* bevel = new QFrame(form);
    bevel->setObjectName(QStringLiteral("Bevel_Panel"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setFixedHeight(3);
    m.Conteudo = new QWidget(form);
    m.Conteudo->setObjectName(QStringLiteral("Conteudo"));
    layout->addWidget(m.Panel_ToolBar);
    layout->addWidget(bevel);
    layout->addWidget(m.Conteudo, 1);
    return m;
}

QToolButton* AdicionaBotao(QToolBar* barra, const QString& nome, const QString& texto, const QString& dica)
{
    auto* b = new QToolButton(barra);
    b->setObjectName(nome);
    b->setText(texto);
    b->setToolTip(dica);
    b->setAutoRaise(true);
    // A click on the button leaves the focus in the edited field, which is why TFilter5 calls
    // SairDoCampoAtual before closing; proximoControle passes over the buttons for the same
    // reason.
    b->setFocusPolicy(Qt::NoFocus);
    const bool filtro = barra->property("filtro").toBool();
    b->setMinimumSize(filtro ? 67 : 70, filtro ? 25 : 26);
    barra->addWidget(b);
    return b;
}

void MostraBotao(QToolBar* barra, QWidget* botao, bool visivel)
{
    // A tool bar controls its widgets' visibility through their actions, so the action is
    // switched; a button outside the bar is set directly.
    for (QAction* a : barra->actions())
        if (barra->widgetForAction(a) == botao) {
            a->setVisible(visivel);
            return;
        }
    botao->setVisible(visivel);
}

void AdotarConteudo(QWidget* form, const Moldura& m)
{
    QWidget* c = m.Conteudo;
    if (!c->objectName().isEmpty() && c->objectName() != QLatin1String("Conteudo"))
        form->setObjectName(c->objectName());
    if (!c->windowTitle().isEmpty())
        form->setWindowTitle(c->windowTitle());
    const QSize tamanho = c->size();
    c->setObjectName(QStringLiteral("Conteudo"));
    if (auto* barra = c->findChild<QWidget*>(QStringLiteral("BarraFerramentas"))) {
        // The list is a copy, since addWidget moves the buttons to ToolBar1 and so changes barra's
        // children. Once moved, they are not destroyed along with barra.
        const auto botoes = barra->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
        for (QToolButton* b : botoes) {
            b->setAutoRaise(true);
            b->setFocusPolicy(Qt::NoFocus);
            const bool filtro = m.ToolBar1->property("filtro").toBool();
            b->setMinimumSize(filtro ? 67 : 70, filtro ? 25 : 26);
            m.ToolBar1->addWidget(b);
        }
        barra->hide();
        barra->deleteLater();
    }
    // The 40 are the panel's 37 plus the bevel's 3: a content 300 high gives a form of 340.
    form->resize(tamanho.width(), tamanho.height() + 40);
}

} // namespace tavro

TF_Global_Form5::TF_Global_Form5(QWidget* parent, tavro::ModoEnter modo) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("<Inserir um Título>"));
    m_moldura = tavro::MontarMoldura(this, false);
    m_comportamento = new tavro::ComportamentoForm(this, modo);
}

QToolButton* TF_Global_Form5::AdicionaBotao(const QString& nome, const QString& texto, const QString& dica)
{
    return tavro::AdicionaBotao(m_moldura.ToolBar1, nome, texto, dica);
}

#include "Modal.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <utility>

namespace tavro::modal {

namespace {
Roteiro& roteiroAtual()
{
    static Roteiro r;
    return r;
}

// Ends a local event loop when the watched window is hidden (closing hides it). A
// minimised window is still open: the window system sends it a hide event too, but
// it stays visible to the program, and its loop goes on.
class FimAoFechar : public QObject {
public:
    explicit FimAoFechar(QEventLoop* loop) : m_loop(loop) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Hide) {
            auto* janela = qobject_cast<QWidget*>(o);
            if (!janela || !janela->isVisible())
                m_loop->quit();
        }
        return QObject::eventFilter(o, e);
    }

private:
    QEventLoop* m_loop;
};
} // namespace

void definirRoteiro(Roteiro roteiro)
{
    roteiroAtual() = std::move(roteiro);
}
bool temRoteiro()
{
    return static_cast<bool>(roteiroAtual());
}

int exec(QDialog* dialogo)
{
    if (temRoteiro()) {
        dialogo->setModal(true);
        dialogo->show();
        QPointer<QDialog> d(dialogo);
        const int r = roteiroAtual()(dialogo, QString());
        if (!d)
            return r;
        if (!d->isVisible()) // the script closed it through the dialog's own buttons
            return d->result();
        d->done(r);
        return r;
    }
    return dialogo->exec();
}

int mostrarModal(QWidget* janela)
{
    janela->setWindowModality(Qt::ApplicationModal);
    janela->show();
    if (temRoteiro()) {
        QPointer<QWidget> w(janela);
        const int r = roteiroAtual()(janela, QString());
        if (w)
            w->close();
        return r;
    }
    QEventLoop loop;
    FimAoFechar filtro(&loop);
    QPointer<QWidget> w(janela);
    janela->installEventFilter(&filtro);
    QObject::connect(janela, &QObject::destroyed, &loop, &QEventLoop::quit);
    if (janela->isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (w)
        w->removeEventFilter(&filtro);
    return 0;
}

namespace {
// A message box answered only by a click on its buttons, or Esc: operators read labels
// with readers that end every scan with Enter, and a scan typed while a box is up must
// never answer it (no default button, no button that takes the focus or a letter).
class SoCliqueResponde : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* alvo, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier)
                return false;
            return true;
        }
        return QObject::eventFilter(alvo, e);
    }
};

// The buttons of a message box in the operator's language (Qt's own texts are English
// without a translation catalogue). No mnemonics: only a click answers.
void textosDosBotoes(QMessageBox& box)
{
    static const std::pair<QMessageBox::StandardButton, const char*> textos[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Cancel, "Cancelar"},
        {QMessageBox::Yes, "Sim"},
        {QMessageBox::No, "Não"},
        {QMessageBox::YesToAll, "Sim para todos"},
        {QMessageBox::NoToAll, "Não para todos"},
        {QMessageBox::Close, "Fechar"},
        {QMessageBox::Abort, "Abortar"},
        {QMessageBox::Retry, "Repetir"},
        {QMessageBox::Ignore, "Ignorar"},
        {QMessageBox::Save, "Salvar"},
        {QMessageBox::Discard, "Descartar"},
        {QMessageBox::Apply, "Aplicar"},
        {QMessageBox::Help, "Ajuda"},
    };
    for (const auto& [botao, texto] : textos)
        if (QAbstractButton* b = box.button(botao))
            b->setText(QString::fromUtf8(texto));
}

void soCliqueResponde(QMessageBox& box)
{
    for (QAbstractButton* b : box.buttons()) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setShortcut(QKeySequence());
        if (auto* p = qobject_cast<QPushButton*>(b)) {
            p->setAutoDefault(false);
            p->setDefault(false);
        }
    }
    auto* filtro = new SoCliqueResponde(&box);
    box.installEventFilter(filtro);
    for (QWidget* w : box.findChildren<QWidget*>())
        w->installEventFilter(filtro);
}
} // namespace

QMessageBox::StandardButton mensagem(QMessageBox::Icon icone, const QString& titulo, const QString& texto,
                                     QMessageBox::StandardButtons botoes, QMessageBox::StandardButton padrao,
                                     QWidget* pai)
{
    QMessageBox box(icone, titulo, texto, botoes, pai);
    box.setObjectName(QStringLiteral("MessageBox"));
    textosDosBotoes(box);
    (void)padrao; // no default button: Enter answers no box
    soCliqueResponde(box);
    if (temRoteiro()) {
        box.show();
        return static_cast<QMessageBox::StandardButton>(roteiroAtual()(&box, texto));
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace tavro::modal

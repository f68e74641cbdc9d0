/*
 * Walks the widget tree under a container and locks or unlocks its input controls, children before
 * their parent; a null container is ignored.
 */
#include "U_RotinasTela.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

void HabilitaControles(QWidget* container, bool habilitar)
{
    if (!container)
        return;
    const auto filhos = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* w : filhos) {
        // Item views, spin boxes and combo boxes are not entered: they own inner widgets, such as
        // a line edit, which follow the enabled state set on the outer control.
        if (!w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() && !qobject_cast<QAbstractItemView*>(w) &&
            !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w))
            HabilitaControles(w, habilitar);
        // Read-only rather than disabled, so the text can still be selected and copied.
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(!habilitar);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            p->setReadOnly(!habilitar);
        else if (auto* t = qobject_cast<QTextEdit*>(w))
            t->setReadOnly(!habilitar);
        else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                 qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QGroupBox*>(w))
            w->setEnabled(habilitar);
    }
}

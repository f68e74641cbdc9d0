/*
 * Builds a stay-on-top tool dialog whose two actions serve both as keyboard shortcuts and as its
 * right-click menu.
 */
#include "C_Pesquisa5.h"

#include <QAction>

TF_Pesquisa5::TF_Pesquisa5(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    m_sair = new QAction(QStringLiteral("&Sair"), this);
    m_sair->setObjectName(QStringLiteral("Sair1"));
    m_sair->setShortcut(Qt::Key_Escape);
    m_localizar = new QAction(QStringLiteral("&Localizar"), this);
    m_localizar->setObjectName(QStringLiteral("Localizar1"));
    m_localizar->setShortcut(Qt::Key_F9);
    // Being on the window, they answer their keys with the menu closed.
    addActions({m_sair, m_localizar});
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

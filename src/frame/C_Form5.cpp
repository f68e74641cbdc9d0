/*
 * Sets up a single window whose close button and Esc action both end in the virtual B_SairClick,
 * so one override covers both ways. The button is added in this constructor, before a derived one
 * can add its own, which puts it first in the bar.
 */
#include "C_Form5.h"

#include "U_Erro.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolButton>

TF_Single_Form5::TF_Single_Form5(QWidget* parent) : TF_Global_Form5(parent, tavro::ModoEnter::Janela)
{
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_B_Sair = AdicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"));
    m_B_Sair->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(m_B_Sair, &QToolButton::clicked, this, [this] { tavro::guarda([this] { B_SairClick(); }); });
    m_Sair1 = new QAction(QStringLiteral("&Sair"), this);
    m_Sair1->setObjectName(QStringLiteral("Sair1"));
    m_Sair1->setShortcut(Qt::Key_Escape);
    m_Sair1->setShortcutContext(Qt::WindowShortcut);
    addAction(m_Sair1);
    connect(m_Sair1, &QAction::triggered, this, &TF_Single_Form5::Sair1Click);
    QCoreApplication::processEvents(); // FormCreate: pending window messages
}

void TF_Single_Form5::B_SairClick()
{
    close();
}

void TF_Single_Form5::Sair1Click()
{
    // Going through the button makes Esc respect a disabled button and keeps the guarda around
    // B_SairClick.
    m_B_Sair->click();
}

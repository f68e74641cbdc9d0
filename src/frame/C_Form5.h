#pragma once
// Single windows: the close button B_Sair first in the tool bar, Esc (Sair1) clicks
// it, Enter moves to the next control.
#include "C_Global_Form5.h"

class QAction;

class TF_Single_Form5 : public TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_Single_Form5(QWidget* parent = nullptr);

    QToolButton* B_Sair() const { return m_B_Sair; }

public slots:
    // Closes the window; derived forms may bind other buttons to it.
    virtual void B_SairClick();
    void Sair1Click();

private:
    QToolButton* m_B_Sair;
    QAction* m_Sair1;
};

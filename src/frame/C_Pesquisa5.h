#pragma once
// List windows: a tool window that stays on top, centred, with the menu entries
// "&Sair" (Esc) and "&Localizar" (F9), which carry no action of their own.
#include <QDialog>

class QAction;

class TF_Pesquisa5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_Pesquisa5(QWidget* parent = nullptr);
    QAction* Sair() const { return m_sair; }
    QAction* Localizar() const { return m_localizar; }

private:
    QAction* m_sair;
    QAction* m_localizar;
};

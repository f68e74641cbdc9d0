#pragma once
// "Login para Liberação": a user (the operator or a supervisor) confirms a release
// with his database password. The check uses a short-lived connection of its own;
// nothing of the password is kept.
#include "C_Login.h"

class QLineEdit;

class TF_LoginLiberacaoPesagemDesossa : public TCF_Login {
    Q_OBJECT
public:
    explicit TF_LoginLiberacaoPesagemDesossa(QWidget* parent = nullptr);

    bool Conected = false;
    QString Username;
    qint64 UserCode = 0;

    QLineEdit* Edit1 = nullptr; // user
    QLineEdit* Edit2 = nullptr; // password

public slots:
    void SpeedButton2Click() override; // OK and Enter: check and close
    void SpeedButton1Click() override; // Cancel and Esc: close
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;
};

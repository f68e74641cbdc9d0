#pragma once
// Proves that the person at the station knows a database user's password: the
// typed name (upper case) and password (lower case) must open a connection.
#include "C_Filter5.h"

#include <QSqlDatabase>

namespace Ui {
class TF_VerificaSenha;
}
class QLineEdit;

class TF_VerificaSenha : public TFilter5 {
    Q_OBJECT
public:
    explicit TF_VerificaSenha(QWidget* parent = nullptr);
    ~TF_VerificaSenha() override;

    bool Conectou = false;
    bool encerra_item = false;
    QLineEdit* Usuario() const;
    QLineEdit* Senha() const;

    static inline const QString MensagemFalha = QStringLiteral("Senha e usuário não combinam !");

public slots:
    void SpeedButton2Click() override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    bool conectar();
    Ui::TF_VerificaSenha* ui;
    QString m_conexao;
};

extern TF_VerificaSenha* F_VerificaSenha;

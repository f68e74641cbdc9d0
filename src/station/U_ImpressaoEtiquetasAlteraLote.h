#pragma once
// "Informe o Lote": the operator types (or searches) the lot the station's boxes go
// to, for the moment or, with "Alterar Definitivo", for the order item. The dialog
// only chooses: the station applies the lot when the dialog ends with OK.
#include "C_Filter5.h"

#include <QVariant>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class TF_ImpressaoEtiquetasAlteraLote : public TFilter5 {
    Q_OBJECT
public:
    // The lots offered: of the company, the station's origin and operation, usable by
    // the session's user.
    TF_ImpressaoEtiquetasAlteraLote(const QVariant& codigo_empresa, const QString& origem, const QString& operacao,
                                    QWidget* parent = nullptr);

    // The lot chosen (valid once ValidaLoteInformado answered true).
    struct Lote {
        double id_parametro_lote = 0;
        QString numero_lote;
        QString descricao;
        double valida_qtde_peca = 0;
        bool valida_peso = false;
    };
    const Lote& LoteEscolhido() const { return m_lote; }
    bool ValidaLoteInformado();

    int botaoSaida = 1; // 1 OK, 2 Cancel
    QLineEdit* Edit1 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QLabel* Label16 = nullptr;
    QCheckBox* CheckBox1 = nullptr;

    static inline const QString MensagemLoteInvalido = QStringLiteral("Lote inválido ou não permitido para o usuário!");

public slots:
    void SpeedButton2Click() override; // OK
    void SpeedButton1Click() override; // Cancel
    void reject() override;            // Esc and the window's close button cancel

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void Pesquisa();
    QVariant m_empresa;
    QString m_origem, m_operacao;
    Lote m_lote;
    bool m_validando = false;
};

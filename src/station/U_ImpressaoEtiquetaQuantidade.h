#pragma once
// "Informe a Quantidade de Etiquetas.....": several labels of one weighing. The station's
// confirm step shows it modally with the weighing kept; "&Imprimir" (Enter) starts a run
// of the typed number of labels through the station, whose gauge and status text the
// run advances here; "&Cancela" (Esc) asks the run to stop before its next label (the
// labels already issued stay, each with its box); "&Sair" closes. Closing during a run
// stops it and waits for its end while the window keeps serving events (the run's
// messages and screen steps run on this thread).
#include "C_Filter5.h"

#include <QPointer>

class QAction;
class QLabel;
class QProgressBar;
class QStatusBar;
class QToolButton;
class TF_ImpressaoEtiquetas;
class TGeraEtiquetaTesteira;
class TNumEdit;

class TF_ImpressaoEtiquetaQuantidade : public TFilter5 {
    Q_OBJECT
public:
    // Created once by the station, which owns it.
    explicit TF_ImpressaoEtiquetaQuantidade(TF_ImpressaoEtiquetas* estacao);

    static QString MensagemMaximo(int maximo);
    static inline const QString MensagemEmAndamento =
        QStringLiteral("Processo em andamento !!!\r\rAguarde o encerramento");
    static inline const QString MensagemInformeQuantidade = QStringLiteral("Informe a quantidade de Etiquetas!");
    static inline const QString TextoProcessando = QStringLiteral("Processando Impressão de Etiquetas...");
    static inline const QString TextoCancelado = QStringLiteral("Processo Cancelado");

    // Leaving the quantity: above the company's maximum, the message and a silent abort.
    void nedQtdEtqExit();
    void B_SairClick();
    // The company's maximum read when the dialog was shown (0: no limit).
    int QuantidadeMaxima() const { return m_maximo; }
    // The run started here last (null once it ended).
    TGeraEtiquetaTesteira* Emissao() const { return m_emissao; }
    // Closing waits for the run to end.
    bool AguardandoEmissao() const { return m_aguardando; }

    QToolButton* B_Sair = nullptr;
    QAction *Ok1 = nullptr, *Cancela1 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    TNumEdit* nedQtdEtq = nullptr;
    QLabel* Label2 = nullptr;
    QStatusBar* BarEtiquetas = nullptr;
    int qtde_etiquetas = 0;

public slots:
    void SpeedButton2Click() override; // "&Imprimir"
    void SpeedButton1Click() override; // "&Cancela"
    void done(int r) override;         // every way of closing

protected:
    void showEvent(QShowEvent* e) override;

private:
    void AbreParametros();
    // Asks the run started here to stop and serves events until it has ended.
    void AguardaEmissao();
    TF_ImpressaoEtiquetas* m_estacao;
    int m_maximo = 0;
    QPointer<TGeraEtiquetaTesteira> m_emissao;
    bool m_aguardando = false;
};

extern QPointer<TF_ImpressaoEtiquetaQuantidade> F_ImpressaoEtiquetaQuantidade;

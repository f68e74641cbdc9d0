#pragma once
// Graphics upload, second step "Selecionar Arquivos": the files of the chosen packages,
// sent one by one to the port `sPorta` by a worker thread (the window keeps working and
// shows each file's state), each in its turn on the printer ports, so that a file never
// interleaves with a label being printed. Every file sent is logged.
#include "C_Form5.h"

#include <QPointer>
#include <QThread>

class QPlainTextEdit;
class QTableView;
class QToolButton;
class TF_ImpressaoEtiquetaInternaGRF;

class TF_ImpressaoEtiquetaInternaGRF_Enviar : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetaInternaGRF_Enviar(TF_ImpressaoEtiquetaInternaGRF* pacotes);
    ~TF_ImpressaoEtiquetaInternaGRF_Enviar() override;

    QString sPorta;
    void btnConfirmarClick();
    bool Enviando() const { return m_envio != nullptr; }

    QToolButton* btnConfirmar;
    QTableView* grdGRFItem;
    QPlainTextEdit* Memo1;

signals:
    void envioConcluido();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void Resultado(int linha, const QString& erro);
    void Concluido();
    void Falhou(int linha, const QString& erro);

    TF_ImpressaoEtiquetaInternaGRF* m_pacotes;
    QPointer<QThread> m_envio;
    int m_falhas = 0;
    QStringList m_semRegistro;
    QString m_estacao;
};

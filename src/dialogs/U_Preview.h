#pragma once
// The print-preview window of the module's reports: page navigation, page number,
// zoom, status line, print to the default printer (or PDF).
#include "Relatorio.h"

#include <QDialog>

class QPrinter;
class QPrintPreviewWidget;
class QGraphicsView;
namespace Ui {
class TF_Preview;
}

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget* parent = nullptr);
    ~TF_Preview() override;

    // Shows the report modally; returns when the window is closed.
    void Execute(const tavro::Relatorio& Report);

    bool Executed = false;
    int Geracoes() const { return m_geracoes; } // how often the report was generated
    QPrintPreviewWidget* ppViewer1() const;

public slots:
    void B_ImprimeClick();
    void NumEdit1Enter();
    void NumEdit1Exit();
    void AdrockComboBox1Change(int indice);
    void ppViewer1PageChange();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void irParaPagina(int pagina);
    void rolar(int passos);
    QGraphicsView* vista() const;
    QRectF retanguloPagina(int pagina) const;

    Ui::TF_Preview* ui;
    QPrinter* m_impressora;
    tavro::Relatorio m_relatorio;
    int m_geracoes = 0;
};

extern TF_Preview* F_Preview;

#pragma once
// Graphics upload, first step "Selecionar Pacotes GRF": the graphics packages, those
// that the layouts listed by the opener (session list 99) need marked, and the layouts.
// The opener empties list 99, adds the layout ids in use and shows this window modally.
#include "C_Form5.h"

class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;

class TF_ImpressaoEtiquetaInternaGRF : public TF_Single_Form5 {
    Q_OBJECT
public:
    static constexpr int ChaveLayouts = 99;
    static constexpr int ChavePacotes = 1;
    // Columns of the package list and of the file list (the first is the mark).
    enum ColunaPacote { PacoteSelecionado, PacoteId, PacoteDescricao };
    enum ColunaArquivo { ArquivoSelecionado, ArquivoNome, ArquivoId, ArquivoPacote, ArquivoStatus };

    explicit TF_ImpressaoEtiquetaInternaGRF(QWidget* parent = nullptr);

    void btnConfirmarClick();
    void btnPortaClick();
    void B_SairClick() override;
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();

    QStandardItemModel *Q_Grf, *Q_Layout, *Q_GrfItem;
    QToolButton *btnConfirmar, *btnPorta, *b_SelecionarTodos, *b_DesmarcarTodos, *b_InverterSelecao;
    QTabWidget* PageControl1;
    QWidget *tabPacotes, *tabLayoutsUtilizados;
    QTableView *grdGRF, *cxGridLayout;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Abre();
    void Marca(int (*novo)(int atual));
};

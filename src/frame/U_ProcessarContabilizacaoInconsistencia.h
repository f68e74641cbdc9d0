#pragma once
// The list of accounting inconsistencies that the error dialog opens when an
// online-accounting error occurs, with its printed report.
#include "C_Form5.h"
#include "Relatorio.h"

class QSqlQueryModel;
namespace Ui {
class TF_ProcessarContabilizacaoInconsistencia;
}

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* parent = nullptr);
    ~TF_ProcessarContabilizacaoInconsistencia() override;

    // Reopens Q_Inconsistencia; returns the number of rows.
    int Q_InconsistenciaAbrir();
    tavro::Relatorio Relatorio() const;

    QString sEmpresaContabil;
    QString sPeriodoContabil;

public slots:
    void B_ImprimeClick();

private:
    Ui::TF_ProcessarContabilizacaoInconsistencia* ui;
    QSqlQueryModel* Q_Inconsistencia;
};

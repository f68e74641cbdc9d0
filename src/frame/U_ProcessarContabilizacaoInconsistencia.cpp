/*
 * Lists the recorded accounting inconsistencies in a grid and prints them as a report. The
 * constructor prepares the company name, the period and an empty model; Q_InconsistenciaAbrir()
 * then runs the query and lays out the columns. Relatorio() reads the rows of that same model, so
 * the list has to be opened before printing or the report comes out without rows.
 */
#include "ui_U_ProcessarContabilizacaoInconsistencia.h"

#include "U_ProcessarContabilizacaoInconsistencia.h"

#include "Banco.h"
#include "Erros.h"
#include "Impressao.h"
#include "U_Datamodule_Library.h"
#include "U_Erro.h"
#include "U_Rotinas.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {
// Field name and title of the visible columns, in display order from left to right. The descricao
// field is the alias made in the query of Q_InconsistenciaAbrir(), so renaming it there drops the
// column from the grid.
const char* const colunasGrade[][2] = {
    {"codigo_empresa", "Empresa"}, {"data", "Data"},           {"chave", "Chave"},
    {"especie", "Espécie"},        {"documento", "Documento"}, {"descricao", "Descrição"}};
}

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* parent)
    : TF_Single_Form5(parent), ui(new Ui::TF_ProcessarContabilizacaoInconsistencia)
{
    MontarTela(ui);
    Q_Inconsistencia = new QSqlQueryModel(this);
    ui->cxGrid1->setModel(Q_Inconsistencia);
    // Failures while printing are caught by guarda() and shown in the error dialog, so no
    // exception crosses Qt's signal delivery.
    connect(ui->B_Imprime, &QToolButton::clicked, this, [this] { tavro::guarda([this] { B_ImprimeClick(); }); });
    sEmpresaContabil = NomeEmpresa(EmpresaAtual().toDouble());
    const QString hoje = DataHoraServidor().toString(QStringLiteral("dd/MM/yyyy"));
    // Both ends of the period are the database server's current day, not the workstation's.
    sPeriodoContabil = hoje + QStringLiteral(" a ") + hoje;
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia()
{
    // The model needs no delete here: it was created with this form as its QObject parent.
    delete ui;
}

int TF_ProcessarContabilizacaoInconsistencia::Q_InconsistenciaAbrir()
{
    tavro::abrirModelo(Q_Inconsistencia, tavro::Data_Base(),
                       QStringLiteral("SELECT i.*, substr(i.descricao_erro, 1, 250) AS descricao "
                                      "FROM tavro_fis.inconsistencia_contabilizacao i "
                                      "ORDER BY i.data, i.especie"));
    // QSqlQueryModel may load rows in batches, and rowCount() counts just the loaded ones. Without
    // this loop the total, the returned number and the report could stop at the first batch.
    while (Q_Inconsistencia->canFetchMore())
        Q_Inconsistencia->fetchMore();
    const QSqlRecord r = Q_Inconsistencia->record();
    // The query selects i.*, so everything is hidden first and the listed columns are shown again
    // below.
    for (int c = 0; c < r.count(); ++c)
        ui->cxGrid1->setColumnHidden(c, true);
    int visual = 0;
    for (const auto& [campo, titulo] : colunasGrade) {
        const int c = r.indexOf(QLatin1String(campo));
        if (c < 0)
            continue;
        Q_Inconsistencia->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(titulo));
        ui->cxGrid1->setColumnHidden(c, false);
        // moveSection() takes visual positions, which shift with every move, hence the fresh
        // visualIndex(). A field that is absent does not advance visual, so it leaves no gap.
        ui->cxGrid1->horizontalHeader()->moveSection(ui->cxGrid1->horizontalHeader()->visualIndex(c), visual++);
    }
    const int n = Q_Inconsistencia->rowCount();
    ui->LblTotal->setText(QStringLiteral("Total: %1").arg(n));
    return n;
}

tavro::Relatorio TF_ProcessarContabilizacaoInconsistencia::Relatorio() const
{
    tavro::Relatorio r;
    r.titulo = QStringLiteral("Relação Inconsistências Contabilização");
    r.cabecalho = {QStringLiteral("Empresa: ") + sEmpresaContabil, QStringLiteral("Período: ") + sPeriodoContabil};
    r.colunas = {{QStringLiteral("Empresa"), 1},     {QStringLiteral("Data"), 1.3},
                 {QStringLiteral("Chave"), 1.3},     {QStringLiteral("Espécie"), 1},
                 {QStringLiteral("Documento"), 1.3}, {QStringLiteral("Descrição"), 5, Qt::AlignLeft, true}};
    for (int i = 0; i < Q_Inconsistencia->rowCount(); ++i) {
        const QSqlRecord l = Q_Inconsistencia->record(i);
        // The report prints the whole descricao_erro, whereas the grid shows its first 250
        // characters.
        r.dado({l.value(QStringLiteral("codigo_empresa")).toString(),
                l.value(QStringLiteral("data")).toDateTime().toString(QStringLiteral("dd/MM/yyyy")),
                l.value(QStringLiteral("chave")).toString(), l.value(QStringLiteral("especie")).toString(),
                l.value(QStringLiteral("documento")).toString(), l.value(QStringLiteral("descricao_erro")).toString()});
    }
    return r;
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick()
{
    tavro::ImprimirRelatorio(Relatorio(), this);
}

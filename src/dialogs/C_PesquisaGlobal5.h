#pragma once
// The module-wide search dialog: lists the rows of a caller's statement (columns
// captioned by their aliases), narrows them by one column with a bound value, and
// returns one column of the chosen row (null when cancelled).
#include "C_Global_Form5.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QVariant>

class QSqlQueryModel;
namespace Ui {
class TF_PesquisaGlobal5;
}

enum class pgStyle { pgSingle, pgWordSearch };

class TF_PesquisaGlobal5 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
    ~TF_PesquisaGlobal5() override;

    // ResultField, DefaultField and DefaultOperator are 1-based. `Parametros`: values
    // bound to the statement's own placeholders.
    QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString& OrderField = {}, const QVariantMap& Parametros = {});

    // The condition that follows the column for an operator ("Contendo", "=", ...),
    // with the bind placeholder; ValorPredicado gives the value to bind.
    QString Predicado(const QString& operador, const QString& valor) const;
    static QString ValorPredicado(const QString& operador, const QString& valor);

    // The statement as it stands now (one line per entry).
    const QStringList& Linhas() const { return m_linhas; }
    QSqlQueryModel* Query() const { return m_query; }

public slots:
    void B_OKClick();
    void B_CancelaClick();
    void B_LocalizaClick();
    void DBGrid1TitleClick(int coluna);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* evento) override;

private:
    void AbrirQuery();
    void QueryAfterOpen();

    Ui::TF_PesquisaGlobal5* ui;
    tavro::Moldura m_moldura;
    QSqlQueryModel* m_query;
    QStringList m_linhas;
    QVariant m_valor; // value bound to the search condition, when there is one
    QVariant m_resultado;
    QVariantMap m_parametros;    // the caller's values for its statement
    QHash<QString, int> m_tipos; // type of each column of the statement, by name
    int m_resultField = 1;
};

// The other module-wide search dialogs; nothing in the module opens them.
class TF_PesquisaGlobal : public TF_PesquisaGlobal5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
};
class TF_PesquisaGlobal2 : public TF_PesquisaGlobal5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
};
class TF_PesquisaGlobal5Report : public TF_PesquisaGlobal5 {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;
extern TF_PesquisaGlobal2* F_PesquisaGlobal2;
extern TF_PesquisaGlobal5* F_PesquisaGlobal5;
extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

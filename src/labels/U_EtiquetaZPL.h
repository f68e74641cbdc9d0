#pragma once
// Named parameters of a label layout's data query, and the printing of template
// layouts: each row of the query fills the template of the station's printer
// resolution (placeholders <<COLUMN>> and <<UNICODE COLUMN>>) and goes to the port.
#include <QHash>
#include <QMetaType>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <vector>

class QSqlField;
class QSqlRecord;
namespace tavro {
class ConsultasPreparadas;
}

// What a template printing sent: labels handed to the port, and whether the port failed.
struct TResultadoModelo {
    int etiquetas = 0;
    bool falhaNaPorta = false;
};

struct TParametrosEtiqueta {
    QString nome;
    QVariant valor;
    QMetaType::Type tipoDados = QMetaType::QString; // QString, Int, Double or QDateTime
};

class TParametrosEtiquetaList {
public:
    int Add(const QString& nome, const QVariant& valor, QMetaType::Type tipoDados);
    TParametrosEtiqueta* Get(int indice) const;
    // The first record whose name matches without regard to case, or null.
    TParametrosEtiqueta* GetParam(const QString& nome) const;
    int Count() const { return int(m_itens.size()); }

    // Binds every parameter `sql` declares from the list (values converted to the
    // record's type, `tipos` keyed by upper-case name for TipaParametros); throws
    // tavro::Erro naming a parameter the list does not hold or cannot convert.
    void Vincular(const QString& sql, double layout, QVariantMap& binds, QHash<QString, QMetaType::Type>& tipos) const;

    // Prints a template layout on a label run's own connection; throws tavro::Erro with
    // the operator's message. `resultado` (optional) tells how many labels went out and
    // whether the port failed.
    bool ImprimirLayoutZPL(const QSqlDatabase& db, const QString& porta, const QString& sqlFixa,
                           const QString& resolucao, double layout) const;
    bool ImprimirLayoutZPL(tavro::ConsultasPreparadas& sql, const QString& porta, const QString& sqlFixa,
                           const QString& resolucao, double layout, TResultadoModelo* resultado = nullptr) const;
    // The labels a template layout gives, one text per row of its data query, without
    // sending them; throws tavro::Erro with the operator's message.
    QStringList MontarLayoutZPL(tavro::ConsultasPreparadas& sql, const QString& sqlFixa, const QString& resolucao,
                                double layout) const;

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_itens;
};

namespace tavro::etiqueta {
// Names of the bind parameters a statement declares (":NAME"), in order, once each.
QStringList ParametrosDeclarados(const QString& sql);
// The statement with every declared parameter cast to the SQL type of its record
// (string text, integer, float numeric, date-time timestamp), so that PostgreSQL
// does not guess a type from the context, except the parameters named in `proprios`
// (upper case), which keep the type the database gives them. `tipos` is keyed by
// upper-case name.
QString TipaParametros(const QString& sql, const QHash<QString, QMetaType::Type>& tipos,
                       const QSet<QString>& proprios = {});
// The parameters of `sql` (upper case) that are bound with the type of what they are
// compared with (an integer key column is compared as an integer, so its index serves):
// every use of the parameter is one side of a comparison, the database gives it a type
// there, and the bound value is that type's without loss (an id with no fraction, a
// date without time). The types are asked from the database once per statement text.
QSet<QString> ParametrosComTipoProprio(tavro::ConsultasPreparadas& consultas, const QString& sql,
                                       const QVariantMap& binds, const QHash<QString, QMetaType::Type>& tipos);
// A row's values in a template: "<<NAME>>" and "<<UNICODE NAME>>" (NAME = the column
// name in upper case), detected in exact case, replaced in any case.
QString PreencheModelo(const QString& modelo, const QSqlRecord& linha);
// A column's value as the module writes values: numbers with a decimal comma, dates
// dd/MM/yyyy, with the time (HH:mm:ss) only when there is one.
QString TextoValor(const QSqlField& campo);
// A number as messages show it (no decimals when it has none).
QString TextoNumero(double valor);
// Stamps the layout's last use from a label run's own connection (outside any
// transaction): the stamp is bookkeeping, so its commit does not wait for the disk.
void RegistraUsoLayoutEtiqueta(tavro::ConsultasPreparadas& consultas, double layout);
// The station's printer resolution for the session's company ("1" without a settings row).
QString ResolucaoEstacao(tavro::ConsultasPreparadas& sql);
} // namespace tavro::etiqueta

#pragma once
// Named parameters of a label layout's data query, and the printing of template
// layouts: each row of the query fills the template of the station's printer
// resolution (placeholders <<COLUMN>> and <<UNICODE COLUMN>>) and goes to the port.
#include <QHash>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <vector>

class QSqlRecord;
namespace tavro { class ConsultasPreparadas; }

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

    // Prints a template layout; throws tavro::Erro with the operator's message.
    bool ImprimirLayoutZPL(const QSqlDatabase& db, const QString& porta, const QString& sqlFixa,
                           const QString& resolucao, double layout) const;
    bool ImprimirLayoutZPL(tavro::ConsultasPreparadas& sql, const QString& porta, const QString& sqlFixa,
                           const QString& resolucao, double layout) const;

private:
    std::vector<std::unique_ptr<TParametrosEtiqueta>> m_itens;
};

namespace tavro::etiqueta {
// Names of the bind parameters a statement declares (":NAME"), in order, once each.
QStringList ParametrosDeclarados(const QString& sql);
// The statement with every declared parameter cast to the SQL type of its record
// (string text, integer, float numeric, date-time timestamp), so that PostgreSQL
// does not guess a type from the context. `tipos` is keyed by upper-case name.
QString TipaParametros(const QString& sql, const QHash<QString, QMetaType::Type>& tipos);
// A row's values in a template: "<<NAME>>" and "<<UNICODE NAME>>" (NAME = the column
// name in upper case), detected in exact case, replaced in any case.
QString PreencheModelo(const QString& modelo, const QSqlRecord& linha);
// A number as messages show it (no decimals when it has none).
QString TextoNumero(double valor);
// The station's printer resolution for the session's company ("1" without a settings row).
QString ResolucaoEstacao(tavro::ConsultasPreparadas& sql);
} // namespace tavro::etiqueta

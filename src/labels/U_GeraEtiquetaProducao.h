#pragma once
// The label layout engine: turns a field of a field layout into the select-list
// expression that formats it inside the database.
#include <QMetaType>
#include <QString>

namespace tavro::etiqueta {

struct CampoLayout {
    int ordemRegistro = 0; // the record's order: the alias X<order>
    bool fixo = false;     // fixed-width record (fields padded to TAMANHO)
    QString tipo;          // "V" column, "U" column of hexadecimal UTF-16, else constant
    QString formato;       // TO_CHAR mask for numbers and dates
    int tamanho = 0;
    QString conteudo;                // the constant, or the column's name
    bool eliminaEspacoVazio = false; // trim instead of pad
};

enum class TipoColuna { Numero, DataHora, Texto, Outro };
TipoColuna TipoDaColuna(QMetaType tipo);

// A string literal (single quotes, inner quotes doubled).
QString Literal(const QString& texto);

// The expression of one field. For "V"/"U" fields `coluna` is the data query's column
// (its name as the query reports it, quoted as an identifier) and `tipoColuna` its
// type; a column type without formatting gives an empty expression. `unicode` is set
// for a "U" field (the label then goes out in direct mode).
QString MontarColunaLayout(const CampoLayout& c, const QString& coluna, TipoColuna tipoColuna, bool* unicode = nullptr);

} // namespace tavro::etiqueta

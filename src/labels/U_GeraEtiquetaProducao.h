#pragma once
// The label layout engine: turns a field of a field layout into the select-list
// expression that formats it inside the database.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSqlRecord>
#include <QString>
#include <QStringList>

namespace tavro {
class ConsultasPreparadas;
}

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

// The statement of a field layout that formats every field inside the database, over
// the data query `origem` whose columns are `colunas`: its records in order, their
// fields in order. `unicode` is set when a field is of hexadecimal UTF-16. Throws
// tavro::Erro naming a field whose column the data query lacks.
QString SqlLayoutCampos(tavro::ConsultasPreparadas& consultas, double layout, const QSqlRecord& colunas,
                        const QString& origem, bool* unicode);
// The printer text of a field layout's rows in direct mode: every field of every row in
// order, the hexadecimal UTF-16 ones turned into text.
QString TextoDiretoCampos(const QList<QSqlRecord>& linhas);
// The lines of a field layout's print file: one per record of each row (the fields of
// a record joined), before they are trimmed.
QStringList LinhasArquivoCampos(const QList<QSqlRecord>& linhas);

// A line of a print file as it is written: blanks and control characters trimmed at both
// ends.
QString aparaLinha(const QString& s);

// What a layout prints for a box, without sending it: the printer text as the port
// receives it (template layouts: the template of `resolucao` filled with every row of
// the data query; field layouts: the formatted records, in direct mode or through the
// print file's code page `codificacao`). The box's values fill the parameters the data
// query declares (columns of its record, its product's code, the session's company);
// throws tavro::Erro with the operator's message (no box, no layout, no row, a
// parameter the box cannot give).
// The printer graphics packages of a layout (the files sent to the printer before its
// labels), one after the other, in the order of their packages and files.
QByteArray GraficosDoLayout(tavro::ConsultasPreparadas& consultas, double layout);

QByteArray TextoLayoutCaixa(tavro::ConsultasPreparadas& consultas, double layout, const QString& numeroCaixa,
                            const QString& resolucao, const QByteArray& codificacao = "ISO-8859-1");

} // namespace tavro::etiqueta

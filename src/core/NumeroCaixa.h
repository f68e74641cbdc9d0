#pragma once
// The box number inside a box-label reading. The barcode layout is chosen by the
// reading's length: its NUMERO_CAIXA item gives where the number starts and how many
// characters it has, and when the company prints its plant code into box numbers
// (imprime_empresa of parametro_numero_etiqueta) the number is longer by the digits of
// the layout's CODIGO_FABRICA item. Every window that reads box labels decodes them here.
#include "Banco.h"

#include <QString>
#include <QVariant>

namespace tavro::codbar {

// The box number in a (trimmed) reading: `digitos` characters from `posicao` (counted
// from 1), longer by `digitosFabrica` when the company prints its plant code. The
// layout's settings are taken within the reading: empty when the reading does not hold
// the whole number, whatever the settings say.
QString NumeroCaixaNaLeitura(const QString& leitura, int posicao, int digitos, int digitosFabrica, bool imprimeEmpresa);

// Holds its statement prepared on the connection (one round trip per reading).
class DecodificadorNumeroCaixa {
public:
    DecodificadorNumeroCaixa();
    // The box number of the (trimmed) reading for the company; empty when no layout
    // of the reading's length describes a box number, or the reading is too short
    // to hold the whole number.
    QString Decodifica(const QSqlDatabase& db, const QString& leitura, const QVariant& codigo_empresa);

private:
    Consulta m_sql;
};

} // namespace tavro::codbar

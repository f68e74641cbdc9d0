/*
 * Checks length and ASCII digits before converting fixed positions of a barcode reading, so
 * malformed text gives false or nullopt; the key-by-key collector instead skips characters it does
 * not accept.
 */
#include "CodigoProduto.h"

#include <algorithm>

namespace tavro::codbar {

namespace {

bool soDigitos(QStringView t)
{
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

int digito(QChar c)
{
    return c.unicode() - u'0';
}

} // namespace

bool GTIN13Valido(const QString& codigo)
{
    if (codigo.size() != 13 || !soDigitos(codigo))
        return false;
    int soma = 0;
    for (int i = 0; i < 12; ++i)
        soma += digito(codigo.at(i)) * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0: a weighted sum of 73 needs check digit 7, a sum of 80
    // needs 0.
    return (10 - soma % 10) % 10 == digito(codigo.at(12));
}

std::optional<QString> ProdutoEtiquetaInterna(const QString& codigo)
{
    if (codigo.size() != 22 || !soDigitos(codigo))
        return std::nullopt;
    // Going through a number drops leading zeros: 00001234 becomes 1234, and eight zeros become 0.
    return QString::number(codigo.mid(10, 8).toLongLong());
}

void ColetorEtiquetaInterna::tecla(QChar c)
{
    // utilizaQRCode stays set after '&', so digits that follow it are dropped: =12&34 collects 12.
    if (c == u'=' && digitos.trimmed().isEmpty()) {
        lendoQRCode = utilizaQRCode = true;
        return;
    }
    if (c == u'&') {
        lendoQRCode = false;
        return;
    }
    if (c < u'0' || c > u'9')
        return;
    if (lendoQRCode || !utilizaQRCode)
        digitos.append(c);
}

QString ColetaEtiquetaInterna(const QString& leitura)
{
    ColetorEtiquetaInterna c;
    for (const QChar ch : leitura)
        c.tecla(ch);
    return c.digitos;
}

std::optional<EtiquetaPorcionado> DecodificaPorcionado(const QString& codigo)
{
    if (codigo.size() < 32 || codigo.at(0) != u'F')
        return std::nullopt;
    const QStringView campos = QStringView(codigo).mid(1, 31);
    if (!soDigitos(campos))
        return std::nullopt;
    // Positions count from 1 with the F included, so numero(2, 8) reads indices 1 to 8.
    const auto numero = [&](int posicao, int tamanho) { return codigo.mid(posicao - 1, tamanho).toInt(); };
    EtiquetaPorcionado e;
    e.codigoProduto = numero(2, 8);
    // The last three digits are decimals: 012345 becomes 12.345.
    e.pesoBruto = numero(10, 6) / 1000.0;
    e.pesoLiquido = numero(16, 6) / 1000.0;
    e.quantidadePeca = numero(22, 3);
    e.dataProducao = QDate(numero(29, 4), numero(27, 2), numero(25, 2));
    if (e.codigoProduto <= 0 || !e.dataProducao.isValid())
        return std::nullopt;
    return e;
}

} // namespace tavro::codbar

#pragma once
// The product codes a weighing station reads in its product field: GTIN-13 barcodes,
// the plant's 22-digit internal labels (also carried inside QR codes) and the labels of
// portioned products. Pure rules over the text read: no window, no database.
#include <QDate>
#include <QString>
#include <optional>

namespace tavro::codbar {

// Exactly 13 digits whose last one is the GTIN check digit of the first twelve.
bool GTIN13Valido(const QString& codigo);

// The product of a 22-digit internal label: characters 11 to 18 as a number (leading
// zeros dropped); nothing for a text that is not exactly 22 digits.
std::optional<QString> ProdutoEtiquetaInterna(const QString& codigo);

// Collects an internal label key by key, as a keyboard reader types it: "=" starts a QR
// code while no digits are held, "&" ends it; inside a QR code only its digits are
// kept; outside one every digit is kept.
struct ColetorEtiquetaInterna {
    QString digitos;
    bool lendoQRCode = false;   // between "=" and "&"
    bool utilizaQRCode = false; // the reading is a QR code
    void tecla(QChar c);
    void limpa() { *this = {}; }
};

// The digits a whole reading leaves in the collector (an internal label when 22).
QString ColetaEtiquetaInterna(const QString& leitura);

// A portioned-product label: "F", then the product (8 digits), gross and net weights in
// grams (6 each), pieces (3), day (2), month (2) and year (4) of production.
struct EtiquetaPorcionado {
    int codigoProduto = 0;
    double pesoBruto = 0;   // kg
    double pesoLiquido = 0; // kg
    int quantidadePeca = 0;
    QDate dataProducao;
};
// The label decoded; nothing when it is shorter than 32 characters, a field holds
// anything but digits, the product is 0 or the date does not exist.
std::optional<EtiquetaPorcionado> DecodificaPorcionado(const QString& codigo);

inline const QString MensagemPorcionadoInvalido = QStringLiteral("Código de Barras de Porcionados inválido!");

} // namespace tavro::codbar

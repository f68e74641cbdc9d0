// The product codes read at the weighing station, decoded without window or database:
// GTIN-13 check digits, internal labels, QR framing and portioned-product labels; the
// box number inside a box-label reading, by its layout's settings.
#include "CodigoProduto.h"
#include "NumeroCaixa.h"

#include <QTest>
#include <limits>

using namespace tavro::codbar;

// Checks the decoders as pure functions from text to a value or a refusal, so no application
// object is created. Each slot ending in _data fills a table, and the slot of the same name runs
// once per row, fetching columns by name and type. Rows that should be refused mostly differ from
// an accepted reading in one respect, so a failing row points at the rule that broke. No state
// passes between rows.
class TstCodigoProduto : public QObject {
    Q_OBJECT
private slots:
    void gtin13_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("valido");
        // Weights 1 and 3 alternate from the left over the first twelve digits:
        // 7+24+9+3+2+9+4+15+3+3+0+3 = 82, and 8 more reach 90, so the check digit is 8.
        QTest::newRow("valid") << "7891234531018" << true;
        QTest::newRow("valid, check digit 0") << "4006381333931" << true;
        QTest::newRow("wrong check digit") << "7891234531019" << false;
        QTest::newRow("12 digits") << "789123453101" << false;
        // The valid code with one digit added: a longer reading is refused, not cut to 13.
        QTest::newRow("14 digits") << "78912345310180" << false;
        QTest::newRow("letter") << "78912345310A8" << false;
        QTest::newRow("blank inside") << "789123 531018" << false;
        QTest::newRow("empty") << "" << false;
    }
    void gtin13()
    {
        QFETCH(QString, codigo);
        QFETCH(bool, valido);
        QCOMPARE(GTIN13Valido(codigo), valido);
    }

    void etiquetaInterna_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QString>("produto"); // empty: not an internal label
        // The product is characters 11 to 18 of the 22, without leading zeros: 1234567890 |
        // 00004321 | 5678 gives 4321. The next row fills all eight places.
        QTest::newRow("product 4321") << "1234567890000043215678"
                                      << "4321";
        QTest::newRow("product of eight digits") << "0000000000123456780000"
                                                 << "12345678";
        QTest::newRow("21 digits") << "123456789000004321567"
                                   << "";
        QTest::newRow("23 digits") << "12345678900000432156789"
                                   << "";
        QTest::newRow("letter") << "123456789000004321567X"
                                << "";
    }
    void etiquetaInterna()
    {
        QFETCH(QString, codigo);
        QFETCH(QString, produto);
        const auto p = ProdutoEtiquetaInterna(codigo);
        // A refused label has no value and turns into an empty string here, which matches the
        // empty product in the table.
        QCOMPARE(p.value_or(QString()), produto);
    }

    // What the keys of a reading leave collected.
    void qrCode_data()
    {
        QTest::addColumn<QString>("leitura");
        QTest::addColumn<QString>("coletado");
        const QString d22 = QStringLiteral("1234567890000043215678");
        // A '=' met before any digit opens the frame and drops the text ahead of it; '&' closes
        // it, and what follows is ignored.
        QTest::newRow("framed between text") << "ABC=" + d22 + "&X" << d22;
        QTest::newRow("digits after the frame are not kept") << "=" + d22 + "&99" << d22;
        QTest::newRow("plain internal label") << d22 << d22;
        QTest::newRow("without its end keeps collecting") << "=" + d22 << d22;
        // With 12 already collected, '=' opens nothing, so '&' closes nothing either: both are
        // skipped like letters and 56 is still added, giving 123456.
        QTest::newRow("'=' after digits is no frame") << "12=34&56"
                                                      << "123456";
        QTest::newRow("letters inside the frame") << "=12AB34&"
                                                  << "1234";
    }
    void qrCode()
    {
        QFETCH(QString, leitura);
        QFETCH(QString, coletado);
        QCOMPARE(ColetaEtiquetaInterna(leitura), coletado);
    }

    void porcionado_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<int>("produto");
        QTest::addColumn<double>("bruto");
        QTest::addColumn<double>("liquido");
        QTest::addColumn<int>("pecas");
        QTest::addColumn<QDate>("data");
        // Fixed widths after the F: product 8, gross weight 6, net weight 6, pieces 3, day 2,
        // month 2, year 4, so 32 characters in all. Weights carry three implied decimals: 012345
        // is 12.345 and 011000 is 11.0.
        const QString exemplo = QStringLiteral("F") + "00001234" + "012345" + "011000" + "004" + "15" + "03" + "2024";
        QTest::newRow("example") << exemplo << true << 1234 << 12.345 << 11.0 << 4 << QDate(2024, 3, 15);
        QTest::newRow("longer: the first 32 characters")
            << exemplo + "77" << true << 1234 << 12.345 << 11.0 << 4 << QDate(2024, 3, 15);
        QTest::newRow("31 characters") << exemplo.left(31) << false << 0 << 0.0 << 0.0 << 0 << QDate();
        QTest::newRow("letter in the gross weight")
            << QString(exemplo).replace(12, 1, QLatin1Char('A')) << false << 0 << 0.0 << 0.0 << 0 << QDate();
        QTest::newRow("letter in the year")
            << QString(exemplo).replace(30, 1, QLatin1Char('X')) << false << 0 << 0.0 << 0.0 << 0 << QDate();
        // All digits, but no such calendar day: the date has to exist, not just have the right
        // width.
        QTest::newRow("31/02") << QStringLiteral("F") + "00001234" + "012345" + "011000" + "004" + "31" + "02" + "2024"
                               << false << 0 << 0.0 << 0.0 << 0 << QDate();
        QTest::newRow("month 13") << QStringLiteral("F") + "00001234" + "012345" + "011000" + "004" + "01" + "13" +
                                         "2024"
                                  << false << 0 << 0.0 << 0.0 << 0 << QDate();
        QTest::newRow("product 0") << QStringLiteral("F") + "00000000" + "012345" + "011000" + "004" + "15" + "03" +
                                          "2024"
                                   << false << 0 << 0.0 << 0.0 << 0 << QDate();
        QTest::newRow("no F") << "G" + exemplo.mid(1) << false << 0 << 0.0 << 0.0 << 0 << QDate();
    }
    void porcionado()
    {
        QFETCH(QString, codigo);
        QFETCH(bool, valido);
        const auto e = DecodificaPorcionado(codigo);
        QCOMPARE(e.has_value(), valido);
        // A refused reading leaves the optional empty, so the fields below must not be
        // dereferenced.
        if (!valido)
            return;
        QFETCH(int, produto);
        QFETCH(double, bruto);
        QFETCH(double, liquido);
        QFETCH(int, pecas);
        QFETCH(QDate, data);
        QCOMPARE(e->codigoProduto, produto);
        QCOMPARE(e->pesoBruto, bruto);
        QCOMPARE(e->pesoLiquido, liquido);
        QCOMPARE(e->quantidadePeca, pecas);
        QCOMPARE(e->dataProducao, data);
    }

    // The layout's position and digits are taken within the reading, however large the
    // settings are (a layout edited by hand can hold any number).
    void numeroCaixa_data()
    {
        QTest::addColumn<QString>("leitura");
        QTest::addColumn<int>("posicao");
        QTest::addColumn<int>("digitos");
        QTest::addColumn<int>("fabrica");
        QTest::addColumn<bool>("imprimeEmpresa");
        QTest::addColumn<QString>("numero");
        const int maximo = std::numeric_limits<int>::max(), minimo = std::numeric_limits<int>::min();
        // Twelve characters: the two-digit plant code 99, then the ten-digit box number.
        const QString r = QStringLiteral("990000400001");
        // Positions count from 1: starting at 3 and taking 10 characters skips the 99.
        QTest::newRow("number") << r << 3 << 10 << 2 << false << QStringLiteral("0000400001");
        // When the plant code is printed its length is added to the digits: 10 + 2 from position 1
        // takes the whole reading.
        QTest::newRow("with the plant code") << r << 1 << 10 << 2 << true << r;
        // From position 3 the same 12 characters would end at 14, past the reading's 12, and the
        // result is empty instead of a shortened number.
        QTest::newRow("plant code past the reading") << r << 3 << 10 << 2 << true << QString();
        QTest::newRow("position past the reading") << r << 13 << 1 << 0 << false << QString();
        QTest::newRow("position 0") << r << 0 << 10 << 0 << false << QString();
        QTest::newRow("digits at the limit") << r << 1 << maximo << 0 << false << QString();
        // The largest int plus 5 does not fit an int, so the lengths cannot simply be added in
        // that type before comparing them with the reading.
        QTest::newRow("digits and plant code past the limit") << r << 1 << maximo << 5 << true << QString();
        QTest::newRow("plant code at the limit") << r << 1 << 10 << maximo << true << QString();
        QTest::newRow("position at the limit") << r << maximo << maximo << maximo << true << QString();
        QTest::newRow("negative plant code") << r << 1 << 10 << minimo << true << QString();
        // With the plant code not printed its length is ignored, even at the largest int, and the
        // result equals the first row's.
        QTest::newRow("plant code not printed") << r << 3 << 10 << maximo << false << QStringLiteral("0000400001");
    }
    void numeroCaixa()
    {
        QFETCH(QString, leitura);
        QFETCH(int, posicao);
        QFETCH(int, digitos);
        QFETCH(int, fabrica);
        QFETCH(bool, imprimeEmpresa);
        QFETCH(QString, numero);
        QCOMPARE(NumeroCaixaNaLeitura(leitura, posicao, digitos, fabrica, imprimeEmpresa), numero);
    }
};

QTEST_APPLESS_MAIN(TstCodigoProduto)
#include "tst_codigoproduto.moc"

// Labels drawn from printer text: every barcode read back with zxing-cpp gives the data
// encoded, texts stand where the layout puts them, the demo's layouts draw with nothing
// left out, and bad or cut text gives a result, never a crash.
#include "Banco.h"
#include "Code128.h"
#include "RenderZPL.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <ZXing/BarcodeFormat.h>
#include <ZXing/ReadBarcode.h>

using namespace tavro;
using namespace tavro::render;

namespace {

// One symbol as the reader returned it. Linear codes are compared by texto, and QR and Data Matrix
// by bytes, so that accented data does not depend on the character set the reader guesses.
struct Lido {
    QString formato;
    QByteArray bytes;
    QString texto;
    // True when the reader classed the content as GS1, as it does for a Code 128 with FNC1 right
    // after the start character.
    bool gs1 = false;
};

// Reads the symbol of an image, or of the part of it around `area` (the reader's
// matrix detectors look from the middle of the image).
QList<Lido> ler(const QImage& imagem, const QRect& area = {})
{
    // A null area means the whole image. Otherwise 30 dots are kept around the field, since
    // barcodes need a blank margin to be found.
    const QImage g = (area.isNull() ? imagem : imagem.copy(area.adjusted(-30, -30, 30, 30)))
                         .convertToFormat(QImage::Format_Grayscale8);
    // The view only points at the pixels of g, so g has to outlive the read. The row length is
    // passed explicitly because QImage pads its rows to four bytes, which makes them longer than
    // the width for many sizes.
    const ZXing::ImageView v(g.constBits(), g.width(), g.height(), ZXing::ImageFormat::Lum, int(g.bytesPerLine()));
    ZXing::DecodeHints h;
    h.setTryHarder(true);
    h.setTryRotate(true);
    // One symbol per image (the reader's merging of several linear finds asserts on
    // some builds).
    h.setMaxNumberOfSymbols(1);
    QList<Lido> r;
    // An unreadable symbol gives an invalid result and so an empty list; callers check the size
    // before taking the first element.
    const ZXing::Result b = ZXing::ReadBarcode(v, h);
    if (b.isValid()) {
        Lido l;
        l.formato = QString::fromStdString(ZXing::ToString(b.format()));
        l.bytes = QByteArray(reinterpret_cast<const char*>(b.bytes().data()), qsizetype(b.bytes().size()));
        l.texto = QString::fromStdString(b.text());
        l.gs1 = b.contentType() == ZXing::ContentType::GS1;
        r << l;
    }
    return r;
}

// Joins the reported commands into one text for failure messages, each as command@offset and
// reason. The ^ZZ of desconhecidosListados would show as ^ZZ@29 with no reason after it.
QString desconhecidos(const Resultado& r)
{
    QStringList l;
    for (const ComandoDesconhecido& c : r.desconhecidos)
        l << QStringLiteral("%1@%2 %3").arg(c.comando).arg(c.posicao).arg(c.motivo);
    return l.join(QStringLiteral("; "));
}

// The bounding box of the black dots inside `area`.
QRect tinta(const QImage& img, const QRect& area)
{
    // The corners start inside out, so the first dark dot sets all four. If none is found x1 stays
    // -1 and a null rectangle is returned.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    // Clipped to the image, so callers may pass areas with margins that run past its edges.
    const QRect a = area.intersected(img.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // QRect built from two points includes both of them: ink in columns 60 to 109 gives a width of
    // 50.
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

} // namespace

// Most slots hand printer text to Renderizar and inspect what comes back: an image and a list of
// drawn fields for each label, plus the commands it could not honour. Barcodes are read back from
// the image by ler(), and texts and shapes are measured by tinta(). The layout tests take their
// text from the demo database, and the last slot runs the host program as a separate process.
class TstRender : public QObject {
    Q_OBJECT
    QSqlDatabase m_adm;
    // The application's own connection, through which layouts, graphics and box data are read;
    // m_adm only loads the demo data.
    QSqlDatabase m_db;

private slots:
    void initTestCase()
    {
        // The configuration has to be in place before the data module is created, and the demo
        // data before the layouts can be read.
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        m_adm = teste::conectarAdmin(QStringLiteral("adm"));
        teste::plantaDemo(m_adm, true);
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/40_enderecamento.sql"));
        teste::aplicarArquivo(m_adm, QStringLiteral("db/demo/79_graficos.sql"));
        m_db = teste::conectar(QStringLiteral("app"));
    }
    void cleanupTestCase() { delete DataModule_Library; }

    // Every symbology, the subsets and FNC1 of Code 128, in every orientation: the
    // reader gives back what was encoded.
    void decodifica_data()
    {
        // The order of the columns is the order in which the rows below stream their values with
        // <<.
        QTest::addColumn<QByteArray>("campo");
        QTest::addColumn<QString>("formato");
        QTest::addColumn<QByteArray>("esperado");
        QTest::addColumn<bool>("gs1");
        // The group separator, 0x1D, is how the reader reports an FNC1 that stands between two
        // fields. The leading FNC1 is not in the text and shows only as the gs1 flag.
        const QByteArray gs("\x1d");
        struct Caso {
            const char* nome;
            QByteArray campo;
            const char* formato;
            QByteArray esperado;
            bool gs1;
        };
        // In ^BC data ">" introduces a code: >; >: and >9 start in subsets C, B and A, >5 and >6
        // switch to C and B, >8 is FNC1, and >< and >= stand for the characters > and ~. Where the
        // expected text is longer than the data, the renderer adds a check digit: 590123412345 has
        // the weighted sum 83, so 7 is added. In GS1 mode the parentheses are dropped, and only a
        // variable-length field such as (10) is closed by FNC1 when another follows.
        const QList<Caso> casos{
            {"code128 subset B by default", "^BY2^BCN,80,Y,N,N^FDAbc-123 xyz^FS", "Code128", "Abc-123 xyz", false},
            {"code128 start C", "^BY2^BCN,80,Y,N,N^FD>;0000900001201218^FS", "Code128", "0000900001201218", false},
            {"code128 start B", "^BY2^BCN,80,Y,N,N^FD>:CX-9^FS", "Code128", "CX-9", false},
            {"code128 start A", "^BY2^BCN,80,Y,N,N^FD>9LOTE 12^FS", "Code128", "LOTE 12", false},
            {"code128 C then B", "^BY2^BCN,80,Y,N,N^FD>;123456>6AB^FS", "Code128", "123456AB", false},
            {"code128 B then C", "^BY2^BCN,80,Y,N,N^FD>:AB>51234^FS", "Code128", "AB1234", false},
            {"code128 literal >", "^BY2^BCN,80,Y,N,N^FDA><B>=C^FS", "Code128", "A>B~C", false},
            {"code128 FNC1 first (GS1)", "^BY2^BCN,80,Y,N,N^FD>;>80112345678901231^FS", "Code128", "0112345678901231",
             true},
            {"code128 FNC1 between fields", "^BY2^BCN,80,Y,N,N^FD>;>8101234>6AB>8>521>6ZZ^FS", "Code128",
             "101234AB" + gs + "21ZZ", true},
            {"code128 automatic mode", "^BY2^BCN,80,Y,N,N,A^FD12345678ABC99^FS", "Code128", "12345678ABC99", false},
            {"code128 GS1 mode", "^BY2^BCN,80,Y,N,N,D^FD(01)12345678901231(10)AB1^FS", "Code128",
             "011234567890123110AB1", true},
            {"code128 GS1 mode, variable field closed by FNC1", "^BY2^BCN,80,Y,N,N,D^FD(10)AB1(21)XY9^FS", "Code128",
             "10AB1" + gs + "21XY9", true},
            {"code128 UCC case mode", "^BY2^BCN,80,Y,N,N,U^FD0012345678901234567^FS", "Code128", "00123456789012345675",
             true},
            {"ean13", "^BY2^BEN,80,Y,N^FD590123412345^FS", "EAN-13", "5901234123457", false},
            {"interleaved 2 of 5", "^BY2,3^B2N,80,Y,N,N^FD12345670^FS", "ITF", "12345670", false},
            {"interleaved 2 of 5 ratio 2", "^BY3,2.0^B2N,80,Y,N,N^FD00998877^FS", "ITF", "00998877", false},
            {"interleaved 2 of 5 check digit", "^BY2,3^B2N,80,N,N,Y^FD1234567^FS", "ITF", "12345670", false},
            {"qr automatic", "^BQN,2,5^FDQA,Caixa 0000900001^FS", "QRCode", "Caixa 0000900001", false},
            {"qr manual bytes", "^BQN,2,5^FDHM,B0005ABCDE^FS", "QRCode", "ABCDE", false},
            {"qr utf-8", "^CI28^BQN,2,5^FDLA,Ação Peça^FS", "QRCode", "Ação Peça", false},
            {"datamatrix", "^BXN,6,200^FDTAVRO-0000900001^FS", "DataMatrix", "TAVRO-0000900001", false},
        };
        for (const Caso& c : casos)
            QTest::newRow(c.nome) << c.campo << QString::fromLatin1(c.formato) << c.esperado << c.gs1;
        // Orientations, through the field's own parameter and through ^FW.
        const char* const orientacoes[] = {"N", "R", "I", "B"};
        // The EAN rows leave the orientation out of ^BE, so it has to come from ^FW; the other
        // three pass it in the barcode command itself.
        for (const char* o : orientacoes) {
            const QByteArray ob(o);
            QTest::newRow(qPrintable(QStringLiteral("code128 %1").arg(QLatin1String(o))))
                << "^BY2^BC" + ob + ",80,Y,N,N^FD>;>80112345678901231^FS" << QStringLiteral("Code128")
                << QByteArray("0112345678901231") << true;
            QTest::newRow(qPrintable(QStringLiteral("ean13 ^FW%1").arg(QLatin1String(o))))
                << "^FW" + ob + "^BY2^BE,80,Y,N^FD400638133393^FS" << QStringLiteral("EAN-13")
                << QByteArray("4006381333931") << false;
            QTest::newRow(qPrintable(QStringLiteral("i2of5 %1").arg(QLatin1String(o))))
                << "^BY2,2.5^B2" + ob + ",80,Y,N,N^FD246802^FS" << QStringLiteral("ITF") << QByteArray("246802")
                << false;
            QTest::newRow(qPrintable(QStringLiteral("datamatrix %1").arg(QLatin1String(o))))
                << "^BX" + ob + ",5,200^FDLOTE 42^FS" << QStringLiteral("DataMatrix") << QByteArray("LOTE 42") << false;
        }
        QTest::newRow("code128 at ^FT") << QByteArray("^BY2^FT100,300^BCN,80,Y,N,N^FDFT-1^FS")
                                        << QStringLiteral("Code128") << QByteArray("FT-1") << false;
        // Has no ^FO of its own; decodifica() inserts one after the ^LH.
        QTest::newRow("code128 under ^LH") << QByteArray("^LH30,20^BY2^BCN,80,N,N,N^FDLH-2^FS")
                                           << QStringLiteral("Code128") << QByteArray("LH-2") << false;
        // ^FH makes _5E and _7E stand for ^ and ~, which could not be written directly because
        // they begin commands.
        QTest::newRow("code128 with ^FH") << QByteArray("^BY2^FH^BCN,80,Y,N,N^FDA_5EB_7EC^FS")
                                          << QStringLiteral("Code128") << QByteArray("A^B~C") << false;
    }
    void decodifica()
    {
        QFETCH(QByteArray, campo);
        QFETCH(QString, formato);
        QFETCH(QByteArray, esperado);
        QFETCH(bool, gs1);
        // The usual wrapper places the field at 150,150, which leaves a blank margin around it in
        // every orientation.
        QByteArray texto = "^XA^PW800^LL800^FO150,150" + campo + "^XZ";
        // ^FT gives the position itself, so the wrapper's ^FO is left out.
        if (campo.startsWith("^LH") || campo.contains("^FT"))
            texto = "^XA^PW800^LL800" + campo + "^XZ";
        // Replaces the text built just above for ^LH rows: the label home comes first and the ^FO
        // goes in ahead of ^BY, giving ^LH30,20^FO120,130^BY2 and so on.
        if (campo.startsWith("^LH"))
            texto = "^XA^PW800^LL800" + campo.left(campo.indexOf("^BY")) + "^FO120,130" +
                    campo.mid(campo.indexOf("^BY")) + "^XZ";
        const Resultado r = Renderizar(texto, Opcoes{});
        QVERIFY2(r.desconhecidos.isEmpty(), qPrintable(desconhecidos(r)));
        QCOMPARE(r.etiquetas.size(), 1);
        QCOMPARE(r.etiquetas[0].campos.size(), 1);
        // The area the renderer reports is also what the reader is given, so a wrong area makes
        // the read fail even if the bars are right.
        const QList<Lido> lidos = ler(r.etiquetas[0].imagem, r.etiquetas[0].campos[0].area);
        QCOMPARE(lidos.size(), 1);
        QCOMPARE(lidos[0].formato, formato);
        // The 2D codes are compared as UTF-8 bytes, which is what "Ação Peça" is encoded in.
        if (formato == QLatin1String("QRCode") || formato == QLatin1String("DataMatrix"))
            QCOMPARE(QString::fromUtf8(lidos[0].bytes), QString::fromUtf8(esperado));
        else
            QCOMPARE(lidos[0].texto.toUtf8(), esperado);
        QCOMPARE(lidos[0].gs1, gs1);
        QCOMPARE(r.etiquetas[0].campos.size(), 1);
        QCOMPARE(r.etiquetas[0].campos[0].tipo, CampoDesenhado::Codigo);
    }

    // The subsets the data asks for are the ones drawn: the symbol characters of
    // manual mode, and the bars of the check character's pattern.
    void code128SubconjuntosManuais()
    {
        const Code128 c = Code128Manual(">;1234>6AB>8");
        // The check character is left out of this slice and computed separately below.
        QCOMPARE(c.erro, QString());
        // start C, 12, 34, code B, A, B, FNC1, check
        QCOMPARE(c.valores.mid(0, 7), (QList<int>{105, 12, 34, 100, 33, 34, 102}));
        // The start value counts once and each later value is multiplied by its position: 105 + 12
        // + 68 + 300 + 132 + 170 + 612 = 1399, and 1399 mod 103 is 60.
        QCOMPARE(c.valores.last(), (105 + 1 * 12 + 2 * 34 + 3 * 100 + 4 * 33 + 5 * 34 + 6 * 102) % 103);
        // Eight characters of 11 modules, from the start to the check, and a stop pattern of 13
        // make 101 modules. The stop is not part of valores.
        QCOMPARE(c.modulos.size(), 11 * 8 + 13);
        // Without a start code the printer stays in subset B: digits one by one.
        const Code128 b = Code128Manual("1234");
        // Subset B values are the character code less 32, so "1" (49) becomes 17, after the start
        // value 104.
        QCOMPARE(b.valores.mid(0, 5), (QList<int>{104, 17, 18, 19, 20}));
        // Subset C takes digits in pairs: 12 is encoded and the 3 is left over, which must be
        // reported and not padded.
        QVERIFY(!Code128Manual(">;123").erro.isEmpty()); // an odd digit in subset C
    }

    // Texts of the demo's box label stand in their cells at the size the layout gives.
    void textoPosicaoTamanho_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("resolucao");
        // dpi sizes the drawing and resolucao picks the layout text, so the two have to agree: "1"
        // is 203, "2" is 300 and "3" is 600.
        QTest::newRow("203 dpi") << 203 << QStringLiteral("1");
        QTest::newRow("300 dpi") << 300 << QStringLiteral("2");
        QTest::newRow("600 dpi") << 600 << QStringLiteral("3");
    }
    void textoPosicaoTamanho()
    {
        QFETCH(int, dpi);
        QFETCH(QString, resolucao);
        ConsultasPreparadas c(m_db);
        const QByteArray texto = etiqueta::TextoLayoutCaixa(c, 502, QStringLiteral("0000100001"), resolucao);
        Opcoes o;
        o.dpi = dpi;
        // The graphics are supplied apart from the text; without them the layout's recalls would
        // be listed as unknown and the next check would fail.
        o.graficos = LerGraficos(etiqueta::GraficosDoLayout(c, 502));
        const Resultado r = Renderizar(texto, o);
        QVERIFY2(r.desconhecidos.isEmpty(), qPrintable(desconhecidos(r)));
        QCOMPARE(r.etiquetas.size(), 1);
        const Etiqueta& e = r.etiquetas[0];
        // The layout's own ^FO and ^A0 of each text, read from the printer text.
        QList<QPair<QPoint, int>> esperados;
        // Splitting at ^ removes the caret, so each piece begins with the command letters, which
        // is what the startsWith tests below look for.
        const QList<QByteArray> partes = texto.split('^');
        QPoint fo;
        for (const QByteArray& p : partes) {
            if (p.startsWith("FO")) {
                const QList<QByteArray> n = p.mid(2).split(',');
                // The last ^FO stays in force until the next one, so it is paired with whichever
                // ^A0 follows.
                fo = QPoint(n.value(0).toInt(), n.value(1).toInt());
            } else if (p.startsWith("A0")) {
                // From "A0N,30,30" mid(3) leaves ",30,30"; its first part is empty, so value(1) is
                // the height.
                esperados << qMakePair(fo, p.mid(3).split(',').value(1).toInt());
            }
        }
        QCOMPARE(esperados.size(), 3);
        int t = 0;
        // Texts are drawn in the order they are written, so one counter walks both lists.
        // Barcodes, graphics and boxes are skipped without advancing it.
        for (const CampoDesenhado& campo : e.campos) {
            if (campo.tipo != CampoDesenhado::Texto)
                continue;
            QVERIFY(t < esperados.size());
            const QPoint origem = esperados[t].first;
            const int altura = esperados[t].second;
            ++t;
            QCOMPARE(campo.alturaFonte, altura);
            QCOMPARE(campo.area.topLeft(), origem);
            // The tolerance grows with the letters: 2 dots for a height of 30, 6 for a height of
            // 90.
            const int folga = std::max(2, altura / 15);
            // Looks a little beyond the field, so that ink spilling out of the cell is measured
            // and not cut off by the search area.
            const QRect ink = tinta(e.imagem, campo.area.adjusted(-3 * folga, -3 * folga, 3 * folga, 3 * folga));
            // Comes before the position checks, because an empty rectangle would give them
            // coordinates that mean nothing.
            QVERIFY2(!ink.isEmpty(), qPrintable(campo.dados));
            // Position: the first letter begins at the field's origin, capitals reach near the top of the cell.
            QVERIFY2(std::abs(ink.left() - origem.x()) <= folga + altura / 10, qPrintable(campo.dados));
            QVERIFY2(ink.top() >= origem.y() - folga && ink.top() <= origem.y() + altura / 5,
                     qPrintable(QStringLiteral("%1: top %2").arg(campo.dados).arg(ink.top())));
            // Size: capitals about three quarters of the font height, nothing below the cell.
            QVERIFY2(ink.height() >= altura * 6 / 10 && ink.bottom() <= origem.y() + altura + folga,
                     qPrintable(QStringLiteral("%1: %2..%3").arg(campo.dados).arg(ink.top()).arg(ink.bottom())));
            QVERIFY2(ink.right() <= campo.area.right() + folga, qPrintable(campo.dados));
        }
        // The check inside the loop stops too many texts; this one catches too few.
        QCOMPARE(t, 3);
        // Nothing is drawn outside the fields.
        QImage fora = e.imagem;
        {
            QPainter p(&fora);
            for (const CampoDesenhado& campo : e.campos)
                p.fillRect(campo.area.adjusted(-4, -4, 4, 4), Qt::white);
        }
        QVERIFY(tinta(fora, fora.rect()).isEmpty());
    }

    // Every layout of the demo, at every resolution it has, draws with nothing unknown,
    // its graphics from the layout's packages, and its barcode reads as the box's data.
    void layoutsDaDemo_data()
    {
        // graficos counts what is drawn on the label, not what the layout has stored: 502 keeps
        // two graphics, but its text for 300 and 600 dpi recalls none.
        QTest::addColumn<double>("layout");
        QTest::addColumn<QString>("resolucao");
        QTest::addColumn<int>("graficos");
        QTest::newRow("box template 203") << 502.0 << QStringLiteral("1") << 2;
        QTest::newRow("box template 300") << 502.0 << QStringLiteral("2") << 0;
        QTest::newRow("box template 600") << 502.0 << QStringLiteral("3") << 0;
        QTest::newRow("box fields") << 503.0 << QStringLiteral("1") << 0;
        QTest::newRow("pallet template 203") << 501.0 << QStringLiteral("1") << 1;
        QTest::newRow("pallet template 300") << 501.0 << QStringLiteral("2") << 0;
        QTest::newRow("pallet template 600") << 501.0 << QStringLiteral("3") << 0;
    }
    void layoutsDaDemo()
    {
        QFETCH(double, layout);
        QFETCH(QString, resolucao);
        QFETCH(int, graficos);
        ConsultasPreparadas c(m_db);
        QByteArray texto;
        QByteArray esperado;
        // The layout number is a double because the library takes it so; whole numbers this small
        // compare exactly.
        if (layout == 501) {
            QSqlQuery q(m_db);
            // Any pallet would do; min() gives the same one on each run. The && makes next() run
            // only after a successful query.
            QVERIFY(q.exec(QStringLiteral("SELECT min(id_pallet) FROM tavro_pcp.pallet")) && q.next());
            const qlonglong pallet = q.value(0).toLongLong();
            TParametrosEtiquetaList lista;
            lista.Add(QStringLiteral("ID_PALLET"), pallet, QMetaType::Double);
            // The pallet layout comes back as a list of texts, joined here into one. The later
            // check for a single label shows that nothing was printed twice.
            for (const QString& e : lista.MontarLayoutZPL(c, QString(), resolucao, layout))
                texto += e.toUtf8() + "\r\n";
            QVERIFY2(!texto.isEmpty(), qPrintable(QString::number(pallet)));
            // The pallet barcode carries the number padded to eight digits: pallet 12 reads as
            // 00000012.
            esperado = QString::number(pallet).rightJustified(8, QLatin1Char('0')).toLatin1();
        } else {
            texto = etiqueta::TextoLayoutCaixa(c, layout, QStringLiteral("0000100001"), resolucao);
            QSqlQuery q(m_db);
            // Builds the expected barcode in SQL, independently of the layout code: the box
            // number, the production date as YYMMDD, and the weight times 1000 in six digits, so
            // 25.5 becomes 025500.
            QVERIFY(q.exec(QStringLiteral("SELECT numero_caixa || to_char(data_producao, 'YYMMDD') || "
                                          "lpad(round(peso * 1000)::text, 6, '0') FROM tavro_pcp.lote_entrada "
                                          "WHERE numero_caixa = '0000100001'")) &&
                    q.next());
            // Layout 502 encodes the whole string, 503 the box number alone.
            esperado = layout == 502 ? q.value(0).toByteArray() : QByteArray("0000100001");
        }
        Opcoes o;
        o.dpi = DpiDaResolucao(resolucao);
        o.graficos = LerGraficos(etiqueta::GraficosDoLayout(c, layout));
        // Counts the graphics stored with the layout, which is the same at each resolution.
        QCOMPARE(o.graficos.size(), layout == 503 ? 0 : layout == 502 ? 2 : 1);
        const Resultado r = Renderizar(texto, o);
        QVERIFY2(r.desconhecidos.isEmpty(), qPrintable(desconhecidos(r)));
        QCOMPARE(r.etiquetas.size(), 1);
        int desenhados = 0;
        // The comparison adds 1 for a graphic and 0 for other fields. A recalled graphic that is
        // missing has another type, so it would not be counted.
        for (const CampoDesenhado& campo : r.etiquetas[0].campos)
            desenhados += campo.tipo == CampoDesenhado::Grafico;
        QCOMPARE(desenhados, graficos);
        // Stays null if the layout draws no barcode; ler() would then search the whole image and
        // the size check below would decide.
        QRect area;
        for (const CampoDesenhado& campo : r.etiquetas[0].campos)
            if (campo.tipo == CampoDesenhado::Codigo)
                area = campo.area;
        const QList<Lido> lidos = ler(r.etiquetas[0].imagem, area);
        QCOMPARE(lidos.size(), 1);
        QCOMPARE(lidos[0].formato, QStringLiteral("Code128"));
        QCOMPARE(lidos[0].texto.toLatin1(), esperado);
    }

    // Field data through ^FH and the code page in force.
    void paginaDeCodigo_data()
    {
        // The rows hold raw bytes, because the same text has different bytes in each code page.
        // QByteArray keeps them as written, whatever the encoding of the source.
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("utf-8") << QByteArray("^CI28^FDA\xc3\xa7\xc3\xa3o^FS") << QStringLiteral("Ação");
        // The escapes are replaced before decoding, so _C3_A7 becomes the two bytes of one ç. _5F
        // is how the indicator itself is written.
        QTest::newRow("utf-8 through ^FH") << QByteArray("^CI28^FH^FDA_C3_A7_C3_A3o_5F^FS") << QStringLiteral("Ação_");
        // With # as the indicator, #41 becomes A while _41 is ordinary text.
        QTest::newRow("^FH with its own indicator") << QByteArray("^CI28^FH#^FD#41_41^FS") << QStringLiteral("A_41");
        QTest::newRow("code page 850") << QByteArray("^CI0^FDA\x87\xc6o^FS") << QStringLiteral("Ação");
        QTest::newRow("code page 850 (13)") << QByteArray("^CI13^FD\x90^FS") << QStringLiteral("É");
        QTest::newRow("code page 1252") << QByteArray("^CI27^FD\x80 \xe7^FS") << QStringLiteral("€ ç");
        // No ^CI at all: byte 0x82 must come out as é, as in code page 850.
        QTest::newRow("printer default (850)") << QByteArray("^FD\x82^FS") << QStringLiteral("é");
    }
    void paginaDeCodigo()
    {
        QFETCH(QByteArray, texto);
        QFETCH(QString, esperado);
        // dados is the decoded text of the field, so the code page is checked without looking at
        // the letters drawn.
        const Resultado r = Renderizar("^XA^FO10,10^A0N,30,30" + texto + "^XZ");
        QVERIFY2(r.desconhecidos.isEmpty(), qPrintable(desconhecidos(r)));
        QCOMPARE(r.etiquetas.size(), 1);
        QCOMPARE(r.etiquetas[0].campos.size(), 1);
        QCOMPARE(r.etiquetas[0].campos[0].dados, esperado);
        // A code page the renderer does not hold is said, not guessed.
        const Resultado outra = Renderizar("^XA^CI14^FO10,10^A0N,20,20^FDx^FS^XZ");
        QCOMPARE(outra.desconhecidos.size(), 1);
        // The reported command includes the page number, which tells an unsupported page from an
        // unsupported command.
        QCOMPARE(outra.desconhecidos[0].comando, QStringLiteral("^CI14"));
    }

    // Text at ^FT stands on its baseline; turned fields turn their box; a block breaks
    // its lines inside its width.
    void textoOrigemRotacaoBloco()
    {
        const Resultado r = Renderizar("^XA^PW600^LL600^FT100,200^A0N,50,50^FDHH^FS"
                                       "^FO300,100^A0R,40,40^FDHHHH^FS"
                                       "^FO20,300^A0N,30,30^FB200,3,5,C^FDUMA DUAS TRES QUATRO CINCO^FS^XZ");
        QVERIFY2(r.desconhecidos.isEmpty(), qPrintable(desconhecidos(r)));
        const Etiqueta& e = r.etiquetas[0];
        QCOMPARE(e.campos.size(), 3);
        const QRect ft = tinta(e.imagem, QRect(90, 100, 100, 120));
        // The baseline is at 200, so the last inked row of the capitals is the one above it, 199.
        QVERIFY2(std::abs(ft.bottom() - 199) <= 2, qPrintable(QString::number(ft.bottom())));
        // Capitals take about 73 hundredths of the font height: 36 dots for a height of 50.
        QVERIFY2(std::abs(ft.height() - 50 * 73 / 100) <= 3, qPrintable(QString::number(ft.height())));
        // Turned 90 degrees: taller than wide, within the field's box, which begins at ^FO.
        const CampoDesenhado& rot = e.campos[1];
        QCOMPARE(rot.area.topLeft(), QPoint(300, 100));
        QVERIFY(rot.area.height() > rot.area.width());
        const QRect ri = tinta(e.imagem, rot.area.adjusted(-2, -2, 2, 2));
        // Four letters side by side are much longer than high, so once turned the ink must be more
        // than twice as tall as it is wide.
        QVERIFY(ri.height() > 2 * ri.width());
        QVERIFY(rot.area.adjusted(-2, -2, 2, 2).contains(ri));
        // The block: three lines of 35 dots, each centred in its 200 dots.
        const CampoDesenhado& bloco = e.campos[2];
        // Each line is 30 dots high plus 5 of spacing, and the last line has no spacing after it:
        // 3 * 35 - 5 = 100.
        QCOMPARE(bloco.area, QRect(20, 300, 200, 3 * 35 - 5));
        for (int l = 0; l < 3; ++l) {
            const QRect li = tinta(e.imagem, QRect(20, 300 + l * 35, 200, 30));
            QVERIFY2(!li.isEmpty(), qPrintable(QString::number(l)));
            // The block covers columns 20 to 219. Centring makes the gap on the left equal the gap
            // on the right, within the rounding allowed here.
            QVERIFY2(std::abs((li.left() - 20) - (219 - li.right())) <= 4,
                     qPrintable(QStringLiteral("line %1: %2..%3").arg(l).arg(li.left()).arg(li.right())));
            QVERIFY(li.width() <= 200);
        }
    }

    // A text in each orientation: its box begins at ^FO, and its letters stand on the
    // side the orientation turns their baseline to (capitals from 0.07 to 0.8 of the
    // cell above the baseline side).
    void textoOrientacoes_data()
    {
        QTest::addColumn<QByteArray>("orientacao");
        QTest::addColumn<bool>("deitado");
        QTest::addColumn<double>("de");
        QTest::addColumn<double>("ate");
        QTest::newRow("N") << QByteArray("N") << false << 0.07 << 0.8;
        QTest::newRow("R") << QByteArray("R") << true << 0.2 << 0.93;
        QTest::newRow("I") << QByteArray("I") << false << 0.2 << 0.93;
        QTest::newRow("B") << QByteArray("B") << true << 0.07 << 0.8;
        QTest::newRow("^FW R") << QByteArray("^FWR") << true << 0.2 << 0.93;
    }
    void textoOrientacoes()
    {
        QFETCH(QByteArray, orientacao);
        QFETCH(bool, deitado);
        QFETCH(double, de);
        QFETCH(double, ate);
        // For the ^FW row the letter after ^A0 is left out, so the default set by ^FW has to
        // supply it.
        const QByteArray fonte =
            orientacao.startsWith('^') ? orientacao + "^FO100,100^A0,40,40" : "^FO100,100^A0" + orientacao + ",40,40";
        const Resultado r = Renderizar("^XA^PW500^LL500" + fonte + "^FDHHHH^FS^XZ");
        QVERIFY2(r.desconhecidos.isEmpty(), qPrintable(desconhecidos(r)));
        const CampoDesenhado& c = r.etiquetas[0].campos[0];
        QCOMPARE(c.area.topLeft(), QPoint(100, 100));
        QCOMPARE(c.area.height() > c.area.width(), deitado);
        const QRect ink = tinta(r.etiquetas[0].imagem, c.area.adjusted(-3, -3, 3, 3));
        const int inicio = deitado ? ink.left() - 100 : ink.top() - 100;
        // right() and bottom() name the last inked dot, so 1 is added to get the edge that the
        // fractions describe.
        const int fim = deitado ? ink.right() + 1 - 100 : ink.bottom() + 1 - 100;
        QVERIFY2(std::abs(inicio - de * 40) <= 3 && std::abs(fim - ate * 40) <= 3,
                 qPrintable(QStringLiteral("%1..%2").arg(inicio).arg(fim)));
    }

    // Label home and size, copies, reversed fields, boxes and several labels in one text.
    void etiquetaEQuantidade()
    {
        // A thickness of 50 fills the 100 by 50 box completely. ^FR then inverts a 50 by 50 square
        // over its left half, which turns that part back to white.
        const Resultado r = Renderizar("^XA^PW400^LL300^LH10,20^FO0,0^GB100,50,50^FS^FO0,0^FR^GB50,50,50^FS"
                                       "^FO200,100^GC60,3^FS^FO300,100^GD40,80,4,B,L^FS^PQ3^XZ"
                                       "^XA^PW400^LL200^FO10,10^A0N,40,40^FDDuas^FS^XZ");
        QVERIFY2(r.desconhecidos.isEmpty(), qPrintable(desconhecidos(r)));
        QCOMPARE(r.etiquetas.size(), 2);
        const Etiqueta& a = r.etiquetas[0];
        QCOMPARE(a.imagem.size(), QSize(400, 300));
        QCOMPARE(a.copias, 3);
        // ^PQ3 belongs to the first label only and must not carry over to the next.
        QCOMPARE(r.etiquetas[1].copias, 1);
        QCOMPARE(r.etiquetas[1].imagem.size(), QSize(400, 200));
        // The box at the label home; the reversed half turned white.
        QCOMPARE(qGray(a.imagem.pixel(80, 40)), 0);
        QCOMPARE(qGray(a.imagem.pixel(30, 40)), 255);
        QCOMPARE(qGray(a.imagem.pixel(9, 40)), 255);
        // The label home moves the box to 10,20. With its left 50 columns white again, ink is left
        // from 10 + 50 = 60 to 109 across and 20 to 69 down; the area searched stops short of the
        // circle.
        QCOMPARE(tinta(a.imagem, QRect(0, 0, 150, 100)), QRect(QPoint(60, 20), QPoint(109, 69)));
        // A printed-inverted label is the same label turned round.
        const Resultado inv = Renderizar("^XA^POI^PW400^LL300^LH10,20^FO0,0^GB100,50,50^FS^XZ");
        // Turning by 180 degrees sends column x to 399 - x and row y to 299 - y, so 10..109
        // becomes 290..389 and 20..69 becomes 230..279.
        QCOMPARE(tinta(inv.etiquetas[0].imagem, QRect(0, 0, 400, 300)),
                 QRect(QPoint(400 - 110, 300 - 70), QPoint(400 - 11, 300 - 21)));
        // A mirrored label is the same label seen from behind.
        const Resultado esp = Renderizar("^XA^PMY^PW400^LL300^LH10,20^FO0,0^GB100,50,50^FS^XZ");
        // Mirroring changes the columns alone; the rows stay at 20 to 69.
        QCOMPARE(tinta(esp.etiquetas[0].imagem, QRect(0, 0, 400, 300)),
                 QRect(QPoint(400 - 110, 20), QPoint(400 - 11, 69)));
    }

    // What the renderer does not draw is listed with its place, never guessed; a
    // graphic the printer does not hold stands as a marked box.
    void desconhecidosListados()
    {
        const QByteArray texto = "^XA^FO10,10^A0N,20,20^FDok^FS^ZZ1,2^FO10,40^XGR:NADA.GRF,1,1^FS~WC^XZ";
        const Resultado r = Renderizar(texto);
        QCOMPARE(r.etiquetas.size(), 1);
        // Three different cases in the order of the text: a command that is not known, a known one
        // whose graphic is absent, and one that begins with ~.
        QCOMPARE(r.desconhecidos.size(), 3);
        QCOMPARE(r.desconhecidos[0].comando, QStringLiteral("^ZZ"));
        // posicao is the byte offset in the text that was passed in, here 29, so a message can
        // point at the place.
        QCOMPARE(r.desconhecidos[0].posicao, texto.indexOf("^ZZ"));
        // An unknown command needs no reason; the graphic below gives its name as the reason.
        QVERIFY(r.desconhecidos[0].motivo.isEmpty());
        QCOMPARE(r.desconhecidos[1].comando, QStringLiteral("^XG"));
        QVERIFY(r.desconhecidos[1].motivo.contains(QStringLiteral("R:NADA.GRF")));
        QCOMPARE(r.desconhecidos[2].comando, QStringLiteral("~WC"));
        bool ausente = false;
        for (const CampoDesenhado& c : r.etiquetas[0].campos)
            ausente = ausente || c.tipo == CampoDesenhado::GraficoAusente;
        QVERIFY(ausente);
        // Fonts: ^CF gives the default, ^A0 and ^A@ the scalable font; another printer font
        // is drawn with it and said so.
        const Resultado f = Renderizar("^XA^CF0,40^FO10,10^FDa^FS^FO10,60^A@N,25,25,E:ARIAL.TTF^FDb^FS"
                                       "^FO10,100^ADN,18,10^FDc^FS^XZ");
        QCOMPARE(f.etiquetas.size(), 1);
        QCOMPARE(f.etiquetas[0].campos.size(), 3);
        QCOMPARE(f.etiquetas[0].campos[0].alturaFonte, 40);
        QCOMPARE(f.etiquetas[0].campos[1].alturaFonte, 25);
        QCOMPARE(f.desconhecidos.size(), 1);
        QCOMPARE(f.desconhecidos[0].comando, QStringLiteral("^AD"));
        // With neither ^CF nor ^A the printer's default font A applies; it is replaced by the
        // scalable font, and that is reported.
        const Resultado padrao = Renderizar("^XA^FO10,10^FDfonte A^FS^XZ");
        QCOMPARE(padrao.desconhecidos.size(), 1);
        QVERIFY(padrao.desconhecidos[0].motivo.contains(QStringLiteral("padrão A")));
        // A label without its end is not printed, and says so.
        const Resultado semFim = Renderizar("^XA^FO10,10^A0N,20,20^FDcortada");
        // Without ^XZ no label comes back, and the report names the ^XA that was left open.
        QCOMPARE(semFim.etiquetas.size(), 0);
        QCOMPARE(semFim.desconhecidos.size(), 1);
        QCOMPARE(semFim.desconhecidos[0].comando, QStringLiteral("^XA"));
        // A graphic stored by ~DG in the same text prints its dots.
        const Resultado g = Renderizar("~DGR:X.GRF,4,1,FF00FF00^XA^PW100^LL100^FO20,30^XGR:X.GRF,2,2^FS^XZ");
        QVERIFY2(g.desconhecidos.isEmpty(), qPrintable(desconhecidos(g)));
        // Four bytes at one byte per row make the rows FF, 00, FF, 00. Doubled, that is 16 dots
        // wide with ink in rows 0, 1, 4 and 5, so the ink is 6 high and not 8.
        QCOMPARE(tinta(g.etiquetas[0].imagem, QRect(0, 0, 100, 100)), QRect(20, 30, 16, 6));
        // The printer's compressed hexadecimal (counts, ":" repeats a row, "," and "!" fill
        // it), and a graphic field of its own.
        const Resultado z =
            Renderizar("~DGR:Z.GRF,8,2,JF:,!^XA^PW100^LL100^FO10,10^XGR:Z.GRF^FS^FO50,60^GFA,4,4,1,F0F0F0F0^FS^XZ");
        QVERIFY2(z.desconhecidos.isEmpty(), qPrintable(desconhecidos(z)));
        const QImage& zi = z.etiquetas[0].imagem;
        QCOMPARE(tinta(zi, QRect(0, 0, 40, 40)), QRect(10, 10, 16, 4));
        // The third row is the one filled by ",", at 10 + 2 = 12, and has to stay blank.
        QVERIFY(tinta(zi, QRect(0, 12, 40, 1)).isEmpty());
        QCOMPARE(tinta(zi, QRect(40, 40, 60, 60)), QRect(50, 60, 4, 4));
    }

    // Cut, huge and random texts give results within their bounds.
    void entradaDefensiva()
    {
        const QByteArray demo = "^XA^CI28^FO30,30^A0N,30,30^FDAção^FS^FO30,170^BY2^BCN,80,Y,N,N^FD>;1234^FS"
                                "^FO10,10^GB300,200,3,B,2^FS^FO50,50^BQN,2,3^FDQA,x^FS~DGR:A.GRF,8,2,FFFF^XZ";
        // <= also runs the complete text. The cuts fall inside commands, numbers, a multi-byte
        // character and the graphic data.
        for (qsizetype n = 0; n <= demo.size(); ++n)
            Renderizar(demo.left(n)); // every cut: no crash
        // The numbers exceed what an int holds, or are negative or zero, and the final ~DG
        // declares far more data than it brings. One label must still come out.
        const Resultado enorme =
            Renderizar("^XA^PW99999999999999999999^LL-5^FO99999999999999999999,1^GB999999999999,99999999999,5^FS"
                       "^BY99999999999,9e999,-1^FO1,1^BCN,99999999999^FD1^FS^A0N,99999999999,0^FO5,5^FDx^FS"
                       "^FB-1,99999999999^FO1,1^FDy^FS^PQ99999999999999^XZ~DGR:B.GRF,999999999999,1,FF");
        QCOMPARE(enorme.etiquetas.size(), 1);
        // The requested width is cut to MaximoDimensao, which keeps the image from taking
        // unbounded memory.
        QVERIFY(enorme.etiquetas[0].imagem.width() <= MaximoDimensao);
        // The fourteen digits given to ^PQ are limited to 99999999 and do not overflow.
        QCOMPARE(enorme.etiquetas[0].copias, 99999999);
        // The seed is fixed, so a crash in this loop comes back with the same bytes on the next
        // run.
        QRandomGenerator aleatorio(29);
        for (int k = 0; k < 200; ++k) {
            QByteArray b(int(aleatorio.bounded(400)), '\0');
            for (char& ch : b) {
                const int v = int(aleatorio.bounded(16));
                // Of 16 draws three give ^, one gives ~ and one a comma; the rest are arbitrary
                // bytes. Evenly random bytes would seldom form a command and would test little of
                // the parser.
                ch = v < 3 ? '^' : v < 4 ? '~' : v < 5 ? ',' : char(aleatorio.bounded(256));
            }
            Renderizar("^XA" + b + "^XZ");
        }
    }

    // The host draws a printer text file and a layout for a box without a printer.
    void comandosDoHost()
    {
        QTemporaryDir dir;
        const QString zpl = dir.filePath(QStringLiteral("etiqueta.zpl"));
        {
            // The inner scope closes the file, so its content is on disk before the host reads it.
            QFile f(zpl);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // ^QQ is put in to show that a command the renderer does not know leaves the exit code
            // at 0 and is named on standard output.
            f.write("^XA^FO50,50^BY2^BCN,80,Y,N,N^FDHOST-1^FS^QQ^XZ\r\n");
        }
        const QString saida = dir.filePath(QStringLiteral("saida.png"));
        QProcess p;
        p.start(QStringLiteral(TAVRO_HOST), {QStringLiteral("--render-label"), zpl, QStringLiteral("-o"), saida,
                                             QStringLiteral("--dpi"), QStringLiteral("300")});
        // False on a timeout and also when the program could not be started, so a missing host
        // fails here and not at the output checks.
        QVERIFY(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(p.exitCode() == 0, qPrintable(out + QString::fromUtf8(p.readAllStandardError())));
        QVERIFY2(out.contains(QStringLiteral("^QQ")), qPrintable(out));
        QList<Lido> lidos = ler(QImage(saida));
        QCOMPARE(lidos.size(), 1);
        QCOMPARE(lidos[0].texto, QStringLiteral("HOST-1"));

        const QString caixa = dir.filePath(QStringLiteral("caixa.png"));
        // The same QProcess can be started again because the previous run has finished. Layout 503
        // carries the bare box number in its barcode, so that is the whole text expected.
        p.start(QStringLiteral(TAVRO_HOST),
                {QStringLiteral("--render-layout"), QStringLiteral("503"), QStringLiteral("--box"),
                 QStringLiteral("0000100001"), QStringLiteral("-o"), caixa});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
        lidos = ler(QImage(caixa));
        QCOMPARE(lidos.size(), 1);
        QCOMPARE(lidos[0].texto, QStringLiteral("0000100001"));

        // A box that does not exist: a clear message and a failure.
        p.start(QStringLiteral(TAVRO_HOST),
                {QStringLiteral("--render-layout"), QStringLiteral("502"), QStringLiteral("--box"),
                 QStringLiteral("9999999999"), QStringLiteral("-o"), dir.filePath(QStringLiteral("nada.png"))});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY(p.exitCode() != 0);
        // The message has to name the box that was asked for, on standard error, with standard
        // output left out of it.
        QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("9999999999")));
        // A failed run must not leave an image that could be taken for a label.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("nada.png"))));
    }
};

QTEST_MAIN(TstRender)
#include "tst_render.moc"

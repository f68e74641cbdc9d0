// The numeric edit and the 3-D label.
#include "Label3D.h"
#include "NumEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

// Drives the numeric edit with real key, mouse and focus events, and checks the label through its
// properties. One window with the edit and a plain line edit serves all tests; the second field
// exists to take the focus away, which is what sets off the edit's range check. init() restores
// the limits, the handler and the focus before each test and each data row, but not the decimals,
// so tests that depend on them set them first.
class TstControles : public QObject {
    Q_OBJECT

    QWidget* janela = nullptr;
    TNumEdit* n = nullptr;
    QLineEdit* outro = nullptr;

private slots:
    void initTestCase()
    {
        // Brazilian Portuguese writes a comma before the decimals and a full stop between
        // thousands, as the expected texts do. It is set before the edit is created.
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        janela = new QWidget;
        auto* l = new QVBoxLayout(janela);
        n = new TNumEdit(janela);
        outro = new QLineEdit(janela);
        l->addWidget(n);
        l->addWidget(outro);
        janela->show();
        // Widgets get keyboard focus only in an active window, and nearly all the tests rely on
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(janela));
    }
    void cleanupTestCase() { delete janela; }
    void init()
    {
        // Limits and handler are reset before the focus moves, because leaving the edit checks the
        // range. With both limits at 0 there is no check: the edit may hold 1234,5 and still let
        // the focus go.
        n->setMinValue(0);
        n->setMaxValue(0);
        n->OnOutOfRange = nullptr;
        outro->setFocus();
    }

    void valorDoTexto_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<double>("valor");
        QTest::newRow("thousands and decimals") << "1.234,56" << 1234.56;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("negative") << "-12,5" << -12.5;
        // The first comma counts and later ones are dropped, so the digits join up: 1,2,3 becomes
        // 1.23.
        QTest::newRow("second separator dropped") << "1,2,3" << 1.23;
        // A minus counts only in first place; elsewhere it is skipped like a letter.
        QTest::newRow("minus not first") << "5-3" << 53.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void valorDoTexto()
    {
        QFETCH(QString, texto);
        QFETCH(double, valor);
        QCOMPARE(TNumEdit::ValorDoTexto(texto, QLatin1Char(',')), valor);
    }

    // decimals, starting text, caret (-1: the field just entered, all selected), keys, resulting text
    void digitacao_data()
    {
        QTest::addColumn<int>("decimais");
        QTest::addColumn<QString>("inicio");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("teclas");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("full stop becomes comma") << 2 << "0,00" << -1 << "1.5"
                                                 << "1,5";
        QTest::newRow("comma typed") << 2 << "0,00" << -1 << "7,25"
                                     << "7,25";
        QTest::newRow("no separator with 0 decimals") << 0 << "0" << -1 << "3,.4"
                                                      << "34";
        QTest::newRow("decimals full, caret at end") << 2 << "12,34" << 5 << "5"
                                                     << "12,34";
        // The digit is inserted and the surplus cut from the end: 12,3 takes the 5, giving 12,354,
        // and two decimals leave 12,35.
        QTest::newRow("decimals full, caret inside") << 2 << "12,34" << 4 << "5"
                                                     << "12,35";
        // The comma puts the caret behind the existing one. The 9 then goes in before the 34, and
        // 12,934 is cut to 12,93.
        QTest::newRow("separator again moves the caret") << 2 << "12,34" << 1 << ",9"
                                                         << "12,93";
        // The comma lands after the 1, giving 1,2345, of which two decimals stay.
        QTest::newRow("separator cuts to the decimals") << 2 << "12345" << 1 << ","
                                                        << "1,23";
        // The minus changes the sign of the whole number wherever the caret stands, here at the
        // end.
        QTest::newRow("minus toggles on") << 2 << "15" << 2 << "-"
                                          << "-15";
        QTest::newRow("minus toggles off") << 2 << "-15" << 3 << "-"
                                           << "15";
        QTest::newRow("minus on zero") << 2 << "0" << 1 << "-"
                                       << "0";
        // Unlike on a zero with just a caret, the selected text is replaced and the lone minus
        // stays as the start of a new number.
        QTest::newRow("minus replaces all selected") << 2 << "0,00" << -1 << "-"
                                                     << "-";
        QTest::newRow("nothing before the minus") << 2 << "-15" << 0 << "3"
                                                  << "-15";
        QTest::newRow("letters refused") << 2 << "1" << 1 << "a+x"
                                         << "1";
    }
    void digitacao()
    {
        QFETCH(int, decimais);
        QFETCH(QString, inicio);
        QFETCH(int, cursor);
        QFETCH(QString, teclas);
        QFETCH(QString, esperado);
        n->setDecimals(decimais);
        n->setText(inicio);
        n->setFocus();
        if (cursor >= 0) {
            // Entering the field selects everything, so the text and the caret are set again once
            // it has the focus.
            n->setText(inicio);
            n->setCursorPosition(cursor);
        } else {
            QCOMPARE(n->selectedText(), n->text());
        }
        // The keys are sent one at a time because each result depends on the text and caret left
        // by the one before.
        for (const QChar c : teclas)
            QTest::keyClick(n, c.toLatin1());
        QCOMPARE(n->text(), esperado);
    }

    // A click into the field while another one has the focus selects its whole text;
    // a click into the focused field places the caret.
    void cliqueSelecionaTudo()
    {
        n->setDecimals(2);
        n->setValue(1234.5);
        QVERIFY(outro->hasFocus());
        QTest::mouseClick(n, Qt::LeftButton, {}, QPoint(n->width() / 2, n->height() / 2));
        QVERIFY(n->hasFocus());
        QCOMPARE(n->selectedText(), QStringLiteral("1234,50"));
        // The 600 ms delay keeps the two clicks from counting as a double click, which would
        // select text.
        QTest::mouseClick(n, Qt::LeftButton, {}, QPoint(n->width() - 8, n->height() / 2), 600);
        QVERIFY(!n->hasSelectedText());
    }

    void valorEExibicao()
    {
        n->setDecimals(2);
        n->setValue(1234.5);
        QCOMPARE(n->text(), QStringLiteral("1234,50"));
        // The thousands separator belongs to the displayed form alone; text() stays without it, so
        // it never gets in the way of editing.
        QCOMPARE(n->TextoExibido(), QStringLiteral("1.234,50"));
        n->setShowSeparator(false);
        QCOMPARE(n->TextoExibido(), QStringLiteral("1234,50"));
        n->setShowSeparator(true);
        n->setFocus();
        QCOMPARE(n->text(), QStringLiteral("1234,50"));
        QCOMPARE(n->Value(), 1234.5);
    }

    void foraDaFaixa()
    {
        int chamadas = 0;
        // The handler refers to a local counter, so it must not outlive this test; init() removes
        // it before the focus moves again.
        n->OnOutOfRange = [&] { ++chamadas; };
        n->setDecimals(0);
        n->setMinValue(1);
        n->setMaxValue(10);
        n->setFocus();
        n->setValue(0);
        outro->setFocus();
        QCOMPARE(chamadas, 1);
        // A value outside the range calls the handler once and brings the focus back to the edit.
        QVERIFY(n->hasFocus());
        // The maximum itself is allowed: 10 lets the focus go and the counter stays at 1.
        n->setValue(10);
        outro->setFocus();
        QVERIFY(outro->hasFocus());
        QCOMPARE(chamadas, 1);
    }

    void label3D()
    {
        TLabel3D l;
        QCOMPARE(l.FontColor(), QColor(Qt::gray));
        l.setCaption(QStringLiteral("Pallet"));
        const QFontMetrics fm(l.font());
        // The label sizes itself to its caption, one pixel wider than the text alone.
        QCOMPARE(l.width(),
                 fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft, QStringLiteral("Pallet")).width() + 1);
        l.setStyle(TLabelStyle::lsLowered);
        // Lowered exchanges the two colours, so dark is on the light side and white in the shadow.
        QCOMPARE(l.ColorHigh(), QColor(Qt::black));
        QCOMPARE(l.ColorShadow(), QColor(Qt::white));
        l.setStyle(TLabelStyle::lsFloating); // lowered -> floating swaps again
        QCOMPARE(l.ColorHigh(), QColor(Qt::white));
        QCOMPARE(l.DepthShadow(), 5);
        QCOMPARE(l.DepthHigh(), 0);
        l.setStyle(TLabelStyle::lsRaised); // floating -> raised keeps the colours
        QCOMPARE(l.ColorHigh(), QColor(Qt::white));
        QCOMPARE(l.DepthShadow(), 1);
        // Right-aligned: the right edge stays where it was.
        l.setAlignment(Qt::AlignRight);
        l.move(100, 0);
        const int direita = l.geometry().right();
        // The longer caption widens the label, and to keep the right edge the left one has to
        // move.
        l.setCaption(QStringLiteral("Pallet 123456"));
        QCOMPARE(l.geometry().right(), direita);
        // grab() paints the label without showing it, so the drawing code runs too.
        QVERIFY(!l.grab().isNull());
    }
};

QTEST_MAIN(TstControles)
#include "tst_controles.moc"

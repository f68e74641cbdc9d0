// Scale text to weight: each make, the generic configuration, the bracketed and
// sequence forms, bad text of every kind; stability over readings; the scale
// simulator over a pseudo-terminal, TCP and a weight file.
// In the texts, "\002" is STX and "\003" ETX.
#include "Balanca.h"
#include "Pty.h"
#include "U_RotinaBalanca.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <functional>
#include <limits>

using namespace tavro::balanca;

namespace {

// Lies far outside the accepted range of weights, so it cannot be mistaken for a real one; zero
// and negative weights are valid expectations in the tables below. The gramas column thereby also
// says whether a weight is expected.
constexpr qint64 Nenhum = std::numeric_limits<qint64>::min(); // no weight expected

// Builds the device record that the tests name by a short word. The names without a branch of
// their own, such as "generica", get the plain generic record, and the generic variants start from
// it and change just the fields that set them apart.
TParametrizacaoPeriferico registro(const QString& nome)
{
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoRotinaBalanca = QStringLiteral("M");
    if (nome == QLatin1String("lider")) {
        p.Parametrizado = false; // STX, ETX and "I" by default
        p.Balanca = QStringLiteral("LIDER");
    } else if (nome == QLatin1String("toledo")) {
        p.Balanca = QStringLiteral("TOLEDO");
        p.CaracterEstab = QStringLiteral("E");
        p.CaracterOsc = QStringLiteral("O");
        p.NumeroDecimais = 3;
    } else if (nome == QLatin1String("libratek")) {
        p.Balanca = QStringLiteral("LIBRATEK");
        p.CaracterEstab = QStringLiteral("S");
    } else if (nome == QLatin1String("digitron")) {
        p.Balanca = QStringLiteral("DIGITRON");
        p.CaracterEstab = QStringLiteral("E");
        p.PosicoesInicioEstab = 2;
        p.PosicoesInicioPeso = 3;
        p.TamanhoString = 6;
        p.NumeroDecimais = 3;
    } else {
        // Generic: STX, a blank, the weight in 7 characters, the stable mark, CR.
        p.Balanca = QStringLiteral("QUALQUER");
        p.TipoRotinaBalanca = QStringLiteral("G");
        p.CaracterInicio = 2;
        p.CaracterFim = 13;
        p.PosicoesInicioPeso = 3;
        p.TamanhoString = 7;
        p.NumeroDecimais = 3;
        p.PosicoesInicioEstab = 10;
        p.CaracterEstab = QStringLiteral("S");
        p.CaracterOsc = QStringLiteral("M");
        // The stable mark is switched off here and three equal readings take its place. With a
        // count of 0, as in the next branch, no reading becomes stable at all.
        if (nome == QLatin1String("contagem")) {
            p.UtilizaEstabilizacaoBalanca = 0;
            p.QuantidadeVerificacaoPeso = 3;
        } else if (nome == QLatin1String("semcontagem")) {
            p.UtilizaEstabilizacaoBalanca = 0;
            p.QuantidadeVerificacaoPeso = 0;
        } else if (nome == QLatin1String("prt1")) {
            p.UtilizaEstabilizacaoBalanca = 0;
            p.protocoloBalancaPrix = 1;
        } else if (nome == QLatin1String("buffer")) {
            // A fixed frame of 12 characters from STX on: STX, blank, 7 of weight, the mark and 2
            // more. "\002 012.345S\r" has 11 and is therefore incomplete under this record.
            p.TamanhoBuffer = 12;
        } else if (nome == QLatin1String("semlimites")) {
            // With no start character in front, the positions move down by one: in " 012.345S" the
            // weight runs from 2 to 8 and the mark stands at 9.
            p.CaracterInicio = 0;
            p.CaracterFim = 0;
            p.PosicoesInicioPeso = 2;
            p.PosicoesInicioEstab = 9;
        } else if (nome == QLatin1String("colchetes")) {
            p.CaracterInicio = 0;
            p.CaracterFim = 10;
            p.protocoloCapturaPeso = 2;
        } else if (nome == QLatin1String("sequencia")) {
            // In " 15 012345" the number starts at position 2, ends at the blank, and the 6
            // characters after the blank are the weight. The end character stays CR from the
            // generic base.
            p.CaracterInicio = 0;
            p.FormaEnvioPeso = 1;
            p.PosicaoInicioIndicadorPesagem = 2;
            p.TamanhoString = 6;
        } else if (nome == QLatin1String("rede")) {
            // The network form: STX and the 25 characters after it.
            p.balancaComunicacao = QStringLiteral("I");
            // Positions count from the character after STX here, while the serial form counts STX
            // itself as 1. In "012.345S" the weight is 1 to 7 and the mark 8.
            p.PosicoesInicioPeso = 1;
            p.PosicoesInicioEstab = 8;
        }
    }
    return p;
}

ConfiguracaoBalanca configuracao(const QString& nome)
{
    return ConfiguracaoBalanca::de(registro(nome));
}

// Pads to the fixed 25 characters, which makes 26 bytes with STX. No end character follows, since
// the length alone closes a network frame.
QByteArray rede(const QByteArray& corpo)
{
    return '\x02' + corpo.leftJustified(25, ' ');
}

} // namespace

// The first tests feed byte strings straight to the parsers; the later ones start the simulator
// process and read it through Conexao, declared at the end of the class. A slot named x_data()
// fills the table for x(), and Qt Test pairs them by name, so both must be renamed together. Tests
// share no members, which lets any of them run alone.
class TstBalanca : public QObject {
    Q_OBJECT

private slots:
    void configuracaoDoRegistro()
    {
        TParametrizacaoPeriferico p;
        // Blanks around the make and lower case in both fields must not matter, as records are
        // compared after being normalised.
        p.Balanca = QStringLiteral(" lider ");
        p.TipoRotinaBalanca = QStringLiteral("m");
        QCOMPARE(ConfiguracaoBalanca::de(p).marca, Marca::Lider);
        p.TipoRotinaBalanca = QStringLiteral("G");
        QCOMPARE(ConfiguracaoBalanca::de(p).marca, Marca::Generica); // the generic routine whatever the model
        // Neither the routine nor the make is known here. Both have to change, because routine G
        // would decide the make by itself.
        p.TipoRotinaBalanca = QStringLiteral("X");
        p.Balanca = QStringLiteral("OUTRA");
        QCOMPARE(ConfiguracaoBalanca::de(p).marca, Marca::Desconhecida);

        const ConfiguracaoBalanca g = configuracao(QStringLiteral("rede"));
        QVERIFY(g.rede);
        // The record holds character codes as numbers (2) and marks as strings ("S"); the
        // configuration turns both into single characters that can be compared with frame bytes.
        QCOMPARE(g.caracterInicio, '\x02');
        QCOMPARE(g.caracterEstab, 'S');
        QVERIFY(g.estabilidadePelaBalanca);
        const ConfiguracaoBalanca t = configuracao(QStringLiteral("toledo"));
        // Three decimals give a divisor of 10 to the power 3.
        QCOMPARE(t.divisorMarca(), 1000);
        QCOMPARE(configuracao(QStringLiteral("lider")).divisorMarca(), 100); // not configured
        QVERIFY(configuracao(QStringLiteral("colchetes")).colchetes);
        QVERIFY(configuracao(QStringLiteral("sequencia")).sequencia);
        QVERIFY(configuracao(QStringLiteral("prt1")).todaLeituraEstavel);
    }

    // Positions and lengths near the int limit (a record edited by hand) are taken within
    // the longest frame: the frame is incomplete, never read from somewhere else, and the
    // frame writer stays within that size.
    void configuracaoNoLimite_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<int>("valor");
        QTest::addColumn<QByteArray>("texto");
        const int maximo = std::numeric_limits<int>::max();
        // A good frame of 11 bytes, so the one field set to the int maximum is what makes the
        // reading fail. Position plus length would overflow an int if they were added without
        // being limited first.
        const QByteArray generico("\002 012.345S\r");
        QTest::newRow("generic weight length") << "generica"
                                               << "TamanhoString" << maximo << generico;
        QTest::newRow("generic weight position") << "generica"
                                                 << "PosicoesInicioPeso" << maximo << generico;
        QTest::newRow("generic frame length") << "generica"
                                              << "TamanhoBuffer" << maximo << generico;
        QTest::newRow("digitron weight length") << "digitron"
                                                << "TamanhoString" << maximo << QByteArray("\002E012345\003");
        QTest::newRow("digitron weight position") << "digitron"
                                                  << "PosicoesInicioPeso" << maximo << QByteArray("\002E012345\003");
        QTest::newRow("sequence position") << "sequencia"
                                           << "PosicaoInicioIndicadorPesagem" << maximo << QByteArray(" 15 012345\r");
    }
    void configuracaoNoLimite()
    {
        QFETCH(QString, config);
        QFETCH(QString, campo);
        QFETCH(int, valor);
        QFETCH(QByteArray, texto);
        TParametrizacaoPeriferico p = registro(config);
        // The last branch takes whatever name is left, so a new field in the table needs a branch
        // of its own here.
        if (campo == QLatin1String("TamanhoString"))
            p.TamanhoString = valor;
        else if (campo == QLatin1String("PosicoesInicioPeso"))
            p.PosicoesInicioPeso = valor;
        else if (campo == QLatin1String("TamanhoBuffer"))
            p.TamanhoBuffer = valor;
        else
            p.PosicaoInicioIndicadorPesagem = valor;
        const ConfiguracaoBalanca c = ConfiguracaoBalanca::de(p);
        const Leitura l = LeTexto(c, texto);
        QVERIFY(!l.temPeso);
        QCOMPARE(l.falha, Falha::Incompleto);
        // The writer uses the same limited values: a length of 2147483647 must not become a frame
        // of that size.
        QVERIFY(FormataQuadro(c, 12345, true, 15).size() <= 2 * TamanhoMaximoQuadro + 2);
    }

    void numero_data()
    {
        // The two flags say whether a sign and a point are allowed, and implicitos how many of the
        // last digits are decimals when no point is written.
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<int>("implicitos");
        QTest::addColumn<bool>("sinal");
        QTest::addColumn<bool>("ponto");
        QTest::addColumn<qint64>("gramas");
        QTest::addColumn<bool>("foraDaFaixa");
        QTest::newRow("point") << QByteArray("12.345") << 0 << true << true << qint64(12345) << false;
        QTest::newRow("blanks around") << QByteArray("  12.345 ") << 0 << true << true << qint64(12345) << false;
        QTest::newRow("whole") << QByteArray("12") << 0 << true << true << qint64(12000) << false;
        // 12.3456 kg is 12345.6 g, which rounds up to 12346.
        QTest::newRow("rounded to grams") << QByteArray("12.3456") << 0 << true << true << qint64(12346) << false;
        // 0.49999999999999 g must round down to 0. Rounding in two steps would first reach 0.0005
        // kg and then a whole gram.
        QTest::newRow("many decimals") << QByteArray("0.00049999999999999") << 0 << true << true << qint64(0) << false;
        QTest::newRow("negative") << QByteArray("-1.5") << 0 << true << true << qint64(-1500) << false;
        QTest::newRow("plus") << QByteArray("+1.5") << 0 << true << true << qint64(1500) << false;
        QTest::newRow("implied") << QByteArray("012345") << 3 << false << false << qint64(12345) << false;
        // The same digits with 2 implied decimals mean 123.45 kg, hence 123450 g instead of 12345.
        QTest::newRow("implied 2") << QByteArray("012345") << 2 << false << false << qint64(123450) << false;
        QTest::newRow("zeros") << QByteArray("0000000") << 3 << false << false << qint64(0) << false;
        QTest::newRow("no sign allowed") << QByteArray("-12") << 0 << false << true << Nenhum << false;
        QTest::newRow("no point allowed") << QByteArray("12.3") << 0 << true << false << Nenhum << false;
        QTest::newRow("comma") << QByteArray("12,345") << 0 << true << true << Nenhum << false;
        QTest::newRow("two points") << QByteArray("1.2.3") << 0 << true << true << Nenhum << false;
        QTest::newRow("inner blank") << QByteArray("12 345") << 0 << true << true << Nenhum << false;
        QTest::newRow("empty") << QByteArray() << 0 << true << true << Nenhum << false;
        QTest::newRow("blanks") << QByteArray("   ") << 0 << true << true << Nenhum << false;
        QTest::newRow("point only") << QByteArray(".") << 0 << true << true << Nenhum << false;
        QTest::newRow("sign only") << QByteArray("-") << 0 << true << true << Nenhum << false;
        QTest::newRow("exponent") << QByteArray("1e3") << 0 << true << true << Nenhum << false;
        // The length is given because the NUL would otherwise end the text at "12". The four bytes
        // are '1', '2', NUL and '3', and the NUL may not be skipped or taken as the end.
        QTest::newRow("nul") << QByteArray("12\0003", 4) << 0 << true << true << Nenhum << false;
        // The limit itself is accepted: 1000000 kg is a weight, and one gram more, on either side
        // of zero, is out of range.
        QTest::newRow("limit") << QByteArray("1000000") << 0 << true << true << qint64(PesoMaximoGramas) << false;
        QTest::newRow("above limit") << QByteArray("1000000.001") << 0 << true << true << Nenhum << true;
        QTest::newRow("negative above limit") << QByteArray("-1000000.001") << 0 << true << true << Nenhum << true;
        // Sixty digits do not fit in 64 bits. The result must be "out of range" and not a wrapped
        // number that looks like a weight.
        QTest::newRow("overflow") << QByteArray(60, '9') << 0 << true << true << Nenhum << true;
    }
    void numero()
    {
        QFETCH(QByteArray, texto);
        QFETCH(int, implicitos);
        QFETCH(bool, sinal);
        QFETCH(bool, ponto);
        QFETCH(qint64, gramas);
        QFETCH(bool, foraDaFaixa);
        const Numero n = NumeroEmGramas(texto, implicitos, sinal, ponto);
        // Text that cannot be read and a number that is too large both give no weight; foraDaFaixa
        // tells them apart and has to be false for good numbers too.
        QCOMPARE(n.ok, gramas != Nenhum);
        if (n.ok)
            QCOMPARE(n.gramas, gramas);
        QCOMPARE(n.foraDaFaixa, foraDaFaixa);
    }

    // The newest complete frame of a text, parsed by each routine.
    void leTexto_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<qint64>("gramas");
        QTest::addColumn<bool>("estavel");
        QTest::addColumn<int>("falha");
        // Falha is stored as an int, so a mismatch prints as a number. The e column is compared
        // just in rows that expect a weight; the failing rows carry false as a filler.
        const auto linha = [](const char* nome, const char* config, const QByteArray& texto, qint64 g, bool e,
                              Falha f) {
            QTest::newRow(nome) << QString::fromLatin1(config) << texto << g << e << int(f);
        };
        // In the literals below an octal escape takes at most three digits, so "\00212.345E" is
        // STX followed by "12.345E". A hexadecimal escape would swallow the digits after it.
        const Falha ok = Falha::Nenhuma;
        // Lider: STX, weight, status, ETX; "I" = oscillating.
        linha("lider stable", "lider", "\00212.345E\003", 12345, true, ok);
        // An oscillating weight is still a weight: it is read, and just the stable mark is off.
        linha("lider oscillating", "lider", "\00212.345I\003", 12345, false, ok);
        linha("lider blanks", "lider", "\002  12.345E\003", 12345, true, ok);
        linha("lider zero", "lider", "\0020.000E\003", 0, true, ok);
        linha("lider negative", "lider", "\002-1.500E\003", -1500, true, ok);
        linha("lider newest of two", "lider", "\00211.000E\003\00212.345E\003", 12345, true, ok);
        // An unfinished frame at the end does not hide the complete one before it.
        linha("lider newest complete", "lider", "\00212.345E\003\00213.0", 12345, true, ok);
        // A second STX starts the frame again, so "99" is dropped and not joined to the weight.
        linha("lider restarted frame", "lider", "\00299\00212.345E\003", 12345, true, ok);
        linha("lider no status", "lider", "\00212.345\003", Nenhum, false, Falha::Ilegivel);
        linha("lider letters", "lider", "\00212.3X5E\003", Nenhum, false, Falha::Ilegivel);
        linha("lider comma", "lider", "\00212,345E\003", Nenhum, false, Falha::Ilegivel);
        // Here a frame was delimited but holds too little, which is Incompleto. SemQuadro, two
        // rows down, means that no start and end pair was found at all.
        linha("lider empty frame", "lider", "\002\003", Nenhum, false, Falha::Incompleto);
        linha("lider overflow", "lider", "\00299999999999999999999.000E\003", Nenhum, false, Falha::ForaDaFaixa);
        linha("lider end without start", "lider", "12.345E\003", Nenhum, false, Falha::SemQuadro);
        linha("lider partial", "lider", "\00212.34", Nenhum, false, Falha::SemQuadro);
        // The newest complete frame decides even when it is bad. Falling back to the 12.345 before
        // it would show a weight that the scale no longer reports.
        linha("lider garbage after unreadable", "lider", "\00212.345E\003\002?\003", Nenhum, false, Falha::Incompleto);
        linha("empty", "lider", "", Nenhum, false, Falha::SemQuadro);
        linha("garbage", "lider", "qwerty\003\003\003", Nenhum, false, Falha::SemQuadro);
        // Toledo: the marker, one character, six digits (3 decimals here).
        linha("toledo stable", "toledo", "\002E0012345\003", 12345, true, ok);
        // "O0012345" splits into the marker "O", one character "0" and the digits "012345", which
        // with 3 decimals are 12345 g.
        linha("toledo oscillating shows the weight", "toledo", "\002O0012345\003", 12345, false, ok);
        linha("toledo five digits", "toledo", "\002E001234\003", Nenhum, false, Falha::Incompleto);
        // "X" is neither of the two configured markers, so nothing says where the weight starts
        // and none is given.
        linha("toledo no marker", "toledo", "\002X0012345\003", Nenhum, false, Falha::SemEstabilidade);
        linha("toledo letters", "toledo", "\002E00123a5\003", Nenhum, false, Falha::Ilegivel);
        linha("toledo negative", "toledo", "\002E0-12345\003", Nenhum, false, Falha::Ilegivel);
        // LibraTek: exactly 25 characters with the stable mark; weight at 19 to 25.
        linha("libratek", "libratek", "\002S" + QByteArray(17, ' ') + " 12.345\003", 12345, true, ok);
        // Counted out: "S", 17 blanks and the 7 characters of " 12.345" make 25. With 16 blanks
        // the frame has 24 and is refused, although the weight could still be picked out.
        linha("libratek 24 characters", "libratek", "\002S" + QByteArray(16, ' ') + " 12.345\003", Nenhum, false,
              Falha::Incompleto);
        // Unlike the other makes, this one gives no weight at all without the stable mark.
        linha("libratek not stable", "libratek", "\002U" + QByteArray(17, ' ') + " 12.345\003", Nenhum, false,
              Falha::SemEstabilidade);
        linha("libratek garbage", "libratek", "\002S" + QByteArray(17, ' ') + " 12.3x5\003", Nenhum, false,
              Falha::Ilegivel);
        // Digitron: stable mark at 2, six digits at 3 (from the start character).
        linha("digitron stable", "digitron", "\002E012345\003", 12345, true, ok);
        linha("digitron not stable", "digitron", "\002 012345\003", 12345, false, ok);
        // The field holds six characters, but this routine accepts digits alone, with the decimals
        // implied.
        linha("digitron point", "digitron", "\002E12.345\003", Nenhum, false, Falha::Ilegivel);
        linha("digitron short", "digitron", "\002E01234\003", Nenhum, false, Falha::Incompleto);
        // Generic: STX, blank, 7 characters of weight, stable mark at 10, CR.
        linha("generic stable", "generica", "\002 012.345S\r", 12345, true, ok);
        // The generic routine takes a comma for a point, which the Lider routine above refuses.
        linha("generic comma", "generica", "\002 012,345S\r", 12345, true, ok);
        // Seven digits without a point use the 3 configured decimals: 0012345 is 12.345 kg. When a
        // point is written, as in "012.345", it decides and nothing is divided again.
        linha("generic implied decimals", "generica", "\002 0012345S\r", 12345, true, ok);
        linha("generic oscillating", "generica", "\002 012.345M\r", 12345, false, ok);
        linha("generic blanks", "generica", "\002   12345S\r", 12345, true, ok);
        linha("generic garbage", "generica", "\002 01x.345S\r", Nenhum, false, Falha::Ilegivel);
        linha("generic blank field", "generica", "\002        S\r", Nenhum, false, Falha::Ilegivel);
        linha("generic negative", "generica", "\002 -12.345S\r", Nenhum, false, Falha::Ilegivel);
        linha("generic two points", "generica", "\002 01.2.34S\r", Nenhum, false, Falha::Ilegivel);
        linha("generic short", "generica", "\002 012\r", Nenhum, false, Falha::Incompleto);
        linha("generic newest of two", "generica", "\002 011.000S\r\002 012.345M\r", 12345, false, ok);
        // The mark's place is blank, yet the reading passes as marked: with the mark switched off,
        // the decision is left to the count of equal readings.
        linha("generic by count", "contagem", "\002 012.345 \r", 12345, true, ok);
        // The first 12 characters form the frame, and "xyz" and the CR after them do not disturb
        // it.
        linha("generic fixed length", "buffer", "\002 012.345S  xyz\r", 12345, true, ok);
        linha("generic fixed length short", "buffer", "\002 012.345S\r", Nenhum, false, Falha::Incompleto);
        linha("generic lines", "semlimites", " 012.345S\r\n", 12345, true, ok);
        // Lines may end in CR LF or in LF alone, both within one text.
        linha("generic lines newest", "semlimites", " 011.000S\r\n 012.345S\n", 12345, true, ok);
        // Bracketed protocol: "[12.345]" stable, "[U12.345]" not.
        linha("brackets stable", "colchetes", "[12.345]\n", 12345, true, ok);
        // "U" is accepted directly after the opening bracket, once; the rows below refuse it
        // further in or repeated.
        linha("brackets unstable", "colchetes", "[U12.345]\n", 12345, false, ok);
        linha("brackets negative", "colchetes", "[-0.500]\n", -500, true, ok);
        linha("brackets second bracket", "colchetes", "[[12.345]\n", Nenhum, false, Falha::Ilegivel);
        linha("brackets two points", "colchetes", "[12.3.45]\n", Nenhum, false, Falha::Ilegivel);
        linha("brackets inner U", "colchetes", "[12U.345]\n", Nenhum, false, Falha::Ilegivel);
        linha("brackets two U", "colchetes", "[UU12.345]\n", Nenhum, false, Falha::Ilegivel);
        // Without the opening bracket the frame counts as cut off, while an empty pair is whole
        // but unreadable.
        linha("brackets missing", "colchetes", "12.345]\n", Nenhum, false, Falha::Incompleto);
        linha("brackets empty", "colchetes", "[]\n", Nenhum, false, Falha::Ilegivel);
        // Sequence form: the number from position 2 up to its blank, the weight after it.
        linha("sequence", "sequencia", " 15 012345\r", 12345, true, ok);
        // With no blank after it, the number has no end and the weight no beginning.
        linha("sequence no blank", "sequencia", " 15012345\r", Nenhum, false, Falha::Incompleto);
        linha("sequence letters", "sequencia", " 1x 012345\r", Nenhum, false, Falha::Ilegivel);
        // Network form: "xx" + start + 25 characters.
        linha("network", "rede", "xx" + rede("012.345S"), 12345, true, ok);
        // Cut to STX and 20 characters, this is not a bad frame but one still on its way, hence
        // SemQuadro.
        linha("network 20 characters", "rede", "xx" + rede("012.345S").left(21), Nenhum, false, Falha::SemQuadro);
        linha("network newest of two", "rede", rede("011.000S") + rede("012.345 "), 12345, false, ok);
        // The tail is STX and "013", the start of a third frame; the second one, complete, is the
        // reading.
        linha("network newest complete", "rede", rede("011.000S") + rede("012.345S") + "\002013", 12345, true, ok);
    }
    void leTexto()
    {
        QFETCH(QString, config);
        QFETCH(QByteArray, texto);
        QFETCH(qint64, gramas);
        QFETCH(bool, estavel);
        QFETCH(int, falha);
        const Leitura l = LeTexto(configuracao(config), texto);
        QCOMPARE(int(l.falha), falha);
        QCOMPARE(l.temPeso, gramas != Nenhum);
        if (l.temPeso) {
            QCOMPARE(l.gramas, gramas);
            QCOMPARE(l.marcaEstavel, estavel);
        }
        // The caller drops this many bytes from its buffer, so the count must stay inside the text
        // on failures as well.
        QVERIFY(l.consumido >= 0 && l.consumido <= texto.size());
    }

    // The network stream of the scale reading examples: what is framed leaves the
    // buffer; an incomplete frame stays.
    void redeConsome()
    {
        const ConfiguracaoBalanca c = configuracao(QStringLiteral("rede"));
        const QByteArray um = "xx" + rede("012.345S");
        // "xx" plus 26 bytes of frame: all 28 are used up.
        QCOMPARE(LeTexto(c, um).consumido, um.size());
        const QByteArray parte = "xx" + rede("012.345S").left(21);
        // Just the "xx" before STX goes; the 21 bytes from STX on wait for the rest.
        QCOMPARE(LeTexto(c, parte).consumido, 2);
        // With no STX anywhere, none of the 10 bytes can belong to a frame, so all are dropped.
        QCOMPARE(LeTexto(c, QByteArray("sem inicio")).consumido, 10);
    }

    // The process's number format never matters.
    void localeFixo()
    {
        const QLocale antes;
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        // Returns null and changes nothing where the system lacks this locale; Qt's own default
        // locale has been switched by then in either case.
        const char* c = std::setlocale(LC_NUMERIC, "pt_BR.UTF-8");
        Q_UNUSED(c);
        const Leitura l = LeTexto(configuracao(QStringLiteral("lider")), "\00212.345E\003");
        const Leitura v = LeTexto(configuracao(QStringLiteral("lider")), "\00212,345E\003");
        const Leitura b = LeTexto(configuracao(QStringLiteral("colchetes")), "[1.500]\n");
        const QString texto = FormataPeso(1234567);
        // Both locales are restored before the first check, because a failing QCOMPARE leaves the
        // function at once and the later tests would run with the changed format.
        QLocale::setDefault(antes);
        std::setlocale(LC_NUMERIC, "C");
        QCOMPARE(l.gramas, qint64(12345));
        QVERIFY(!v.temPeso);
        QCOMPARE(b.gramas, qint64(1500));
        QCOMPARE(texto, QStringLiteral("1234.567"));
    }

    // A connection that begins in the middle of a frame: a frame without a start
    // character is only trusted after an end character.
    void inicioIncerto()
    {
        const ConfiguracaoBalanca c = configuracao(QStringLiteral("semlimites"));
        // The third argument says whether the text starts at a frame boundary. With false,
        // "12.345S" could be the end of a longer line, such as "112.345S", so it is not read.
        QVERIFY(!LeTexto(c, "12.345S\r\n", false).temPeso);
        // "45S" is given up, its line end marks a boundary, and the next line is read as a whole
        // frame.
        const Leitura l = LeTexto(c, "45S\r\n 012.345S\r\n", false);
        QCOMPARE(l.gramas, qint64(12345));
        QVERIFY(LeTexto(c, " 012.345S\r\n", true).temPeso);
    }

    // Bytes as they arrive, in pieces: after each piece, the weight shown (or none).
    void acumulador_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArrayList>("pedacos");
        // One expected weight per piece. Nenhum means that this piece completed no readable frame,
        // even when an earlier piece gave a weight.
        QTest::addColumn<QList<qlonglong>>("pesos");
        const qlonglong n = Nenhum;
        QTest::newRow("split across reads")
            << QStringLiteral("lider") << QByteArrayList{"\00212.", "345E\003"} << QList<qlonglong>{n, 12345};
        // Two frames in one read give one reading, the newer one of 2000 g; the "3" after them
        // stays for later.
        QTest::newRow("two frames in one read")
            << QStringLiteral("lider") << QByteArrayList{"\0021.000E\003\0022.000E\003\0023"} << QList<qlonglong>{2000};
        QTest::newRow("tail completes later")
            << QStringLiteral("lider") << QByteArrayList{"\0021.000E\003\0022.0", "00E\003", "zz"}
            << QList<qlonglong>{1000, 2000, n};
        QTest::newRow("garbage then frame")
            << QStringLiteral("lider") << QByteArrayList{"abc\003xyz", "\0025.000E\003"} << QList<qlonglong>{n, 5000};
        // A bad frame after a good one must show no weight, not the 5000 g from before.
        QTest::newRow("unreadable frame is no weight")
            << QStringLiteral("lider") << QByteArrayList{"\0025.000E\003", "\0025.0?0E\003"}
            << QList<qlonglong>{5000, n};
        QTest::newRow("start of connection mid-frame")
            << QStringLiteral("semlimites") << QByteArrayList{"345S\r\n", " 012.345S\r\n"}
            << QList<qlonglong>{n, 12345};
        // After STX the first piece brings 5 characters and the second 19, which makes 24, one
        // short. The third completes the 25 and leaves 3 blanks over.
        QTest::newRow("network split") << QStringLiteral("rede")
                                       << QByteArrayList{"xx\002012.3", "45S" + QByteArray(16, ' '), "    "}
                                       << QList<qlonglong>{n, n, 12345};
        QByteArrayList bytes;
        for (char ch : QByteArray("\002 012.345S\r"))
            bytes << QByteArray(1, ch);
        // The frame has 11 bytes and the weight may appear with the last one, CR. Reading at "S"
        // would take a frame whose end has not been seen.
        QList<qlonglong> esperados(bytes.size(), n);
        esperados.back() = 12345;
        QTest::newRow("byte by byte") << QStringLiteral("generica") << bytes << esperados;
    }
    void acumulador()
    {
        QFETCH(QString, config);
        QFETCH(QByteArrayList, pedacos);
        QFETCH(QList<qlonglong>, pesos);
        Acumulador a(configuracao(config));
        for (qsizetype i = 0; i < pedacos.size(); ++i) {
            const Leitura l = a.alimentar(pedacos[i]);
            // The index is the message on failure, telling which piece of the row went wrong.
            QVERIFY2(l.temPeso == (pesos[i] != Nenhum), qPrintable(QString::number(i)));
            if (l.temPeso)
                QCOMPARE(l.gramas, pesos[i]);
        }
    }

    // Endless text without frames never grows the buffer past its limit.
    void acumuladorLimitado_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArray>("pedaco");
        QTest::newRow("starts without end") << QStringLiteral("lider") << QByteArray(1000, '\x02');
        QTest::newRow("garbage") << QStringLiteral("lider") << QByteArray(1000, 'x');
        QTest::newRow("lines without end") << QStringLiteral("semlimites") << QByteArray(1000, '9');
        QTest::newRow("network starts") << QStringLiteral("rede") << QByteArray(1000, '\x02');
    }
    void acumuladorLimitado()
    {
        QFETCH(QString, config);
        QFETCH(QByteArray, pedaco);
        // The limit of 300 is smaller than a single piece of 1000, so the buffer has to be cut
        // within one call and not just between calls.
        Acumulador a(configuracao(config), 300);
        for (int i = 0; i < 50; ++i) {
            QVERIFY(!a.alimentar(pedaco).temPeso);
            QVERIFY(a.pendente().size() <= 300);
        }
        // After the flood a frame reads again.
        const ConfiguracaoBalanca c = configuracao(config);
        const QByteArray q = FormataQuadro(c, 4321, true);
        Leitura l = a.alimentar(q);
        if (!l.temPeso)
            l = a.alimentar(q); // a frame without start characters needs an end first
        // Bytes of the flood may still stand before the first frame: with "semlimites" the nines
        // run into its line and spoil it. Its line end clears them, and the second copy is read.
        QCOMPARE(l.gramas, qint64(4321));
    }

    // Stability over successive readings: "S" stable, "-" a weight not stable, "x" no weight.
    void estabilidade_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QByteArrayList>("quadros");
        QTest::addColumn<QString>("esperado");
        const QByteArray l12 = "\00212.345E\003";
        // Four equal readings are needed, so the S comes at the fourth; 12350 g then starts a new
        // run.
        QTest::newRow("lider four equal readings, a fifth different")
            << QStringLiteral("lider") << QByteArrayList{l12, l12, l12, l12, "\00212.350E\003"} << "---S-";
        // Readings are compared as weights and not as text: "12.345", "012.345" and "12.3450" are
        // all 12345 g.
        QTest::newRow("lider equal in grams, written differently")
            << QStringLiteral("lider") << QByteArrayList{l12, "\002012.345E\003", "\00212.3450E\003", l12} << "---S";
        QTest::newRow("lider oscillating never stable")
            << QStringLiteral("lider") << QByteArrayList(6, "\00212.345I\003") << "------";
        // An unreadable frame sets the count back to zero. After it four more equal readings are
        // needed, although the weight did not change.
        QTest::newRow("lider garbage breaks the run")
            << QStringLiteral("lider") << QByteArrayList{l12, l12, l12, "\00212.3?5E\003", l12, l12, l12, l12}
            << "---x---S";
        // The oscillating reading has the same weight but does not count; the two marked ones
        // after it make the run.
        QTest::newRow("toledo two stable readings")
            << QStringLiteral("toledo") << QByteArrayList{"\002O0012345\003", "\002E0012345\003", "\002E0012345\003"}
            << "--S";
        QTest::newRow("digitron") << QStringLiteral("digitron")
                                  << QByteArrayList{"\002E012345\003", "\002E012345\003", "\002 012345\003"} << "-S-";
        QTest::newRow("libratek") << QStringLiteral("libratek")
                                  << QByteArrayList(2, "\002S" + QByteArray(17, ' ') + " 12.345\003") << "-S";
        // When the generic scale sends its own mark, one marked reading is enough and nothing is
        // counted.
        QTest::newRow("generic marked by the scale")
            << QStringLiteral("generica") << QByteArrayList{"\002 012.345M\r", "\002 012.345S\r"} << "-S";
        QTest::newRow("generic three equal readings")
            << QStringLiteral("contagem") << QByteArrayList(3, "\002 010.250 \r") << "--S";
        QTest::newRow("generic three different readings")
            << QStringLiteral("contagem") << QByteArrayList{"\002 010.250 \r", "\002 010.300 \r", "\002 010.400 \r"}
            << "---";
        // Three equal readings are needed, and the first one is lost to the garbage: the run
        // begins again at the third frame and ends at the fifth.
        QTest::newRow("generic garbage is never an equal reading")
            << QStringLiteral("contagem")
            << QByteArrayList{"\002 010.250 \r", "\002 0xx.xxx \r", "\002 010.250 \r", "\002 010.250 \r",
                              "\002 010.250 \r"}
            << "-x--S";
        // Five identical frames of garbage: equal text must not pass for equal weights.
        QTest::newRow("generic garbage only")
            << QStringLiteral("contagem") << QByteArrayList(5, "\002 ???????\r") << "xxxxx";
        // The "S" in the frame changes nothing here: the mark is switched off and the count is 0.
        QTest::newRow("generic without stability")
            << QStringLiteral("semcontagem") << QByteArrayList(4, "\002 010.250S\r") << "----";
        QTest::newRow("print protocol") << QStringLiteral("prt1") << QByteArrayList{"\002 010.250 \r"} << "S";
        // Two equal readings make a run, and the change to 12350 g begins another.
        QTest::newRow("brackets: two equal readings")
            << QStringLiteral("colchetes") << QByteArrayList{"[12.345]\n", "[12.345]\n", "[12.350]\n", "[12.350]\n"}
            << "-S-S";
        QTest::newRow("brackets unstable") << QStringLiteral("colchetes") << QByteArrayList(3, "[U12.345]\n") << "---";
    }
    void estabilidade()
    {
        QFETCH(QString, config);
        QFETCH(QByteArrayList, quadros);
        QFETCH(QString, esperado);
        const ConfiguracaoBalanca c = configuracao(config);
        // One stabiliser goes through the whole row, since it carries the run from frame to frame;
        // the frames are parsed one at a time. The result is compared as one string, so a failure
        // shows the full course.
        Estabilizador e(c);
        QString obtido;
        for (const QByteArray& q : quadros) {
            const Estabilizador::Estado s = e.registrar(LeTexto(c, q));
            obtido += !s.temPeso ? QLatin1Char('x') : s.estavel ? QLatin1Char('S') : QLatin1Char('-');
        }
        QCOMPARE(obtido, esperado);
    }

    // A new sequence number begins a new weighing (shown as zero); the same number
    // then gives its weight, stable.
    void estabilidadeSequencia()
    {
        const ConfiguracaoBalanca c = configuracao(QStringLiteral("sequencia"));
        Estabilizador e(c);
        Estabilizador::Estado s = e.registrar(LeTexto(c, " 1 012345\r"));
        // The frame carries 12345 g, yet the state shows 0 and stable. The weight appears when
        // number 1 comes a second time.
        QVERIFY(s.novaPesagem && s.estavel);
        QCOMPARE(s.gramas, qint64(0));
        s = e.registrar(LeTexto(c, " 1 012345\r"));
        QVERIFY(!s.novaPesagem && s.estavel);
        QCOMPARE(s.gramas, qint64(12345));
        s = e.registrar(LeTexto(c, " 2 013000\r"));
        QVERIFY(s.novaPesagem);
        QCOMPARE(s.gramas, qint64(0));
        s = e.registrar(LeTexto(c, " 2 01x000\r"));
        // Number 2 is known by now, but its weight is unreadable: neither the weight nor the
        // stable flag may be carried over.
        QVERIFY(!s.temPeso && !s.estavel);
    }

    void retornaValor_data()
    {
        QTest::addColumn<QByteArray>("texto");
        QTest::addColumn<QByteArray>("valor");
        QTest::newRow("one") << QByteArray("\00212.345E\003") << QByteArray("12.345E");
        // "End before start" and "incomplete last" in the rows below follow the same rule: the
        // value lies between a start and the end that follows it, in the last pair that is
        // complete.
        QTest::newRow("the last of two") << QByteArray("\0021E\003\0022E\003") << QByteArray("2E");
        QTest::newRow("end before start skipped") << QByteArray("9E\003\0022E\003") << QByteArray("2E");
        QTest::newRow("incomplete last") << QByteArray("\0021E\003\0022") << QByteArray("1E");
        QTest::newRow("none") << QByteArray("12.345E") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void retornaValor()
    {
        QFETCH(QByteArray, texto);
        QFETCH(QByteArray, valor);
        // An empty result stands for "no complete pair"; the two delimiters are not part of the
        // value.
        QCOMPARE(RetornaValor('\x02', '\x03', texto), valor);
    }

    // The station's scale object over a byte stream: the network framing of the
    // reading examples, then a Lider scale's four equal readings.
    void tbalanca()
    {
        TBalanca rede(configuracao(QStringLiteral("rede")));
        const QByteArray quadro = QByteArray("012.345S").leftJustified(25, ' ');
        // Returns the 25 characters without STX and without the noise before it.
        QCOMPARE(rede.geraStringLeitura("xx\002" + quadro), quadro);
        QVERIFY(rede.geraStringLeitura(QByteArray()).isEmpty());
        QVERIFY(rede.geraStringLeitura("xx\002" + quadro.left(20)).isEmpty());
        // The object kept the 20 characters of the call before; these 5 complete the 25, so the
        // result equals the whole frame.
        QCOMPARE(rede.geraStringLeitura(quadro.mid(20)), quadro);

        TBalanca lider(configuracao(QStringLiteral("lider")));
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(lider.recebe("\00212.345E\003"));
            QCOMPARE(lider.PesoGramas(), qint64(12345));
            // The weight is there from the first frame on, and the stable flag comes with the
            // fourth equal one.
            QCOMPARE(lider.PesoEstavel(), i == 4);
        }
        QVERIFY(lider.recebe("\00212.400E\003"));
        QVERIFY(!lider.PesoEstavel());
        // recebe() tells whether a frame was completed. Half a frame gives false, and the next
        // piece completes it to 12.345.
        QVERIFY(!lider.recebe("\00212.3"));
        QVERIFY(lider.recebe("45E\003"));
        QCOMPARE(lider.PesoGramas(), qint64(12345));
        // Unreadable text: no weight, not the one before.
        QVERIFY(lider.recebe("\0021?.345E\003"));
        QVERIFY(!lider.TemPeso() && !lider.StringProcessada() && !lider.PesoEstavel());
        QCOMPARE(lider.UltimaLeitura().falha, Falha::Ilegivel);
        lider.limpar();
        QVERIFY(!lider.TemPeso());

        // The routines by make over one packet.
        const ConfiguracaoBalanca t = configuracao(QStringLiteral("toledo"));
        QCOMPARE(LeituraToledo(t, "\002E0012345\003").gramas, qint64(12345));
        QCOMPARE(LeituraLider(configuracao(QStringLiteral("lider")), "\0021.000E\003\0022.000E\003").gramas,
                 qint64(2000));
        // " 1.000" has 6 characters, so the frame comes to 24 and not the required 25.
        QCOMPARE(LeituraLibraTek(configuracao(QStringLiteral("libratek")), "\002S" + QByteArray(17, ' ') + " 1.000\003")
                     .falha,
                 Falha::Incompleto);
        QCOMPARE(LeituraDigitron(configuracao(QStringLiteral("digitron")), "\002E012345\003").gramas, qint64(12345));
        QCOMPARE(LeituraGenerica(configuracao(QStringLiteral("generica")), "\002 012.345S\r").gramas, qint64(12345));
    }

    // Text of any length and content, in pieces of any size: no weight or a weight
    // that its own frame reads again, never a crash, never a buffer past its limit.
    void textoQualquer_data()
    {
        QTest::addColumn<QString>("config");
        for (const char* c : {"lider", "toledo", "libratek", "digitron", "generica", "contagem", "buffer", "semlimites",
                              "colchetes", "sequencia", "rede"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void textoQualquer()
    {
        QFETCH(QString, config);
        const ConfiguracaoBalanca c = configuracao(config);
        // A fixed seed gives the same bytes in every run, so a failure can be repeated.
        QRandomGenerator r(20261215);
        // Mostly characters that mean something to some routine, so that near-valid frames turn up
        // often. The length is given because the set contains NUL.
        const QByteArray alfabeto("\002\003\r\n 0123456789.,-+[]USEOIM?x\x00", 31);
        Acumulador a(c, 512);
        Estabilizador e(c);
        for (int i = 0; i < 3000; ++i) {
            // Pieces have 0 to 39 bytes, and one in fifty up to 1999, well above the accumulator's
            // limit of 512.
            QByteArray pedaco(int(r.bounded(i % 50 == 0 ? 2000 : 40)), '\0');
            for (char& ch : pedaco)
                ch = r.bounded(8) == 0 ? char(r.bounded(256)) : alfabeto.at(int(r.bounded(alfabeto.size())));
            const Leitura l = a.alimentar(pedaco);
            QVERIFY(a.pendente().size() <= 512);
            // The state is not checked; the call is here to show that the stabiliser takes
            // whatever reading comes.
            e.registrar(l);
            if (!l.temPeso)
                continue;
            QVERIFY(qAbs(l.gramas) <= PesoMaximoGramas);
            QCOMPARE(l.falha, Falha::Nenhuma);
            // The frame reported with the reading must give the same weight on its own, which
            // shows that nothing around it in the buffer was mixed in.
            const Leitura outra = LeQuadro(c, l.quadro);
            QCOMPARE(outra.gramas, l.gramas);
        }
    }

    // What the simulator writes, each parser reads back (in the sequence form also with a
    // number of several digits, which moves the weight).
    void formataELe_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<qint64>("gramas");
        // Eleven configurations by four weights. Zero and 500 g test the leading zeros or blanks,
        // 99999 g a value that fills five digits.
        for (const char* c : {"lider", "toledo", "libratek", "digitron", "generica", "contagem", "buffer", "semlimites",
                              "colchetes", "sequencia", "rede"})
            for (qint64 g : {qint64(0), qint64(500), qint64(12345), qint64(99999)})
                QTest::addRow("%s %lld", c, static_cast<long long>(g)) << QString::fromLatin1(c) << g;
    }
    void formataELe()
    {
        QFETCH(QString, config);
        QFETCH(qint64, gramas);
        const ConfiguracaoBalanca c = configuracao(config);
        for (bool estavel : {true, false})
            for (qint64 sequencia : {qint64(7), qint64(2113)}) {
                const QByteArray q = FormataQuadro(c, gramas, estavel, sequencia);
                const Leitura l = LeTexto(c, q);
                // This make gives no weight without its stable mark, so there is nothing to
                // compare for the unstable frame.
                if (c.marca == Marca::LibraTek && !estavel) {
                    QCOMPARE(l.falha, Falha::SemEstabilidade);
                    continue;
                }
                QVERIFY2(l.temPeso, q.constData());
                QCOMPARE(l.gramas, gramas);
                // The parser must use up exactly what the writer made; a byte left over would end
                // up in front of the next frame.
                QCOMPARE(l.consumido, q.size());
                // Configurations that find stability by counting say nothing through the mark, and
                // the sequence form has none to compare.
                if (c.estabilidadePelaBalanca && !c.sequencia)
                    QCOMPARE(l.marcaEstavel, estavel);
                if (c.sequencia)
                    QCOMPARE(l.sequencia, sequencia);
            }
    }

    void arquivoPeso_data()
    {
        QTest::addColumn<int>("marca");
        QTest::addColumn<QByteArray>("conteudo");
        QTest::addColumn<bool>("carcaca");
        QTest::addColumn<qint64>("gramas");
        // After "PES" come six digits with 2 decimals: 001234 is 12.34 kg. On the carcass rail, in
        // the next row, the same digits have 1 decimal and mean 123.4 kg.
        QTest::newRow("toledo") << int(Marca::Toledo) << QByteArray("PES001234\r\n") << false << qint64(12340);
        QTest::newRow("toledo carcass rail")
            << int(Marca::Toledo) << QByteArray("PES001234\r\n") << true << qint64(123400);
        QTest::newRow("toledo short") << int(Marca::Toledo) << QByteArray("PES0012\r\n") << false << Nenhum;
        // Just the first line counts; "xx" after it is ignored.
        QTest::newRow("lider") << int(Marca::Lider) << QByteArray("  12.345\r\nxx") << false << qint64(12345);
        QTest::newRow("digitron") << int(Marca::Digitron) << QByteArray("10.250\n") << false << qint64(10250);
        // Without its line end the text may still be in the course of being written, so no weight
        // is taken from it.
        QTest::newRow("half a line") << int(Marca::Lider) << QByteArray("  12.3") << false << Nenhum;
        QTest::newRow("garbage") << int(Marca::Lider) << QByteArray("??\n") << false << Nenhum;
        QTest::newRow("empty") << int(Marca::Digitron) << QByteArray() << false << Nenhum;
        QTest::newRow("other make") << int(Marca::LibraTek) << QByteArray("12.345\n") << false << Nenhum;
    }
    void arquivoPeso()
    {
        QFETCH(int, marca);
        QFETCH(QByteArray, conteudo);
        QFETCH(bool, carcaca);
        QFETCH(qint64, gramas);
        const Leitura l = LeArquivoPeso(Marca(marca), conteudo, carcaca);
        QCOMPARE(l.temPeso, gramas != Nenhum);
        if (l.temPeso) {
            QCOMPARE(l.gramas, gramas);
            // Writes the weight in the make's file form and reads it back with the same carcass
            // setting, which decides the place of the point.
            QCOMPARE(LeArquivoPeso(Marca(marca), FormataArquivoPeso(Marca(marca), gramas, carcaca), carcaca).gramas,
                     gramas);
        }
    }

    // The simulator over a pseudo-terminal and over TCP: a weight settling to stable.
    void simulador_data()
    {
        QTest::addColumn<QString>("meio");
        QTest::addColumn<QString>("marca");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("config");
        // These parameters go to the simulator, while the config column picks the record for the
        // test's own parser. Both describe the same frame, so a change in one has to be made in
        // the other.
        const QStringList toledo{QStringLiteral("CaracterEstab=E"), QStringLiteral("CaracterOsc=O"),
                                 QStringLiteral("NumeroDecimais=3")};
        const QStringList generica{QStringLiteral("CaracterInicio=2"),     QStringLiteral("CaracterFim=13"),
                                   QStringLiteral("PosicoesInicioPeso=3"), QStringLiteral("TamanhoString=7"),
                                   QStringLiteral("NumeroDecimais=3"),     QStringLiteral("PosicoesInicioEstab=10"),
                                   QStringLiteral("CaracterEstab=S"),      QStringLiteral("CaracterOsc=M")};
        QStringList contagem = generica;
        contagem << QStringLiteral("UtilizaEstabilizacaoBalanca=0") << QStringLiteral("QuantidadeVerificacaoPeso=3");
        // No end character, and positions one form lower than in the serial list: they match the
        // "rede" record.
        const QStringList redeGenerica{QStringLiteral("CaracterInicio=2"),      QStringLiteral("PosicoesInicioPeso=1"),
                                       QStringLiteral("TamanhoString=7"),       QStringLiteral("NumeroDecimais=3"),
                                       QStringLiteral("PosicoesInicioEstab=8"), QStringLiteral("CaracterEstab=S"),
                                       QStringLiteral("CaracterOsc=M")};
        QTest::newRow("pty lider") << "pty"
                                   << "lider" << QStringList() << "lider";
        QTest::newRow("pty toledo") << "pty"
                                    << "toledo" << toledo << "toledo";
        QTest::newRow("pty generic") << "pty"
                                     << "generica" << generica << "generica";
        QTest::newRow("pty generic by count") << "pty"
                                              << "generica" << contagem << "contagem";
        QTest::newRow("tcp lider") << "tcp"
                                   << "lider" << QStringList() << "lider";
        QTest::newRow("tcp generic") << "tcp"
                                     << "generica" << redeGenerica << "rede";
    }
    void simulador()
    {
        QFETCH(QString, meio);
        QFETCH(QString, marca);
        QFETCH(QStringList, params);
        QFETCH(QString, config);
        Conexao s(meio, marca, params, configuracao(config));
        QVERIFY2(s.ok(), qPrintable(s.erro));
        s.comando("estabiliza 12.345 4");
        // Unstable readings first, then stable at the weight.
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 12345; }));
        QVERIFY(s.viuInstavel);
        s.comando("p 7.500");
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 7500; }));
        // Garbage: no weight and never stable while it lasts.
        s.comando("lixo");
        // Waits until the garbage has reached the test, and then clears the list so that the good
        // readings from before do not count below.
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return !e.temPeso; }));
        s.estados.clear();
        QTest::qWait(300);
        // At one frame every 20 ms about fifteen could arrive in 300 ms; asking for 3 leaves room
        // for a slow machine and still proves that the loop below checks something.
        QVERIFY(s.estados.size() >= 3);
        for (const Estabilizador::Estado& e : std::as_const(s.estados))
            QVERIFY(!e.temPeso && !e.estavel);
        // Noise: weights, never stable.
        s.comando("ruido 0.050");
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.temPeso; }));
        s.estados.clear();
        QTest::qWait(300);
        for (const Estabilizador::Estado& e : std::as_const(s.estados))
            QVERIFY(!e.estavel);
        // Frames split in two writes and two frames per write read the same.
        s.comando("dividir");
        // A new weight after the mode change, as the state still held from before could otherwise
        // satisfy the wait at once.
        s.comando("p 3.210");
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 3210; }));
        s.comando("juntar");
        s.comando("p 3.220");
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 3220; }));
        s.comando("normal");
        // Silence: nothing arrives.
        s.comando("silencio");
        // Lets bytes already on their way arrive before the counter is set to zero.
        QTest::qWait(150);
        s.estados.clear();
        s.bytes = 0;
        QTest::qWait(300);
        QCOMPARE(s.bytes, 0);
    }

    // A dropped link and its return: over TCP the connection closes and a new one
    // reads again; over a pseudo-terminal the data stops and comes back.
    void simuladorQueda_data()
    {
        QTest::addColumn<QString>("meio");
        QTest::newRow("pty") << "pty";
        QTest::newRow("tcp") << "tcp";
    }
    void simuladorQueda()
    {
        QFETCH(QString, meio);
        Conexao s(meio, QStringLiteral("lider"), {}, configuracao(QStringLiteral("lider")));
        QVERIFY2(s.ok(), qPrintable(s.erro));
        s.comando("p 1.000");
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 1000; }));
        s.comando("cair");
        if (meio == QLatin1String("tcp")) {
            // QTRY keeps the event loop running while it waits, which the socket needs to notice
            // that the other side closed.
            QTRY_VERIFY_WITH_TIMEOUT(s.socket.state() == QAbstractSocket::UnconnectedState, 2000);
            s.socket.connectToHost(QHostAddress::LocalHost, s.porta);
            // Two outcomes are accepted while the link is down: the connection is refused, or it
            // opens and brings no data.
            QVERIFY(!s.socket.waitForConnected(500) || !s.socket.waitForReadyRead(300));
        } else {
            QTest::qWait(150);
            s.bytes = 0;
            QTest::qWait(300);
            QCOMPARE(s.bytes, 0);
        }
        s.comando("voltar");
        s.comando("p 2.000");
        if (meio == QLatin1String("tcp")) {
            s.socket.abort();
            // Tried again and again, since the simulator takes a moment to listen after "voltar".
            // Each try clears the half frame left from the old connection.
            QTRY_VERIFY_WITH_TIMEOUT(s.reconecta(), 3000);
        }
        // The last state may still be the 1000 g from before the drop, so the condition names the
        // new weight.
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 2000; }));
    }

    // A script file: a weight, a pause, another weight, then silence.
    void simuladorScript()
    {
        QTemporaryDir dir;
        QFile script(dir.filePath(QStringLiteral("roteiro.txt")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("# two boxes\np 1.000\nespera 600\nestabiliza 2.000 3\nespera 600\nsilencio\n");
        // Closed before the simulator starts, so that the whole script is on disk when it is read.
        script.close();
        Conexao s(QStringLiteral("tcp"), QStringLiteral("digitron"),
                  {QStringLiteral("CaracterEstab=E"), QStringLiteral("PosicoesInicioEstab=2"),
                   QStringLiteral("PosicoesInicioPeso=3"), QStringLiteral("TamanhoString=6"),
                   QStringLiteral("NumeroDecimais=3"), QStringLiteral("--script=") + script.fileName()},
                  configuracao(QStringLiteral("digitron")));
        QVERIFY2(s.ok(), qPrintable(s.erro));
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 1000; }));
        // Set back here so that the instability checked below has to come from the second weight
        // settling.
        s.viuInstavel = false;
        QVERIFY(s.esperaAte([](const Estabilizador::Estado& e) { return e.estavel && e.gramas == 2000; }));
        QVERIFY(s.viuInstavel);
        // The lambda is evaluated anew at each try: silence means that 200 ms, ten times the
        // sending interval, pass without the byte count moving.
        QTRY_VERIFY_WITH_TIMEOUT(
            s.bytes > 0 &&
                [&] {
                    const qint64 antes = s.bytes;
                    QTest::qWait(200);
                    return s.bytes == antes;
                }(),
            3000);
    }

    // The weight file: always a whole line, read by the file parser.
    void simuladorArquivo()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("peso.txt"));
        QProcess p;
        // The noise changes the content all the time at an interval of 2, so reading in a tight
        // loop would meet a half-written file if the writer ever left one.
        p.start(QStringLiteral(TAVRO_BALANCA_SIMULADA),
                {QStringLiteral("--marca"), QStringLiteral("toledo"), QStringLiteral("--arquivo"), arquivo,
                 QStringLiteral("--intervalo"), QStringLiteral("2"), QStringLiteral("--comando"),
                 QStringLiteral("p 5.000"), QStringLiteral("--comando"), QStringLiteral("ruido 0.500")});
        QVERIFY(p.waitForStarted());
        int lidas = 0;
        const QDeadlineTimer prazo(1500);
        while (!prazo.hasExpired()) {
            QFile f(arquivo);
            // The file may not be there yet or be in the middle of a replacement; such a try is
            // not counted.
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray c = f.readAll();
            QVERIFY2(c.endsWith("\r\n") && c.count('\n') == 1, c.constData());
            const Leitura l = LeArquivoPeso(Marca::Toledo, c);
            QVERIFY(l.temPeso);
            ++lidas;
        }
        // Makes sure that the loop really read the file many times and did not pass by failing to
        // open it.
        QVERIFY(lidas > 50);
        p.write("p 12.34\n");
        // 12.34 kg fits the two decimals of this file form, so it comes back as exactly 12340 g.
        QTRY_VERIFY_WITH_TIMEOUT(LeArquivoPeso(Marca::Toledo, lerArquivo(arquivo)).gramas == 12340, 2000);
        p.kill();
        p.waitForFinished();
    }

private:
    static QByteArray lerArquivo(const QString& nome)
    {
        QFile f(nome);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The simulator running, and what the test receives from it.
    struct Conexao {
        // Empty means that the set-up worked. The constructor cannot return a result, so it stops
        // at the first failure and leaves the reason here; tests check ok() before sending
        // commands.
        QString erro;
        QProcess processo;
        // Owned, and set just for the pseudo-terminal; with TCP it stays null, which delete
        // accepts.
        tavro::teste::ParPty* pty = nullptr;
        QSerialPort serial;
        QTcpSocket socket;
        quint16 porta = 0;
        Acumulador acumulador;
        Estabilizador estabilizador;
        QList<Estabilizador::Estado> estados;
        bool viuInstavel = false;
        // Counts raw bytes before any framing, so that the silence checks notice half frames too.
        qint64 bytes = 0;

        Conexao(const QString& meio, const QString& marca, const QStringList& params, const ConfiguracaoBalanca& c)
            : acumulador(c), estabilizador(c)
        {
            QStringList args{QStringLiteral("--marca"), marca, QStringLiteral("--intervalo"), QStringLiteral("20")};
            // An entry that starts with "--" is an option of its own, cut at its first '=':
            // "--script=/tmp/r.txt" becomes "--script" and "/tmp/r.txt". Others are passed on
            // whole after "--param".
            for (const QString& p : params)
                args << (p.startsWith(QLatin1String("--"))
                             ? QStringList{p.section(QLatin1Char('='), 0, 0), p.section(QLatin1Char('='), 1)}
                             : QStringList{QStringLiteral("--param"), p});
            if (meio == QLatin1String("pty")) {
                pty = new tavro::teste::ParPty;
                if (!pty->ok()) {
                    erro = QStringLiteral("no pseudo-terminal");
                    return;
                }
                args << QStringLiteral("--pty") << pty->a();
                // The simulator writes to end a() and the test reads end b(). The port is open and
                // its signal connected before the process starts, so the first frames are not
                // lost.
                serial.setPortName(pty->b());
                if (!serial.open(QIODevice::ReadOnly)) {
                    erro = serial.errorString();
                    return;
                }
                QObject::connect(&serial, &QSerialPort::readyRead, [this] { recebe(serial.readAll()); });
            } else {
                // Port 0 lets the system pick a free one, so tests can run side by side; the
                // simulator then prints which one it got.
                args << QStringLiteral("--tcp") << QStringLiteral("0");
            }
            processo.start(QStringLiteral(TAVRO_BALANCA_SIMULADA), args);
            if (!processo.waitForStarted()) {
                erro = processo.errorString();
                return;
            }
            if (meio == QLatin1String("tcp")) {
                if (!processo.waitForReadyRead(5000)) {
                    erro = QStringLiteral("simulator did not say its port");
                    return;
                }
                const QByteArray linha = processo.readLine().trimmed();
                // Takes the digits after the last colon: a line ending in ":40123" gives 40123.
                porta = quint16(linha.mid(linha.lastIndexOf(':') + 1).toUInt());
                QObject::connect(&socket, &QTcpSocket::readyRead, [this] { recebe(socket.readAll()); });
                if (!reconecta())
                    erro = socket.errorString();
            }
        }
        ~Conexao()
        {
            // The process goes first, then the port, and the pseudo-terminal last, as the other
            // two have its ends open.
            processo.kill();
            processo.waitForFinished();
            serial.close();
            delete pty;
        }
        bool ok() const { return erro.isEmpty(); }
        bool reconecta()
        {
            // Bytes of the old connection must not be joined to the first ones of the new. The
            // stabiliser keeps its run.
            acumulador.limpar();
            socket.abort();
            socket.connectToHost(QHostAddress::LocalHost, porta);
            return socket.waitForConnected(1000);
        }
        void comando(const char* c) { processo.write(QByteArray(c) + '\n'); }
        void recebe(const QByteArray& dados)
        {
            bytes += dados.size();
            // Every piece as it came: a complete frame updates the state.
            const Leitura l = acumulador.alimentar(dados);
            // No frame completed yet, so nothing is known about the weight. Registering this as a
            // reading without weight would break a run of equal readings whenever a frame arrived
            // in two pieces.
            if (l.falha == Falha::SemQuadro)
                return;
            const Estabilizador::Estado e = estabilizador.registrar(l);
            if (e.temPeso && !e.estavel)
                viuInstavel = true;
            estados << e;
        }
        bool esperaAte(const std::function<bool(const Estabilizador::Estado&)>& condicao)
        {
            const QDeadlineTimer prazo(3000);
            while (!prazo.hasExpired()) {
                // Looks at the newest state alone, which may date from before the call: a test
                // that waits for something already true must clear the list first.
                if (!estados.isEmpty() && condicao(estados.back()))
                    return true;
                // Runs the event loop, without which no data would reach recebe().
                QTest::qWait(10);
            }
            return false;
        }
    };
};

// Sockets, processes and timers need an event loop but no display, so a core application is
// enough. The moc file follows because the class with Q_OBJECT is defined in this source.
QTEST_GUILESS_MAIN(TstBalanca)
#include "tst_balanca.moc"

// Field layouts: the expression of every field kind and record kind, and what the
// database makes of them with the layouts' number and date masks.
#include "Banco.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_GeraEtiquetaProducao.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

using namespace tavro;
using namespace tavro::etiqueta;

// Checks the SQL text that MontarColunaLayout writes for one label field, first as an exact string
// and then by its effect. The expressoes table crosses field kind, fixed width, trimming and
// column type; noBanco takes the types from a real result through TipoDaColuna, joins the
// expressions into one SELECT and compares the values the database returns. The declaration below
// makes TipoColuna known to Qt's metatype system, through which the data table's columns are
// stored and fetched.
Q_DECLARE_METATYPE(tavro::etiqueta::TipoColuna)

class TstLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        // The global data module belongs to this test: it is made once for all cases and deleted
        // in cleanupTestCase.
        DataModule_Library = new TDataModule_Library;
    }
    void cleanupTestCase() { delete DataModule_Library; }

    void expressoes_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("fixo");
        QTest::addColumn<bool>("trim");
        QTest::addColumn<TipoColuna>("coluna");
        QTest::addColumn<QString>("esperado");
        // In the expected texts below, X2 comes from ordemRegistro 2 and the width 8 from tamanho,
        // both set in expressoes. Where a row asks for both fixed width and trimming, trimming
        // wins and no RPAD is written.
        const TipoColuna N = TipoColuna::Numero, D = TipoColuna::DataHora, S = TipoColuna::Texto, O = TipoColuna::Outro;
        QTest::newRow("constant fixed pad") << "C" << true << false << S << " RPAD('It''s', 8) AS X2";
        QTest::newRow("constant fixed trim") << "C" << true << true << S << " TRIM('It''s') AS X2";
        QTest::newRow("constant free pad") << "C" << false << false << S << "'It''s' AS X2";
        QTest::newRow("constant free trim") << "C" << false << true << S << " TRIM('It''s') AS X2";
        // The quotes are doubled because the NLS setting is itself an SQL string. It makes the
        // comma the decimal sign and the dot the group sign, whatever the session uses.
        const QString tc = QStringLiteral("TO_CHAR(\"PESO\", '990,000', 'NLS_NUMERIC_CHARACTERS='',.''')");
        // A formatted number can start with blanks kept for its sign and digits, so it is trimmed
        // before RPAD; otherwise those blanks would use up part of the 8 characters.
        QTest::newRow("number fixed pad") << "V" << true << false << N << " RPAD(TRIM(" + tc + "), 8) AS X2";
        QTest::newRow("number fixed trim") << "V" << true << true << N << " TRIM(" + tc + ") AS X2";
        QTest::newRow("number free pad") << "V" << false << false << N << " " + tc + " AS X2";
        QTest::newRow("number free trim") << "V" << false << true << N << " TRIM( " + tc + ") AS X2";
        const QString td = QStringLiteral("TO_CHAR(\"PESO\" , '990,000')");
        QTest::newRow("date fixed pad") << "V" << true << false << D << " RPAD(" + td + ", 8) AS X2";
        QTest::newRow("date fixed trim") << "V" << true << true << D << " TRIM(" + td + ") AS X2";
        QTest::newRow("date free pad") << "V" << false << false << D << " " + td + " AS X2";
        QTest::newRow("date free trim") << "V" << false << true << D << " TRIM( " + td + ") AS X2";
        // Text columns ignore the mask, although expressoes hands over 990,000 for these rows too.
        QTest::newRow("text fixed pad") << "V" << true << false << S << " RPAD(\"PESO\", 8) AS X2";
        QTest::newRow("text fixed trim") << "V" << true << true << S << " TRIM(\"PESO\") AS X2";
        QTest::newRow("text free pad") << "V" << false << false << S << " \"PESO\" AS X2";
        QTest::newRow("text free trim") << "V" << false << true << S << " TRIM(\"PESO\") AS X2";
        QTest::newRow("unicode text") << "U" << false << false << S << " \"PESO\" AS X2UNICODE";
        // A type that is none of the three yields an empty string, not an error.
        QTest::newRow("other type: nothing") << "V" << true << false << O << "";
    }
    void expressoes()
    {
        QFETCH(QString, tipo);
        QFETCH(bool, fixo);
        QFETCH(bool, trim);
        QFETCH(TipoColuna, coluna);
        QFETCH(QString, esperado);
        CampoLayout c;
        c.ordemRegistro = 2;
        c.fixo = fixo;
        c.tipo = tipo;
        c.formato = QStringLiteral("990,000");
        c.tamanho = 8;
        c.conteudo = tipo == QLatin1String("C") ? QStringLiteral("It's") : QStringLiteral("PESO");
        c.eliminaEspacoVazio = trim;
        bool unicode = false;
        QCOMPARE(MontarColunaLayout(c, c.conteudo, coluna, &unicode), esperado);
        QCOMPARE(unicode, tipo == QLatin1String("U"));
    }

    // A column name from a layout is an identifier: it cannot change the statement.
    void colunaComAspas()
    {
        CampoLayout c;
        c.ordemRegistro = 1;
        c.tipo = QStringLiteral("V");
        // The inner quote is doubled, so everything up to the last quote stays one quoted name.
        QCOMPARE(MontarColunaLayout(c, QStringLiteral("a\" FROM x; --"), TipoColuna::Texto),
                 QStringLiteral(" \"a\"\" FROM x; --\" AS X1"));
    }

    // The statement the engine builds, run by the database: exact text of each field.
    void noBanco()
    {
        const QString dados = QStringLiteral("SELECT 18.25::numeric AS \"PESO\", 1234.5::float8 AS \"BRUTO\", "
                                             "timestamp '2026-12-14 08:30:00' AS \"DATA\", 'Picanha' AS \"NOME\", "
                                             "DATE '2026-12-31' AS \"VALIDADE\"");
        // Only the column types of this result are used; its row is not read.
        QSqlQuery tipos = executa(Data_Base(), dados);
        const QSqlRecord rec = tipos.record();
        const auto campo = [](int reg, bool fixo, const char* tipo, const char* fmt, int tam, const char* cont,
                              bool trim) {
            return CampoLayout{reg, fixo, QLatin1String(tipo), QString::fromUtf8(fmt), tam, QString::fromUtf8(cont),
                               trim};
        };
        // The first two fields share record number 1, so two result columns are called X1. That is
        // why the values are read by position further down and not by name.
        const QList<CampoLayout> campos{campo(1, true, "C", "", 6, "PESO:", false),
                                        campo(1, true, "V", "990D000", 9, "PESO", false),
                                        campo(2, false, "V", "9G990D00", 0, "BRUTO", true),
                                        campo(3, false, "V", "DD/MM/YYYY HH24:MI", 0, "DATA", false),
                                        campo(4, true, "V", "", 10, "NOME", false),
                                        campo(5, false, "V", "DD/MM/YYYY", 0, "VALIDADE", false)};
        QStringList expressoes;
        for (const CampoLayout& c : campos) {
            // "PESO:" is a constant and not a column, so indexOf gives -1 and the field counts as
            // text; rec.field must not be asked for that index.
            const int i = rec.indexOf(c.conteudo);
            expressoes << MontarColunaLayout(c, c.conteudo,
                                             i < 0 ? TipoColuna::Texto : TipoDaColuna(rec.field(i).metaType()));
        }
        QSqlQuery q = executa(Data_Base(), QStringLiteral("SELECT ") + expressoes.join(QStringLiteral(", \r")) +
                                               QStringLiteral("   FROM (") + dados + QStringLiteral(") dados"));
        QVERIFY(q.next());
        QStringList valores;
        for (int i = 0; i < q.record().count(); ++i)
            valores << q.value(i).toString();
        // "PESO:" is padded from 5 to 6 characters, 18,250 from 6 to 9 and Picanha from 7 to 10;
        // the free fields keep their own length.
        QCOMPARE(valores,
                 (QStringList{"PESO: ", "18,250   ", "1.234,50", "14/12/2026 08:30", "Picanha   ", "31/12/2026"}));
    }
};

QTEST_MAIN(TstLayout)
#include "tst_layout.moc"

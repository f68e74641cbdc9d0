// Template layouts: parameters, resolutions, placeholders, one label per row.
#include "Banco.h"
#include "Erros.h"
#include "ImpressoraTeste.h"
#include "TesteBanco.h"
#include "U_Datamodule_Library.h"
#include "U_EtiquetaZPL.h"
#include "U_Rotinas.h"

#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

using namespace tavro;

// Prints template layouts to a test printer and compares the bytes received, then checks the error
// texts and the two helpers that find and cast the parameters of a layout's SQL. initTestCase
// writes layouts 1 to 3 through the administrator connection, and the slots print them by id with
// their own parameter lists. The station's resolution row is shared state: the first slot needs it
// absent, and the slot that adds it removes it again.
class TstEtiquetaZPL : public QObject {
    Q_OBJECT
    QSqlDatabase adm;

    // Returns the message of the Erro thrown by f, or an empty string when nothing is thrown, so
    // comparing with an expected text also fails if the call succeeds. Other exception types pass
    // through.
    static QString erroDe(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const Erro& e) {
            return e.mensagem();
        }
        return {};
    }
    void layout(int id, const QString& sql, const QString& z203, const QString& z300 = {}, const QString& z600 = {})
    {
        executa(adm,
                QStringLiteral("INSERT INTO tavro_ven.layout_exp (id_layout_exp, descricao, ativo, novo_layout, sql, "
                               "layout_etiqueta, layout_etiqueta_300dpi, layout_etiqueta_600dpi) "
                               "VALUES (:id, 'teste', 1, 1, :sql, :a, :b, :c)"),
                {{QStringLiteral("id"), id},
                 {QStringLiteral("sql"), sql},
                 {QStringLiteral("a"), z203},
                 {QStringLiteral("b"), z300},
                 {QStringLiteral("c"), z600}});
    }

private slots:
    void initTestCase()
    {
        teste::configurarModulo();
        DataModule_Library = new TDataModule_Library;
        adm = teste::conectarAdmin(QStringLiteral("adm"));
        // Rows come back only if NUMERO_CAIXA reaches the query as X1. PESO is multiplied by the
        // row number, so 2.5 gives 2.5, 5 and 7.5, and a mix-up of rows shows in the weight. The
        // 300 dpi text differs from the 203 dpi one to reveal which was used, and the 600 dpi text
        // is left empty for the error case.
        layout(1,
               QStringLiteral("SELECT n AS id, 'Caixa ' || n AS texto, :PESO * n AS peso, '41004200' AS nome "
                              "FROM generate_series(1, 3) n WHERE :NUMERO_CAIXA = 'X1'"),
               QStringLiteral("^XA^FD<<TEXTO>>|<<peso>>|<<PESO>>|<<UNICODE NOME>>|<<NADA>>^XZ"),
               QStringLiteral("^XA^FO600<<TEXTO>>^XZ"), QString());
        layout(2, QStringLiteral("SELECT 1 AS x WHERE :REPRESENTANTE IS NOT NULL"), QStringLiteral("^XA^XZ"));
        // Blanks alone must count as an empty SQL command.
        layout(3, QStringLiteral("   "), QStringLiteral("^XA^XZ"));
    }
    void cleanupTestCase() { delete DataModule_Library; }

    void umaEtiquetaPorLinha()
    {
        teste::ImpressoraTeste impressora;
        TParametrosEtiquetaList l;
        // The name is given in lower case while the SQL declares :NUMERO_CAIXA, so this also
        // checks that names match regardless of case.
        l.Add(QStringLiteral("numero_caixa"), QStringLiteral("X1"), QMetaType::QString);
        l.Add(QStringLiteral("PESO"), QStringLiteral("2.5"), QMetaType::Double);
        l.Add(QStringLiteral("ADICIONAL"), QStringLiteral("sem uso"), QMetaType::QString); // not declared: fine
        QVERIFY(l.ImprimirLayoutZPL(Data_Base(), impressora.porta(), {}, {}, 1));          // no station row: 203 dpi
        const QByteArrayList recebidos = impressora.esperar(3);
        QCOMPARE(recebidos.size(), 3);
        // <<peso>> alone would not be seen; with <<PESO>> present both are replaced (with
        // the module's decimal comma).
        QCOMPARE(recebidos.at(0), QByteArray("^XA^FDCaixa 1|2,5|2,5|AB|<<NADA>>^XZ\r\n"));
        QCOMPARE(recebidos.at(2), QByteArray("^XA^FDCaixa 3|7,5|7,5|AB|<<NADA>>^XZ\r\n"));
        QVERIFY(!primeiroValor(
                     adm, QStringLiteral("SELECT data_utilizacao FROM tavro_ven.layout_exp WHERE id_layout_exp = 1"))
                     .isNull());
    }

    void resolucao()
    {
        teste::ImpressoraTeste impressora;
        TParametrosEtiquetaList l;
        l.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("X1"), QMetaType::QString);
        l.Add(QStringLiteral("PESO"), 1, QMetaType::Double);
        // The row is found by the station's name, so it has to carry NomeEstacao(). Resolution 2
        // selects the 300 dpi text, recognised by FO600 in the output.
        executa(
            adm,
            QStringLiteral("INSERT INTO tavro_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, "
                           "resolucao_impressora_zebra) VALUES (1, 1, :e, '2')"),
            {{QStringLiteral("e"), NomeEstacao()}});
        QVERIFY(l.ImprimirLayoutZPL(Data_Base(), impressora.porta(), {}, {}, 1));
        QCOMPARE(impressora.esperar(3).first(), QByteArray("^XA^FO600Caixa 1^XZ\r\n"));
        // The explicit resolution 3 wins over the station's 2: the error names the empty 600 dpi
        // field, where the station's value would have printed.
        QCOMPARE(erroDe([&] { l.ImprimirLayoutZPL(Data_Base(), impressora.porta(), {}, QStringLiteral("3"), 1); }),
                 QStringLiteral("O campo Código ZPL 600 dpi do Layout Etiqueta (1) está vazio. Por favor verifique."));
        executa(adm, QStringLiteral("DELETE FROM tavro_pcp.parametro_balanca"));
    }

    void erros()
    {
        TParametrosEtiquetaList l;
        l.Add(QStringLiteral("NUMERO_CAIXA"), QStringLiteral("X1"), QMetaType::QString);
        QCOMPARE(erroDe([&] { l.ImprimirLayoutZPL(Data_Base(), QStringLiteral("/dev/null"), {}, {}, 2); }),
                 QStringLiteral("Parâmetro (REPRESENTANTE) informado no SQL do Layout de Etiqueta (2) não previsto na "
                                "Rotina de Impressão"));
        QCOMPARE(erroDe([&] { l.ImprimirLayoutZPL(Data_Base(), QStringLiteral("/dev/null"), {}, {}, 3); }),
                 QStringLiteral("O campo Comando SQL do Layout Etiqueta (3) está vazio. Por favor verifique."));
        QCOMPARE(erroDe([&] { l.ImprimirLayoutZPL(Data_Base(), QStringLiteral("/dev/null"), {}, {}, 99); }),
                 QStringLiteral("Layout Etiqueta (99) não localizado. Por favor verifique."));
        // Added last because the earlier cases must not depend on PESO. The text abc cannot be
        // turned into a Double, and the message has to name both parameter and value.
        l.Add(QStringLiteral("PESO"), QStringLiteral("abc"), QMetaType::Double);
        QVERIFY(erroDe([&] {
                    l.ImprimirLayoutZPL(Data_Base(), QStringLiteral("/dev/null"), {}, {}, 1);
                }).startsWith(QStringLiteral("Atenção Problemas no parâmetro PESO com valor abc")));
    }

    void parametrosDeclarados()
    {
        // Colons inside a string, a cast, a quoted name or either kind of comment declare nothing.
        // :a repeats :A and is listed once, in upper case. The newline ends the line comment, so
        // :F_2 counts again.
        QCOMPARE(etiqueta::ParametrosDeclarados(
                     QStringLiteral("select :A, ':B', x::int, /* :C */ :a, \"col:D\" -- :E\n from t where y = :F_2")),
                 (QStringList{"A", "F_2"}));
        // :b has no entry in the type list and stays as written, as does the :a inside the string.
        // The types are keyed in upper case, yet the cast keeps the spelling of the SQL.
        QCOMPARE(etiqueta::TipaParametros(
                     QStringLiteral("select :a, ':a', :b::int, :c"),
                     {{QStringLiteral("A"), QMetaType::Double}, {QStringLiteral("C"), QMetaType::QString}}),
                 QStringLiteral("select CAST(:a AS numeric), ':a', :b::int, CAST(:c AS text)"));
        // A parameter bound with the column's own type keeps no cast.
        QCOMPARE(etiqueta::TipaParametros(
                     QStringLiteral("select 1 where id = :a and :c = x"),
                     {{QStringLiteral("A"), QMetaType::Double}, {QStringLiteral("C"), QMetaType::QString}},
                     {QStringLiteral("A")}),
                 QStringLiteral("select 1 where id = :a and CAST(:c AS text) = x"));
    }
};

QTEST_MAIN(TstEtiquetaZPL)
#include "tst_etiquetazpl.moc"

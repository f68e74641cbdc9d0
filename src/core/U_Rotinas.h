#pragma once
// Shared database routines and text helpers used by every form of the module.
// Each runs its statement on Data_Base and keeps no state between calls.
#include <QDateTime>
#include <QImage>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tavro {
class ConsultasPreparadas;
}

QVariant EmpresaAtual();
QString UsuarioAtual();
QDateTime DataHoraServidor();
QString NomeEmpresa(double codigo_empresa);
QImage LogotipoEmpresa(); // null image when there is none
QVariant BuscaConfiguracao(const QString& coluna);
// Table and column names come from the program, never from input; the key is bound.
QVariant BuscaValor(const QString& tabela, const QString& coluna, const QString& colunaChave, const QString& condicao,
                    const QVariant& chave);
double ProximoSequencial(const QString& sequence);
void LimpaClausulaIn(int chave);
void InsereClausulaIn(int chave, const QVariant& valor);
// Many numbers under one key, in one statement.
void InsereClausulaIn(int chave, const QList<qint64>& numeros);
double LayoutAtivo(double id_layout_exp);
void RegistraUsoLayout(const QSqlDatabase& banco, double id_layout_exp);
void RegistraUsoLayout(tavro::ConsultasPreparadas& consultas, double id_layout_exp);

QString NomeEstacao();
QString SubstituiTexto(const QString& texto, const QString& procurado, const QString& novo);
void SubstituiTextoSQL(QString& sql, const QString& procurado, const QString& novo);
void AlternaBlocosSQL(QString& sql, const QStringList& tags, bool ativar);
QString ValorAposIgual(const QString& texto);
QString HexParaTexto(const QString& hex);

namespace tavro {
// The station-name rule on given inputs (environment ClientName, computer name).
QString nomeEstacao(const QString& clientName, const QString& nomeComputador);
} // namespace tavro

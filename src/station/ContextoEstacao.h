#pragma once
// The weighing station's working context: the line, process, printer port, operator
// and company chosen and checked at the station's login, with the switches the login
// sets. The login fills it and keeps it; the station reads it for its whole life.
// No windows here.
#include "U_RotinaBalanca.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>

struct ContextoEstacao {
    QSqlRecord linha;             // the chosen production line: every column of the line list
    QSqlRecord processo;          // the chosen process; empty for a line without stages
    QString v_origem;             // line type: D deboning, E sausages, M offal, I processed, T carcass rail
    QString tipoPermissaoEstorno; // "T" any label, "U" the last label, anything else none
    QString formaLeituraEstorno;
    QString portaImpressora; // printer port of every label
    QString arquivo_balanca; // empty: the station shows no scale switch
    bool UsandoLocalProducao = false;
    int ID_Local_Producao = -1;                    // written into every box label record; -1 when none
    QString localProducao;                         // "id - description" of the operator's location
    QString operador;                              // the session's login user who passed the password check
    qint64 codigo_user = 0;                        // the database's id of that user
    QVariant codigo_empresa;                       // company of the chosen line
    bool conectou = false;                         // the password check passed
    TParametrizacaoPeriferico parametroPeriferico; // this workstation's device settings

    QVariant valorLinha(const QString& coluna) const;
    QVariant valorProcesso(const QString& coluna) const;
    int idLinha() const { return valorLinha(QStringLiteral("id_linha_producao")).toInt(); }
    int idProcesso() const { return valorProcesso(QStringLiteral("id_processo")).toInt(); }
    bool temLinha() const { return !linha.isEmpty(); }
    bool linhaPossuiEtapas() const { return valorLinha(QStringLiteral("possui_etapas_producao")).toInt() == 1; }
    bool podeEstornarQualquerEtiqueta() const { return tipoPermissaoEstorno == QLatin1String("T"); }
    bool podeEstornarUltimaEtiqueta() const
    {
        return tipoPermissaoEstorno == QLatin1String("T") || tipoPermissaoEstorno == QLatin1String("U");
    }
};

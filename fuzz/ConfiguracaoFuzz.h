#pragma once
// A workstation's scale record from a line of numbers, in this order: make (0 generic,
// 1 Lider, 2 Toledo, 3 LibraTek, 4 Digitron, 5 unknown), configured, network, start,
// end, stable and oscillating characters (codes, 0 none), stable position, weight
// position, weight length, decimals, stability by the scale, equal readings, print
// protocol, capture protocol, buffer length, sequence form, sequence position.
// The settings go through ConfiguracaoBalanca::de, as the station reads them.
#include "Balanca.h"
#include "U_RotinaBalanca.h"

#include <QList>
#include <QString>

namespace tavro::fuzz {

inline QString caractereDe(int codigo)
{
    return codigo > 0 ? QString(QChar(char16_t(codigo & 0xFFFF))) : QString();
}

inline TParametrizacaoPeriferico RegistroBalanca(const QList<int>& v)
{
    static const char* const nomes[] = {"QUALQUER", "LIDER", "TOLEDO", "LIBRATEK", "DIGITRON", "OUTRA"};
    TParametrizacaoPeriferico p;
    const unsigned marca = unsigned(v.value(0)) % 6;
    p.Balanca = QString::fromLatin1(nomes[marca]);
    p.TipoRotinaBalanca = marca == 0 ? QStringLiteral("G") : QStringLiteral("M");
    p.Parametrizado = v.value(1) != 0;
    p.balancaComunicacao = v.value(2) != 0 ? QStringLiteral("I") : QStringLiteral("S");
    p.CaracterInicio = v.value(3);
    p.CaracterFim = v.value(4);
    p.CaracterEstab = caractereDe(v.value(5));
    p.CaracterOsc = caractereDe(v.value(6));
    p.PosicoesInicioEstab = v.value(7);
    p.PosicoesInicioPeso = v.value(8);
    p.TamanhoString = v.value(9);
    p.NumeroDecimais = v.value(10);
    p.UtilizaEstabilizacaoBalanca = v.value(11);
    p.QuantidadeVerificacaoPeso = v.value(12);
    p.protocoloBalancaPrix = qint16(v.value(13));
    p.protocoloCapturaPeso = qint16(v.value(14));
    p.TamanhoBuffer = v.value(15);
    p.FormaEnvioPeso = v.value(16);
    p.PosicaoInicioIndicadorPesagem = v.value(17);
    return p;
}

inline balanca::ConfiguracaoBalanca ConfiguracaoDe(const QList<int>& v)
{
    return balanca::ConfiguracaoBalanca::de(RegistroBalanca(v));
}

} // namespace tavro::fuzz
